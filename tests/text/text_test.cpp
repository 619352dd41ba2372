#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane {
namespace {

Text T(std::string_view bytes) { return Text(bytes); }

// "共12页" in code page 936.
const std::string kPageCount = "\xB9\xB2" "12" "\xD2\xB3";
const std::string kPage = "\xD2\xB3";

struct FindCase {
  const char* label;
  std::string text, sought;
  std::optional<std::int32_t> start;
  bool ignoreCase;
  std::int32_t expected;
};

TEST(FindText, FollowsStartAndCharacterRules) {
  const FindCase cases[] = {
      {"found without a start", kPageCount, kPage, std::nullopt, false, 5},
      {"start inside the stretch", kPageCount, kPage, 3, false, 5},
      {"start 0 searches all", kPageCount, kPage, 0, false, 5},
      {"negative start searches all", kPageCount, kPage, -7, false, 5},
      {"start on the second byte", kPageCount, kPage, 6, false, -1},
      {"start past the end", kPageCount, kPage, 7, false, -1},
      {"start just past the end", "ab", "b", 3, false, -1},
      {"empty sought gives 1, not the start", "ab", "", 2, false, 1},
      {"empty sought in empty text", "", "", std::nullopt, false, -1},
      {"case differs", "x-y", "X-Y", std::nullopt, false, -1},
      {"case ignored", "x-y", "X-Y", std::nullopt, true, 1},
      {"never matches a second byte", "\x95\x5C\x5C", "\x5C", std::nullopt, false, 3},
      {"second-byte candidate then a real one", "\x95|a|", "|", std::nullopt, false, 4},
      {"long run of lead bytes, odd offset", std::string(1000, '\xB0') + "\xB1", "\xB0\xB1",
       std::nullopt, false, -1},
      {"long run of lead bytes, even offset", std::string(1000, '\xB0') + "\xB1\xB1", "\xB1\xB1",
       std::nullopt, false, 1001},
      {"match at start position", "a>b>c", ">", 3, false, 4},
      {"sought longer than text", "ab", "abc", std::nullopt, false, -1},
      {"trailing lead byte alone", "ab\xB0", "\xB0", std::nullopt, false, 3},
      {"the lowest start is a start below 1", kPageCount, kPage, INT32_MIN, false, 5},
      {"a start computed from 2^31 is INT32_MIN", kPageCount, kPage, ToInteger(2147483648.0), false,
       5},
      {"the highest start lies past the end", kPageCount, kPage, INT32_MAX, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(T(c.text), T(c.sought), c.start, c.ignoreCase), c.expected) << c.label;
  }
}

TEST(FindTextReverse, FindsLastOccurrenceEndingBeforeStart) {
  std::string page(80, '.');
  page.replace(9, 10, "J_WangWang");   // at 10
  page.replace(49, 10, "J_WangWang");  // at 50, ends at byte 59
  const FindCase cases[] = {
      {"no start", page, "J_WangWang", std::nullopt, false, 50},
      {"start after the whole match", page, "J_WangWang", 60, false, 50},
      {"match would end on the start", page, "J_WangWang", 59, false, 10},
      {"start at first match", page, "J_WangWang", 10, false, -1},
      {"start 1", page, "J_WangWang", 1, false, -1},
      {"start 0", page, "J_WangWang", 0, false, -1},
      {"start -1", page, "J_WangWang", -1, false, -1},
      {"a>b>c start 4", "a>b>c", ">", 4, false, 2},
      {"a>b>c start 5", "a>b>c", ">", 5, false, 4},
      {"start beyond length + 1", "a>b>c", ">", 99, false, 4},
      {"second byte skipped backwards", "|\x95|", "|", std::nullopt, false, 1},
      {"lead run parity backwards", std::string(999, '\xB0') + "\xB1\xB1", "\xB1\xB1", std::nullopt,
       false, -1},
      {"ignore case", "aXbxc", "x", std::nullopt, true, 4},
      {"empty sought", "ab", "", 2, false, 1},
      {"empty sought, nothing searched", "ab", "", 1, false, -1},
      {"the lowest start is a start below 1, not a left-out one", page, "J_WangWang", INT32_MIN,
       false, -1},
      {"a start computed from 2^31 finds nothing", page, "J_WangWang", ToInteger(2147483648.0),
       false, -1},
      {"the highest start searches the whole text", page, "J_WangWang", INT32_MAX, false, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindTextReverse(T(c.text), T(c.sought), c.start, c.ignoreCase), c.expected)
        << c.label;
  }
}

// A walk by characters, written the plain way, against which the fast search is checked: over
// the stretch from byte `from` up to byte `to` (0-based, `to` exclusive), stepping by characters
// from the stretch's first byte.
std::int32_t WalkFind(const std::string& s, const std::string& k, std::size_t from, std::size_t to,
                      bool last) {
  if (to <= from) return -1;
  if (k.empty()) return 1;
  std::int32_t found = -1;
  for (std::size_t c = from; c < to;) {
    if (to - c >= k.size() && s.compare(c, k.size(), k) == 0) {
      found = static_cast<std::int32_t>(c + 1);
      if (!last) return found;
    }
    c += static_cast<unsigned char>(s[c]) >= 0x80 ? 2 : 1;
  }
  return found;
}

// Random texts, sought texts and starts, the start also left out or at either end of the
// integers.
TEST(FindText, AgreesWithAPlainWalkOnMixedText) {
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  const char alphabet[] = {'a', '\\', '|', '\xB0', '\x5C', '\xD2', '\xB3', '>'};
  for (int round = 0; round < 4000; ++round) {
    std::string s, k;
    for (int i = 0; i < 40; ++i) s += alphabet[next() & 7];
    for (int i = 0; i < 2; ++i) k += alphabet[next() & 7];
    const std::uint32_t pick = next() % 4;
    std::optional<std::int32_t> start;  // left out when pick is 0
    if (pick == 1) start = next() % 2 ? INT32_MIN : INT32_MAX;
    if (pick >= 2) start = static_cast<std::int32_t>(next() % 46) - 3;  // -3 to 42
    const std::int64_t at = start.value_or(1);
    const std::size_t from = at <= 1 ? 0 : static_cast<std::size_t>(at - 1);
    const std::size_t to = !start ? s.size() : at <= 1 ? 0 : std::min<std::size_t>(at - 1, 40);
    const std::string label = s + " / " + k + " from " + (start ? std::to_string(*start) : "-");
    ASSERT_EQ(FindText(T(s), T(k), start), WalkFind(s, k, from, s.size(), false)) << label;
    ASSERT_EQ(FindTextReverse(T(s), T(k), start), WalkFind(s, k, 0, to, true)) << label;
  }
}

TEST(Cutting, ByBytes) {
  EXPECT_EQ(TextMid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(TextMid("abcdef", 5, 10), "ef");
  for (auto [start, n] : {std::pair{0, 3}, {7, 1}, {1, 0}, {1, -1}}) {
    EXPECT_TRUE(TextMid("abcdef", start, n).IsEmpty()) << start << "," << n;
  }
  EXPECT_EQ(TextLeft("abc", 5), "abc");
  EXPECT_TRUE(TextLeft("abc", 0).IsEmpty());
  EXPECT_TRUE(TextRight("abc", -1).IsEmpty());
  EXPECT_EQ(TextRight("abc", 2), "bc");
  EXPECT_EQ(TextLeft(T("\xB9\xB2x"), 1), T("\xB9"));
  EXPECT_EQ(TextLength(Text()), 0);
  EXPECT_EQ(TextLength(T(kPageCount)), 6);
}

TEST(Changing, CaseTrimAndSpaces) {
  EXPECT_EQ(ToLower(T("AbC\xC1\x41")), T("abc\xC1\x41"));
  EXPECT_EQ(ToUpper(T("aBc\xC1\x61z")), T("ABC\xC1\x61Z"));
  EXPECT_EQ(TrimBoth(T(" \tab\t ")), T("\tab\t"));
  EXPECT_EQ(TrimBoth(T("\xA1\xA1" "ab" "\xA1\xA1")), T("ab"));
  EXPECT_EQ(TrimBoth(T("a \xA1\xA1 ")), T("a"));
  EXPECT_EQ(TrimBoth(T("\xB0\xA1\xA1")), T("\xB0\xA1\xA1")) << "A1 A1 here is no character";
  EXPECT_TRUE(TrimBoth("   ").IsEmpty());
  EXPECT_EQ(RemoveAllSpaces(T("a b\xA1\xA1" "c")), T("abc"));
  EXPECT_EQ(RemoveAllSpaces(T("\xB0\xA1\xA1")), T("\xB0\xA1\xA1"));
  EXPECT_TRUE(RemoveAllSpaces("   ").IsEmpty());
}

TEST(Changing, ReplaceAtAndReplaceSubtext) {
  EXPECT_EQ(ReplaceAt("Set-Cookie: a=b", 1, 12), "a=b");
  EXPECT_TRUE(ReplaceAt("abc", 1, 7).IsEmpty());
  EXPECT_EQ(ReplaceAt("abc", 5, 1), "abc");
  EXPECT_EQ(ReplaceAt("abc", 2, 1, "XY"), "aXYc");
  EXPECT_EQ(ReplaceAt("abc", -3, 0, "X"), "Xabc");
  EXPECT_EQ(ReplaceSubtext("http://ahttp://b", "http://", "", true), "ab");
  EXPECT_EQ(ReplaceSubtext("http://ahttp://b", "HTTP://", "", true), "http://ahttp://b");
  EXPECT_EQ(ReplaceSubtext("http://ahttp://b", "HTTP://", "", false), "ab");
  EXPECT_EQ(ReplaceSubtext("aaa", "aa", "x", true), "xa");
  EXPECT_EQ(ReplaceSubtext(T("\x95\x5C\x5C"), "\\", "/", true), T("\x95\x5C/"));
}

TEST(Comparing, EqualityAndOrder) {
  EXPECT_EQ(CompareText("HTTP://", "http://", false), 0);
  EXPECT_NE(CompareText("HTTP://", "http://", true), 0);
  EXPECT_LT(CompareText("ab", "abc", true), 0);
  EXPECT_GT(CompareText(T("\xB0"), "a", true), 0) << "bytes compare unsigned";
  EXPECT_EQ(CompareText(Text(), T(""), true), 0);
  EXPECT_NE(CompareText(T("\xC1\x41"), T("\xC1\x61"), false), 0) << "a second byte keeps its case";
  EXPECT_TRUE(Text() == T(""));
}

TEST(Building, JoinBlankAndCodes) {
  EXPECT_EQ(JoinText({"a", Text(), "bc"}), "abc");
  EXPECT_TRUE(JoinText({Text(), Text()}).IsEmpty());
  EXPECT_EQ(CharFromCode(0).CStr(), nullptr);
  EXPECT_EQ(CharFromCode(65), "A");
  EXPECT_EQ(BlankText(3), "   ");
  EXPECT_TRUE(BlankText(0).IsEmpty());
  EXPECT_EQ(BlankText(1000), Text(std::string(1000, ' ')));
  EXPECT_TRUE(BlankText(-1).IsEmpty());
  EXPECT_EQ(ToText(-40), "-40");
  EXPECT_EQ(ToText(0), "0");
  EXPECT_EQ(ToText(Bytes(std::string_view("ab\0c", 4))), "ab");
  EXPECT_TRUE(ToText(Bytes(std::string_view("\0", 1))).IsEmpty());
  EXPECT_EQ(HexText(10), "A");
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(-1), "FFFFFFFF");
  EXPECT_EQ(Text(std::string_view("ab\0c", 4)), "ab") << "a text ends at its first zero byte";
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(Numbers, ToNumberReadsTheLeadingNumber) {
  const struct {
    const char* label;
    std::string text;
    double expected;
  } cases[] = {
      {"plain", "12", 12},
      {"spaces and a page sign", "  12\xD2\xB3", 12},
      {"full-width digits", "\xA3\xB1\xA3\xB2", 12},
      {"full-width minus and point",
       "\xA3\xAD"
       "3\xA3\xAE"
       "5",
       -3.5},
      {"ideographic space",
       "\xA1\xA1"
       "7",
       7},
      {"fraction", "3.7", 3.7},
      {"leading point", ".5", 0.5},
      {"trailing point", "5.", 5},
      {"trailing garbage", "80abc", 80},
      {"no number", "abc", 0},
      {"empty", "", 0},
      {"negative", "-5", -5},
      {"plus", "+5", 5},
      {"exponent e", "1e3", 1000},
      {"exponent d", "1d3", 1000},
      {"exponent without digits", "2e", 2},
      {"negative exponent", "25E-1", 2.5},
      {"second point stops", "1.2.3", 1.2},
      {"tab and newline skipped", "\t\n9", 9},
      {"too small: a long run of zeros after the point", "0." + std::string(400, '0') + "1", 0},
      {"too small: a negative exponent", "1e-400", 0},
      {"too small and negative", "-0." + std::string(400, '0') + "1", 0},
      {"the nearest subnormal", "5e-324", 4.9406564584124654e-324},
      {"zeros after the point, lifted by the exponent", "0." + std::string(400, '0') + "1e+500",
       1e99},
      {"too large: a positive exponent", "1e999", kInfinity},
      {"too large: digits whose exponent is negative", "1" + std::string(400, '0') + "e-10",
       kInfinity},
      {"too large and negative", "-1e999", -kInfinity},
      {"an exponent beyond every integer", "1e99999999999999999999999", kInfinity},
      {"a negative exponent beyond every integer", "1e-99999999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToNumber(T(c.text)), c.expected) << c.label;
  EXPECT_EQ(ToNumber(Text()), 0);
}

TEST(Numbers, IntegerRuleTruncatesAndKeepsLow32Bits) {
  EXPECT_EQ(ToInteger(2.5), 2);
  EXPECT_EQ(ToInteger(2.9), 2);
  EXPECT_EQ(ToInteger(-2.9), -2);
  EXPECT_EQ(ToInteger(-0.5), 0);
  EXPECT_EQ(ToInteger(4294967296.0 + 1), 1);
  EXPECT_EQ(ToInteger(2147483648.0), INT32_MIN);
  EXPECT_EQ(ToInteger(1e300), 0);
  EXPECT_EQ(ToInteger(-1e300), 0);
  EXPECT_EQ(ToInteger(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(ToInteger(std::numeric_limits<double>::infinity()), 0);
}

TEST(BytesValues, LengthsAndCuts) {
  const Bytes ab = ToBytes("ab");
  EXPECT_EQ(BytesLength(ab), 2);
  EXPECT_EQ(ab.View(), "ab");
  EXPECT_EQ(BytesLength(ToBytes(Text())), 0);
  EXPECT_EQ(ToBytes(Text()).Data(), nullptr);
  const Bytes five("12345");
  EXPECT_EQ(BytesLeft(five, 3).View(), "123");
  EXPECT_EQ(BytesLeft(five, 9).View(), "12345");
  EXPECT_TRUE(BytesLeft(five, 0).IsEmpty());
  EXPECT_TRUE(BytesLeft(five, -1).IsEmpty());
  EXPECT_EQ(BlankBytes(4).View(), std::string_view("\0\0\0\0", 4));
  EXPECT_TRUE(BlankBytes(0).IsEmpty());
  EXPECT_TRUE(JoinBytes({Bytes(), Bytes()}).IsEmpty());
  EXPECT_EQ(JoinBytes({Bytes(), five, Bytes("6")}).View(), "123456");
  EXPECT_EQ(ab.At(1), 'a');
  EXPECT_EQ(ab.At(2), 'b');
}

// A value is never written once made: every value made along the way keeps its bytes, however
// it is joined, cut or handed over afterwards.
TEST(BytesValues, NeverChangeOnceMade) {
  Bytes body;
  std::vector<std::pair<Bytes, std::string>> made;  // each value with the bytes it had
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string piece(512, static_cast<char>('a' + i % 26));
    body = JoinBytes({i % 2 ? std::move(body) : body, Bytes(piece)});
    expected += piece;
    if (i % 37 == 0) made.emplace_back(body, expected);
  }
  EXPECT_EQ(body.View(), expected);
  made.emplace_back(JoinBytes({made[1].first, Bytes("XYZ")}), made[1].second + "XYZ");
  made.emplace_back(BytesLeft(body, 10), expected.substr(0, 10));
  made.emplace_back(JoinBytes({made.back().first, Bytes("!")}), expected.substr(0, 10) + "!");
  made.emplace_back(JoinBytes({Bytes(), body}), expected);
  for (const auto& [value, bytes] : made) EXPECT_TRUE(value.View() == bytes);
  EXPECT_EQ(body.View(), expected);
}

// The buffer of a body read piece by piece: the pieces, in order, as one value; a commit never
// reaches past the room asked for; a value handed out is not touched by later use.
TEST(BytesValues, ABuilderGathersPiecesIntoOneValue) {
  BytesBuilder gathered;
  EXPECT_TRUE(gathered.Finish().IsEmpty());
  std::string expected;
  gathered.Expect(300);  // a hint only: more may come
  for (int i = 0; i < 1000; ++i) {
    char* room = gathered.Room(512);
    const std::string piece(static_cast<std::size_t>(i % 7), static_cast<char>('0' + i % 10));
    std::copy(piece.begin(), piece.end(), room);
    gathered.Commit(static_cast<std::int32_t>(piece.size()));
    expected += piece;
  }
  gathered.Append("end");
  expected += "end";
  EXPECT_EQ(gathered.Size(), static_cast<std::int32_t>(expected.size()));
  const Bytes first = gathered.Finish();
  EXPECT_TRUE(first.View() == expected);
  EXPECT_EQ(gathered.Size(), 0);

  (void)gathered.Room(4);
  gathered.Commit(1000);  // no more than the room holds
  EXPECT_EQ(gathered.Size(), 4);
  gathered.Commit(-1);
  gathered.Append("tail");
  const Bytes second = gathered.Finish();
  EXPECT_EQ(second.Length(), 8);
  EXPECT_EQ(second.View().substr(4), "tail");
  EXPECT_TRUE(first.View() == expected);
}

// Threads that join onto one shared value and read it at once: the shared value and every
// result hold their own bytes (ThreadSanitizer runs this program too).
TEST(BytesValues, ConcurrentJoinsLeaveEveryValueAsItWas) {
  const Bytes base = JoinBytes({Bytes("base"), Bytes("-")});
  const Bytes prefix = BytesLeft(base, 4);
  std::vector<std::string> failures(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string own(1, static_cast<char>('0' + t));
      for (int i = 0; i < 200; ++i) {
        const Bytes joined = JoinBytes({base, Bytes(own)});
        const Bytes cut = JoinBytes({prefix, Bytes(own)});
        if (joined.View() != "base-" + own || cut.View() != "base" + own ||
            base.View() != "base-") {
          failures[t] = std::string(joined.View()) + " " + std::string(cut.View());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(base.View(), "base-");
  EXPECT_EQ(prefix.View(), "base");
}

TEST(FatalErrorDeathTest, ElementAccessOutsideTheValue) {
  const Bytes two("ab");
  EXPECT_EXIT((void)two.At(0), testing::ExitedWithCode(255), "index 0");
  EXPECT_EXIT((void)two.At(3), testing::ExitedWithCode(255), "index 3");
  EXPECT_EXIT((void)Bytes().At(1), testing::ExitedWithCode(255), "index 1");
}

}  // namespace
}  // namespace zorvane
