// ASCII letter case, hex digits, blanks and control bytes as HTTP and the program's own formats
// read them: the one home of these for every folder. Independent of the C locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace zorvane {

// The sixteen digits of upper-case hex, by value: kUpperHexDigits[10] == 'A'.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// `c` with A-Z made a-z; every other byte as it is.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

inline bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Without the spaces and tabs at either end.
inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A byte below 0x20 (tab, CR and LF included) or DEL.
inline bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

inline bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsControlByte);
}

// `text` with every control byte, and every space when `spaceToo`, written as "%" and two
// upper-case hex digits, so that it cannot end or split the line it goes into; every other byte
// (bytes above 0x7F included) as it is.
//   PercentEncodeControls("/a b\r\n", true) == "/a%20b%0D%0A"
//   PercentEncodeControls("/a b\r\n", false) == "/a b%0D%0A"
[[nodiscard]] inline std::string PercentEncodeControls(std::string_view text, bool spaceToo) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    if (IsControlByte(c) || (spaceToo && c == ' ')) {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kUpperHexDigits[byte >> 4];
      encoded += kUpperHexDigits[byte & 15];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace zorvane
