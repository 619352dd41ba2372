// HAR files written here as the browsers save them (Firefox and Chromium: "Save all as HAR"),
// with made-up pages, read by the one pass that hands each wanted entry over.
#include "web/har.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tools/marketplace/marketplace.h"
#include "web/saved_page.h"

namespace zorvane {
namespace {

// Runs one ReadHar pass and appends each handed-over entry to a vector in the order the callback
// receives it. The HarRead summary is copied out only when `read` is non-null. An empty `wanted`
// is passed through unchanged, and the first test shows that all three entries are then taken.
std::vector<HarEntry> ReadAll(std::string_view text, HarRead* read = nullptr,
                              const std::function<bool(std::string_view)>& wanted = {}) {
  std::vector<HarEntry> entries;
  const HarRead result =
      ReadHar(text, wanted, [&entries](HarEntry&& entry) { entries.push_back(std::move(entry)); });
  if (read != nullptr) *read = result;
  return entries;
}

// A HAR as Firefox writes it: pages, then entries with their timings, headers and contents.
constexpr std::string_view kFirefoxHar = R"({
  "log": {
    "version": "1.2",
    "creator": {"name": "Firefox", "version": "128.0"},
    "browser": {"name": "Firefox", "version": "128.0"},
    "pages": [{"startedDateTime": "2026-12-12T10:00:00.000+08:00", "id": "page_1",
               "title": "dress_\u6dd8\u5b9d\u641c\u7d22", "pageTimings": {"onLoad": 812}}],
    "entries": [
      {"pageref": "page_1", "startedDateTime": "2026-12-12T10:00:00.000+08:00",
       "request": {"bodySize": 0, "method": "GET",
                   "url": "https://s.taobao.com/search?q=dress&s=0",
                   "httpVersion": "HTTP/2", "headers": [{"name": "Host", "value": "s.taobao.com"}],
                   "cookies": [], "queryString": [{"name": "q", "value": "dress"}], "headersSize": 412},
       "response": {"status": 200, "statusText": "OK", "httpVersion": "HTTP/2",
                    "headers": [], "cookies": [],
                    "content": {"mimeType": "text/html; charset=gbk", "size": 98765,
                                "text": "<html>\u6dd8\u5b9d \"J_WangWang\"\n\ttab\/slash \ud83d\ude00 lone \udc00 end</html>"},
                    "redirectURL": "", "headersSize": 230, "bodySize": 98765},
       "cache": {}, "timings": {"blocked": -1, "dns": 0.5, "send": 0, "wait": 120, "receive": 3},
       "time": 123.5},
      {"response": {"content": {"encoding": "base64", "text": "iVBORw0KGgo=", "size": 8,
                                "mimeType": "image/png"}, "status": 200},
       "request": {"url": "https://img.alicdn.com/a.png", "method": "GET"}},
      {"request": {"url": "https://s.taobao.com/favicon.ico"},
       "response": {"status": 304, "content": {"size": 0, "mimeType": "x-unknown",
                                             "encoding": ""}}}
    ]
  }
})";

// The three entries cover a JSON-escaped text body, a base64 body whose keys come in another
// order, and a 304 without a body. With no filter, entries seen and entries taken must both be 3.
TEST(HarTest, ReadsEachEntrysAddressStatusTypeAndBody) {
  HarRead read;
  const std::vector<HarEntry> entries = ReadAll(kFirefoxHar, &read);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.entries, 3);
  EXPECT_EQ(read.taken, 3);
  // ASSERT rather than EXPECT, so the loop below never indexes past a shorter vector.
  ASSERT_EQ(entries.size(), 3u);

  const struct {
    const char* label;
    std::string url;
    std::int32_t status;
    std::string mimeType;
    std::string body;
    bool base64;
  } expected[] = {
      {"a page's text, its escapes undone into UTF-8 (a lone surrogate as U+FFFD)",
       "https://s.taobao.com/search?q=dress&s=0", 200, "text/html; charset=gbk",
       "<html>淘宝 \"J_WangWang\"\n\ttab/slash \xF0\x9F\x98\x80 lone \xEF\xBF\xBD end</html>",
       false},
      {"base64, keys in another order: the server's own bytes", "https://img.alicdn.com/a.png", 200,
       "image/png", std::string("\x89PNG\r\n\x1a\n", 8), true},
      {"no body, an encoding that is not base64", "https://s.taobao.com/favicon.ico", 304,
       "x-unknown", "", false},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(entries[i].url, expected[i].url);
    EXPECT_EQ(entries[i].status, expected[i].status);
    EXPECT_EQ(entries[i].mimeType, expected[i].mimeType);
    // The body is compared as raw bytes, so the base64 entry must hold its decoded bytes rather
    // than the base64 text, while `base64` stays true to mark them.
    EXPECT_EQ(entries[i].body, expected[i].body);
    EXPECT_EQ(entries[i].base64, expected[i].base64);
  }
}

// The filter wants the three search addresses and skips the script, so 4 entries are seen. The one
// whose base64 is broken is counted as undecodable and is not handed over, which leaves 2 taken.
TEST(HarTest, HandsOverOnlyTheEntriesWantedAndCountsBrokenBase64) {
  const std::string har = R"({"log":{"entries":[
    {"request":{"url":"https://s.taobao.com/search?q=a"},"response":{"content":{"text":"one"}}},
    {"request":{"url":"https://g.alicdn.com/x.js"},"response":{"content":{"text":"skipped"}}},
    {"request":{"url":"https://s.taobao.com/search?q=b"},
     "response":{"content":{"text":"not*base64","encoding":"base64"}}},
    {"request":{"url":"https://s.taobao.com/search?q=c"},
     "response":{"content":{"text":"dHdv","encoding":"base64"}}}]}})";
  HarRead read;
  // `wanted` receives the request URL before the entry's body is handed over.
  const std::vector<HarEntry> entries = ReadAll(har, &read, [](std::string_view url) {
    return url.starts_with("https://s.taobao.com/search");
  });
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.entries, 4);
  EXPECT_EQ(read.taken, 2);
  EXPECT_EQ(read.undecodable, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].body, "one");
  // The expected "two" is what the base64 text "dHdv" must come back as.
  EXPECT_EQ(entries[1].body, "two");
}

TEST(HarTest, RefusesWhatIsNoHarAndSaysWhere) {
  const struct {
    const char* label;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "no HAR file: an object is expected at byte 0"},
      {"a saved page", "<!DOCTYPE html><html>", "no HAR file: an object is expected at byte 0"},
      {"JSON without entries", R"({"log":{"version":"1.2"}})",
       "no HAR file: it has no log.entries"},
      {"cut short", R"({"log":{"entries":[{"request":{"url":"http://a/)",
       "no HAR file: a string does not end at byte 47"},
      {"a line end inside a string", "{\"log\":{\"entries\":[],\"x\":\"a\nb\"}}",
       "no HAR file: a control byte in a string at byte 27"},
      {"an unknown escape", R"({"log":{"entries":[],"x":"\q"}})",
       "no HAR file: an unknown escape at byte 26"},
      {"a broken \\u", R"({"log":{"entries":[],"x":"\u12G4"}})",
       "no HAR file: a broken \\u escape at byte 26"},
      {"bytes after the JSON", R"({"log":{"entries":[]}} x)",
       "no HAR file: bytes after the JSON at byte 23"},
      {"a bare word", R"({"log":{"entries":[],"x":nope}})",
       "no HAR file: a value is expected at byte 25"},
      {"nested too deep",
       "{\"log\":{\"entries\":[],\"x\":" + std::string(300, '[') + std::string(300, ']') + "}}",
       "no HAR file: JSON nested too deep at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HarRead read;
    // Holds even for the cut-short case, whose entry had begun before the error.
    EXPECT_TRUE(ReadAll(c.text, &read).empty());
    // Only a prefix is compared, because the nested-too-deep case leaves the byte open: that
    // position depends on a depth limit the test does not fix.
    EXPECT_TRUE(read.error.starts_with(c.error)) << read.error;
  }
}

// Padding is optional, CR LF is skipped, and an empty text gives an empty string rather than
// nullopt. "aGkab" leaves one six-bit symbol over, too few for a byte. "aGk==" puts two pads after
// three symbols, which overfills a group of four.
TEST(HarTest, Base64IsDecodedAsTheStandardAlphabetHasIt) {
  const struct {
    const char* label;
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"padded", "aGk=", "hi"},
      {"unpadded", "aGk", "hi"},
      {"two pads", "aA==", "h"},
      {"line ends skipped", "aGVs\r\nbG8=", "hello"},
      {"empty", "", ""},
      {"the last two of the alphabet", "+/8=", "\xfb\xff"},
      {"a byte outside the alphabet", "aG-k", std::nullopt},
      {"a lone sixth of a byte", "aGkab", std::nullopt},
      {"a byte after the padding", "aG=k", std::nullopt},
      {"padding that does not fit", "aGk==", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
  }
}

// A JSON string's contents for `text`, as a browser writes it into a HAR.
std::string JsonEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

// Encodes each group of three bytes as four symbols and pads a short last group with '='. For
// example, "hi" gives bits 0x686900, which splits into 26, 6, 36 and so into "aGk=". That matches
// the padded case decoded above.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The first byte of a group always exists because i < size; the next two are added only if
    // present.
    std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[bits & 63] : '=';
  }
  return out;
}

// The walk of a keyword in the user's browser, saved as a HAR: the simulator's pages, the first
// two as the browser decoded them (UTF-8 text), the third as its bytes (base64), among other
// entries. Each comes back as the page the simulator sent, with its keyword and offset.
TEST(HarTest, AWalkSavedByTheBrowserGivesBackTheMarketplacesPagesWithKeywordAndOffset) {
  // The tilde must appear as %7E in the addresses below and still read back as "dress~3".
  const std::string keyword = "dress~3";
  std::string har = R"({"log":{"version":"1.2","entries":[)";
  // Three pages at offsets 0, 40 and 80. Each is followed by a script entry, so the log holds 6
  // entries and only 3 are wanted.
  for (int page = 0; page < 3; ++page) {
    const std::string bytes = marketplace::RenderPage(keyword, page * 40);
    const std::string content =
        page < 2 ? R"("text":")" +
                       JsonEscaped(platform::EncodeCodePage(
                           platform::CP_UTF8, platform::DecodeCodePage(platform::CP_GBK, bytes))) +
                       '"'
                 : R"("text":")" + Base64(bytes) + R"(","encoding":"base64")";
    har += R"({"request":{"url":"https://s.taobao.com/search?q=dress%7E3&s=)" +
           std::to_string(page * 40) +
           R"("},"response":{"status":200,"content":{"mimeType":"text/html; charset=gbk",)" +
           content + "}}},";
    har +=
        R"({"request":{"url":"https://g.alicdn.com/app.js"},"response":{"content":{"text":"x"}}},)";
  }
  // Replaces the comma after the last entry with ']' to close the entries array; "}}" then closes
  // "log" and the root object.
  har.back() = ']';
  har += "}}";

  int pages = 0;
  // `wanted` accepts only the addresses ReadSearchAddress parses, so the scripts are skipped. The
  // callback runs once per page in file order, so `pages` serves both as the count and as the
  // expected offset divided by 40.
  const HarRead read = ReadHar(
      har, [](std::string_view url) { return ReadSearchAddress(url).has_value(); },
      [&](HarEntry&& entry) {
        const std::optional<SearchAddress> search = ReadSearchAddress(entry.url);
        ASSERT_TRUE(search);
        EXPECT_EQ(search->keyword, keyword);
        EXPECT_EQ(search->offset, pages * 40);
        // The browser's own decoding wins over the page's meta; base64 is the server's bytes.
        const SavedPage page =
            ReadSavedPage(entry.body, entry.base64 ? CharsetOfMimeType(entry.mimeType) : "utf-8");
        // With == instead of EXPECT_EQ, a failure prints only the page index instead of the whole
        // page.
        EXPECT_TRUE(page.text == marketplace::RenderPage(keyword, pages * 40)) << pages;
        ++pages;
      });
  EXPECT_EQ(read.error, "");
  // 3 pages plus 3 scripts; the scripts are counted although they are never handed over.
  EXPECT_EQ(read.entries, 6);
  EXPECT_EQ(pages, 3);
}

TEST(HarFileTest, ReadsTheFileWithoutChangingItAndNamesOneItCannotRead) {
  // mkdtemp replaces the six X's in place and creates the folder, so `folder` then holds the real
  // path.
  char folder[] = "/tmp/zorvane-har-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/saved.har";
  std::ofstream(path, std::ios::binary) << kFirefoxHar;
  ::chmod(path.c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  int taken = 0;
  const HarRead read = ReadHarFile(path, {}, [&taken](HarEntry&&) { ++taken; });
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(taken, 3);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // Equal modification nanoseconds and equal size before and after show the file was not
  // rewritten.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_size, before.st_size);

  const std::string empty = std::string(folder) + "/empty.har";
  std::ofstream(empty).close();
  // An empty file gives the same error as empty text.
  EXPECT_EQ(ReadHarFile(empty, {}, [](HarEntry&&) {}).error,
            "no HAR file: an object is expected at byte 0");
  // A folder is refused before any read is tried.
  EXPECT_EQ(ReadHarFile(folder, {}, [](HarEntry&&) {}).error,
            std::string(folder) + " is no regular file");
  // A missing file's error carries the system's error text after the path.
  EXPECT_EQ(ReadHarFile(std::string(folder) + "/none.har", {}, [](HarEntry&&) {}).error,
            "cannot open " + std::string(folder) + "/none.har: No such file or directory");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zorvane
