// Response charset conversion on the real code-page tables, with glibc's iconv as the
// independent reference for every character.
#include "web/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/limited_new.h"
#include "tests/support/storage_limit.h"

namespace zorvane {
namespace {

struct ConversionCase {
  const char* label;
  Text (*convert)(const Text&);
  std::string in;
  std::string out;
};

TEST(Charset, ConvertsTheKnownTexts) {
  const ConversionCase cases[] = {
      {"UTF-8 中文", Utf8ToAnsi, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"UTF-8 ASCII", Utf8ToAnsi, "plain ASCII, 0-9 ~", "plain ASCII, 0-9 ~"},
      {"UTF-8 empty", Utf8ToAnsi, "", ""},
      {"UTF-8 Thai is not in 936", Utf8ToAnsi, "a\xE0\xB8\x81z", "a?z"},
      {"UTF-8 bad bytes", Utf8ToAnsi, "a\xC3(z", "a?(z"},
      {"UTF-8 euro sign", Utf8ToAnsi, "\xE2\x82\xAC", "\x80"},
      {"Big5 中華 to simplified", Big5ToSimplifiedGbk, "\xA4\xA4\xB5\xD8", "\xD6\xD0\xBB\xAA"},
      {"Big5 繁體 to simplified", Big5ToSimplifiedGbk, "\xC1\x63\xC5\xE9", "\xB7\xB1\xCC\xE5"},
      {"Big5 empty", Big5ToSimplifiedGbk, "", ""},
      {"Big5 中華 unchanged", Big5ToGbk, "\xA4\xA4\xB5\xD8", "\xD6\xD0\xC8\x41"},
      {"Big5 ASCII", Big5ToGbk, "<html>", "<html>"},
      // 中‧華: the hyphenation point U+2027 has no place in 936. It becomes "?" and the text
      // goes on after it, where a zero byte would have cut it.
      {"Big5 character missing from 936", Big5ToGbk, "\xA4\xA4\xA1\x45\xB5\xD8",
       "\xD6\xD0?\xC8\x41"},
      {"Big5 missing character, then simplified", Big5ToSimplifiedGbk, "\xA4\xA4\xA1\x45\xB5\xD8",
       "\xD6\xD0?\xBB\xAA"},
      {"Big5 lead byte at the end", Big5ToGbk, "ab\xA4", "ab?"},
      {"simplified text stays", ToSimplifiedChinese, "\xD6\xD0\xCE\xC4 ok", "\xD6\xD0\xCE\xC4 ok"},
      {"著名 and 覆盖 are simplified text too", ToSimplifiedChinese,
       "\xD6\xF8\xC3\xFB\xB8\xB2\xB8\xC7", "\xD6\xF8\xC3\xFB\xB8\xB2\xB8\xC7"},
      {"traditional text changes", ToSimplifiedChinese, "\xB7\xB1\xF3\x77", "\xB7\xB1\xCC\xE5"},
      {"empty text", ToSimplifiedChinese, "", ""},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(c.convert(Text(c.in)).View(), c.out) << c.label;
  }
}

TEST(Charset, WideUnitsEndInAZeroUnit) {
  EXPECT_EQ(TextToWide("a\xD6\xD0", 936).View(), std::string("a\0\x2D\x4E\0\0", 6));
  EXPECT_EQ(TextToWide("\xE4\xB8\xAD").View(), std::string("\x2D\x4E\0\0", 4));  // UTF-8
  EXPECT_EQ(TextToWide("\xA4\xA4", 950).View(), std::string("\x2D\x4E\0\0", 4));
  EXPECT_TRUE(TextToWide(Text()).IsEmpty());
  EXPECT_TRUE(TextToWide("abc", 1252).IsEmpty());  // a code page the platform refuses

  EXPECT_EQ(WideToText(Bytes(std::string("\x2D\x4E\0\0", 4))).View(), "\xD6\xD0");  // ANSI
  EXPECT_EQ(WideToText(Bytes(std::string("\x2D\x4E\0\0", 4)), 950).View(), "\xA4\xA4");
  EXPECT_EQ(WideToText(Bytes(std::string("\x2D\x4E\0\0", 4)), 65001).View(), "\xE4\xB8\xAD");
  // The units end at their first zero unit; units without one end with the value.
  EXPECT_EQ(WideToText(Bytes(std::string("a\0\0\0b\0", 6))).View(), "a");
  EXPECT_EQ(WideToText(Bytes(std::string("a\0b", 3))).View(), "a");
  EXPECT_TRUE(WideToText(Bytes()).IsEmpty());
  EXPECT_TRUE(WideToText(Bytes(std::string("a\0\0\0", 4)), 1252).IsEmpty());
}

// --- Against glibc's iconv ------------------------------------------------------------------

struct IconvCloser {
  void operator()(iconv_t* cd) const noexcept {
    iconv_close(*cd);
    delete cd;  // NOLINT(cppcoreguidelines-owning-memory): the holder's own allocation
  }
};
using Iconv = std::unique_ptr<iconv_t, IconvCloser>;

Iconv OpenIconv(const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return Iconv(new iconv_t(cd));
}

std::optional<std::string> IconvConvert(iconv_t cd, std::string in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  char* outPointer = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return std::nullopt;
  }
  return std::string(out, sizeof out - outLeft);
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// Every valid Big5 character through Big5ToGbk against iconv's BIG5 to GBK. Allowed: where
// iconv has no GBK form, our result is "?" (a character 936 lacks), a user-defined character
// of 936 (Windows gives both tables user-defined areas of their own), or a Windows best-fit
// form (U+00AF macron as the modifier letter macron, for instance).
TEST(Charset, Big5ToGbkAgreesWithIconv) {
  Iconv cd = OpenIconv("GBK", "BIG5");
  ASSERT_TRUE(cd);
  int questionMarks = 0;
  int userDefined = 0;
  int bestFit = 0;
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail > 0x7E && trail < 0xA1) continue;
      const std::string big5{char(lead), char(trail)};
      const std::string ours(Big5ToGbk(Text(big5)).View());
      const std::optional<std::string> theirs = IconvConvert(*cd, big5);
      if (theirs) {
        EXPECT_EQ(ours, *theirs) << std::hex << lead << trail;
      } else if (ours == "?") {
        ++questionMarks;
      } else {
        ASSERT_EQ(ours.size(), 2U) << std::hex << lead << trail;
        const auto gbkLead = static_cast<unsigned char>(ours[0]);
        const auto gbkTrail = static_cast<unsigned char>(ours[1]);
        const bool userArea = (gbkLead >= 0xAA && gbkLead <= 0xAF && gbkTrail >= 0xA1) ||
                              (gbkLead >= 0xF8 && gbkTrail >= 0xA1) ||
                              (gbkLead >= 0xA1 && gbkLead <= 0xA7 && gbkTrail < 0xA1);
        if (userArea) {
          ++userDefined;
        } else {
          // A best-fit form: a different character, so decoding gives another one back.
          EXPECT_NE(TextToWide(Text(ours), 936).View(), TextToWide(Text(big5), 950).View())
              << std::hex << lead << trail;
          ++bestFit;
        }
      }
    }
  }
  std::printf("Big5ToGbk: %d characters become ?, %d user-defined, %d best-fit\n",
              questionMarks, userDefined, bestFit);
}

// Every character of the Basic Multilingual Plane (but the surrogates) through Utf8ToAnsi
// against iconv's UTF-8 to GBK. Allowed where iconv has no GBK form: "?" (936 lacks it), the
// euro sign as 0x80, a user-defined character for a private-use one, and the Windows best-fit
// forms: a one-way mapping to a different character (e.g. a compatibility ideograph to its
// unified form), which decoding the bytes again shows.
TEST(Charset, Utf8ToAnsiAgreesWithIconv) {
  Iconv toGbk = OpenIconv("GBK", "UTF-8");
  ASSERT_TRUE(toGbk);
  int bestFit = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string utf8 = Utf8(c);
    const std::string ours(Utf8ToAnsi(Text(utf8)).View());
    const std::optional<std::string> theirs = IconvConvert(*toGbk, utf8);
    if (theirs) {
      EXPECT_EQ(ours, *theirs) << std::hex << static_cast<unsigned>(c);
    } else if (ours != "?" && !(c == 0x20AC && ours == "\x80") && !(c >= 0xE000 && c <= 0xF8FF)) {
      const std::string back(WideToText(TextToWide(Text(ours), 936), 65001).View());
      EXPECT_NE(back, utf8) << std::hex << static_cast<unsigned>(c);
      ++bestFit;
    }
  }
  std::printf("Utf8ToAnsi: %d best-fit characters\n", bestFit);
}

// A conversion whose working buffers need about 64 MB more than is left ends through
// FatalError (exit 255, the message), as every storage of the program does.
TEST(CharsetDeathTest, RunningOutOfStorageEndsThroughFatalError) {
  const Text text = BlankText(64 << 20);
  const Bytes units = ToBytes(text);
  const struct {
    const char* label;
    std::function<void()> conversion;
  } cases[] = {
      {"Utf8ToAnsi", [&] { (void)Utf8ToAnsi(text); }},
      {"Big5ToSimplifiedGbk", [&] { (void)Big5ToSimplifiedGbk(text); }},
      {"ToSimplifiedChinese", [&] { (void)ToSimplifiedChinese(text); }},
      {"WideToText", [&] { (void)WideToText(units); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zorvane::testing::ExpectEndsOutOfStorage(c.conversion);
  }
}

}  // namespace
}  // namespace zorvane
