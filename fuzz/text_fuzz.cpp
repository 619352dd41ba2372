// Every search, replace, trim, cut and case primitive, ToNumber and the memory text file's
// ReadLine on arbitrary bytes, each against a plain walk by characters written here the
// obvious way. A mismatch aborts; the bug is in one of the two.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "text/memory_text_file.h"
#include "text/text.h"

using namespace zorvane;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Any byte from 0x80 up opens a two-byte character; every other byte is a character of its own.
bool Lead(char c) { return static_cast<unsigned char>(c) >= 0x80; }
// The characters of s: a lead byte takes the next byte along (a last lead byte stands alone).
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Lead(s[i]) && i + 1 < s.size() ? 2 : 1;
    chars.push_back(s.substr(i, n));
    i += n;
  }
  return chars;
}
// Only ASCII letters change, by 32 either way: 'A' (0x41) becomes 'a' (0x61).
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
std::string LowerAll(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}
// A space is either the one-byte ASCII space or the two-byte A1 A1.
bool IsSpace(const std::string& c) { return c == " " || c == "\xA1\xA1"; }

// Gives the 1-based place of the first match (or, with last, the final one) that begins on a
// character boundary in [from, to) and ends by to; an empty range gives -1, and an empty key gives
// 1. For example, "abab" with key "ab" over 0 to 4 gives 1, or 3 with last.
std::int32_t WalkFind(const std::string& s, std::string k, std::size_t from, std::size_t to,
                      bool last, bool ignoreCase) {
  if (to <= from) return -1;
  if (k.empty()) return 1;
  std::string t = s;
  // Both sides are lowered byte by byte, trail bytes included, while the steps below still take
  // character boundaries from the unchanged s.
  if (ignoreCase) t = LowerAll(t), k = LowerAll(k);
  std::int32_t found = -1;
  for (std::size_t c = from; c < to;) {
    if (to - c >= k.size() && t.compare(c, k.size(), k) == 0) {
      found = static_cast<std::int32_t>(c + 1);
      if (!last) return found;
    }
    c += Lead(s[c]) ? 2 : 1;
  }
  return found;
}

// Only one-byte characters change case; a two-byte character is copied whole, even when its trail
// byte is an ASCII letter.
std::string RefCase(const std::string& s, bool upper) {
  std::string out;
  for (const std::string& c : Chars(s)) out += c.size() == 1 ? std::string(1, upper ? Upper(c[0]) : Lower(c[0])) : c;
  return out;
}

// The front is stripped a whole space at a time and the back by characters, so a trail byte A1 is
// never taken for half a space. For example, " \xA1\xA1ab " gives begin 3, and the trailing " " is
// dropped, leaving "ab".
std::string RefTrim(const std::string& s) {
  std::size_t begin = 0;
  while (true) {
    if (s.compare(begin, 1, " ") == 0) begin += 1;
    else if (s.size() - begin >= 2 && s.compare(begin, 2, "\xA1\xA1") == 0) begin += 2;
    else break;
  }
  const std::vector<std::string> chars = Chars(s.substr(begin));
  std::size_t keep = chars.size();
  while (keep > 0 && IsSpace(chars[keep - 1])) --keep;
  std::string out;
  for (std::size_t i = 0; i < keep; ++i) out += chars[i];
  return out;
}

// The walk is by characters, so an A1 that is a trail byte stays.
std::string RefRemoveSpaces(const std::string& s) {
  std::string out;
  for (const std::string& c : Chars(s)) if (!IsSpace(c)) out += c;
  return out;
}

// start is 1-based and clamped to a byte place from 0 to the length; it is widened to 64 bits
// first, so INT32_MIN minus 1 cannot overflow. For example, "hello" with start 2, count 3 and "X"
// erases "ell" at place 1 and gives "hXo"; a count of 0 or below only inserts.
std::string RefReplaceAt(const std::string& s, std::int32_t start, std::int32_t count,
                         const std::string& replacement) {
  const std::int64_t length = static_cast<std::int64_t>(s.size());
  const std::int64_t place = std::min<std::int64_t>(std::max<std::int64_t>(start - 1LL, 0), length);
  std::string out = s;
  if (count > 0) out.erase(static_cast<std::size_t>(place), static_cast<std::size_t>(std::min<std::int64_t>(count, length - place)));
  out.insert(static_cast<std::size_t>(place), replacement);
  return out;
}

// Matches are taken left to right without overlap, and a miss steps a whole character. For
// example, "aaa" with key "aa" gives "<>a"; bytes too few for the key are copied at the end.
std::string RefReplaceSubtext(const std::string& s, const std::string& k, const std::string& r,
                              bool caseSensitive) {
  if (s.empty() || k.empty()) return s;
  std::string out;
  std::size_t c = 0;
  while (s.size() - c >= k.size()) {
    const bool match = caseSensitive ? s.compare(c, k.size(), k) == 0
                                     : LowerAll(s.substr(c, k.size())) == LowerAll(k);
    if (match) {
      out += r;
      c += k.size();
    } else {
      const std::size_t n = Lead(s[c]) && c + 1 < s.size() ? 2 : 1;
      out += s.substr(c, n);
      c += n;
    }
    if (c >= s.size()) break;
  }
  if (c < s.size()) out += s.substr(c);
  return out;
}

// The number that ToNumber reads, through strtod once the number's own bytes are cut out.
double RefNumber(const std::string& s, bool& checkable) {
  std::string narrow;
  for (const std::string& c : Chars(s)) {
    const auto a = static_cast<unsigned char>(c[0]);
    const auto b = c.size() == 2 ? static_cast<unsigned char>(c[1]) : 0;
    // Per these branches, a two-byte A3 xx becomes the byte xx - 0x80: A3 B1 becomes 0x31, the
    // digit 1.
    if (a == 0xA1 && b == 0xA1) narrow += ' ';
    else if (a == 0xA3 && b >= 0xA1 && b <= 0xFE) narrow += static_cast<char>(b - 0x80);
    else if (a == 0xA1 && b == 0xAB) narrow += '~';
    else if (a == 0xA1 && (b == 0xEE || b == 0xEF)) narrow += '*';
    else narrow += c;
  }
  // Leading whitespace is skipped; a text that is all blank reads as 0.
  std::size_t i = narrow.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  std::string number;
  // The number takes one sign, then digits and at most one point, stopping at a second point:
  // "-1.5.2" gives "-1.5".
  if (narrow[i] == '+' || narrow[i] == '-') number += narrow[i++];
  bool digits = false, point = false;
  for (; i < narrow.size(); ++i) {
    if (narrow[i] >= '0' && narrow[i] <= '9') digits = true;
    else if (narrow[i] == '.' && !point) point = true;
    else break;
    number += narrow[i];
  }
  // Without a digit, as in "+" or ".", the value is 0.
  if (!digits) return 0;
  // e, E, d or D opens an exponent, written as e for strtod and kept only with at least one digit:
  // "2d3" is 2000, and "2e" is 2.
  if (i < narrow.size() && (narrow[i] == 'e' || narrow[i] == 'E' || narrow[i] == 'd' || narrow[i] == 'D')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < narrow.size() && (narrow[j] == '+' || narrow[j] == '-')) exponent += narrow[j++];
    const std::size_t first = j;
    while (j < narrow.size() && narrow[j] >= '0' && narrow[j] <= '9') exponent += narrow[j++];
    if (j > first) number += exponent;
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // A number too small or too large for a double is 0 or infinite, however long it is written.
  // Denormals, and long numbers in between, are left out: there the two may round differently.
  checkable =
      value == 0 || std::isinf(value) || (std::fabs(value) >= DBL_MIN && number.size() < 300);
  return value;
}

// A line ends only at a line-feed byte that begins a character, and one carriage return at its end
// is dropped. A final line feed adds no empty line: "a\n\nb" gives "a", "", "b".
std::vector<std::string> RefLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::string line;
    while (i < s.size() && s[i] != '\n') {
      const std::size_t n = Lead(s[i]) && i + 1 < s.size() ? 2 : 1;
      line += s.substr(i, n);
      i += n;
    }
    if (i < s.size()) ++i;  // the line feed
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first byte is the start: 0x7F leaves it out (searches only), 0x7E and 0x80 stand for
  // the highest and the lowest integer, any other byte is its own value from -127 to 125.
  const std::int32_t start = data[0] == 0x80   ? INT32_MIN
                             : data[0] == 0x7E ? INT32_MAX
                                               : static_cast<std::int8_t>(data[0]);
  const std::optional<std::int32_t> searchStart =
      data[0] == 0x7F ? std::nullopt : std::optional<std::int32_t>(start);
  // The second byte, taken as signed, is the count, from -128 to 127.
  const std::int32_t count = static_cast<std::int8_t>(data[1]);
  const bool flag = data[2] & 1;
  std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  for (char& c : input) if (c == '\0') c = 'z';  // a text holds no zero byte
  // The third byte gives the flag in bit 0 and the key length (0 to 7) in bits 1 to 3, capped at
  // the input. For example, 0x0B gives flag 1 and a five-byte key.
  const std::size_t split = std::min<std::size_t>(data[2] >> 1 & 7, input.size());
  const std::string sought = input.substr(0, split);
  const std::string s = input.substr(split);
  const Text text(s), k(sought);
  const auto same = [](const Text& value, const std::string& expected) {
    Check(value.View() == expected);
    Check(expected.empty() == (value.CStr() == nullptr));  // the empty text is the null text
  };

  // Searches.
  const std::int32_t length = static_cast<std::int32_t>(s.size());
  if (searchStart) {
    // For example, with start 3 the forward search begins at byte 2; a start past the length finds
    // nothing.
    const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
    Check(FindText(text, k, searchStart, flag) ==
          (start > length ? -1 : WalkFind(s, sought, from, s.size(), false, flag)));
    // The reverse search only takes matches lying wholly before byte start - 1. For example,
    // "abab" with key "ab" and start 4 gives to 3, so only place 1 fits.
    const std::size_t to = start <= 1 ? 0 : std::min<std::size_t>(start - 1, s.size());
    Check(FindTextReverse(text, k, searchStart, flag) == WalkFind(s, sought, 0, to, true, flag));
  } else {
    Check(FindText(text, k, searchStart, flag) == WalkFind(s, sought, 0, s.size(), false, flag));
    Check(FindTextReverse(text, k, searchStart, flag) ==
          WalkFind(s, sought, 0, s.size(), true, flag));
  }

  // Cuts.
  same(TextLeft(text, count), count <= 0 ? "" : s.substr(0, static_cast<std::size_t>(count)));
  // The cuts work by bytes; a count past the length gives the whole text.
  same(TextRight(text, count),
       count <= 0 ? "" : s.substr(s.size() - std::min<std::size_t>(s.size(), count)));
  // substr stops the count at the end of the text.
  same(TextMid(text, start, count),
       start < 1 || start > length || count < 1
           ? ""
           : s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));

  // Changes.
  same(ToUpper(text), RefCase(s, true));
  same(ToLower(text), RefCase(s, false));
  same(TrimBoth(text), RefTrim(s));
  same(RemoveAllSpaces(text), RefRemoveSpaces(s));
  same(ReplaceAt(text, start, count, k), RefReplaceAt(s, start, count, sought));
  same(ReplaceAt(text, start, count), RefReplaceAt(s, start, count, ""));
  same(ReplaceSubtext(text, k, Text("<>"), flag), RefReplaceSubtext(s, sought, "<>", flag));
  const std::int32_t exact = CompareText(text, k, true);
  // The sign must agree with std::string's byte comparison, which compares bytes as unsigned char.
  Check((exact == 0) == (s == sought) && (exact < 0) == (s < sought));
  // Equality ignoring case means equal once the ASCII letters outside two-byte characters are
  // lowered.
  Check((CompareText(text, k, false) == 0) == (RefCase(s, false) == RefCase(sought, false)));

  // Numbers.
  bool checkable = false;
  const double expected = RefNumber(s, checkable);
  // Values that RefNumber marks uncheckable may round differently in the two readers, so only the
  // others are compared.
  if (checkable) Check(ToNumber(text) == expected);

  // Lines.
  MemoryTextFile file;
  WriteText(file, text);
  // The file is read back from its start.
  SeekToStart(file);
  std::vector<std::string> lines;
  while (!IsAtEnd(file)) {
    const std::size_t before = file.position;
    lines.emplace_back(ReadLine(file).View());
    // Each ReadLine must move the position forward, or this loop would never end.
    Check(file.position > before);
  }
  Check(lines == RefLines(s));
  Close(file);
  return 0;
}
