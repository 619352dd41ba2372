// Bytes: the byte value that carries a response body or any run of bytes a zero may be part
// of, the buffer a platform call fills, the builder that gathers pieces, and the operations on
// bytes values.
//
// Like a Text (text_value.h), a Bytes is immutable and shares its storage: copying one copies
// no byte, no byte of it is written after it is made, and it is safe to copy and read from
// several threads at once. Its length is the number of bytes, up to 2^31 - 1. Running out of
// storage ends the program through FatalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "text/text_value.h"

namespace zorvane {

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
  //   Bytes("ab").At(2) == 'b';  Bytes("ab").At(3) ends the program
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
//   BytesBuffer buffer(512);       // a platform call writes `read` bytes into buffer.Data()
//   Bytes piece = buffer.Take(read);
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

// The number of bytes; 0 for the empty Bytes.
//   BytesLength(ToBytes("ab")) == 2;  BytesLength(Bytes()) == 0
[[nodiscard]] std::int32_t BytesLength(const Bytes& bytes);

// The first n bytes, sharing the value's storage; all of them when n is at least the length;
// the empty Bytes when n is 0 or less.
//   BytesLeft(ToBytes("abc"), 2) == ToBytes("ab");  BytesLeft(ToBytes("abc"), 0) is empty
[[nodiscard]] Bytes BytesLeft(const Bytes& bytes, std::int32_t n);

// n zero bytes; the empty Bytes when n is below 1.
//   BytesLength(BlankBytes(512)) == 512;  BlankBytes(-1) is empty
[[nodiscard]] Bytes BlankBytes(std::int32_t n);

// The parts one after another, zero bytes and all; the empty Bytes when there are none or all
// are empty. A total beyond the longest Bytes (2^31 - 1 bytes) is a fatal error.
//   JoinBytes({ToBytes("a"), BlankBytes(1)}).View() == std::string_view("a\0", 2)
//   JoinBytes({}) is empty
[[nodiscard]] Bytes JoinBytes(std::initializer_list<Bytes> parts);

// The text's bytes, without a terminating zero; the empty Bytes for the empty text.
//   ToBytes("ab").View() == "ab";  ToBytes(Text()) is empty
[[nodiscard]] Bytes ToBytes(const Text& text);

// The bytes up to the first zero byte, or all of them when there is none, as a text; the empty
// text when the first byte is zero.
//   ToText(ToBytes("ab")) == "ab";  ToText(JoinBytes({BlankBytes(1), ToBytes("a")})) == ""
[[nodiscard]] Text ToText(const Bytes& bytes);

}  // namespace zorvane
