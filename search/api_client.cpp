#include "search/api_client.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/http/crypto.h"
#include "platform/http/wininet.h"
#include "search/api_reader.h"
#include "search/search_address.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

constexpr std::string_view kApiName = "mtop.relationrecommend.wirelessrecommend.recommend";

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

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One call, its answer fetched whole as every page is: an answer cut short is none.
Bytes Call(const Text& data, const std::string& token, Text& address, Text* problem = nullptr) {
  address = ApiAddress(data, token, NowMilliseconds());
  Text asked = address;
  return FetchWhole(asked, problem);
}

}  // namespace

Text ApiData(const Text& keyword, std::int32_t page) {
  const std::string utf8 = platform::EncodeCodePage(
      platform::CP_UTF8, platform::DecodeCodePage(platform::CP_GBK, keyword.View()));
  const std::string params = "{\"page\":" + std::to_string(page) +
                             ",\"n\":48,\"q\":" + JsonText(utf8) +
                             ",\"tab\":\"all\",\"pageSize\":48,\"sort\":\"_coefp\"}";
  return Text("{\"appId\":\"34385\",\"params\":" + JsonText(params) + "}");
}

Text ApiAddress(const Text& data, std::string_view token, std::int64_t milliseconds) {
  const std::string t = std::to_string(milliseconds);
  const std::string sign =
      platform::Md5Hex(std::string(token) + "&" + t + "&" + std::string(kApiAppKey) + "&" +
                       std::string(data.View()));
  return Text(std::string(kSearchScheme) + std::string(kApiHost) + "/h5/" + std::string(kApiName) +
              "/2.0/?jsv=2.7.2&appKey=" + std::string(kApiAppKey) + "&t=" + t + "&sign=" + sign +
              "&api=" + std::string(kApiName) + "&v=2.0&type=jsonp&dataType=jsonp&callback=" +
              std::string(kApiCallback) + "&data=" + PercentEncoded(data.View()));
}

FetchedPage FetchApiPage(const Text& keyword, std::int32_t page) {
  FetchedPage fetched;
  fetched.request.encodedKeyword = EncodeKeyword(keyword);
  fetched.request.offset = (page - 1) * kApiPageSize;
  fetched.request.nextOffset = page * kApiPageSize;
  const Text data = ApiData(keyword, page);
  std::string token = StoredToken();
  if (token.empty()) {
    static_cast<void>(Call(data, token, fetched.request.address));
    token = StoredToken();
  }
  fetched.body = Call(data, token, fetched.request.address, &fetched.problem);
  if (ApiAsksForNewToken(fetched.body, kApiCallback)) {
    fetched.body = Call(data, StoredToken(), fetched.request.address, &fetched.problem);
  }
  return fetched;
}

}  // namespace zorvane
