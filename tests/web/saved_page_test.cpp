// Saved pages as browsers write them, the simulator's own result page among them (code page 936,
// <meta charset="gbk">), and search addresses as Zorvane and the marketplace write them.
#include "web/saved_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "tools/marketplace/marketplace.h"

namespace zorvane {
namespace {

// Converts code-page-936 bytes to UTF-8 by way of UTF-16, the form a browser writes into a HAR's
// text.
std::string Utf8(std::string_view gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

// Writes the FF FE byte order mark, then each UTF-16 unit with its low byte first.
std::string Utf16Le(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : platform::DecodeCodePage(platform::CP_UTF8, utf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Every saved form must read back to exactly the simulator's code-page-936 bytes and report the
// charset it was read as. The last two rows show that a hint the bytes contradict is overridden.
TEST(SavedPageTest, ASimulatorPageComesBackByteForByteWhateverCharsetItWasSavedIn) {
  // "dress~3" (page 2): a result page of 40 sellers, code page 936 with Chinese throughout.
  const std::string page = marketplace::RenderPage("dress~3", 40);
  ASSERT_NE(page.find("J_WangWang"), std::string::npos);
  const std::string utf8 = Utf8(page);
  // Guards that the page has non-ASCII bytes; otherwise the UTF-8 rows would repeat the first
  // row's input and prove nothing.
  ASSERT_NE(utf8, page);
  const struct {
    const char* label;
    std::string bytes;
    std::string hint;
    const char* charset;
  } cases[] = {
      {"as received (网页，仅HTML)", page, "", "gbk"},
      {"as a HAR's text: decoded by the browser, its meta still saying gbk", utf8, "utf-8",
       "utf-8"},
      {"with a UTF-8 byte order mark", "\xEF\xBB\xBF" + utf8, "", "utf-8"},
      {"as UTF-16 with its byte order mark", Utf16Le(utf8), "", "utf-16le"},
      {"a HAR's base64 body with the charset of its MIME type", page, "GBK", "gbk"},
      {"a HAR's base64 body in UTF-8 though its MIME type says GBK", utf8, "GBK", "utf-8"},
      {"a HAR's base64 body in code page 936 though its MIME type says UTF-8", page, "utf-8",
       "gbk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SavedPage saved = ReadSavedPage(c.bytes, c.hint);
    EXPECT_EQ(saved.charset, c.charset);
    EXPECT_TRUE(saved.text == page) << "the page changed";
  }
}

// With no hint, a meta declaration is believed only when the bytes fit it; otherwise validity
// decides between UTF-8 and code page 936. The text always comes back in code page 936, so 店
// becomes B5 EA, and a character code page 936 lacks becomes '?'. Bytes that fit neither give
// empty text and an empty charset.
TEST(SavedPageTest, TheCharsetComesFromThePageWhenNothingElseSaysIt) {
  const std::string shop = "\xE5\xBA\x97";  // 店 in UTF-8
  const std::string shopGbk = "\xB5\xEA";
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
    const char* charset;
  } cases[] = {
      {"<meta charset> in UTF-8", "<META Charset='UTF-8'>" + shop,
       "<META Charset='UTF-8'>" + shopGbk, "utf-8"},
      {"http-equiv naming gb2312",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=gb2312\">" +
           shopGbk,
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + shopGbk, "gbk"},
      {"no meta, valid UTF-8", "<p>" + shop, "<p>" + shopGbk, "utf-8"},
      {"no meta, no UTF-8", "<p>" + shopGbk, "<p>" + shopGbk, "gbk"},
      {"UTF-8 cut short at the end is none", "<p>" + shop.substr(0, 2), "<p>" + shop.substr(0, 2),
       "gbk"},
      {"an unknown charset counts as none", "<meta charset=\"klingon\"><p>" + shop,
       "<meta charset=\"klingon\"><p>" + shopGbk, "utf-8"},
      {"a character code page 936 lacks", "<p>\xE0\xB8\x81", "<p>?", "utf-8"},
      // A declaration that the bytes contradict is not believed.
      {"UTF-8 bytes under <meta charset=gbk>", "<meta charset=\"gbk\">" + shop,
       "<meta charset=\"gbk\">" + shopGbk, "utf-8"},
      {"code page 936 bytes under <meta charset=utf-8>", "<meta charset=\"utf-8\">" + shopGbk,
       "<meta charset=\"utf-8\">" + shopGbk, "gbk"},
      {"bytes that are neither", "<p>" + shop + "\xFF\xFE\xFD", "", ""},
      {"a lead byte of code page 936 at the very end", "<p>" + shopGbk + "\xB5", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SavedPage saved = ReadSavedPage(c.bytes);
    EXPECT_EQ(saved.charset, c.charset);
    EXPECT_EQ(saved.text, c.text);
    // The error is empty exactly when some text came back.
    EXPECT_EQ(saved.error.empty(), c.text != "") << saved.error;
  }
  EXPECT_EQ(ReadSavedPage("<p>\xB5\xEA\xFF").error, "neither UTF-8 nor code page 936 text (byte 6)");
}

// The address is read from the browser's "saved from url=(NNNN)" comment, whose count is its
// length. This address is 40 bytes, so "00" + "40" makes the four digits. The same line saved as
// UTF-16 must give the same address, and a count running past the page gives none.
TEST(SavedPageTest, NamesTheAddressTheBrowserSavedItFrom) {
  const std::string address = "https://s.taobao.com/search?q=dress&s=40";
  const std::string line =
      "<!-- saved from url=(00" + std::to_string(address.size()) + ")" + address + " -->\n<html>";
  EXPECT_EQ(ReadSavedPage(line).address, address);
  EXPECT_EQ(ReadSavedPage(Utf16Le(line)).address, address);
  EXPECT_EQ(ReadSavedPage("<!-- saved from url=(9999)https://s -->").address, "")
      << "a length beyond the page";
  EXPECT_EQ(ReadSavedPage("<html>").address, "");
}

// The charset parameter is returned with its letter case kept and its quotes removed; a type with
// no parameter gives "".
TEST(SavedPageTest, CharsetOfAMimeType) {
  EXPECT_EQ(CharsetOfMimeType("text/html; charset=GBK"), "GBK");
  EXPECT_EQ(CharsetOfMimeType("text/html;charset=\"utf-8\""), "utf-8");
  EXPECT_EQ(CharsetOfMimeType("image/png"), "");
}

// The keyword is percent-decoded from either UTF-8 or code page 936, '+' reads as a space, and the
// offset `s` defaults to 0. A fragment or extra parameters are ignored. Another host or path, a
// missing or blank keyword, or no scheme gives nullopt.
TEST(SearchAddressTest, ReadsKeywordAndOffsetOfTheMarketplacesSearchAddresses) {
  const struct {
    const char* label;
    const char* address;
    std::optional<SearchAddress> search;
  } cases[] = {
      {"Zorvane's own: the keyword in code page 936, a fixed query and a fragment",
       "http://s.taobao.com/search?q=%C1%AC%D2%C2%C8%B9&commend=all&s=80#J_FilterTabBar",
       SearchAddress{"连衣裙", 80}},
      {"the browser's: UTF-8, https, no offset",
       "https://s.taobao.com/search?q=%E8%BF%9E%E8%A1%A3%E8%A3%99&imgfile=",
       SearchAddress{"连衣裙", 0}},
      {"a plus is a space, letter case of scheme and host ignored",
       "HTTPS://S.Taobao.com/search?s=40&q=summer+dress", SearchAddress{"summer dress", 40}},
      {"another host", "https://list.taobao.com/search?q=dress", std::nullopt},
      {"another path", "https://s.taobao.com/list?q=dress", std::nullopt},
      {"no keyword", "https://s.taobao.com/search?s=40", std::nullopt},
      {"a blank keyword", "https://s.taobao.com/search?q=+", std::nullopt},
      {"no address", "s.taobao.com/search?q=dress", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<SearchAddress> search = ReadSearchAddress(c.address);
    // ASSERT stops a case before the dereferences below when one side has no value.
    ASSERT_EQ(search.has_value(), c.search.has_value());
    if (!search) continue;
    EXPECT_EQ(search->keyword, c.search->keyword);
    EXPECT_EQ(search->offset, c.search->offset);
  }
}

}  // namespace
}  // namespace zorvane
