// The search API as the marketplace's script-only page has asked it since late 2023, as public
// captures and API clients show it: the page itself holds no result; its script calls
// kApiPath with `appKey`, `t` (milliseconds), `sign`, `callback` and `data`, and the answer is
// JSONP. A call without the token cookie `_m_h5_tk`, or with one not given out here, answers
// "FAIL_SYS_TOKEN_EMPTY" or "FAIL_SYS_TOKEN_EXOIRED" (so spelled) and sets a new token; a call
// whose `sign` is not the MD5 of "TOKEN&t&appKey&data" answers "FAIL_SYS_ILLEGAL_ACCESS".
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane::marketplace {
namespace {

constexpr std::uint64_t kTokenSecret = 0x7A6F7276616E6531ULL;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::string Hex16(std::uint64_t value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

// The title as the API writes it: HTML, the item's own "&" and "<" escaped and the whole
// highlighted as a match of the keyword.
std::string HighlightedTitle(const ResultItem& item) {
  std::string title = "<span class=H>";
  for (const char c : Utf8FromGbk(item.title)) {
    if (c == '&') {
      title += "&amp;";
    } else if (c == '<') {
      title += "&lt;";
    } else if (c == '>') {
      title += "&gt;";
    } else {
      title += c;
    }
  }
  return title + "</span>";
}

}  // namespace

std::string RenderScriptOnlyPage() {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>\xE6\xB7\x98\xE5\xAE\x9D\xE6\x90\x9C\xE7\xB4\xA2</title>\n"  // 淘宝搜索
         "<script src=\"//g.alicdn.com/mtb/lib-mtop/2.6.1/mtop.js\"></script>\n"
         "</head>\n<body>\n<div id=\"ice-container\"></div>\n"
         "<script src=\"//g.alicdn.com/tbpc-search/pc-search/index.js\"></script>\n"
         "</body>\n</html>\n";
}

// A token is 16 hex digits of its number and 16 of a keyed mix of them, so that a token given
// out here is known again without keeping it; an anonymous token (given to a call without a
// login) is mixed with another key.
std::string ApiToken(std::uint64_t number, bool anonymous) {
  const std::uint64_t head = Mix(number);
  return Hex16(head) + Hex16(Mix(head ^ kTokenSecret ^ (anonymous ? 1U : 0U)));
}

namespace {

// 0 for no token of ours, 1 for a login token, 2 for an anonymous one.
int TokenKind(std::string_view token) {
  if (token.size() != 32) return 0;
  std::uint64_t head = 0;
  for (char c : token.substr(0, 16)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return 0;
    head = head * 16 + static_cast<std::uint64_t>(digit);
  }
  if (token.substr(16) == Hex16(Mix(head ^ kTokenSecret))) return 1;
  if (token.substr(16) == Hex16(Mix(head ^ kTokenSecret ^ 1U))) return 2;
  return 0;
}

}  // namespace

bool IsIssuedToken(std::string_view token) { return TokenKind(token) != 0; }

bool IsAnonymousToken(std::string_view token) { return TokenKind(token) == 2; }

std::string ApiSign(std::string_view token, const ApiCall& call) {
  const std::string signed_ =
      std::string(token) + "&" + call.t + "&" + call.appKey + "&" + call.data;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(signed_.data(), signed_.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    return {};
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

ApiPaging ApiPagingOf(std::string_view keyword, int page, int results) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : keyword) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  const std::uint64_t draw = Mix(h ^ static_cast<std::uint64_t>(page));
  ApiPaging paging;
  paging.totalResults = std::to_string(results);
  paging.sourceS = std::to_string(static_cast<long long>(page) * ResultsPerPage(Format::kApi));
  paging.bcoffset = std::to_string(static_cast<int>(draw % 7) - 3);
  paging.ntoffset = std::to_string(static_cast<int>((draw >> 8) % 12));
  return paging;
}

std::string RenderApiResults(const ResultPage& page, std::string_view callback, int ads) {
  std::string out(callback);
  out += "({\"api\":\"mtop.relationrecommend.wirelessrecommend.recommend\",\"data\":{";
  out += "\"itemsArray\":[";
  const std::string keyword = Utf8FromGbk(page.keyword);
  const int pageNumber = page.offset / ResultsPerPage(Format::kApi) + 1;
  const ApiPaging paging = ApiPagingOf(page.keyword, pageNumber, page.results);
  bool firstEntry = true;
  int adsLeft = ads;
  const auto appendAd = [&](int place) {
    if (!firstEntry) out += ',';
    firstEntry = false;
    const std::string nick = Utf8FromGbk(SellerId(static_cast<std::uint32_t>(
        9000 + (pageNumber * 8 + place) % 1000)));
    out += "{\"item_id\":\"" + std::to_string(900000 + place) + "\",\"isP4p\":true,\"title\":";
    AppendJsonText(out, keyword + " ad " + std::to_string(place));
    out += ",\"nick\":";
    AppendJsonText(out, nick);
    out += ",\"userId\":\"" + std::to_string(990000 + place) + "\",\"shopInfo\":{\"title\":";
    AppendJsonText(out, nick + "\xE7\x9A\x84\xE5\xBA\x97");  // 的店
    out += "}}";
  };
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    // Advertised entries stand at places 4, 11, 18, ... of the page.
    if (adsLeft > 0 && (i == 3 || i == 9 || i == 15)) {
      appendAd(static_cast<int>(ads - adsLeft));
      --adsLeft;
    }
    const ResultItem& item = page.items[i];
    if (!firstEntry) out += ',';
    firstEntry = false;
    out += "{\"item_id\":\"" + std::to_string(item.itemId) + "\",\"title\":";
    AppendJsonText(out, HighlightedTitle(item));
    out += ",\"price\":";
    AppendJsonText(out, PriceText(item));
    out += ",\"realSales\":";
    AppendJsonText(out, Utf8FromGbk(SalesText(item)));
    out += ",\"procity\":";
    AppendJsonText(out, Utf8FromGbk(item.location));
    out += ",\"isP4p\":";
    out += item.advertised ? "true" : "false";
    out += ",\"nick\":";
    AppendJsonText(out, Utf8FromGbk(item.sellerId));
    out += ",\"userId\":\"" + std::to_string(item.userId) + "\",\"shopInfo\":{\"title\":";
    AppendJsonText(out, Utf8FromGbk(item.sellerId) + "\xE7\x9A\x84\xE5\xBA\x97");  // 的店
    out += ",\"url\":";
    AppendJsonText(out, "https:" + ShopLink(item));
    out += "}}";
  }
  while (adsLeft > 0) {
    appendAd(static_cast<int>(ads - adsLeft));
    --adsLeft;
  }
  out += "],\"mainInfo\":{\"totalResults\":\"" + paging.totalResults + "\",\"page\":\"" +
         std::to_string(pageNumber) + "\",\"sourceS\":\"" + paging.sourceS +
         "\",\"bcoffset\":\"" + paging.bcoffset + "\",\"ntoffset\":\"" + paging.ntoffset +
         "\"}},";
  out += "\"ret\":[\"SUCCESS::\xE8\xB0\x83\xE7\x94\xA8\xE6\x88\x90\xE5\x8A\x9F\"],\"v\":\"2.0\"})";
  return out;
}

std::string RenderApiFailure(std::string_view callback, std::string_view ret,
                             std::string_view url) {
  std::string out(callback);
  out += "({\"api\":\"mtop.relationrecommend.wirelessrecommend.recommend\",\"data\":{";
  if (!url.empty()) {
    out += "\"url\":";
    AppendJsonText(out, url);
  }
  out += "},\"ret\":[";
  AppendJsonText(out, ret);
  out += "],\"v\":\"2.0\"})";
  return out;
}

}  // namespace zorvane::marketplace
