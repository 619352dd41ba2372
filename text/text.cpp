#include "text/text.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "text/ascii.h"
#include "text/fatal_error.h"

namespace zorvane {

// --- Storage ---------------------------------------------------------------------------------

namespace {

// Every value's bytes come from here; running out of storage is fatal.
std::shared_ptr<char[]> AllocateChars(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX) + 1) OutOfStorage(n);
  try {
    return std::make_shared_for_overwrite<char[]>(n);
  } catch (const std::bad_alloc&) {
    OutOfStorage(n);
  }
}

std::int32_t CheckedLength(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) OutOfStorage(n);
  return static_cast<std::int32_t>(n);
}

Text MakeText(std::string_view bytes);

bool IsLead(unsigned char byte) { return byte >= 0x80; }

// The length of the character that begins at `i`; a lead byte at the very end counts alone.
std::size_t CharLength(std::string_view s, std::size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Positions at the interface count bytes from 1; offsets into the bytes count from 0. These two
// are the only places where one becomes the other.

// The offset of `position` in a run of `size` bytes, held to [0, size]: a position of 1 or less
// is the first byte, one beyond the end is the end.
std::size_t OffsetOf(std::int64_t position, std::size_t size) {
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(position - 1, 0, static_cast<std::int64_t>(size)));
}

// The position of the byte at `offset`.
std::int32_t PositionOf(std::size_t offset) { return static_cast<std::int32_t>(offset + 1); }

}  // namespace

Text::Text(const char* zeroTerminated)
    : Text(zeroTerminated ? MakeText(std::string_view(zeroTerminated)) : Text()) {}

Text::Text(std::string_view bytes) : Text(MakeText(bytes.substr(0, bytes.find('\0')))) {}

namespace {

Text MakeText(std::string_view bytes) {
  TextBuilder builder(bytes.size());
  builder.Append(bytes);
  return builder.Finish();
}

}  // namespace

TextBuilder::TextBuilder(std::size_t reserve) {
  if (reserve) {
    data_ = AllocateChars(reserve + 1);
    capacity_ = reserve;
  }
}

char* TextBuilder::Extend(std::size_t n) {
  if (size_ + n > capacity_) {
    const std::size_t wanted = std::max(size_ + n, capacity_ * 2);
    auto grown = AllocateChars(wanted + 1);
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = wanted;
  }
  char* room = data_.get() + size_;
  size_ += n;
  return room;
}

TextBuilder& TextBuilder::Append(std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
  return *this;
}

TextBuilder& TextBuilder::Append(char byte) { return Append(std::string_view(&byte, 1)); }

TextBuilder& TextBuilder::Append(std::size_t count, char byte) {
  if (count) std::memset(Extend(count), byte, count);
  return *this;
}

Text TextBuilder::Finish() {
  std::size_t length = size_;
  if (length) {
    const void* zero = std::memchr(data_.get(), '\0', length);
    if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - data_.get());
  }
  Text result;
  if (length) {
    data_[length] = '\0';
    result = Text(std::move(data_), CheckedLength(length));
  }
  data_.reset();
  size_ = capacity_ = 0;
  return result;
}

Bytes::Bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  auto data = AllocateChars(bytes.size());
  std::memcpy(data.get(), bytes.data(), bytes.size());
  length_ = CheckedLength(bytes.size());
  data_ = std::move(data);
}

std::uint8_t Bytes::At(std::int32_t index) const {
  if (index < 1 || index > length_) {
    // Formatted without asking for storage, which may be what has run out.
    char message[96];
    const int n = std::snprintf(message, sizeof message,
                                "array index %d outside an array of %d elements", index, length_);
    FatalError(std::string_view(message, static_cast<std::size_t>(n)));
  }
  return static_cast<std::uint8_t>(data_[OffsetOf(index, static_cast<std::size_t>(length_))]);
}

BytesBuffer::BytesBuffer(std::int32_t n) {
  if (n <= 0) return;
  data_ = AllocateChars(static_cast<std::size_t>(n));
  std::memset(data_.get(), 0, static_cast<std::size_t>(n));
  size_ = n;
}

Bytes BytesBuffer::Take(std::int32_t n) {
  n = std::min(n, size_);
  Bytes result;
  if (n > 0) result = Bytes(std::move(data_), n);
  data_.reset();
  size_ = 0;
  return result;
}

BytesBuilder::~BytesBuilder() { std::free(data_); }

char* BytesBuilder::Room(std::int32_t n) {
  const std::size_t wanted = size_ + static_cast<std::size_t>(std::max(n, 0));
  if (wanted > capacity_) {
    if (wanted > static_cast<std::size_t>(INT32_MAX)) OutOfStorage(wanted);
    // Doubling, from a first block of 4 KB, so that n bytes are copied less than n times in
    // all (a block at or above malloc's map threshold moves by remapping); or the expected
    // total when it is near, so that a body of the announced length takes one block of just
    // its size. Pages that are never written take no memory.
    constexpr std::size_t kNear = std::size_t{2} << 20;
    std::size_t capacity = std::max({capacity_ * 2, std::size_t{4096}, wanted});
    const auto expected = static_cast<std::size_t>(expected_);
    if (expected >= wanted && expected <= std::max(capacity, kNear)) capacity = expected;
    capacity = std::min<std::size_t>(capacity, INT32_MAX);
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) OutOfStorage(capacity);
    data_ = grown;
    capacity_ = capacity;
  }
  room_ = wanted - size_;
  return data_ + size_;
}

void BytesBuilder::Commit(std::int32_t n) {
  size_ += std::min(static_cast<std::size_t>(std::max(n, 0)), room_);
  room_ = 0;
}

BytesBuilder& BytesBuilder::Append(std::string_view bytes) {
  if (bytes.empty()) return *this;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) OutOfStorage(size_ + bytes.size());
  const auto n = static_cast<std::int32_t>(bytes.size());
  std::memcpy(Room(n), bytes.data(), bytes.size());
  Commit(n);
  return *this;
}

Bytes BytesBuilder::Finish() {
  Bytes result;
  if (size_ > 0) {
    // Giving back the room that was never filled moves nothing.
    if (char* fitted = static_cast<char*>(std::realloc(data_, size_))) data_ = fitted;
    try {
      std::shared_ptr<char[]> owned(data_, [](char* bytes) { std::free(bytes); });
      result = Bytes(std::move(owned), static_cast<std::int32_t>(size_));
    } catch (const std::bad_alloc&) {  // the shared_ptr freed the bytes already
      data_ = nullptr;
      OutOfStorage(sizeof(std::shared_ptr<const char[]>));
    }
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = room_ = 0;
  expected_ = 0;
  return result;
}

// --- Searching -------------------------------------------------------------------------------

namespace {

// Tells whether a byte offset is the first byte of a character, for a walk by characters that
// starts at `origin`. After any byte below 0x80 the next byte begins a character, so only the
// run of lead-range bytes right before the offset matters: the offset begins a character when
// that run has even length. Each query looks back no further than the point where the
// previous query settled, so a forward or backward sweep costs linear time in all.
class CharStarts {
 public:
  CharStarts(std::string_view text, std::size_t origin) : text_(text), origin_(origin) {}

  // For offsets that grow from one query to the next.
  bool AtForward(std::size_t p) {
    const std::size_t run = RunStart(p, floor_);
    const bool start = (p - run) % 2 == 0;
    floor_ = start ? p : p + 1;
    return start;
  }

  // For offsets that shrink from one query to the next.
  bool AtBackward(std::size_t p) {
    if (!(p >= runStart_ && p <= runEnd_)) {
      runStart_ = RunStart(p, origin_);
      runEnd_ = p;
    }
    return (p - runStart_) % 2 == 0;
  }

 private:
  // The first offset of the run of lead-range bytes that ends right before p, going back no
  // further than `stop`, which is known to begin a character.
  std::size_t RunStart(std::size_t p, std::size_t stop) const {
    std::size_t i = p;
    while (i > stop && IsLead(static_cast<unsigned char>(text_[i - 1]))) --i;
    return i;
  }

  std::string_view text_;
  std::size_t origin_;
  std::size_t floor_ = origin_;
  std::size_t runStart_ = 1;  // an empty cached run
  std::size_t runEnd_ = 0;
};

// The working copy of an ignore-case search.
std::string LowerAscii(std::string_view s) {
  std::string lower = WithStorage(s.size(), [&] { return std::string(s); });
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Searches text[from, to) for `sought`, a match lying wholly inside; gives the match's 1-based
// position in the whole text, or -1.
std::int32_t SearchStretch(std::string_view text, std::string_view sought, std::size_t from,
                           std::size_t to, bool ignoreCase, bool last) {
  if (to <= from) return -1;
  if (sought.empty()) return 1;
  if (sought.size() > to - from) return -1;
  std::string lowerText, lowerSought;
  if (ignoreCase) {
    lowerText = LowerAscii(text.substr(0, to));
    lowerSought = LowerAscii(sought);
    text = lowerText;
    sought = lowerSought;
  }
  const std::string_view stretch = text.substr(0, to);
  CharStarts starts(text, from);
  if (!last) {
    for (std::size_t p = stretch.find(sought, from); p != std::string_view::npos;
         p = stretch.find(sought, p + 1)) {
      if (starts.AtForward(p)) return PositionOf(p);
    }
    return -1;
  }
  // Backwards: memrchr finds each candidate's first byte (string_view::rfind compares at every
  // offset and is many times slower).
  std::size_t limit = stretch.size() - sought.size() + 1;  // candidates lie in [from, limit)
  while (limit > from) {
    const auto* at =
        static_cast<const char*>(memrchr(stretch.data() + from, sought.front(), limit - from));
    if (at == nullptr) return -1;
    const auto p = static_cast<std::size_t>(at - stretch.data());
    if (std::memcmp(at, sought.data(), sought.size()) == 0 && starts.AtBackward(p)) {
      return PositionOf(p);
    }
    limit = p;
  }
  return -1;
}

}  // namespace

std::int32_t FindText(const Text& text, const Text& sought, std::optional<std::int32_t> start,
                      bool ignoreCase) {
  const std::string_view s = text.View();
  std::size_t from = 0;
  if (start && *start > 1) {
    if (static_cast<std::size_t>(*start) > s.size()) return -1;
    from = OffsetOf(*start, s.size());
  }
  return SearchStretch(s, sought.View(), from, s.size(), ignoreCase, false);
}

std::int32_t FindTextReverse(const Text& text, const Text& sought,
                             std::optional<std::int32_t> start, bool ignoreCase) {
  const std::string_view s = text.View();
  std::size_t to = s.size();
  if (start) {
    if (*start <= 1) return -1;
    to = OffsetOf(*start, s.size());
  }
  return SearchStretch(s, sought.View(), 0, to, ignoreCase, true);
}

// --- Cutting and joining ---------------------------------------------------------------------

std::int32_t TextLength(const Text& text) { return text.Length(); }

Text TextLeft(const Text& text, std::int32_t n) {
  if (n <= 0) return Text();
  return MakeText(text.View().substr(0, static_cast<std::size_t>(n)));
}

Text TextRight(const Text& text, std::int32_t n) {
  if (n <= 0) return Text();
  const std::string_view s = text.View();
  const std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
  return MakeText(s.substr(s.size() - count));
}

Text TextMid(const Text& text, std::int32_t start, std::int32_t n) {
  const std::string_view s = text.View();
  if (start < 1 || static_cast<std::size_t>(start) > s.size() || n < 1) return Text();
  return MakeText(s.substr(OffsetOf(start, s.size()), static_cast<std::size_t>(n)));
}

Text CharFromCode(std::int32_t code) {
  const char byte = static_cast<char>(code);
  if (byte == '\0') return Text();
  return MakeText(std::string_view(&byte, 1));
}

namespace {

template <typename Change>
Text ChangeSingleByteChars(const Text& text, Change change) {
  const std::string_view s = text.View();
  TextBuilder out(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = CharLength(s, i);
    if (n == 1) {
      out.Append(change(s[i]));
    } else {
      out.Append(s.substr(i, n));
    }
    i += n;
  }
  return out.Finish();
}

bool IsIdeographicSpace(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xA1 &&
         static_cast<unsigned char>(s[i + 1]) == 0xA1;
}

// The length of the space character at i (1 or 2), or 0 when the character there is none.
std::size_t SpaceAt(std::string_view s, std::size_t i) {
  if (s[i] == ' ') return 1;
  return IsIdeographicSpace(s, i) ? 2 : 0;
}

}  // namespace

Text ToUpper(const Text& text) { return ChangeSingleByteChars(text, AsciiUpper); }
Text ToLower(const Text& text) { return ChangeSingleByteChars(text, AsciiLower); }

Text TrimBoth(const Text& text) {
  const std::string_view s = text.View();
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t space = SpaceAt(s, begin);
    if (!space) break;
    begin += space;
  }
  std::size_t end = s.size();
  std::size_t runStart = std::string_view::npos;
  for (std::size_t i = begin; i < s.size();) {
    const std::size_t space = SpaceAt(s, i);
    if (space) {
      if (runStart == std::string_view::npos) runStart = i;
      i += space;
    } else {
      runStart = std::string_view::npos;
      i += CharLength(s, i);
    }
  }
  if (runStart != std::string_view::npos) end = runStart;
  return MakeText(s.substr(begin, end - begin));
}

Text RemoveAllSpaces(const Text& text) {
  const std::string_view s = text.View();
  TextBuilder out(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t space = SpaceAt(s, i);
    const std::size_t n = space ? space : CharLength(s, i);
    if (!space) out.Append(s.substr(i, n));
    i += n;
  }
  return out.Finish();
}

Text ReplaceAt(const Text& text, std::int32_t start, std::int32_t count, const Text& replacement) {
  const std::string_view s = text.View();
  const std::size_t place = OffsetOf(start, s.size());
  const std::size_t removed =
      count > 0 ? std::min(static_cast<std::size_t>(count), s.size() - place) : 0;
  TextBuilder out(s.size() - removed + replacement.View().size());
  out.Append(s.substr(0, place)).Append(replacement.View()).Append(s.substr(place + removed));
  return out.Finish();
}

Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                    bool caseSensitive) {
  const std::string_view s = text.View();
  const std::string_view k = sought.View();
  if (s.empty() || k.empty()) return text;
  const auto matches = [&](std::size_t c) {
    if (caseSensitive) return s.compare(c, k.size(), k) == 0;
    for (std::size_t j = 0; j < k.size(); ++j) {
      if (AsciiLower(s[c + j]) != AsciiLower(k[j])) return false;
    }
    return true;
  };
  TextBuilder out(s.size());
  std::size_t c = 0;
  while (c < s.size() && s.size() - c >= k.size()) {
    if (matches(c)) {
      out.Append(replacement.View());
      c += k.size();
    } else {
      const std::size_t n = CharLength(s, c);
      out.Append(s.substr(c, n));
      c += n;
    }
  }
  if (c < s.size()) out.Append(s.substr(c));
  return out.Finish();
}

std::int32_t CompareText(const Text& a, const Text& b, bool caseSensitive) {
  const std::string_view x = a.View();
  const std::string_view y = b.View();
  if (caseSensitive) {
    const int order = x.compare(y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  // Walk both by the characters of the first; while they agree the two walks stay in step.
  for (std::size_t i = 0; i < x.size() && i < y.size();) {
    const std::size_t n = CharLength(x, i);
    for (std::size_t j = i; j < i + n; ++j) {
      if (j >= y.size()) return 1;
      const char cx = n == 1 ? AsciiLower(x[j]) : x[j];
      const char cy = n == 1 ? AsciiLower(y[j]) : y[j];
      if (cx != cy) {
        return static_cast<unsigned char>(cx) < static_cast<unsigned char>(cy) ? -1 : 1;
      }
    }
    i += n;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

Text JoinText(std::initializer_list<Text> parts) {
  std::size_t total = 0;
  for (const Text& part : parts) total += part.View().size();
  TextBuilder out(total);
  for (const Text& part : parts) out.Append(part.View());
  return out.Finish();
}

Text BlankText(std::int32_t n) {
  if (n < 1) return Text();
  TextBuilder out(static_cast<std::size_t>(n));
  out.Append(static_cast<std::size_t>(n), ' ');
  return out.Finish();
}

// --- Numbers ---------------------------------------------------------------------------------

namespace {

// Full-width and other two-byte forms that read as one-byte number characters.
char NarrowChar(unsigned char lead, unsigned char trail) {
  if (lead == 0xA1 && trail == 0xA1) return ' ';
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return static_cast<char>(trail - 0x80);
  if (lead == 0xA1 && trail == 0xAB) return '~';
  if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) return '*';
  return '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first significant digit of a number in the form ToNumber builds
// (digits with at most one point, then "e", a sign and digits), for a number that is not zero:
// 1 for "12.5", -3 for "0.001", 400 for "1e400". A number that a double cannot hold lies
// beyond 300 powers of ten on one side, so the sign tells an underflow from an overflow.
std::int64_t DecimalExponent(std::string_view number) {
  const std::size_t e = number.find('e');
  const std::string_view digits = number.substr(0, e);
  const std::size_t point = std::min(digits.find('.'), digits.size());
  const std::size_t first = digits.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  std::int64_t exponent = first < point ? static_cast<std::int64_t>(point - first) - 1
                                        : -static_cast<std::int64_t>(first - point);
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    // Capped far beyond any double, where neither side can wrap round.
    std::int64_t written = 0;
    for (; i < number.size(); ++i) {
      written = std::min<std::int64_t>(written * 10 + (number[i] - '0'), std::int64_t{1} << 40);
    }
    exponent += negative ? -written : written;
  }
  return exponent;
}

}  // namespace

// The narrowed copy and the number read from it are working storage: running out of it ends
// the program as it does for values.
double ToNumber(const Text& text) try {
  const std::string_view s = text.View();
  std::string narrow;
  narrow.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = CharLength(s, i);
    const char one =
        n == 2 ? NarrowChar(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]))
               : '\0';
    if (one) {
      narrow += one;
    } else {
      narrow.append(s.substr(i, n));
    }
    i += n;
  }

  // Read [white space] [sign] digits with at most one point [exponent], into a form that
  // std::from_chars takes: it reads "." as the decimal point whatever the locale.
  std::size_t i = 0;
  while (i < narrow.size() && std::strchr(" \t\n\v\f\r", narrow[i]) && narrow[i]) ++i;
  bool negative = false;
  if (i < narrow.size() && (narrow[i] == '+' || narrow[i] == '-')) negative = narrow[i++] == '-';
  std::string number;
  bool digits = false, point = false;
  for (; i < narrow.size(); ++i) {
    if (IsDigit(narrow[i])) {
      number += narrow[i];
      digits = true;
    } else if (narrow[i] == '.' && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  if (i < narrow.size() && std::strchr("eEdD", narrow[i])) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < narrow.size() && (narrow[j] == '+' || narrow[j] == '-')) exponent += narrow[j++];
    const std::size_t first = j;
    while (j < narrow.size() && IsDigit(narrow[j])) exponent += narrow[j++];
    if (j > first) number += exponent;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too large for a double is infinite, too small is zero, as strtod has it.
    value = DecimalExponent(number) < 0 ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
} catch (const std::bad_alloc&) {
  OutOfStorage(text.View().size());
}

std::int32_t ToInteger(double value) {
  // The doubles in [-2^63, 2^63) truncate to a 64-bit integer; everything else gives 0.
  if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
    return 0;
  }
  const auto wide = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

Text ToText(std::int32_t value) { return MakeText(std::to_string(value)); }

Text ToText(const Text& text) { return text; }

Text ToText(const Bytes& bytes) { return Text(bytes.View()); }

Text HexText(std::int32_t value) {
  char digits[8];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(value), 16);
  (void)error;
  std::string hex(digits, end);
  for (char& c : hex) c = AsciiUpper(c);
  return MakeText(hex);
}

// --- Bytes -----------------------------------------------------------------------------------

Bytes ToBytes(const Text& text) { return Bytes(text.View()); }

std::int32_t BytesLength(const Bytes& bytes) { return bytes.Length(); }

Bytes BytesLeft(const Bytes& bytes, std::int32_t n) {
  if (n <= 0 || bytes.IsEmpty()) return Bytes();
  // The first bytes of a value are that value's bytes already: share them.
  return Bytes(bytes.data_, std::min(n, bytes.length_));
}

Bytes BlankBytes(std::int32_t n) {
  BytesBuffer buffer(n);
  return buffer.Take(n);
}

Bytes JoinBytes(std::initializer_list<Bytes> parts) {
  std::size_t total = 0;
  for (const Bytes& part : parts) total += part.View().size();
  if (total > static_cast<std::size_t>(INT32_MAX)) OutOfStorage(total);
  BytesBuilder joined;
  joined.Expect(static_cast<std::int64_t>(total));
  for (const Bytes& part : parts) joined.Append(part.View());
  return joined.Finish();
}

}  // namespace zorvane
