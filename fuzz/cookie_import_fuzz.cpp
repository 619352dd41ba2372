// Arbitrary bytes as the text a user pastes into the dialog "登录Cookie" or names with --cookies.
// Nothing may crash or read outside its input; a text is taken whole or refused with a message;
// no cookie taken holds a control byte or a byte of 0x80 or above in its domain, path, name or
// value, or lies outside taobao.com; and the cookies.txt written for the cookies taken reads
// back to the same cookies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/ascii.h"
#include "web/cookie_import.h"

using namespace zorvane;
using namespace zorvane::platform;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Clean(std::string_view text) {
  for (char c : text) {
    if (IsControlByte(c) || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool SameCookies(const std::vector<CookieRecord>& a, const std::vector<CookieRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].domain != b[i].domain || a[i].subdomains != b[i].subdomains ||
        a[i].path != b[i].path || a[i].secure != b[i].secure || a[i].expires != b[i].expires ||
        a[i].name != b[i].name || a[i].value != b[i].value) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CookieImport import = ParseCookieText(text, kNow);
  Check(import.error.empty() != import.cookies.empty());
  for (const CookieRecord& cookie : import.cookies) {
    Check(Clean(cookie.domain) && Clean(cookie.path) && Clean(cookie.name) && Clean(cookie.value));
    Check(!cookie.name.empty() && cookie.path.starts_with('/'));
    Check(cookie.domain == kMarketplaceDomain || cookie.domain.ends_with(".taobao.com"));
  }
  if (!import.cookies.empty()) {
    const CookieImport again = ParseCookieText(CookiesFileText(import.cookies), kNow);
    Check(again.error.empty() && SameCookies(again.cookies, import.cookies));
  }
  return 0;
}
