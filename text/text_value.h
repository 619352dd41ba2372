// Text: the text value that every part of Zorvane passes around, its builder, and the
// operations that cut, change, compare and join texts.
//
// A Text is a run of code page 936 bytes that never holds a zero byte; its length is the
// number of bytes. A byte of 0x80 or above and the byte after it form one two-byte character:
// changes of case, trims and space removal walk by characters. Cutting by position (TextLeft,
// TextRight, TextMid, ReplaceAt) counts bytes, and may cut a two-byte character in two.
// Positions are 1-based byte positions. The empty text is the null Text and is accepted
// everywhere.
//
// Values are immutable and share their storage: copying a Text copies no byte, and every
// operation gives the caller a value of its own without changing its arguments. No byte of a
// value is written after it is made, so a Text is safe to copy and read from several threads
// at once. Running out of storage ends the program through FatalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace zorvane {

class Text {
 public:
  Text() noexcept = default;  // the null text
  // Copies the bytes up to the first zero byte (a nullptr gives the null text).
  Text(const char* zeroTerminated);  // NOLINT(google-explicit-constructor): literals are texts
  // Copies the bytes up to the first zero byte, or all of them when there is none.
  explicit Text(std::string_view bytes);

  [[nodiscard]] std::int32_t Length() const noexcept { return length_; }
  [[nodiscard]] bool IsEmpty() const noexcept { return length_ == 0; }
  [[nodiscard]] std::string_view View() const noexcept {
    return data_ ? std::string_view(data_.get(), static_cast<std::size_t>(length_))
                 : std::string_view();
  }
  // The bytes with their terminating zero, as a platform call takes them; nullptr when empty.
  [[nodiscard]] const char* CStr() const noexcept { return length_ ? data_.get() : nullptr; }

  // The equality test: byte for byte, case-sensitive, the null text equal to the empty one.
  friend bool operator==(const Text& a, const Text& b) noexcept { return a.View() == b.View(); }

 private:
  friend class TextBuilder;
  Text(std::shared_ptr<char[]> data, std::int32_t length) noexcept
      : data_(std::move(data)), length_(length) {}

  std::shared_ptr<char[]> data_;  // length_ + 1 bytes, the last one zero; never written after
  std::int32_t length_ = 0;
};

// Builds one Text from pieces with a single allocation at the end of a measured build, or with
// amortised growth when appended to piece by piece.
//   TextBuilder out(8);
//   out.Append("ab").Append(2, '-');  // out.Finish() == "ab--"
class TextBuilder {
 public:
  TextBuilder() = default;
  explicit TextBuilder(std::size_t reserve);
  TextBuilder& Append(std::string_view bytes);
  TextBuilder& Append(char byte);
  TextBuilder& Append(std::size_t count, char byte);  // `count` copies of `byte`
  [[nodiscard]] std::size_t Size() const noexcept { return size_; }
  // The text built so far, cut at its first zero byte; the builder is left empty.
  [[nodiscard]] Text Finish();

 private:
  // Room for n more bytes after the size, which then counts them.
  char* Extend(std::size_t n);

  std::shared_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// --- Cutting -------------------------------------------------------------------------------

// The number of bytes; 0 for the empty text.
//   TextLength("共12页") == 6;  TextLength(Text()) == 0
[[nodiscard]] std::int32_t TextLength(const Text& text);

// The first n bytes; the whole text when n is at least its length; the empty text when n is 0
// or less.
//   TextLeft("abc", 2) == "ab";  TextLeft("abc", 9) == "abc"
//   TextLeft("abc", 0) == ""
[[nodiscard]] Text TextLeft(const Text& text, std::int32_t n);

// The last n bytes; the whole text when n is at least its length; the empty text when n is 0
// or less.
//   TextRight("abc", 2) == "bc";  TextRight("abc", 9) == "abc"
//   TextRight("abc", -1) == ""
[[nodiscard]] Text TextRight(const Text& text, std::int32_t n);

// The n bytes from position `start` on, fewer when the text ends first. The empty text when
// `start` is below 1 or beyond the length, or n is below 1.
//   TextMid("abcdef", 2, 3) == "bcd";  TextMid("abcdef", 5, 9) == "ef"
//   TextMid("abc", 4, 1) == "";        TextMid("abc", 0, 2) == ""
[[nodiscard]] Text TextMid(const Text& text, std::int32_t start, std::int32_t n);

// --- Changing ------------------------------------------------------------------------------

// The text with `count` bytes from position `start` on taken out (fewer when the text ends
// first; none when `count` is 0 or less) and `replacement` put in their place. A start below 1
// counts as 1; a start beyond the length puts the replacement at the end.
//   ReplaceAt("abcdef", 2, 3, "X") == "aXef";  ReplaceAt("Set-Cookie: a=1", 1, 12) == "a=1"
//   ReplaceAt("ab", 9, 1, "c") == "abc"
[[nodiscard]] Text ReplaceAt(const Text& text, std::int32_t start, std::int32_t count,
                             const Text& replacement = Text());

// The ASCII letters of one-byte characters in upper (lower) case; two-byte characters and every
// other byte as they were, so a text without such letters comes back unchanged.
//   ToUpper("ab共c") == "AB共C";  ToLower("HTTP://H") == "http://h"
//   ToUpper("12") == "12"
[[nodiscard]] Text ToUpper(const Text& text);
[[nodiscard]] Text ToLower(const Text& text);

// The text without the spaces (0x20, and the two-byte A1 A1) at its start and its end; the
// empty text when it holds nothing else; unchanged when it has none there.
//   TrimBoth("  a b ") == "a b";  TrimBoth("\xA1\xA1 ") == ""
[[nodiscard]] Text TrimBoth(const Text& text);

// The text without any of its spaces (0x20, and the two-byte A1 A1), wherever they stand;
// unchanged when it has none.
//   RemoveAllSpaces(" a b\xA1\xA1" "c") == "abc";  RemoveAllSpaces("   ") == ""
[[nodiscard]] Text RemoveAllSpaces(const Text& text);

// --- Comparing, joining, making ------------------------------------------------------------

// -1 when `a` sorts before `b`, 0 when they are equal, 1 after. Bytes compare as unsigned
// numbers and a text sorts after its own beginning; without `caseSensitive`, the ASCII letters
// of one-byte characters compare in lower case.
//   CompareText("abc", "ABD", false) == -1;  CompareText("abc", "ABC", false) == 0
//   CompareText("ab", "a", true) == 1
[[nodiscard]] std::int32_t CompareText(const Text& a, const Text& b, bool caseSensitive);

// The parts one after another; the empty text when there are none or all are empty.
//   JoinText({"a", "", "bc"}) == "abc";  JoinText({}) == ""
[[nodiscard]] Text JoinText(std::initializer_list<Text> parts);

// n spaces (0x20); the empty text when n is below 1.
//   BlankText(3) == "   ";  BlankText(0) == ""
[[nodiscard]] Text BlankText(std::int32_t n);

// The one-byte text of the low 8 bits of `code`; the empty text when those are 0.
//   CharFromCode(65) == "A";  CharFromCode(256) == ""
[[nodiscard]] Text CharFromCode(std::int32_t code);

// The same text (a copy shares its bytes).
//   ToText(Text("a")) == "a";  ToText(Text()) == ""
[[nodiscard]] Text ToText(const Text& text);

}  // namespace zorvane
