// Text and Bytes: the two value kinds that every part of Zorvane passes around.
//
// A Text is a run of code page 936 bytes that never holds a zero byte; its length is the
// number of bytes. A byte of 0x80 or above and the byte after it form one two-byte character:
// searches, replacements, case changes and trims walk by characters and never start a match on
// a second byte. Cutting by position (TextLeft, TextRight, TextMid, ReplaceAt) counts bytes.
// Positions are 1-based byte positions; a search that finds nothing gives -1. The empty text is
// the null Text and is accepted everywhere.
//
// Values are immutable and share their storage: copying a Text or a Bytes copies no byte, and
// every operation gives the caller a value of its own without changing its arguments. No byte
// of a value is written after it is made, so both are safe to copy and read from several
// threads at once. Running out of storage ends the program through FatalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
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

class Bytes {
 public:
  Bytes() noexcept = default;  // the null (empty) Bytes
  explicit Bytes(std::string_view bytes);

  [[nodiscard]] std::int32_t Length() const noexcept { return length_; }
  [[nodiscard]] bool IsEmpty() const noexcept { return length_ == 0; }
  [[nodiscard]] std::string_view View() const noexcept {
    return data_ ? std::string_view(data_.get(), static_cast<std::size_t>(length_))
                 : std::string_view();
  }
  // Address of the first data byte, as a platform call takes it; nullptr when empty.
  [[nodiscard]] const char* Data() const noexcept { return length_ ? data_.get() : nullptr; }
  // Byte i, counted from 1. An index below 1 or above the length raises FatalError.
  [[nodiscard]] std::uint8_t At(std::int32_t index) const;

 private:
  friend Bytes BytesLeft(const Bytes& bytes, std::int32_t n);
  friend class BytesBuffer;
  friend class BytesBuilder;
  Bytes(std::shared_ptr<const char[]> data, std::int32_t length) noexcept
      : data_(std::move(data)), length_(length) {}

  // At least length_ bytes, never written once the value is made; BytesLeft shares them.
  std::shared_ptr<const char[]> data_;
  std::int32_t length_ = 0;
};

// A writable buffer of n zero bytes that a platform call fills; Take() hands it out as Bytes.
// This is BlankBytes for callers that must write: values themselves are never written.
class BytesBuffer {
 public:
  explicit BytesBuffer(std::int32_t n);
  [[nodiscard]] char* Data() noexcept { return data_.get(); }
  [[nodiscard]] std::int32_t Size() const noexcept { return size_; }
  // The first n bytes (all when n is above the size) as a value; the buffer is left empty.
  [[nodiscard]] Bytes Take(std::int32_t n);

 private:
  std::shared_ptr<char[]> data_;
  std::int32_t size_ = 0;
};

// Gathers bytes that arrive piece by piece, as a response body does, into one Bytes. Its
// storage follows the bytes actually added (it doubles as it fills, so n bytes cost amortised
// linear time: realloc copies a block it cannot grow in place, and only a block at or above
// malloc's map threshold, 32 MB in the program, moves by remapping its pages); Finish hands the
// storage over as the value, without a copy.
//   BytesBuilder body;
//   char* room = body.Room(512);   // a platform call writes up to 512 bytes there
//   body.Commit(read);             // the first `read` of them belong to the body
class BytesBuilder {
 public:
  BytesBuilder() noexcept = default;
  ~BytesBuilder();
  BytesBuilder(const BytesBuilder&) = delete;
  BytesBuilder& operator=(const BytesBuilder&) = delete;

  // A total that the bytes are expected to reach (an announced length, say): growth lands on
  // it instead of doubling past it, and goes straight to it when it is near (at most 2 MB, or
  // at most double the storage so far). Only a hint: storage never grows beyond the larger of
  // 2 MB and double what it was, whatever is expected, and grows on when more bytes arrive.
  void Expect(std::int64_t total) noexcept { expected_ = total > 0 ? total : 0; }
  // Room for n more bytes after those gathered so far; valid until the next call on this
  // builder. A total beyond the longest Bytes (2^31 - 1 bytes) is a fatal error.
  [[nodiscard]] char* Room(std::int32_t n);
  // Adds the first n bytes of the room last asked for to the gathered bytes (at most as many as
  // were asked for; the room is then used up).
  void Commit(std::int32_t n);
  BytesBuilder& Append(std::string_view bytes);
  [[nodiscard]] std::int32_t Size() const noexcept { return static_cast<std::int32_t>(size_); }
  // The gathered bytes as a value; the builder is left empty, with nothing expected.
  [[nodiscard]] Bytes Finish();

 private:
  char* data_ = nullptr;  // from malloc, so that realloc can grow it in place
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t room_ = 0;  // asked for by the last Room, not yet committed
  std::int64_t expected_ = 0;
};

// --- Searching -----------------------------------------------------------------------------
// The start of a search is optional: std::nullopt leaves it out. Every integer is a start, so a
// computed start, whatever its value, never means "left out".

// Position of the first occurrence of `sought` at or after `start`, or -1. A left-out start,
// or a start of 1 or less, searches the whole text; a start beyond the length finds nothing.
// The empty sought text gives 1 when the searched stretch holds a byte, else -1.
//   FindText("共12页", "页") == 5;  FindText("ab", "b", 3) == -1
[[nodiscard]] std::int32_t FindText(const Text& text, const Text& sought,
                                    std::optional<std::int32_t> start = std::nullopt,
                                    bool ignoreCase = false);
// Position of the last occurrence that lies wholly before `start`, or -1. A left-out start
// searches the whole text; a start of 1 or less finds nothing.
//   FindTextReverse("a>b>c", ">", 5) == 4;  FindTextReverse("a>b>c", ">", 4) == 2
//   FindTextReverse("a>b>c", ">") == 4;     FindTextReverse("a>b>c", ">", INT32_MIN) == -1
[[nodiscard]] std::int32_t FindTextReverse(const Text& text, const Text& sought,
                                           std::optional<std::int32_t> start = std::nullopt,
                                           bool ignoreCase = false);

// --- Cutting and joining -------------------------------------------------------------------
[[nodiscard]] std::int32_t TextLength(const Text& text);
[[nodiscard]] Text TextLeft(const Text& text, std::int32_t n);
[[nodiscard]] Text TextRight(const Text& text, std::int32_t n);
[[nodiscard]] Text TextMid(const Text& text, std::int32_t start, std::int32_t n);
[[nodiscard]] Text CharFromCode(std::int32_t code);  // code 0 gives the null text
[[nodiscard]] Text ToUpper(const Text& text);
[[nodiscard]] Text ToLower(const Text& text);
[[nodiscard]] Text TrimBoth(const Text& text);         // spaces are 0x20 and A1 A1
[[nodiscard]] Text RemoveAllSpaces(const Text& text);  // spaces are 0x20 and A1 A1
[[nodiscard]] Text ReplaceAt(const Text& text, std::int32_t start, std::int32_t count,
                             const Text& replacement = Text());
[[nodiscard]] Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                                  bool caseSensitive);
// 0 when equal; negative when a sorts before b, positive after.
[[nodiscard]] std::int32_t CompareText(const Text& a, const Text& b, bool caseSensitive);
[[nodiscard]] Text JoinText(std::initializer_list<Text> parts);
[[nodiscard]] Text BlankText(std::int32_t n);  // n spaces (0x20)

// --- Numbers -------------------------------------------------------------------------------
[[nodiscard]] double ToNumber(const Text& text);
// The integer rule: truncate toward zero to 64 bits, keep the low 32 bits; NaN and values
// outside the signed 64-bit range give 0.   ToInteger(2.9) == 2;  ToInteger(4294967297.0) == 1
[[nodiscard]] std::int32_t ToInteger(double value);
[[nodiscard]] Text ToText(std::int32_t value);
[[nodiscard]] Text ToText(const Text& text);
[[nodiscard]] Text ToText(const Bytes& bytes);  // up to the first zero byte
[[nodiscard]] Text HexText(std::int32_t value);

// --- Bytes ---------------------------------------------------------------------------------
[[nodiscard]] Bytes ToBytes(const Text& text);
[[nodiscard]] std::int32_t BytesLength(const Bytes& bytes);
[[nodiscard]] Bytes BytesLeft(const Bytes& bytes, std::int32_t n);
[[nodiscard]] Bytes BlankBytes(std::int32_t n);
[[nodiscard]] Bytes JoinBytes(std::initializer_list<Bytes> parts);

}  // namespace zorvane
