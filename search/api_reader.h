// The answers of the search API the marketplace's script-only page has used since late 2023
// (mtop.relationrecommend.wirelessrecommend.recommend 2.0), asked as JSONP: "CALLBACK({...})".
// `ret[0]` is "CODE::message"; on "SUCCESS" the items are `data.itemsArray[]` (each with
// `nick` where given, `userId` and `shopInfo.title`; advertised entries, `isP4p`, among them),
// and `data.mainInfo` gives the count (`totalResults`, 48 a page, at most 100 pages) and the
// paging fields that the request for the next page carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane {

inline constexpr std::int32_t kApiPageSize = 48;
inline constexpr std::int32_t kApiMaxPages = 100;
// The most entries one answer may hold: 48 results and the advertised entries placed among them
// (50 in answers of 2025). More is no answer of this API.
inline constexpr std::int32_t kApiMostEntries = 120;

// What the client does with an answer, by its code (see the table in api_reader.cpp).
enum class ApiAction {
  kRead,        // read it: results, or an end of the walk that `page` names
  kRenewToken,  // the token cookie is missing or old: ask again with the one the answer set
  kClearToken,  // the token is refused (a wrong sign, or an anonymous token sent with a login):
                // clear it, fetch a new one and ask again
  kWait,        // a rate limit: wait, then ask the same page again
};

// The paging fields of an answer's `data.mainInfo`, which the request for the next page carries
// as the browser's own script does: each a run of at most 20 decimal digits with an optional
// "-", as the answer wrote it (a JSON integer or a text).
struct ApiPaging {
  std::string totalResults;
  std::string sourceS;
  std::string bcoffset;
  std::string ntoffset;

  friend bool operator==(const ApiPaging&, const ApiPaging&) = default;
};

// One answer of the API as read.
struct ApiAnswer {
  // kResults on "SUCCESS" with data; kLogin for "FAIL_SYS_SESSION_EXPIRED", and for a code of no
  // other rule whose `data.url` is a login address; kCheck for "RGV587_ERROR" and
  // "FAIL_SYS_USER_VALIDATE" (the marketplace's verdict on the visitor, logged in or not), with
  // `checkAddress` set to `data.url`; kUnrecognised, `problem` naming the code or what was
  // lacking, for everything else. A rate limit is kUnrecognised with `busy` set.
  ResultPage page;
  std::string code;  // ret[0] before its "::" (printable ASCII, at most 64 bytes); empty when unread
  ApiAction action = ApiAction::kRead;
  ApiPaging paging;  // on kResults
};

// A first page: as ReadApiSellers, with pageCount = ceil(totalResults / 48), at most 100 (the
// pages beyond announced in announcedPageCount, as the markup's count); a count of 0 is
// kNoResult; a count below 0, no whole number (the problem says what it held) or missing is
// kUnrecognised, with formatChanged set, as for an answer that does not parse. The paging fields
// are read (kUnrecognised with formatChanged, naming the field, when one lacks); the items are
// left to ReadApiSellers.
//   ReadApiFirstPage(`mtopjsonp1({"ret":["SUCCESS::ok"],"data":{"mainInfo":
//                    {"totalResults":"100",...}}})`, "mtopjsonp1").page.pageCount == 3
[[nodiscard]] ApiAnswer ReadApiFirstPage(const Bytes& body, std::string_view callback);

// The code and action of `body` alone, for the client deciding whether to ask again: a long
// answer (a page of results) is only looked at, not parsed. kRead for anything unreadable.
[[nodiscard]] ApiAnswer ReadApiCode(const Bytes& body, std::string_view callback);

// A walked page's sellers: one item per entry of `data.itemsArray` in page order (advertised
// entries among them), position 1 to n, the nick in code page 936 (empty where none is usable),
// the seller's `userId`, the shop's name and the item's own fields (`isP4p` as `advertised`),
// and the paging fields of `data.mainInfo`.
// kResults; kUnrecognised with `problem` when the answer holds no items, more than
// kApiMostEntries, none with a nick (the items still given), lacks `data.mainInfo` or one of its
// paging fields (named; the items still given), or is no answer of the API (not JSONP of
// `callback`, not JSON, over 16 MB); empty bytes give no items.
[[nodiscard]] ApiAnswer ReadApiSellers(const Bytes& body, std::string_view callback);

}  // namespace zorvane
