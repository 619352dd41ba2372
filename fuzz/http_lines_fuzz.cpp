// Arbitrary bytes through the readers of what callers and servers write for the HTTP client:
// the header block, the proxy list and the cookie of a Set-Cookie value. Nothing may crash or
// read outside its input; no header line given out holds a CR, an LF or another control byte
// but tab, or is empty, and each is a line of the block as written; every Authorization,
// Cookie and Host line stays with the first server; a proxy address holds no control byte or
// blank; a stored cookie holds no control byte in any field, belongs to the host that set it
// or to a parent domain of it (never to another site), and its store line splits at its tabs
// into exactly its seven fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/cookie_line.h"
#include "platform/http/request_lines.h"
#include "text/ascii.h"

using namespace zorvane;
using namespace zorvane::platform;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckProxy(const std::string& address) {
  Check(address.empty() || address.starts_with("http://"));
  Check(!HasControlByte(address) && address.find(' ') == std::string::npos);
}

// `domain` is `host` itself or a domain that `host` lies in ("b.test" for "a.b.test").
bool IsHostOrParent(std::string_view host, std::string_view domain) {
  if (EqualsIgnoringCase(host, domain)) return true;
  return !domain.empty() && host.size() > domain.size() &&
         host[host.size() - domain.size() - 1] == '.' &&
         EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

std::vector<std::string> SplitAtTabs(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> lines = HeaderLines(input);
  for (const std::string& line : lines) {
    Check(!line.empty() && input.find(line) != std::string_view::npos);
    for (const char c : line) Check(c == '\t' || !IsControlByte(c));
    const std::string_view name = Trim(std::string_view(line).substr(0, line.find(':')));
    if (EqualsIgnoringCase(name, "Authorization") || EqualsIgnoringCase(name, "Cookie") ||
        EqualsIgnoringCase(name, "Host")) {
      Check(StaysWithTheFirstServer(line));
    }
  }

  const ProxySettings proxies = ParseProxyList(input);
  CheckProxy(proxies.http);
  CheckProxy(proxies.https);

  // host NUL name NUL data, any of them missing; the time from the input's length, up to the
  // end of time.
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
  const std::string_view host = input.substr(0, first);
  const std::string_view name = first == std::string_view::npos
                                    ? std::string_view()
                                    : input.substr(first + 1, second - first - 1);
  const std::string_view value =
      second == std::string_view::npos ? input : input.substr(second + 1);
  const std::int64_t now = size % 2 ? INT64_MAX - static_cast<std::int64_t>(size) : 1'700'000'000;
  if (const auto cookie = ParseCookieLine(host, name, value, now)) {
    for (const std::string* field :
         {&cookie->domain, &cookie->path, &cookie->name, &cookie->value}) {
      Check(!HasControlByte(*field));
    }
    Check(IsHostOrParent(host, cookie->domain));
    Check(!cookie->name.empty() && cookie->expires >= 0);
    const std::vector<std::string> expected = {cookie->domain,
                                               cookie->subdomains ? "TRUE" : "FALSE",
                                               cookie->path,
                                               cookie->secure ? "TRUE" : "FALSE",
                                               std::to_string(cookie->expires),
                                               cookie->name,
                                               cookie->value};
    Check(SplitAtTabs(CookieFileLine(*cookie)) == expected);
  }
  return 0;
}
