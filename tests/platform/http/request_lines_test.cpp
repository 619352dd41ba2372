// The proxy list of InternetOpenA and the caller's header block, read.
#include "platform/http/request_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::platform {
namespace {

using Lines = std::vector<std::string>;

TEST(ParseProxyList, TableOfLists) {
  struct Case {
    const char* label;
    std::string list, http, https;
  } cases[] = {
      {"one proxy for every scheme", "10.0.0.1:8080", "http://10.0.0.1:8080",
       "http://10.0.0.1:8080"},
      {"http= only", "http=10.0.0.1:8080", "http://10.0.0.1:8080", ""},
      {"spaces after = are skipped (a leading space of 网页_访问's proxy)", "http=  p.test:3128",
       "http://p.test:3128", ""},
      {"port 80 when none", "https=p.test", "", "http://p.test:80"},
      {"http:// and a trailing / dropped", "http://p.test:1/", "http://p.test:1",
       "http://p.test:1"},
      {"one per scheme, separated by ; or spaces", "http=a.test:1;https=b.test:2 ",
       "http://a.test:1", "http://b.test:2"},
      {"a later entry for one scheme wins", "c.test:3 https=b.test:2", "http://c.test:3",
       "http://b.test:2"},
      {"IPv6 in brackets", "[::1]:8080", "http://[::1]:8080", "http://[::1]:8080"},
      {"IPv6 without a port", "http=[::1]", "http://[::1]:80", ""},
      {"other schemes are ignored", "ftp=f.test:21", "", ""},
      {"a control byte makes no proxy", "http=p.test\x01:80", "", ""},
      {"spaces only", "   ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ProxySettings settings = ParseProxyList(c.list);
    EXPECT_EQ(settings.http, c.http);
    EXPECT_EQ(settings.https, c.https);
  }
}

// The block is split on CR LF or a bare LF, and empty lines are dropped. Any line holding a bare
// CR or another control byte except tab is dropped whole, so "A: 1\rX: smuggled" cannot become a
// second header line. The NUL case passes its length, 6 + 6 + 4 = 16, because a C string would
// stop at the NUL.
TEST(HeaderLines, NoLineCanSplitOrEndTheBlockEarly) {
  struct Case {
    const char* label;
    std::string block;
    Lines lines;
  } cases[] = {
      {"CR LF line ends", "A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
      {"a bare LF ends a line too", "A: 1\nB: 2", {"A: 1", "B: 2"}},
      {"a missing last line end", "A: 1\r\nB: 2", {"A: 1", "B: 2"}},
      {"an empty line is dropped", "A: 1\r\n\r\nB: 2\r\n", {"A: 1", "B: 2"}},
      {"a line holding a bare CR is dropped", "A: 1\rX: smuggled\r\nB: 2\r\n", {"B: 2"}},
      {"a line holding another control byte is dropped",
       std::string("A: \x01\r\nB: \0\r\nC: 3", 16),
       {"C: 3"}},
      {"a tab is kept", "A:\t1\r\n", {"A:\t1"}},
      {"nothing", "", {}},
  };
  // Compares the whole vector, so both a kept bad line and a lost good one fail.
  for (const auto& c : cases) EXPECT_EQ(HeaderLines(c.block), c.lines) << c.label;
}

// The line name is matched case-insensitively, with spaces allowed before the colon, and a bare
// name with no colon still counts. Names that only contain or extend one of the three, such as
// X-Cookie, Hostname or Cookies, and the empty line do not.
TEST(StaysWithTheFirstServer, AuthorizationCookieAndHostLinesDo) {
  for (const char* line : {"Authorization: Basic x", "cookie: a=1", "Cookie : b=2", "HOST: a.test",
                           "Host:a.test", "Cookie"}) {
    EXPECT_TRUE(StaysWithTheFirstServer(line)) << line;
  }
  for (const char* line : {"Referer: r", "X-Cookie: c=3", "Proxy-Authorization: p", "X-Host: x",
                           "Hostname: h", "Cookies: c", ""}) {
    EXPECT_FALSE(StaysWithTheFirstServer(line)) << line;
  }
}

}  // namespace
}  // namespace zorvane::platform
