/*
 * Turns the bytes of a saved page into code page 936 text and reads marketplace search addresses.
 * ReadSavedPage settles a charset in a fixed order. A byte order mark comes first. A hint or the
 * page's meta declaration is believed only when it names UTF-16. After that the bytes are tested
 * as UTF-8 and then as code page 936. The page is converted through the platform's code page
 * functions, and the saved-from line is then read from the converted text. CharsetOfMimeType
 * shares the charset parsing used for meta tags, and ReadSearchAddress splits a search URL into
 * keyword and offset.
 */
#include "web/saved_page.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/codepage/codepage.h"

namespace zorvane {
namespace {

// Both the meta search and the saved-from mark look only this far in; an address that starts
// inside may run past it.
constexpr std::size_t kMetaWindow = 4096;

// ASCII only, so GBK bytes keep their values and a lowered copy keeps the same offsets as the
// original.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower;
}

// Refuses truncated sequences, stray continuation bytes, overlong forms (leads C0 and C1 are
// refused outright), surrogates and code points above 0x10FFFF. For E5 BA 97: 5, then 0x17A, then
// 0x5E97, which is valid.
bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// True when `bytes` are code page 936 text: ASCII, 0x80 (the euro sign), and pairs of a lead
// byte 0x81-0xFE and a trail byte 0x40-0xFE other than 0x7F. Where not, `at` is the 0-based
// offset of the first byte that fits no such place.
bool IsGbk(std::string_view bytes, std::size_t& at) {
  // Example: "A\xB5\x0A" fails at i = 1 because the trail 0x0A is below 0x40, so the caller's
  // message says byte 2. A lead as the last byte also fails at its own offset.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c <= 0x80) continue;
    if (c == 0xFF || i + 1 == bytes.size()) {
      at = i;
      return false;
    }
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
      at = i;
      return false;
    }
    ++i;
  }
  return true;
}

// kNone means an unknown name, and in ReadSavedPage also "not chosen yet".
enum class Charset { kNone, kGbk, kUtf8, kUtf16Le, kUtf16Be };

// Matched without regard to case. A bare "utf-16" is taken as little-endian, and gb18030 is read
// as GBK.
Charset CharsetNamed(std::string_view name) {
  const std::string lower = LowerAscii(name);
  static constexpr std::array<std::string_view, 6> kGbk = {"gbk",   "gb2312", "gb18030",
                                                           "x-gbk", "cp936",  "windows-936"};
  if (std::find(kGbk.begin(), kGbk.end(), lower) != kGbk.end()) return Charset::kGbk;
  if (lower == "utf-8" || lower == "utf8") return Charset::kUtf8;
  if (lower == "utf-16le" || lower == "utf-16") return Charset::kUtf16Le;
  if (lower == "utf-16be") return Charset::kUtf16Be;
  return Charset::kNone;
}

std::string_view CharsetName(Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return "utf-8";
    case Charset::kUtf16Le:
      return "utf-16le";
    case Charset::kUtf16Be:
      return "utf-16be";
    // Also reached for kNone, but ReadSavedPage calls this only after a charset is chosen.
    default:
      return "gbk";
  }
}

// The value after "charset" (an "=", spaces and quotes around it allowed) in `lower`, a
// lower-cased tag or MIME type; empty when there is none.
std::string_view CharsetValue(std::string_view lower, std::string_view original) {
  // Only the first "charset" is looked at; if no "=" follows it, the result is empty even when a
  // later one would match.
  const std::size_t at = lower.find("charset");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 7;
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || lower[i] != '=') return {};
  ++i;
  while (i < lower.size() && (lower[i] == ' ' || lower[i] == '"' || lower[i] == '\'')) ++i;
  const std::size_t start = i;
  while (i < lower.size() &&
         (std::isalnum(static_cast<unsigned char>(lower[i])) != 0 || lower[i] == '-' ||
          lower[i] == '_' || lower[i] == ':' || lower[i] == '.')) {
    ++i;
  }
  // The offsets come from the lowered copy, but the slice is taken from the original so case
  // survives ("charset=GBK" gives "GBK"). The value stops at a quote, ";", ">" or space.
  return original.substr(start, i - start);
}

// The charset the page's own <meta> declares in its first 4 KB.
Charset DeclaredCharset(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kMetaWindow);
  const std::string lower = LowerAscii(head);
  // Each tag runs to its ">" or to the end of the window. The first tag naming a known charset
  // wins, and tags with unknown names are skipped.
  for (std::size_t at = lower.find("<meta"); at != std::string::npos;
       at = lower.find("<meta", at + 5)) {
    const std::size_t end = lower.find('>', at);
    const std::size_t length = (end == std::string::npos ? lower.size() : end) - at;
    const Charset named = CharsetNamed(
        CharsetValue(std::string_view(lower).substr(at, length), head.substr(at, length)));
    if (named != Charset::kNone) return named;
  }
  return Charset::kNone;
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // A trailing odd byte is dropped. Little-endian "\x97\x5E" gives the unit 0x5E97.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return units;
}

std::string SavedFromAddress(std::string_view bytes) {
  constexpr std::string_view kMark = "<!-- saved from url=(";
  const std::size_t at = bytes.substr(0, kMetaWindow).find(kMark);
  if (at == std::string_view::npos) return {};
  std::size_t i = at + kMark.size();
  std::size_t length = 0;
  const std::size_t digits = i;
  while (i < bytes.size() && i - digits < 6 && bytes[i] >= '0' && bytes[i] <= '9') {
    length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
    ++i;
  }
  if (i == digits || i >= bytes.size() || bytes[i] != ')') return {};
  ++i;
  // An address cut off by the end of the text is refused rather than shortened.
  if (length > bytes.size() - i) return {};
  const std::string_view address = bytes.substr(i, length);
  // A space, a control byte or any byte at or above 0x7F in the address refuses it whole.
  const bool clean = std::all_of(address.begin(), address.end(), [](char c) {
    return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F;
  });
  return clean ? std::string(address) : std::string();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" without two hex digits after it is kept as it is. The output is raw bytes, in UTF-8 or
// code page 936.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The returned view points into mimeType, not the local lowered copy, so the caller's string must
// outlive it.
std::string_view CharsetOfMimeType(std::string_view mimeType) {
  const std::string lower = LowerAscii(mimeType);
  return CharsetValue(lower, mimeType);
}

SavedPage ReadSavedPage(std::string_view bytes, std::string_view charset) {
  Charset chosen = Charset::kNone;
  // A mark settles the charset and is stripped, so it never reaches the conversion or the
  // saved-from search.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    chosen = Charset::kUtf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    chosen = Charset::kUtf16Le;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    chosen = Charset::kUtf16Be;
    bytes.remove_prefix(2);
  }
  if (chosen == Charset::kNone) {
    // A declaration is believed only where the bytes cannot tell: UTF-16 has no other sign. A
    // page that is valid UTF-8 is UTF-8 whatever it, or the HAR entry's MIME type, declares
    // (an editor or a browser saved it anew and left the old declaration), since text in code
    // page 936 is hardly ever valid UTF-8 as well.
    const Charset hinted = CharsetNamed(charset);
    // A hint with an unknown name counts as none, so the meta tags are consulted instead. A
    // declared GBK or UTF-8 has no effect here.
    const Charset declared = hinted != Charset::kNone ? hinted : DeclaredCharset(bytes);
    if (declared == Charset::kUtf16Le || declared == Charset::kUtf16Be) chosen = declared;
  }
  SavedPage page;
  if (chosen == Charset::kNone) {
    std::size_t at = 0;
    if (IsUtf8(bytes)) {
      chosen = Charset::kUtf8;
    } else if (IsGbk(bytes, at)) {
      chosen = Charset::kGbk;
    } else {
      // at is set only by IsGbk; it is 0-based, hence the + 1.
      page.error = "neither UTF-8 nor code page 936 text (byte " + std::to_string(at + 1) + ")";
      return page;
    }
  }

  page.charset = std::string(CharsetName(chosen));
  switch (chosen) {
    case Charset::kUtf8:
      page.text = platform::EncodeCodePage(platform::CP_GBK,
                                           platform::DecodeCodePage(platform::CP_UTF8, bytes));
      break;
    case Charset::kUtf16Le:
    case Charset::kUtf16Be:
      page.text = platform::EncodeCodePage(platform::CP_GBK,
                                           Utf16Units(bytes, chosen == Charset::kUtf16Be));
      break;
    default:
      // Code page 936 bytes are already the target form and are kept unchanged.
      page.text = std::string(bytes);
      break;
  }
  // The address line is ASCII in every charset but UTF-16, where it is looked for after
  // the conversion.
  page.address = SavedFromAddress(page.text);
  return page;
}

std::optional<SearchAddress> ReadSearchAddress(std::string_view address) {
  // Only the first scheme that matches is processed, and its branch always returns.
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (address.size() >= scheme.size() && LowerAscii(address.substr(0, scheme.size())) == scheme) {
      address.remove_prefix(scheme.size());
      const std::size_t slash = address.find_first_of("/?#");
      // The host is compared without regard to case, and ports 80 and 443 are accepted with either
      // scheme.
      if (LowerAscii(address.substr(0, slash)) != "s.taobao.com" &&
          LowerAscii(address.substr(0, slash)) != "s.taobao.com:80" &&
          LowerAscii(address.substr(0, slash)) != "s.taobao.com:443") {
        return std::nullopt;
      }
      address = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
      const std::size_t query = address.find('?');
      // A missing path gives an empty view here and fails too; the path comparison is
      // case-sensitive.
      if (address.substr(0, query) != "/search") return std::nullopt;
      std::string_view rest =
          query == std::string_view::npos ? std::string_view() : address.substr(query + 1);
      rest = rest.substr(0, rest.find('#'));
      SearchAddress search;
      bool found = false;
      while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // The first q wins, and later ones are ignored. %C1%AC... decodes to bytes starting with
        // C1, which IsUtf8 refuses as a lead, so they are read as code page 936 and re-encoded as
        // UTF-8.
        if (name == "q" && !found) {
          std::string bytes = PercentDecoded(value);
          if (!IsUtf8(bytes)) {
            bytes = platform::EncodeCodePage(platform::CP_UTF8,
                                             platform::DecodeCodePage(platform::CP_GBK, bytes));
          }
          search.keyword = std::move(bytes);
          found = true;
        } else if (name == "s") {
          std::int64_t offset = 0;
          // Up to 12 digits keep the value far below the int64 limit. Each later s overwrites the
          // offset, and an invalid one ("abc", 13 digits) resets it to 0.
          bool digits = !value.empty() && value.size() <= 12;
          for (const char c : value) {
            if (c < '0' || c > '9') digits = false;
            if (digits) offset = offset * 10 + (c - '0');
          }
          search.offset = digits ? offset : 0;
        }
      }
      const bool blank = std::all_of(search.keyword.begin(), search.keyword.end(),
                                     [](char c) { return c == ' '; });
      // An empty q or one of only spaces makes the address unusable.
      if (!found || blank) return std::nullopt;
      return search;
    }
  }
  return std::nullopt;
}

}  // namespace zorvane
