#include "search/item_fields.h"

#include <string>

#include "platform/codepage/codepage.h"

namespace zorvane {
namespace {

// A field longer than this is cut before it is read: far more than any text it may keep.
constexpr std::size_t kMostRawBytes = 64 * 1024;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr char32_t kReplacement = 0xFFFD;

// The character at `at` of UTF-8 `text`, moving `at` past it; U+FFFD for a byte that begins no
// valid sequence (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut
// short), moving past that byte alone.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
      ++at;
      return kReplacement;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsSpace(char32_t c) { return c == u' ' || c == 0x3000 || c == 0xA0 || IsControl(c); }

// The character the reference `name` (between "&" and ";") stands for, or 0 when it is none
// that this reader knows.
char32_t Reference(std::string_view name) {
  if (name == "amp") return u'&';
  if (name == "lt") return u'<';
  if (name == "gt") return u'>';
  if (name == "quot") return u'"';
  if (name == "apos") return u'\'';
  if (name == "nbsp") return u' ';
  if (name == "yen") return 0xA5;
  if (name.size() < 2 || name.size() > 8 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  char32_t number = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return 0;
    number = number * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0;
  return number;
}

// The reference that begins at `at` ("&"), moving `at` past its ";"; 0 and `at` unmoved when
// none begins there.
char32_t ReferenceAt(std::string_view text, std::size_t& at) {
  constexpr std::size_t kLongestName = 9;
  const std::size_t end = text.substr(at + 1, kLongestName + 1).find(';');
  if (end == std::string_view::npos) return 0;
  const char32_t c = Reference(text.substr(at + 1, end));
  if (c != 0) at += end + 2;
  return c;
}

// UTF-8 `raw` as a shown text (ItemText's rules), `markup` saying whether its tags and
// references are read as such.
std::string ShownText(std::string_view raw, bool markup, bool cut) {
  std::string text;
  text.reserve(raw.size() < 1024 ? raw.size() : 1024);
  std::size_t characters = 0;
  bool spacePending = false;
  for (std::size_t at = 0; at < raw.size();) {
    char32_t c = 0;
    if (markup && raw[at] == '<') {
      const std::size_t end = raw.find('>', at + 1);
      if (end == std::string_view::npos) break;  // a tag cut short ends the text
      at = end + 1;
      continue;
    }
    if (markup && raw[at] == '&') c = ReferenceAt(raw, at);
    if (c == 0) c = NextCharacter(raw, at);
    if (IsSpace(c)) {
      spacePending = !text.empty();
      continue;
    }
    if (characters + (spacePending ? 1 : 0) >= kMaxItemTextChars) {
      cut = true;
      break;
    }
    if (spacePending) {
      text += ' ';
      ++characters;
      spacePending = false;
    }
    AppendUtf8(text, c);
    ++characters;
  }
  if (cut && !text.empty()) text += kEllipsis;
  return text;
}

// True when UTF-8 `raw` is already as ShownText would make it: no tag or reference to read, no
// control character, no space but single ones between characters, at most kMaxItemTextChars
// characters, and valid UTF-8 (checked by the caller's source, or found by the slow way). Most
// fields are, and are taken as they are.
bool AlreadyShown(std::string_view raw, bool markup) {
  if (raw.empty() || raw.front() == ' ' || raw.back() == ' ') return raw.empty();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte < 0x20 || byte == 0x7F || byte >= 0xF5) return false;
    if (byte == ' ' && raw[i + 1] == ' ') return false;
    if (markup && (byte == '<' || byte == '&')) return false;
    // U+0080..U+00A0 (C1 controls and the no-break space) and U+3000, the ideographic space.
    if (byte == 0xC2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) <= 0xA0) {
      return false;
    }
    if (byte == 0xE3 && raw.substr(i, 3) == "\xE3\x80\x80") return false;
    if (byte >= 0x80 && byte < 0xC0) continue;  // a continuation byte
    if (byte >= 0x80 && byte < 0xC2) return false;
    ++characters;
  }
  return characters <= kMaxItemTextChars;
}

}  // namespace

std::string ItemText(std::string_view raw, FieldCode code, FieldForm form) {
  const bool cut = raw.size() > kMostRawBytes;
  raw = raw.substr(0, kMostRawBytes);
  if (code == FieldCode::kUtf8) {
    // The JSON's texts are valid UTF-8 already (the parser checks), so the quick look is enough.
    if (AlreadyShown(raw, form == FieldForm::kMarkup)) return std::string(raw);
    return ShownText(raw, form == FieldForm::kMarkup, cut);
  }
  const std::string utf8 =
      platform::EncodeCodePage(platform::CP_UTF8, platform::DecodeCodePage(platform::CP_GBK, raw));
  return ShownText(utf8, form == FieldForm::kMarkup, cut);
}

std::string ItemUrl(std::string_view raw) {
  if (raw.size() > kMaxItemUrlBytes * 6) return {};  // references take at most 6 bytes
  const bool webLink =
      raw.starts_with("https://") || raw.starts_with("http://") || raw.starts_with("//");
  // Most links hold no reference: they are taken as they are once each byte is checked.
  if (webLink && raw.size() <= kMaxItemUrlBytes && raw.find('&') == std::string_view::npos) {
    for (const char c : raw) {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return {};
    }
    return std::string(raw);
  }
  std::string url;
  url.reserve(raw.size());
  for (std::size_t at = 0; at < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[at]);
    if (byte <= 0x20 || byte >= 0x7F) return {};
    if (raw[at] == '&') {
      if (const char32_t c = ReferenceAt(raw, at); c != 0) {
        if (c <= 0x20 || c >= 0x7F) return {};
        url += static_cast<char>(c);
        continue;
      }
    }
    url += raw[at++];
  }
  const std::string_view view(url);
  if (!view.starts_with("https://") && !view.starts_with("http://") && !view.starts_with("//")) {
    return {};
  }
  if (url.size() > kMaxItemUrlBytes) return {};
  return url;
}

void ReadMarkupItemFields(std::string_view block, SellerItem& item) {
  // The text between `open`, found after the last `marker` in the block, and the next `close`.
  const auto between = [block](std::string_view marker, std::string_view open,
                               std::string_view close) -> std::string_view {
    std::size_t at = block.rfind(marker);
    if (at == std::string_view::npos) return {};
    at = block.find(open, at + marker.size());
    if (at == std::string_view::npos) return {};
    at += open.size();
    const std::size_t end = block.find(close, at);
    if (end == std::string_view::npos) return {};
    return block.substr(at, end - at);
  };
  const auto text = [](std::string_view raw) {
    return ItemText(raw, FieldCode::kGbk, FieldForm::kMarkup);
  };
  const std::string_view title = between("row-2 title", "<a ", "</a>");
  if (const std::size_t tagEnd = title.find('>'); tagEnd != std::string_view::npos) {
    item.title = text(title.substr(tagEnd + 1));
    const std::string_view tag = title.substr(0, tagEnd);
    if (const std::size_t href = tag.find("href=\""); href != std::string_view::npos) {
      const std::string_view rest = tag.substr(href + 6);
      item.itemUrl = ItemUrl(rest.substr(0, rest.find('"')));
    }
    if (const std::size_t nid = tag.find("data-nid=\""); nid != std::string_view::npos) {
      const std::string_view rest = tag.substr(nid + 10);
      const std::string_view digits = rest.substr(0, rest.find('"'));
      if (!digits.empty() && digits.size() <= 20 &&
          digits.find_first_not_of("0123456789") == std::string_view::npos) {
        item.itemId = digits;
      }
    }
  }
  item.price = text(between("class=\"price", "<strong>", "</strong>"));
  item.sales = text(between("class=\"deal-cnt\"", ">", "</div>"));
  item.location = text(between("class=\"location\"", ">", "</div>"));
  item.shopUrl = ItemUrl(between("class=\"shopname", "href=\"", "\""));
}

}  // namespace zorvane
