#include "app/batch_list.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "platform/codepage/codepage.h"

namespace zorvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

// The code points of `line`, or nothing when it is not UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF are refused, as the standard says).
std::optional<std::u32string> DecodeUtf8(std::string_view line) {
  std::u32string points;
  for (std::size_t at = 0; at < line.size();) {
    const auto lead = static_cast<unsigned char>(line[at]);
    std::size_t size = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      size = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      size = 2;
      point = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      size = 3;
      point = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      size = 4;
      point = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (at + size > line.size()) return std::nullopt;
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<unsigned char>(line[at + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
      return std::nullopt;
    }
    points += point;
    at += size;
  }
  return points;
}

void AppendUtf16(std::u16string& units, char32_t point) {
  if (point < 0x10000) {
    units += static_cast<char16_t>(point);
  } else {
    point -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (point >> 10));
    units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
  }
}

// `units` in code page 936, or nothing when the code page has no character for some unit. A
// character that the conversion would only stand in for by a look-alike (ICU's fallbacks, such
// as ㊀ for U+3280) counts as missing too: the keyword searched would not be the one listed.
std::optional<std::string> ToCodePage936(const std::u16string& units) {
  if (units.empty()) return std::string();
  const int length = static_cast<int>(units.size());
  platform::BOOL usedDefault = 0;
  const int size = platform::WideCharToMultiByte(platform::CP_GBK, 0, units.data(), length, nullptr,
                                                 0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (platform::WideCharToMultiByte(platform::CP_GBK, 0, units.data(), length, bytes.data(), size,
                                    nullptr, &usedDefault) != size ||
      usedDefault || platform::DecodeCodePage(platform::CP_GBK, bytes) != units) {
    return std::nullopt;
  }
  return bytes;
}

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view line) {
  for (;;) {
    if (!line.empty() && IsAsciiSpace(line.front())) {
      line.remove_prefix(1);
    } else if (!line.empty() && IsAsciiSpace(line.back())) {
      line.remove_suffix(1);
    } else if (line.starts_with(kIdeographicSpace)) {
      line.remove_prefix(kIdeographicSpace.size());
    } else if (line.ends_with(kIdeographicSpace)) {
      line.remove_suffix(kIdeographicSpace.size());
    } else {
      return line;
    }
  }
}

std::string LineError(std::size_t number, const std::string& what) {
  return "line " + std::to_string(number) + what;
}

// The error for a line whose characters are not all in code page 936: names the first such.
std::string MissingCharacterError(std::size_t number, std::string_view line,
                                  const std::u32string& points) {
  std::size_t at = 0;
  for (const char32_t point : points) {
    std::u16string units;
    AppendUtf16(units, point);
    const std::size_t size = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    if (!ToCodePage936(units)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
      std::string shown(line.substr(at, size));
      if (point < 0x20 || point == 0x7F) shown = "?";
      return LineError(number, std::string(": code page 936 has no character ") + name + " (\"" +
                                   shown + "\"); the search would send \"?\"");
    }
    at += size;
  }
  return LineError(number, ": code page 936 cannot hold it");
}

}  // namespace

KeywordList ReadKeywordList(std::string_view bytes) {
  KeywordList list;
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  std::unordered_set<std::string> seen;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    const std::string_view raw = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (raw.find('\0') != std::string_view::npos) {
      return {{}, "LIST is not text: line " + std::to_string(number) + " holds a zero byte"};
    }
    const std::optional<std::u32string> points = DecodeUtf8(raw);
    if (!points) return {{}, LineError(number, " is not UTF-8 text")};
    const std::string_view keyword = Trim(raw);
    if (keyword.empty() || keyword.front() == '#') continue;
    const std::u32string keywordPoints = *DecodeUtf8(keyword);
    // A control character inside a keyword (a lone CR of a list with old Mac line ends, a tab)
    // would go to the marketplace as part of it.
    for (const char32_t point : keywordPoints) {
      if (point < 0x20 || point == 0x7F) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
        return {{},
                LineError(number, std::string(" holds a control character (") + name +
                                      "); a keyword is one line of plain text")};
      }
    }
    std::u16string units;
    for (const char32_t point : keywordPoints) AppendUtf16(units, point);
    const std::optional<std::string> text = ToCodePage936(units);
    if (!text) return {{}, MissingCharacterError(number, keyword, keywordPoints)};
    if (!seen.insert(std::string(keyword)).second) continue;
    list.keywords.push_back({std::string(keyword), Text(*text)});
  }
  return list;
}

}  // namespace zorvane
