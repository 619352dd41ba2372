// The three address routines on a table of addresses, odd results included: only "http://"
// counts as a scheme for the port, letter case counts when the scheme is removed, and the path
// is cut from the address itself.
#include "web/url_parts.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

struct AddressCase {
  const char* label;
  Text address;
  Text host;
  Text path;
  std::int32_t port;
};

TEST(AddressParts, CutEveryAddressOfTheTable) {
  const AddressCase cases[] = {
      {"port, path, query and fragment", "http://s.taobao.com:808/a?b=1#c", "s.taobao.com",
       "/a?b=1#c", 808},
      {"host in capitals", "http://S.TaoBao.COM/", "s.taobao.com", "/", 80},
      {"nothing after the host", "http://s.taobao.com", "s.taobao.com", "/", 80},
      {"https gives port 0", "https://s.taobao.com:843/a", "s.taobao.com", "/a", 0},
      {"https without a port gives 0 too", "https://a.example/", "a.example", "/", 0},
      {"no scheme", "s.taobao.com:81/a", "s.taobao.com", "/a", 81},
      {"a second scheme in the query stays in the path",
       "http://s.taobao.com/?u=http://other.example/", "s.taobao.com",
       "/?u=http://other.example/", 80},
      {"the empty text", Text(), Text(), "/", 80},
      {"a scheme alone: the empty host is found at once", "http://", Text(), "//", 80},
      {"scheme compared without case for the port", "HtTp://a.example:81/x", "http",
       "//a.example:81/x", 81},
      // Removing the scheme counts letter case, so "HTTP://" stays and "HTTP:" is the host.
      {"upper-case scheme", "http://HTTP://a.example/", "http", "//HTTP://a.example/", 0},
      {"port without a path", "http://a.example:8080", "a.example", "/", 8080},
      {"empty port", "http://a.example:/", "a.example", "/", 0},
      {"port with letters after its digits", "http://a.example:81x/", "a.example", "/", 81},
      {"path holding a colon", "http://a.example/a:1", "a.example", "/a:1", 80},
      {"host text found again in the path", "http://ab.cn/ab.cn/c", "ab.cn", "/ab.cn/c", 80},
      // The host is looked for in the whole address, scheme included: a host that is part of
      // "http://" is found there and the path starts at the scheme's "//".
      {"host found inside the scheme", "http://tt/x", "tt", "//tt/x", 80},
      {"localhost", "http://localhost:5000/p?q=1", "localhost", "/p?q=1", 5000},
      {"Chinese host in code page 936", "http://\xD6\xD0\xCE\xC4.cn/\xD2\xB3", "\xD6\xD0\xCE\xC4.cn",
       "/\xD2\xB3", 80},  // 中文.cn/页
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(UrlHost(c.address).View(), c.host.View());
    EXPECT_EQ(UrlPath(c.address).View(), c.path.View());
    EXPECT_EQ(UrlPort(c.address), c.port);
  }
}

}  // namespace
}  // namespace zorvane
