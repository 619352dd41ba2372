// The cookie that InternetSetCookieA stores, read from a Set-Cookie value as a server wrote
// it: every number and date a server may send, and the cookies that no store may hold.
#include "platform/http/cookie_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zorvane::platform {
namespace {

// Passed as the current time to every parse, so a Max-Age result is this plus the seconds:
// Max-Age=60 gives 1'700'000'060.
constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14
// The ceiling an expiry saturates to when now plus Max-Age would pass the int64 range, whether the
// digits or the sum overflow.
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// In the expected values 0 means no expiry, which is the session cookie, and 1 means already
// expired, which deletes. Any other value is an absolute time in seconds. Among several Max-Age
// attributes the last readable one wins. Max-Age outranks Expires in either order. A value that
// cannot be read, such as one with a + sign, trailing letters, nothing at all or a lone minus,
// counts as absent and leaves any earlier one in place.
TEST(ParseCookieLine, ExpiryFromAnyMaxAgeOrExpires) {
  struct Case {
    const char* label;
    std::string data;
    std::int64_t expires;
  } cases[] = {
      {"neither: for the life of the process", "n=v", 0},
      {"Max-Age in seconds from now", "n=v; Max-Age=60", kNow + 60},
      {"the largest Max-Age saturates", "n=v; Max-Age=9223372036854775807", kLatest},
      {"a Max-Age of a hundred digits saturates", "n=v; max-age=" + std::string(100, '9'), kLatest},
      {"Max-Age 0 deletes", "n=v; Max-Age=0", 1},
      {"a negative Max-Age deletes", "n=v; Max-Age=-5", 1},
      {"the smallest Max-Age deletes", "n=v; Max-Age=-9223372036854775808", 1},
      {"a Max-Age far below it deletes", "n=v; Max-Age=-" + std::string(100, '9'), 1},
      {"a Max-Age with a sign + is no Max-Age", "n=v; Max-Age=+60", 0},
      {"garbage is no Max-Age", "n=v; Max-Age=soon", 0},
      {"a number then garbage is no Max-Age", "n=v; Max-Age=60s", 0},
      {"an empty Max-Age is none", "n=v; Max-Age=", 0},
      {"a lone minus is none", "n=v; Max-Age=-", 0},
      {"the last Max-Age counts", "n=v; Max-Age=10; Max-Age=20", kNow + 20},
      {"a Max-Age that cannot be read leaves the one before", "n=v; Max-Age=10; Max-Age=x",
       kNow + 10},
      {"an HTTP date", "n=v; Expires=Wed, 01 Jan 2031 00:00:00 GMT", 1924992000},
      {"a date before 1970 deletes", "n=v; expires=Thu, 01 Jan 1960 00:00:00 GMT", 1},
      {"a date in 1970 deletes", "n=v; expires=Thu, 01 Jan 1970 00:00:00 GMT", 1},
      {"a garbage date is none", "n=v; Expires=tomorrow-ish", 0},
      {"a date in the year 99999", "n=v; Expires=Fri, 31 Dec 99999 23:59:59 GMT", 3093527980799},
      {"a year beyond any time is no date", "n=v; Expires=Sat, 01 Jan 300000000000 00:00:00 GMT",
       0},
      {"Max-Age outranks an Expires after it",
       "n=v; Max-Age=60; Expires=Wed, 01 Jan 2031 00:00:00 GMT", kNow + 60},
      {"Max-Age outranks an Expires before it",
       "n=v; Expires=Wed, 01 Jan 2031 00:00:00 GMT; Max-Age=60", kNow + 60},
  };
  for (const auto& c : cases) {
    // Labels any failure inside this iteration with the case, since the table shares a single set
    // of EXPECT lines.
    SCOPED_TRACE(c.label);
    // The name argument is empty, so both the name and the value come from the data "n=v".
    auto cookie = ParseCookieLine("a.test", "", c.data, kNow);
    // ASSERT, so a refused line ends the test before the dereference below.
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->expires, c.expires);
  }
  // Now itself near the end of time.
  EXPECT_EQ(ParseCookieLine("a.test", "", "n=v; Max-Age=100", kLatest - 10)->expires, kLatest);
}

// With a name given, everything before the first ';' is the value, a second '=' included, with the
// spaces around it trimmed. A leading dot on the domain is dropped with its letter case kept, and
// marks the cookie for subdomains. Without a name and without '=', the whole first token becomes
// the name with an empty value.
TEST(ParseCookieLine, NameValueAndAttributes) {
  auto named =
      ParseCookieLine("www.a.test", "name", " b=c ; path=/p ; domain=.A.test; secure", kNow);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "name");
  EXPECT_EQ(named->value, "b=c");
  EXPECT_EQ(named->path, "/p");
  EXPECT_EQ(named->domain, "A.test");
  EXPECT_TRUE(named->subdomains);
  EXPECT_TRUE(named->secure);
  auto bare = ParseCookieLine("a.test", "", "plain; path=relative", kNow);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->name, "plain");
  EXPECT_EQ(bare->value, "");
  EXPECT_EQ(bare->path, "/") << "a path that does not begin with / is none";
  EXPECT_EQ(bare->domain, "a.test");
  EXPECT_FALSE(bare->subdomains);
  // Tab-separated fields in the order this string shows: domain, subdomains flag, path, secure
  // flag, expiry (0 here), name, value.
  EXPECT_EQ(CookieFileLine(*named), "A.test\tTRUE\t/p\tTRUE\t0\tname\tb=c");
}

// Each case must come back empty: an empty name, a CR, LF or tab in a name or value, '=' in a
// given name, an empty host or one holding a control byte, and any domain other than the host
// itself or a parent of it.
TEST(ParseCookieLine, RefusesWhatNoStoreCouldHoldSafely) {
  struct Case {
    const char* label;
    std::string host, name, data;
  } cases[] = {
      {"no name", "a.test", "", "=v"},
      {"a line feed in the value", "a.test", "n", "a\nb"},
      {"a tab in the value (the store's field separator)", "a.test", "n", "a\tb"},
      {"a CR in the name", "a.test", "", "n\r=v"},
      {"= in the name", "a.test", "n=m", "v"},
      {"another host's domain", "a.test", "n", "v; domain=b.test"},
      {"a domain that merely ends like the host", "a.test", "n", "v; domain=xa.test"},
      {"a subdomain of the host", "a.test", "n", "v; domain=www.a.test"},
      {"a control byte in the host", "a.test\n", "n", "v"},
      {"no host", "", "n", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseCookieLine(c.host, c.name, c.data, kNow)) << c.label;
  }
  // A bad path is not a refusal: the cookie is kept under the default path "/".
  auto path = ParseCookieLine("a.test", "n", "v; path=/a\tb", kNow);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->path, "/") << "a path holding a control byte is none";
}

}  // namespace
}  // namespace zorvane::platform
