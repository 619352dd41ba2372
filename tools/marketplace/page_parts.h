// Inside the simulator: the pieces a page is drawn from, and code page 936 helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/marketplace/marketplace.h"

namespace zorvane::marketplace {

// Width in bytes of the character at byte `at`: 2 for a lead byte (0x81..0xFE) with a byte
// after it, else 1.
[[nodiscard]] std::size_t CharWidth(std::string_view text, std::size_t at);
// True when `sought` starts at a character boundary of `text`.
[[nodiscard]] bool ContainsOnBoundary(std::string_view text, std::string_view sought);

struct ResultItem {
  std::string sellerId;
  std::uint64_t userId = 0;
  std::uint64_t itemId = 0;
  int priceCents = 0;
  int paid = 0;
  std::uint64_t draws = 0;  // seed for the item's picture and the rest of its markup
  // What every format shows of the item, code page 936: its title (with "&" and "<" at times,
  // which each format writes in its own way), the seller's place, and whether the entry is an
  // advertisement (the API alone says so).
  std::string title;
  std::string location;
  bool advertised = false;
};
// The item's page and its seller's shop, as the pages link them.
[[nodiscard]] std::string ItemLink(const ResultItem& item);
[[nodiscard]] std::string ShopLink(const ResultItem& item);
// The price as the pages write it ("128.00") and the sales ("1000人付款", code page 936).
[[nodiscard]] std::string PriceText(const ResultItem& item);
[[nodiscard]] std::string SalesText(const ResultItem& item);

struct ResultPage {
  std::string_view keyword;
  int pages = 0;
  int offset = 0;
  int results = 0;  // the keyword's results in all
  std::vector<ResultItem> items;
};

// Padded with ASCII script data up to about `targetBytes` when the markup is smaller.
[[nodiscard]] std::string RenderResultPage(const ResultPage& page, std::size_t targetBytes);
[[nodiscard]] std::string RenderNoResultPage(std::string_view keyword, std::size_t targetBytes);
// What the server reads from a request target: the path "/search" (absolute form, query and
// fragment allowed), the percent-decoded keyword `q` ('+' is a space) and the offset `s`
// (missing, negative or unreadable: 0; at most 2000000000).
// A call of the search API (kApiPath) is read as a search too: its keyword is `q` of the
// `params` inside `data`, converted to code page 936, and its offset 48 * (page - 1), so that
// the keyword rules, walk rules and faults apply to it as to a search page.
// The paging fields of an API answer's data.mainInfo, which the next page's call carries.
struct ApiPaging {
  std::string totalResults, sourceS, bcoffset, ntoffset;
};
struct ApiCall {
  std::string t, sign, appKey, callback, jsv;
  std::string data;  // percent-decoded: the JSON text that the sign covers
  int page = 0;      // params' page, 1 to 100000
  bool qEncoded = false;  // params' q is written percent-encoded (only "A-Za-z0-9-_.~%")
  // The paging fields params carried (texts or numbers, as written); nullopt for one it lacks.
  std::optional<std::string> totalResults, sourceS, bcoffset, ntoffset;
};
struct SearchQuery {
  std::string path;  // without query and fragment
  bool isSearch = false;
  std::string keyword;
  int offset = 0;
  bool isApi = false;  // a call of the API whose data names a keyword and a page
  ApiCall api;
};
[[nodiscard]] SearchQuery ReadSearchTarget(std::string_view target);
// %XX escapes (either letter case) decoded; a broken escape stays as it is.
[[nodiscard]] std::string PercentDecode(std::string_view text, bool plusIsSpace);

// The later formats (UTF-8): the page with the `g_page_config` object (the no-result answer
// when `noResult`), padded with ASCII script data up to about `targetBytes`.
[[nodiscard]] std::string RenderPageConfigPage(const ResultPage& page, bool noResult,
                                               std::size_t targetBytes);
// Code page 936 (read as GB 18030) to UTF-8; a byte that is no character is left out.
[[nodiscard]] std::string Utf8FromGbk(std::string_view gbk);

// UTF-8 to code page 936 (written as GB 18030); a byte that is no character is left out.
[[nodiscard]] std::string GbkFromUtf8(std::string_view utf8);

// The search API. The script-only search page that asks it; the token of answer `number` and
// whether a token is one this simulator gave out; the MD5 sign of a call; the answers.
[[nodiscard]] std::string RenderScriptOnlyPage();
[[nodiscard]] std::string ApiToken(std::uint64_t number, bool anonymous = false);
[[nodiscard]] bool IsIssuedToken(std::string_view token);
[[nodiscard]] bool IsAnonymousToken(std::string_view token);
[[nodiscard]] std::string ApiSign(std::string_view token, const ApiCall& call);
// The paging fields of the answer to page `page` of `keyword`, which has `results` results.
[[nodiscard]] ApiPaging ApiPagingOf(std::string_view keyword, int page, int results);
// "CALLBACK({...})" with the items of `page`, `ads` advertised entries (isP4p) placed among them
// (at places 4, 11 and 18, the rest at the end), and its count and paging fields (ApiPagingOf).
[[nodiscard]] std::string RenderApiResults(const ResultPage& page, std::string_view callback,
                                           int ads = 0);
// "CALLBACK({...})" whose ret is `ret` and whose data.url is `url` (none when empty).
[[nodiscard]] std::string RenderApiFailure(std::string_view callback, std::string_view ret,
                                           std::string_view url);
// The items of the page at `offset` in the format of `rules`.
[[nodiscard]] ResultPage PageItems(std::string_view keyword, int offset, const PageRules& rules);
// A JSON text with quotes, '"', '\', control bytes, '<' and '>' escaped.
void AppendJsonText(std::string& out, std::string_view utf8);

// Short pages for answers other than a search.
[[nodiscard]] std::string RenderErrorPage(int status);
// The barriers' pages: the login page at kLoginPath and the slider check page.
[[nodiscard]] std::string RenderLoginPage();
[[nodiscard]] std::string RenderSliderCheckPage();

}  // namespace zorvane::marketplace
