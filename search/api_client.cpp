#include "search/api_client.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/http/crypto.h"
#include "platform/http/wininet.h"
#include "search/search_address.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

constexpr std::string_view kApiName = "mtop.relationrecommend.wirelessrecommend.recommend";

// The request as the search page's script sends it, one value a line, each with the public
// capture that shows it. A change of the marketplace's request is an edit here.
//   [C] ShilongLee/Crawler, service/taobao/logic/common.py and its GitHub thread #92 (2025)
//   [F] chengzhi666/pythonAquaculture, fish_intel_mvp/jobs/crawl_taobao.py (2026-04)
//   [W] WYuHwn/hoi3vel, t-webScraping.md (2025), on the paging fields

// Where a header line's value comes from.
enum class From { kFixed, kUserAgent, kSecChUa, kSecChUaMobile, kSecChUaPlatform };
struct HeaderLine {
  std::string_view name;
  From from;
  std::string_view value;  // for kFixed
};
// In the order Chrome sends them over HTTP/1.1 (Chrome 130 and later put sec-ch-ua-platform
// first). The Host line goes first and the Cookie line before these: the HTTP client places them.
constexpr HeaderLine kHeaderLines[] = {
    {"sec-ch-ua-platform", From::kSecChUaPlatform, {}},  // [C] "Windows"; the system's own
    {"User-Agent", From::kUserAgent, {}},                // [C] [F] a current Chrome's
    {"sec-ch-ua", From::kSecChUa, {}},                   // [C]
    {"sec-ch-ua-mobile", From::kSecChUaMobile, {}},      // [C] ?0
    {"Accept", From::kFixed, "*/*"},                     // [C]
    {"Sec-Fetch-Site", From::kFixed, "same-site"},       // [C]
    {"Sec-Fetch-Mode", From::kFixed, "no-cors"},         // [C]
    {"Sec-Fetch-Dest", From::kFixed, "script"},          // [C]
    {"Referer", From::kFixed, "https://s.taobao.com/"},  // [F] DEFAULT_REFERER, the search page
    {"Accept-Language", From::kFixed, "zh-CN,zh;q=0.9"},  // [C] zh-CN,zh;q=0.9,en;q=0.8, cut
                                                          // to the zh-CN browser's own
};

// The address's parameters, in the order of [F]'s params; "t", "sign" and "data" are the call's.
constexpr std::string_view kJsv = "2.7.4";        // [F]; [C] still sent 2.7.2, refused in 2025
constexpr std::string_view kTimeout = "10000";    // [F]
constexpr std::string_view kBxUa = "fast-load";   // [F]
constexpr std::string_view kAppId = "34385";      // [C] [F]
constexpr std::string_view kPageSize = "48";      // [C] n and pageSize
constexpr std::string_view kTab = "all";          // [C] [F]
constexpr std::string_view kSort = "_coefp";      // [C] [F]
// Page 1's paging fields, as [C] sends them; from page 2 on, the previous answer's ([W]).
constexpr std::string_view kFirstSourceS = "0";
constexpr std::string_view kFirstOffset = "";

// `text` as a JSON string, quotes included.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Every byte but letters, digits and "-_.~" written as "%XX".
std::string PercentEncoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    }
  }
  return out;
}

// The token part of the stored `_m_h5_tk` ("TOKEN_EXPIRY"); empty when none is stored.
std::string StoredToken() {
  std::string cookie;
  if (!platform::InternetGetCookieA(std::string(kApiHost).c_str(), "_m_h5_tk", &cookie)) return {};
  return cookie.substr(0, cookie.find('_'));
}

// Deletes the stored token cookies, as the browser's library does before it asks for a new one.
void ClearToken() {
  const std::string address = "https://" + std::string(kApiHost);
  for (const char* name : {"_m_h5_tk", "_m_h5_tk_enc"}) {
    platform::InternetSetCookieA(address.c_str(), name, "; Domain=taobao.com; Path=/; Max-Age=0");
  }
}

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One call, its answer fetched whole as every page is: an answer cut short is none.
Bytes Call(const Text& data, const std::string& token, const Text& headers, Text& address,
           Text* problem = nullptr) {
  address = ApiAddress(data, token, NowMilliseconds());
  Text asked = address;
  Text lines = headers;
  return FetchWhole(asked, lines, problem);
}

}  // namespace

Text ApiData(const Text& keyword, std::int32_t page, const std::optional<ApiPaging>& previous) {
  const std::string utf8 = platform::EncodeCodePage(
      platform::CP_UTF8, platform::DecodeCodePage(platform::CP_GBK, keyword.View()));
  const auto field = [](std::string_view name, std::string_view value) {
    return ",\"" + std::string(name) + "\":" + JsonText(value);
  };
  std::string params = "{\"page\":" + std::to_string(page) + ",\"n\":" + std::string(kPageSize);
  params += field("q", PercentEncoded(utf8));
  params += field("tab", kTab);
  params += ",\"pageSize\":" + std::string(kPageSize);
  if (previous) params += field("totalResults", previous->totalResults);
  params += field("sourceS", previous ? std::string_view(previous->sourceS) : kFirstSourceS);
  params += field("sort", kSort);
  params += field("bcoffset", previous ? std::string_view(previous->bcoffset) : kFirstOffset);
  params += field("ntoffset", previous ? std::string_view(previous->ntoffset) : kFirstOffset);
  params += '}';
  return Text("{\"appId\":" + JsonText(kAppId) + ",\"params\":" + JsonText(params) + "}");
}

Text ApiAddress(const Text& data, std::string_view token, std::int64_t milliseconds) {
  const std::string t = std::to_string(milliseconds);
  const std::string sign =
      platform::Md5Hex(std::string(token) + "&" + t + "&" + std::string(kApiAppKey) + "&" +
                       std::string(data.View()));
  return Text(std::string(kSearchScheme) + std::string(kApiHost) + "/h5/" + std::string(kApiName) +
              "/2.0/?jsv=" + std::string(kJsv) + "&appKey=" + std::string(kApiAppKey) +
              "&t=" + t + "&sign=" + sign + "&api=" + std::string(kApiName) +
              "&v=2.0&timeout=" + std::string(kTimeout) +
              "&type=jsonp&dataType=jsonp&callback=" + std::string(kApiCallback) +
              "&data=" + PercentEncoded(data.View()) + "&bx-ua=" + std::string(kBxUa));
}

Text ApiHeaders(const BrowserIdentity& identity) {
  std::string lines;
  for (const HeaderLine& line : kHeaderLines) {
    std::string_view value = line.value;
    switch (line.from) {
      case From::kFixed:
        break;
      case From::kUserAgent:
        value = identity.userAgent;
        break;
      case From::kSecChUa:
        value = identity.secChUa;
        break;
      case From::kSecChUaMobile:
        value = identity.secChUaMobile;
        break;
      case From::kSecChUaPlatform:
        value = identity.secChUaPlatform;
        break;
    }
    if (value.empty()) continue;
    lines.append(line.name).append(": ").append(value).append("\r\n");
  }
  return Text(lines);
}

BrowserIdentity ApiIdentity() { return IdentityInForce().value_or(DefaultChromeIdentity()); }

FetchedPage FetchApiPage(const Text& keyword, std::int32_t page,
                         const std::optional<ApiPaging>& previous) {
  FetchedPage fetched;
  fetched.request.encodedKeyword = EncodeKeyword(keyword);
  fetched.request.offset = (page - 1) * kApiPageSize;
  fetched.request.nextOffset = page * kApiPageSize;
  const Text data = ApiData(keyword, page, previous);
  const Text headers = ApiHeaders(ApiIdentity());
  if (StoredToken().empty()) {
    static_cast<void>(Call(data, {}, headers, fetched.request.address));
  }
  int renewals = 0;
  bool cleared = false;
  for (;;) {
    fetched.body = Call(data, StoredToken(), headers, fetched.request.address, &fetched.problem);
    const ApiAction action = ReadApiCode(fetched.body, kApiCallback).action;
    if (action == ApiAction::kRenewToken && renewals < kApiTokenRenewals) {
      ++renewals;
    } else if (action == ApiAction::kClearToken && !cleared) {
      cleared = true;
      ClearToken();
      static_cast<void>(Call(data, {}, headers, fetched.request.address));
    } else {
      return fetched;
    }
  }
}

}  // namespace zorvane
