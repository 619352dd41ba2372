#include "web/charset.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "text/fatal_error.h"

namespace zorvane {
namespace {

constexpr std::int32_t kBig5 = 950;
constexpr std::int32_t kGbk = 936;

// A buffer of n spaces for a platform call to write into.
std::string Buffer(int n) {
  const auto size = static_cast<std::size_t>(n);
  return WithStorage(size, [&] { return std::string(size, ' '); });
}

// UTF-16 units as Bytes: two bytes each, little-endian.
Bytes UnitsToBytes(const std::vector<char16_t>& units) {
  BytesBuffer buffer(static_cast<std::int32_t>(units.size() * 2));
  char* out = buffer.Data();
  for (std::size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return buffer.Take(buffer.Size());
}

// The units of `bytes` up to and including the first zero unit. Bytes that hold no zero unit
// get one added, so the platform never reads beyond the value; an odd last byte is dropped.
std::vector<char16_t> BytesToUnits(const Bytes& bytes) {
  const std::string_view data = bytes.View();
  const std::size_t most = data.size() / 2 + 1;
  std::vector<char16_t> units = WithStorage(most * 2, [&] {
    std::vector<char16_t> room;
    room.reserve(most);
    return room;
  });
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            static_cast<unsigned char>(data[i + 1]) << 8);
    units.push_back(unit);
    if (unit == 0) return units;
  }
  units.push_back(0);
  return units;
}

// Decodes `text` with its terminating zero; no units when the platform refuses.
std::vector<char16_t> Decode(const Text& text, std::int32_t codePage) {
  const auto page = static_cast<platform::UINT>(codePage);
  const int n = platform::MultiByteToWideChar(page, 0, text.CStr(), -1, nullptr, 0);
  if (n <= 0 || n > INT32_MAX / 2) return {};
  const auto count = static_cast<std::size_t>(n);
  std::vector<char16_t> units =
      WithStorage(count * 2, [&] { return std::vector<char16_t>(count, 0); });
  platform::MultiByteToWideChar(page, 0, text.CStr(), -1, units.data(), n);
  return units;
}

}  // namespace

Text Utf8ToAnsi(const Text& text) { return WideToText(TextToWide(text), kGbk); }

Text Big5ToSimplifiedGbk(const Text& text) { return ToSimplifiedChinese(Big5ToGbk(text)); }

Bytes TextToWide(const Text& text, std::int32_t codePage) {
  return UnitsToBytes(Decode(text, codePage));
}

Text WideToText(const Bytes& units, std::int32_t codePage) {
  if (units.IsEmpty()) return Text();
  const auto page = static_cast<platform::UINT>(codePage);
  const std::vector<char16_t> source = BytesToUnits(units);
  const int m =
      platform::WideCharToMultiByte(page, 0, source.data(), -1, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return Text();
  std::string buffer = Buffer(m);
  platform::WideCharToMultiByte(page, 0, source.data(), -1, buffer.data(), m, nullptr, nullptr);
  return Text(std::string_view(buffer));  // up to the first zero byte
}

Text Big5ToGbk(const Text& text) {
  const std::vector<char16_t> units = Decode(text, kBig5);
  const auto k = static_cast<int>(units.size());
  if (k == 0) return Text();
  // No default character given, so a character that 936 lacks becomes "?". An empty default
  // character would put a zero byte there and cut off the rest of the text.
  const int m =
      platform::WideCharToMultiByte(kGbk, 0, units.data(), k, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return Text();
  std::string buffer = Buffer(m);
  platform::WideCharToMultiByte(kGbk, 0, units.data(), k, buffer.data(), m, nullptr, nullptr);
  return Text(std::string_view(buffer));  // the units end in a zero unit, the bytes in a zero
}

Text ToSimplifiedChinese(const Text& text) {
  const std::int32_t length = TextLength(text);
  if (length == 0) return Text();
  std::string buffer = Buffer(length);
  // Traditional and simplified forms are both two-byte characters, so the mapped text fits
  // the buffer exactly. When the mapping fails the prepared spaces are the result.
  platform::LCMapStringA(platform::LOCALE_ZH_CN, platform::LCMAP_SIMPLIFIED_CHINESE, text.CStr(),
                         length, buffer.data(), length);
  return Text(std::string_view(buffer));
}

}  // namespace zorvane
