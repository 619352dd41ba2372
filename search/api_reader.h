// The answers of the search API the marketplace's script-only page has used since late 2023
// (mtop.relationrecommend.wirelessrecommend.recommend 2.0), asked as JSONP: "CALLBACK({...})".
// `ret[0]` is "CODE::message"; on "SUCCESS" the items are `data.itemsArray[]` (each with
// `nick` where given, `userId` and `shopInfo.title`) and `data.mainInfo.totalResults` gives the
// count, 48 a page, at most 100 pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane {

inline constexpr std::int32_t kApiPageSize = 48;
inline constexpr std::int32_t kApiMaxPages = 100;

// One answer of the API as read.
struct ApiAnswer {
  // kResults on "SUCCESS" with data; kLogin for "RGV587_ERROR" whose `data.url` is a login
  // address; kCheck for "FAIL_SYS_USER_VALIDATE" and any other "RGV587_ERROR"; kUnrecognised,
  // `problem` naming the code or what was lacking, for everything else.
  ResultPage page;
  std::string code;  // ret[0] before its "::" (ASCII, at most 64 bytes); empty when unread
  // The answer says the token cookie is missing or old ("FAIL_SYS_TOKEN_EMPTY",
  // "FAIL_SYS_TOKEN_EXOIRED" as the API spells it): a new token is to be fetched.
  bool tokenStale = false;
};

// A first page: as ReadApiAnswer, with pageCount = ceil(totalResults / 48), at most 100 (the
// pages beyond announced in announcedPageCount, as the markup's count); a count of 0 is
// kNoResult; a count below 0, no whole number (the problem says what it held) or missing is
// kUnrecognised, with formatChanged set, as for an answer that does not parse. No items.
//   ReadApiFirstPage(`mtopjsonp1({"ret":["SUCCESS::ok"],"data":{"mainInfo":
//                    {"totalResults":"100"}}})`, "mtopjsonp1").page.pageCount == 3
[[nodiscard]] ApiAnswer ReadApiFirstPage(const Bytes& body, std::string_view callback);

// Whether `body` is an answer saying that the token is missing or old (read only when the
// body is small enough to be such an answer).
[[nodiscard]] bool ApiAsksForNewToken(const Bytes& body, std::string_view callback);

// A walked page's sellers: one item per entry of `data.itemsArray` in page order, position 1 to
// n, the nick in code page 936 (empty where none is usable), the seller's `userId` and the
// shop's name. kResults; kUnrecognised with `problem` when the answer holds no items, more than
// 48, none with a nick (the items still given), or is no answer of the API (not JSONP of
// `callback`, not JSON, over 16 MB); empty bytes give no items.
[[nodiscard]] ApiAnswer ReadApiSellers(const Bytes& body, std::string_view callback);

}  // namespace zorvane
