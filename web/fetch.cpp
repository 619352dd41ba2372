#include "web/fetch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/wininet.h"
#include "platform/windows/gui_services.h"
#include "text/ascii.h"
#include "text/memory_text_file.h"
#include "web/charset.h"
#include "web/reminder_box.h"
#include "web/url_parts.h"

namespace zorvane {
namespace {

const Text kGet("GET");
const Text kPost("POST");
const Text kHttp("http://");
const Text kHttps("https://");
const Text kLineEnd("\r\n");
const Text kUserAgent("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
const Text kProxyPrefix("http=");
const Text kAcceptKey("Accept: ");
const Text kAcceptLine(
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n");
const Text kRefererKey("Referer: ");
const Text kLanguageKey("Accept-Language: ");
const Text kLanguageLine("Accept-Language: zh-cn\r\n");
const Text kFormTypeLine("Content-Type: application/x-www-form-urlencoded\r\n");
const Text kLengthKey("Content-Length: ");
const Text kCookiePrefix("Set-Cookie: ");
const Text kSlash("/");
const Text kColon(":");
const Text kEquals("=");
// 【网页_访问】命令的第二个【访问方式】参数有误,请返回修改
const Text kRefusal(
    "\xA1\xBE\xCD\xF8\xD2\xB3_\xB7\xC3\xCE\xCA\xA1\xBF\xC3\xFC\xC1\xEE\xB5\xC4\xB5\xDA\xB6\xFE"
    "\xB8\xF6\xA1\xBE\xB7\xC3\xCE\xCA\xB7\xBD\xCA\xBD\xA1\xBF\xB2\xCE\xCA\xFD\xD3\xD0\xCE\xF3,"
    "\xC7\xEB\xB7\xB5\xBB\xD8\xD0\xDE\xB8\xC4");

// What kept FetchWhole's answer out.
// 服务器把 https 页面转到了明文 http 地址，为保护登录 Cookie 未跟随
const Text kRedirectToHttp(
    "\xB7\xFE\xCE\xF1\xC6\xF7\xB0\xD1 https "
    "\xD2\xB3\xC3\xE6\xD7\xAA\xB5\xBD\xC1\xCB\xC3\xF7\xCE\xC4 http "
    "\xB5\xD8\xD6\xB7\xA3\xAC\xCE\xAA\xB1\xA3\xBB\xA4\xB5\xC7\xC2\xBC Cookie "
    "\xCE\xB4\xB8\xFA\xCB\xE6");
// 页面超过 16 MB，未再读取
const Text kTooLong(
    "\xD2\xB3\xC3\xE6\xB3\xAC\xB9\xFD 16 MB\xA3\xAC\xCE\xB4\xD4\xD9\xB6\xC1\xC8\xA1");
// 页面未能按时传完（超时）
const Text kTimedOut(
    "\xD2\xB3\xC3\xE6\xCE\xB4\xC4\xDC\xB0\xB4\xCA\xB1\xB4\xAB\xCD\xEA\xA3\xA8\xB3\xAC\xCA\xB1\xA3"
    "\xA9");
// 页面被转到了另一个网站（HOST），不作为搜索结果读取
const Text kOtherSiteBefore(
    "\xD2\xB3\xC3\xE6\xB1\xBB\xD7\xAA\xB5\xBD\xC1\xCB\xC1\xED\xD2\xBB\xB8\xF6\xCD\xF8\xD5\xBE\xA3"
    "\xA8");
const Text kOtherSiteAfter(
    "\xA3\xA9\xA3\xAC\xB2\xBB\xD7\xF7\xCE\xAA\xCB\xD1\xCB\xF7\xBD\xE1\xB9\xFB\xB6\xC1\xC8\xA1");

constexpr std::int32_t kReadPiece = 512;
// The cookies one response may store: libcurl's own engine takes no more from one response
// either (MAX_SET_COOKIE_AMOUNT), so a server cannot grow the store without end.
constexpr int kMostCookiesPerResponse = 50;
constexpr platform::DWORD kHeaderBuffer = 2048;

struct HandleCloser {
  void operator()(platform::InternetHandle* handle) const { platform::InternetCloseHandle(handle); }
};
// Declared internet, connection, request: a way out closes them newest first.
using Handle = std::unique_ptr<platform::InternetHandle, HandleCloser>;

bool Lacks(const Text& headers, const Text& key) {
  return FindText(headers, key, 1, /*ignoreCase=*/true) <= 0;
}

// The port written in the address, which is the port used whatever the scheme (":80" in an
// "https://" address included). 0 when none is written, when ":0" is, and when what follows the
// ":" is no number: the connection then takes the scheme's own port. -1, which fails the call,
// for a negative port or one above 65535 (never wrapped into the 16 bits of a port). Read as
// UrlPort reads the port of an "http://" address: the number after the host part's ":".
std::int32_t WrittenPort(const Text& address, bool secure) {
  const Text rest = TextRight(address, TextLength(address) - TextLength(secure ? kHttps : kHttp));
  const std::int32_t slash = FindText(rest, kSlash);
  const Text hostPart = slash > 0 ? TextLeft(rest, slash - 1) : rest;
  const std::int32_t colon = FindText(hostPart, kColon);
  if (colon <= 0) return 0;
  const double port = std::trunc(ToNumber(TextRight(hostPart, TextLength(hostPart) - colon)));
  return port >= 0 && port <= 0xFFFF ? static_cast<std::int32_t>(port) : -1;
}

// The address as the Referer line carries it. A control byte in it would end the line, and
// what follows would go out as a header line of the address's choosing: each one goes out
// percent-encoded instead, as the request line has it.
Text RefererOf(const Text& address) {
  return Text(PercentEncodeControls(address.View(), /*spaceToo=*/false));
}

// The length that the response announced, 0 when none: a hint for the body's buffer, never
// storage taken on the server's word.
std::int64_t AnnouncedLength(platform::HINTERNET request) {
  platform::DWORD length = 0;
  platform::DWORD size = sizeof length;
  if (!platform::HttpQueryInfoA(
          request, platform::HTTP_QUERY_CONTENT_LENGTH | platform::HTTP_QUERY_FLAG_NUMBER, &length,
          &size, nullptr)) {
    return 0;
  }
  return length;
}

// The raw response headers, the whole of them: a buffer of 2048 spaces first, and when the
// client reports that they need more, a buffer of the length it reports. The empty text when
// there are none.
Text QueryHeaders(platform::HINTERNET request) {
  std::string buffer(kHeaderBuffer + 1, ' ');
  buffer.back() = '\0';
  platform::DWORD length = kHeaderBuffer;
  if (platform::HttpQueryInfoA(request, platform::HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(),
                               &length, nullptr)) {
    return Text(buffer.c_str());
  }
  if (platform::InternetGetLastError() != platform::ERROR_INSUFFICIENT_BUFFER) return Text();
  buffer.assign(static_cast<std::size_t>(length) + 1, ' ');
  buffer.back() = '\0';
  if (!platform::HttpQueryInfoA(request, platform::HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(),
                                &length, nullptr)) {
    return Text();
  }
  return Text(buffer.c_str());
}

// The host whose answer the headers are: after a redirect to another host, that host, so that
// its cookies are stored as its own and never under the host first asked (an ad server's
// cookie2 would take the place of the user's login). `asked` when the client cannot say.
Text AnsweringHost(platform::HINTERNET request, const Text& asked) {
  std::string buffer(kHeaderBuffer, '\0');
  platform::DWORD length = kHeaderBuffer;
  if (!platform::InternetQueryOptionA(request, platform::INTERNET_OPTION_URL, buffer.data(),
                                      &length)) {
    if (platform::InternetGetLastError() != platform::ERROR_INSUFFICIENT_BUFFER) return asked;
    buffer.assign(length, '\0');
    if (!platform::InternetQueryOptionA(request, platform::INTERNET_OPTION_URL, buffer.data(),
                                        &length)) {
      return asked;
    }
  }
  const Text host = UrlHost(Text(buffer.c_str()));
  return host.IsEmpty() ? asked : host;
}

// Hands the first kMostCookiesPerResponse "Set-Cookie: " lines to the cookie store; later ones
// are ignored. Only a line that begins with it is a cookie: a header whose value merely holds
// those words is left alone.
void StoreCookies(const Text& headers, const Text& host) {
  if (FindText(headers, kCookiePrefix, 1, /*ignoreCase=*/true) <= 0) return;
  const Text cookieAddress = JoinText({kHttp, host});
  MemoryTextFile file;
  WriteText(file, headers);
  SeekToStart(file);
  for (int handed = 0; handed < kMostCookiesPerResponse && !IsAtEnd(file);) {
    Text line = ReadLine(file);
    if (FindText(line, kCookiePrefix, 1, /*ignoreCase=*/true) != 1) continue;
    ++handed;
    line = ReplaceAt(line, 1, TextLength(kCookiePrefix));
    const std::int32_t eq = FindText(line, kEquals, 1);
    const Text name = TextLeft(line, eq - 1);
    const Text data = TextRight(line, TextLength(line) - eq);
    platform::InternetSetCookieA(cookieAddress.CStr(), name.CStr(), data.CStr() ? data.CStr() : "");
  }
  Close(file);
}

// The host's last two labels ("taobao.com" of "s.taobao.com"), letter case ignored; the
// whole host when it has fewer (an address, "localhost").
std::string SiteOf(const Text& host) {
  std::string site(host.View());
  for (char& c : site) c = AsciiLower(c);
  const std::size_t last = site.rfind('.');
  if (last == std::string::npos || last == 0) return site;
  const std::size_t before = site.rfind('.', last - 1);
  const bool numeric = site.find_first_not_of("0123456789.") == std::string::npos;
  return before == std::string::npos || numeric ? site : site.substr(before + 1);
}

bool SameSite(const Text& asked, const Text& answering) {
  return SiteOf(asked) == SiteOf(answering);
}

}  // namespace

namespace {

// What became of one call, beside the body: whether it arrived whole, and what stood in its way.
struct Outcome {
  bool whole = true;              // cleared when the body's last read failed
  bool tooLong = false;           // the body went past the call's limit
  platform::DWORD sendError = 0;  // why the send failed; 0 when it did not
  platform::DWORD readError = 0;  // why the last read failed; 0 when it did not
  Text host;                      // the host asked
  Text answeringHost;             // the host whose answer the body is
};

// 网页_访问, reading no more than `limit` bytes of the body (and one piece past it, to tell that
// there was more), with what became of it in `outcome`.
Bytes Visit(Text& address, std::optional<std::int32_t> 访问方式, const Text& proxy,
            Text* extraHeadersArgument, const Text& postData, std::int32_t conversionType,
            Text* responseHeadersArgument, std::int32_t limit, Outcome& outcome) {
  Text ownExtraHeaders, ownResponseHeaders;
  Text& extraHeaders = extraHeadersArgument ? *extraHeadersArgument : ownExtraHeaders;
  Text& responseHeaders = responseHeadersArgument ? *responseHeadersArgument : ownResponseHeaders;

  // 1. Trim; 2. verb.
  address = TrimBoth(address);
  const std::int32_t method = 访问方式.value_or(0);
  if (method != 0 && method != 1) {
    ReminderBox(kRefusal);
    return Bytes();
  }
  const Text& verb = method == 1 ? kPost : kGet;

  // 3. Scheme; 4. parts.
  if (!(TextLeft(address, 7) == kHttp) && !(TextLeft(address, 8) == kHttps)) {
    address = JoinText({kHttp, address});
  }
  const Text host = UrlHost(address);
  const Text path = UrlPath(address);
  // A secure address goes out over TLS; never in clear text.
  const bool secure = TextLeft(address, 8) == kHttps;

  // 5-7. Open, connect, open the request.
  Handle internet;
  if (RemoveAllSpaces(proxy).IsEmpty()) {
    internet.reset(platform::InternetOpenA(kUserAgent.CStr(), platform::INTERNET_OPEN_TYPE_DIRECT,
                                           nullptr, nullptr, 0));
  } else {
    const Text proxyList = JoinText({kProxyPrefix, proxy});
    internet.reset(platform::InternetOpenA(kUserAgent.CStr(), platform::INTERNET_OPEN_TYPE_PROXY,
                                           proxyList.CStr(), "", 0));
  }
  if (!internet) return Bytes();
  const std::int32_t port = WrittenPort(address, secure);
  if (port < 0) return Bytes();
  Handle connection(platform::InternetConnectA(internet.get(), host.CStr(),
                                               static_cast<platform::INTERNET_PORT>(port), nullptr,
                                               nullptr, platform::INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return Bytes();
  const platform::DWORD flags =
      platform::INTERNET_FLAG_RELOAD | (secure ? platform::INTERNET_FLAG_SECURE : 0);
  Handle request(platform::HttpOpenRequestA(connection.get(), verb.CStr(), path.CStr(), "HTTP/1.1",
                                            nullptr, nullptr, flags, 0));
  if (!request) return Bytes();

  // 8. Default headers, appended to the caller's own variable.
  if (Lacks(extraHeaders, kAcceptKey)) extraHeaders = JoinText({extraHeaders, kAcceptLine});
  if (Lacks(extraHeaders, kRefererKey)) {
    extraHeaders = JoinText({extraHeaders, kRefererKey, RefererOf(address), kLineEnd});
  }
  if (Lacks(extraHeaders, kLanguageKey)) extraHeaders = JoinText({extraHeaders, kLanguageLine});

  // 9. Send; its outcome shows in what the reads deliver.
  if (method == 1 && !postData.IsEmpty()) {
    extraHeaders =
        JoinText({extraHeaders, kFormTypeLine, kLengthKey, ToText(TextLength(postData)), kLineEnd});
    if (!platform::HttpSendRequestA(request.get(), extraHeaders.CStr(),
                                    static_cast<platform::DWORD>(TextLength(extraHeaders)),
                                    postData.CStr(),
                                    static_cast<platform::DWORD>(TextLength(postData)))) {
      outcome.sendError = platform::InternetGetLastError();
    }
  } else if (!platform::HttpSendRequestA(request.get(), extraHeaders.CStr(),
                                         static_cast<platform::DWORD>(TextLength(extraHeaders)), "",
                                         0)) {
    outcome.sendError = platform::InternetGetLastError();
  }

  // 10. Read in pieces of at most 512 bytes, each straight into the body's own buffer, which
  // grows with the bytes that arrive and never with the length a server announces. A read of
  // 0 bytes (the end, or a failure) ends the body; so does the longest Bytes there can be.
  BytesBuilder gathered;
  // Room for the final read of 0 too. With no length announced, the limit: growth then lands
  // on it rather than doubling past it.
  const std::int64_t announced = AnnouncedLength(request.get());
  gathered.Expect((announced > 0 ? std::min<std::int64_t>(announced, limit) : limit) + kReadPiece);
  while (gathered.Size() <= INT32_MAX - kReadPiece) {
    if (gathered.Size() > limit) {
      outcome.tooLong = true;
      outcome.whole = false;
      break;
    }
    char* piece = gathered.Room(kReadPiece);
    platform::ProcessEvents();
    platform::DWORD read = 0;
    const bool readOk = platform::InternetReadFile(request.get(), piece, kReadPiece, &read) != 0;
    if (read == 0) {
      outcome.whole = readOk;
      if (!readOk) outcome.readError = platform::InternetGetLastError();
      break;
    }
    gathered.Commit(static_cast<std::int32_t>(read));
  }
  Bytes body = outcome.tooLong ? Bytes() : gathered.Finish();

  // 11. Headers; 12. close newest first; 13. hand the headers over.
  const Text headers = QueryHeaders(request.get());
  const Text answeringHost = AnsweringHost(request.get(), host);
  outcome.host = host;
  outcome.answeringHost = answeringHost;
  request.reset();
  connection.reset();
  internet.reset();
  responseHeaders = headers;

  // 14. Cookies; 15. conversion.
  StoreCookies(headers, answeringHost);
  if (conversionType == 1) {
    body = ToBytes(Utf8ToAnsi(ToText(body)));
  } else if (conversionType == 2) {
    body = ToBytes(Big5ToSimplifiedGbk(ToText(body)));
  }
  return body;
}

}  // namespace

Bytes 网页_访问(Text& address, std::optional<std::int32_t> 访问方式, const Text& proxy,
                Text* extraHeaders, const Text& postData, std::int32_t conversionType,
                Text* responseHeaders) {
  Outcome outcome;
  return Visit(address, 访问方式, proxy, extraHeaders, postData, conversionType, responseHeaders,
               INT32_MAX, outcome);
}

namespace {

// FetchWhole, with the caller's header lines when `extraHeaders` is given.
Bytes FetchWholeWith(Text& address, Text* extraHeaders, Text* problem) {
  Outcome outcome;
  Bytes body = Visit(address, std::nullopt, Text(), extraHeaders, Text(), 0, nullptr,
                     kMostPageBytes, outcome);
  Text why;
  if (outcome.sendError == platform::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR) {
    why = kRedirectToHttp;
  } else if (outcome.tooLong) {
    why = kTooLong;
  } else if (outcome.sendError == platform::ERROR_INTERNET_TIMEOUT ||
             outcome.readError == platform::ERROR_INTERNET_TIMEOUT) {
    why = kTimedOut;
  } else if (outcome.whole && !SameSite(outcome.host, outcome.answeringHost)) {
    why = JoinText({kOtherSiteBefore, outcome.answeringHost, kOtherSiteAfter});
  }
  if (problem) *problem = why;
  return outcome.whole && why.IsEmpty() ? body : Bytes();
}

}  // namespace

Bytes FetchWhole(Text& address, Text* problem) {
  return FetchWholeWith(address, nullptr, problem);
}

Bytes FetchWhole(Text& address, Text& extraHeaders, Text* problem) {
  return FetchWholeWith(address, &extraHeaders, problem);
}

}  // namespace zorvane
