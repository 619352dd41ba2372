// The code-page stand-ins against their expected bytes, and against glibc's iconv as an
// independent decoder for every two-byte character of code pages 936 and 950.
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/limited_new.h"
#include "tests/support/storage_limit.h"

namespace zorvane::platform {
namespace {

struct DecodeCase {
  const char* label;
  UINT codePage;
  std::string bytes;
  std::u16string units;
};

TEST(DecodeCodePage, GivesTheUnitsWindowsGives) {
  const DecodeCase cases[] = {
      {"UTF-8 Chinese", CP_UTF8, "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"UTF-8 outside the BMP is a surrogate pair", CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"UTF-8 bad trail byte", CP_UTF8, "\xC3\x28", u"\uFFFD("},
      {"UTF-8 cut sequence at the end", CP_UTF8, "a\xE4\xB8", u"a\uFFFD"},
      {"UTF-8 encoded surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"UTF-8 byte order mark is kept", CP_UTF8, "\xEF\xBB\xBFx", u"\uFEFFx"},
      {"936 Chinese", CP_GBK, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {"936 0x80 is the euro sign", CP_GBK, "\x80", u"\u20AC"},
      {"936 user-defined area", CP_GBK, "\xAA\xA1", u"\uE000"},
      {"936 lead byte before a zero byte", CP_GBK, std::string("\xD6\0A", 3),
       std::u16string(u"?\0A", 3)},
      {"936 lead byte at the end", CP_GBK, "A\xD6", u"A?"},
      {"936 lead byte before a control character", CP_GBK, "\xD6\x0A", u"?\n"},
      {"ANSI code page is 936", CP_ACP, "\xD6\xD0", u"\u4E2D"},
      {"950 traditional", CP_BIG5, "\xA4\xA4\xB5\xD8", u"\u4E2D\u83EF"},
      {"950 ETEN extension", CP_BIG5, "\xF9\xD6", u"\u7881"},
      {"950 euro sign", CP_BIG5, "\xA3\xE1", u"\u20AC"},
      {"950 bad trail byte", CP_BIG5, "\xA3\x80", u"?"},
      {"unknown code page", 1252, "abc", u""},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeCodePage(c.codePage, c.bytes), c.units) << c.label;
  }
}

struct EncodeCase {
  const char* label;
  UINT codePage;
  std::u16string units;
  std::string bytes;
};

TEST(EncodeCodePage, GivesTheBytesWindowsGives) {
  const EncodeCase cases[] = {
      {"936 Chinese", CP_GBK, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
      {"936 lacks Thai", CP_GBK, u"a\u0E01b", "a?b"},
      {"936 lacks a character outside the BMP: one ? per unit", CP_GBK, u"\U0001F600", "??"},
      {"936 traditional form exists", CP_GBK, u"\u83EF", "\xC8\x41"},
      {"950 Chinese", CP_BIG5, u"\u4E2D\u83EF", "\xA4\xA4\xB5\xD8"},
      {"950 lacks the simplified form", CP_BIG5, u"\u534E", "?"},
      {"UTF-8", CP_UTF8, u"\u4E2D\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"UTF-8 lone surrogate", CP_UTF8,
       u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(EncodeCodePage(c.codePage, c.units), c.bytes) << c.label;
  }
}

TEST(MultiByteToWideChar, MeasuresThenFillsWithTheTerminatingZero) {
  const char* text =
      "\xD6\xD0"
      "a";
  const int needed = MultiByteToWideChar(CP_GBK, 0, text, -1, nullptr, 0);
  ASSERT_EQ(needed, 3);
  char16_t units[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, text, -1, units, 3), 3);
  EXPECT_EQ(std::u16string(units, 3), std::u16string(u"\u4E2Da\0", 3));
  // A given length converts exactly those bytes, with no zero added.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, text, 2, units, 3), 1);
  // Refusals give 0: a buffer too small, a zero length, an unknown code page, flags.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, text, -1, units, 2), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, text, 0, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, text, -1, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 8, text, -1, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, nullptr, -1, nullptr, 0), 0);
}

TEST(WideCharToMultiByte, UsesTheGivenDefaultCharacterAndSaysSo) {
  const char16_t* units = u"a\u0E01\u4E2D";
  BOOL used = -1;
  ASSERT_EQ(WideCharToMultiByte(CP_GBK, 0, units, -1, nullptr, 0, nullptr, &used), 5);
  EXPECT_EQ(used, 1);
  char bytes[5] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units, -1, bytes, 5, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(bytes, 5), std::string("a?\xD6\xD0\0", 5));
  // An empty default character is a zero byte, which ends the text for a caller reading it as
  // one; a two-byte default character is written whole.
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units, -1, bytes, 5, "", nullptr), 5);
  EXPECT_EQ(std::string(bytes, 5), std::string("a\0\xD6\xD0\0", 5));
  char wide[6] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units, -1, wide, 6, "\xA1\xF5", &used), 6);
  EXPECT_EQ(std::string(wide, 6), std::string("a\xA1\xF5\xD6\xD0\0", 6));
  used = -1;
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, u"ab", -1, bytes, 5, nullptr, &used), 3);
  EXPECT_EQ(used, 0);
  // UTF-8 takes no default character; a buffer too small is refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units, -1, nullptr, 0, "?", nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units, -1, nullptr, 0, nullptr, nullptr), 8);
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units, -1, bytes, 4, nullptr, nullptr), 0);
}

// --- Against glibc's iconv ------------------------------------------------------------------

struct IconvCloser {
  void operator()(iconv_t* cd) const noexcept {
    iconv_close(*cd);
    delete cd;  // NOLINT(cppcoreguidelines-owning-memory): the holder's own allocation
  }
};
using Iconv = std::unique_ptr<iconv_t, IconvCloser>;

Iconv OpenIconv(const char* from) {
  const iconv_t cd = iconv_open("UTF-16LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return Iconv(new iconv_t(cd));
}

// The one UTF-16 unit that iconv decodes the character to, or nothing when it has none.
std::optional<char16_t> IconvDecode(iconv_t cd, std::string bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char16_t out[4] = {};
  char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  char* outPointer = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0 || sizeof out - outLeft != 2) {
    return std::nullopt;
  }
  return out[0];
}

bool IsPrivateUse(char16_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

struct DifferentialCase {
  const char* label;
  UINT codePage;
  const char* iconvName;
};

// Every two-byte sequence with a lead byte 0x81..0xFE and a trail byte 0x40..0xFE (not 0x7F),
// and every single byte 0x80..0xFF. The one difference allowed: where glibc knows no character,
// Windows maps the user-defined areas (and the lone bytes 0xFF, and 0x80 in 936) to characters
// of their own, which are private-use characters except the euro sign and U+0080. Every other
// difference is reported.
TEST(DecodeCodePage, AgreesWithIconvOnEveryCharacter) {
  const DifferentialCase cases[] = {{"936", CP_GBK, "GBK"}, {"950", CP_BIG5, "BIG5"}};
  for (const DifferentialCase& c : cases) {
    Iconv cd = OpenIconv(c.iconvName);
    ASSERT_TRUE(cd) << c.label;
    std::vector<std::string> sequences;
    for (int single = 0x80; single <= 0xFF; ++single) sequences.emplace_back(1, char(single));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail != 0x7F) sequences.push_back({char(lead), char(trail)});
      }
    }
    int userDefined = 0;
    for (const std::string& bytes : sequences) {
      const std::u16string ours = DecodeCodePage(c.codePage, bytes);
      const std::optional<char16_t> theirs = IconvDecode(*cd, bytes);
      const bool oursKnown = ours.size() == 1 && ours[0] != u'?';
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X", static_cast<unsigned char>(bytes[0]),
                    bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0U);
      if (theirs) {
        EXPECT_TRUE(oursKnown && ours[0] == *theirs) << c.label << " " << hex;
      } else if (oursKnown) {
        ++userDefined;
        EXPECT_TRUE(IsPrivateUse(ours[0]) || (bytes == "\x80" && ours[0] == 0x20AC) ||
                    (bytes == "\x80" && ours[0] == 0x80))
            << c.label << " " << hex << " gives U+" << std::hex << int(ours[0]);
      } else {
        // Neither knows it: ours is one "?" per sequence, or the lone lead byte's "?" and
        // the trail byte as itself.
        EXPECT_TRUE(ours == u"?" || (ours.size() == 2 && ours[0] == u'?')) << c.label << " " << hex;
      }
    }
    std::printf("%s: %d sequences mapped only by the Windows table\n", c.label, userDefined);
  }
}

// --- Simplified-Chinese mapping -------------------------------------------------------------

std::string Simplify(const std::string& text) {
  std::string out(text.size(), ' ');
  const int n =
      LCMapStringA(LOCALE_ZH_CN, LCMAP_SIMPLIFIED_CHINESE, text.data(),
                   static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(n, static_cast<int>(text.size()));
  return out;
}

TEST(LCMapStringA, MapsTraditionalCharactersOneForOne) {
  const struct {
    const char* label;
    std::string in, out;
  } cases[] = {
      {"中華 -> 中华", "\xD6\xD0\xC8\x41", "\xD6\xD0\xBB\xAA"},
      {"繁體 -> 繁体", "\xB7\xB1\xF3\x77", "\xB7\xB1\xCC\xE5"},
      {"發 -> 发", "\xB0\x6C", "\xB7\xA2"},
      {"臺 -> 台", "\xC5\x5F", "\xCC\xA8"},
      {"東 -> 东, a second byte of '|'", "\x96\x7C", "\xB6\xAB"},
      {"錦 -> 锦, a second byte of '\\'", "\xE5\x5C", "\xBD\xF5"},
      {"薴 -> 苎: 苧, Unihan's form, maps on to 苎", "\xCB\x66", "\xDC\xD1"},
      {"already simplified", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
      // Unihan lists each of these as its own simplified form too.
      {"著名 stays", "\xD6\xF8\xC3\xFB", "\xD6\xF8\xC3\xFB"},
      {"覆盖 stays", "\xB8\xB2\xB8\xC7", "\xB8\xB2\xB8\xC7"},
      {"乾 stays", "\xC7\xAC", "\xC7\xAC"},
      {"復 stays, though outside GB2312", "\x8F\xCD", "\x8F\xCD"},
      {"裡 stays, though outside GB2312", "\xD1\x65", "\xD1\x65"},
      // Hanzi of GB2312 that Unihan pairs with another form only.
      {"後 stays", "\xE1\xE1", "\xE1\xE1"},
      {"於 stays", "\xEC\xB6", "\xEC\xB6"},
      {"麴 stays", "\xF4\xF0", "\xF4\xF0"},
      {"ASCII around", "a\xC8\x41z", "a\xBB\xAAz"},
      {"a lone lead byte and a bad trail stay", "\xC8\x0A\xFF\x80", "\xC8\x0A\xFF\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Simplify(c.in), c.out) << c.label;

  // The measuring call and the terminating zero.
  EXPECT_EQ(LCMapStringA(LOCALE_ZH_CN, LCMAP_SIMPLIFIED_CHINESE, "\xC8\x41", -1, nullptr, 0), 3);
  char small[2];
  EXPECT_EQ(LCMapStringA(LOCALE_ZH_CN, LCMAP_SIMPLIFIED_CHINESE, "\xC8\x41", -1, small, 2), 0);
  EXPECT_EQ(LCMapStringA(1033, LCMAP_SIMPLIFIED_CHINESE, "a", 1, small, 2), 0);
  EXPECT_EQ(LCMapStringA(LOCALE_ZH_CN, 0, "a", 1, small, 2), 0);
}

// Over every two-byte character of 936: the length never changes, every character that is
// mapped turns into a different Chinese character that 936 also holds, and that character is
// mapped no further.
TEST(LCMapStringA, KeepsLengthAndMapsToChineseCharacters) {
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string in{char(lead), char(trail)};
      const std::string out = Simplify(in);
      ASSERT_EQ(out.size(), 2U);
      if (out == in) continue;
      ++mapped;
      const std::u16string from = DecodeCodePage(CP_GBK, in);
      const std::u16string to = DecodeCodePage(CP_GBK, out);
      ASSERT_EQ(from.size(), 1U);
      ASSERT_EQ(to.size(), 1U);
      EXPECT_TRUE(to[0] >= 0x3400 && to[0] <= 0x9FFF) << std::hex << lead << trail;
      EXPECT_NE(from, to);
      EXPECT_EQ(Simplify(out), out) << std::hex << lead << trail;
    }
  }
  std::printf("the simplified mapping changes %d characters of code page 936\n", mapped);
}

// GB2312, the simplified standard, holds its 6,763 hanzi in rows 16 to 87 (lead bytes B0 to
// F7, trail bytes A1 to FE; the last five places of row 55 are empty), at the same bytes in 936.
// All of them are simplified text already, in one text as well as one by one.
TEST(LCMapStringA, LeavesEveryHanziOfGb2312AsItIs) {
  std::string all;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::string hanzi{char(lead), char(trail)};
      EXPECT_EQ(Simplify(hanzi), hanzi) << std::hex << lead << trail;
      all += hanzi;
    }
  }
  EXPECT_EQ(Simplify(all), all);
}

// A conversion whose working buffers need about 64 MB more than is left ends through
// FatalError (exit 255, the message), as every storage of the program does.
TEST(CodePageDeathTest, RunningOutOfStorageEndsThroughFatalError) {
  const std::string bytes(32 << 20, 'a');
  const std::u16string units(32 << 20, u'a');
  const struct {
    const char* label;
    std::function<void()> conversion;
  } cases[] = {
      {"MultiByteToWideChar",
       [&] {
         (void)MultiByteToWideChar(CP_GBK, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                   0);
       }},
      {"WideCharToMultiByte",
       [&] {
         (void)WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()),
                                   nullptr, 0, nullptr, nullptr);
       }},
      {"DecodeCodePage", [&] { (void)DecodeCodePage(CP_BIG5, bytes); }},
      {"EncodeCodePage", [&] { (void)EncodeCodePage(CP_GBK, units); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zorvane::testing::ExpectEndsOutOfStorage(c.conversion);
  }
}

}  // namespace
}  // namespace zorvane::platform
