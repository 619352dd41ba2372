// The keyword's percent-encoding and the search address.
#include "search/search_address.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "platform/gui/gui_widgets.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

TEST(EncodeKeyword, EveryByteBecomesPercentAndTwoUpperCaseDigits) {
  struct Case {
    const char* label;
    std::string keyword;
    std::string encoded;
  };
  const Case cases[] = {
      {"ASCII letters are escaped too", "abc", "%61%62%63"},
      {"digits and signs", "A-9_%+", "%41%2D%39%5F%25%2B"},
      {"code page 936 characters", "\xB1\xA6\xB1\xB4", "%B1%A6%B1%B4"},     // 宝贝
      {"a second byte in the ASCII range", "\x96|\xE5\\", "%96%7C%E5%5C"},  // 東錦
      {"a tab", "a\tb", "%61%09%62"},
      {"a value below 16 keeps its leading zero", "\x01\x0F", "%01%0F"},
      {"the highest byte", "\xFF", "%FF"},
      {"a leading space", " a", "%20%61"},
      {"a trailing space", "a ", "%61%20"},
      {"a full-width space is not trimmed", "\xA1\xA1x", "%A1%A1%78"},  // 　x
      {"the empty keyword", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Text keyword(c.keyword);
    const Text encoded = EncodeKeyword(keyword);
    EXPECT_EQ(encoded.View(), c.encoded);
    EXPECT_EQ(encoded.Length(), 3 * keyword.Length());
    EXPECT_EQ(keyword.View(), c.keyword);
  }
}

TEST(EncodeKeyword, HandlesWaitingWindowMessagesWhileItEncodes) {
  int argc = 1;
  char name[] = "search_address_test";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  zorvane::platform::StartWindowSystem();
  bool handled = false;
  QTimer::singleShot(0, [&handled] { handled = true; });
  EXPECT_TRUE(EncodeKeyword("").IsEmpty());
  EXPECT_FALSE(handled) << "no byte, no message handling";
  EXPECT_EQ(EncodeKeyword("k").View(), "%6B");
  EXPECT_TRUE(handled);
}

TEST(BuildSearchUrl, JoinsTheSevenPiecesForTheCurrentOffset) {
  struct Case {
    const char* label;
    const char* encoded;
    std::int32_t offset;
    std::string address;
  };
  const std::string query =
      "&commend=all&pid=mm_30517284_7745390_2068847"
      "&p4p_str=firstpage_pushleft%3D0%26lo1%3D0%26lo2%3D0%26nt%3D1&s=";
  const Case cases[] = {
      {"offset 0", "%B1%A6%B1%B4", 0,
       "https://s.taobao.com/search?q=%B1%A6%B1%B4" + query + "0#J_FilterTabBar"},
      {"offset 120", "%61", 120,
       "https://s.taobao.com/search?q=%61" + query + "120#J_FilterTabBar"},
      {"the empty keyword leaves q empty", "", 40,
       "https://s.taobao.com/search?q=&commend=all" + query.substr(12) + "40#J_FilterTabBar"},
      {"a negative offset keeps its sign", "%61", -40,
       "https://s.taobao.com/search?q=%61" + query + "-40#J_FilterTabBar"},
      {"the largest offset", "%61", 2147483647,
       "https://s.taobao.com/search?q=%61" + query + "2147483647#J_FilterTabBar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    searchUrl = "an older address";
    encodedKeyword = c.encoded;
    resultOffset = c.offset;
    BuildSearchUrl();
    EXPECT_EQ(searchUrl.View(), c.address);
    EXPECT_EQ(encodedKeyword.View(), c.encoded);
  }
}

}  // namespace
}  // namespace zorvane
