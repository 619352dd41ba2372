#include "search/item_fields.h"

#include <string>

#include "platform/codepage/codepage.h"

namespace zorvane {
namespace {

// A field longer than this is cut before it is read: far more than any text it may keep.
constexpr std::size_t kMostRawBytes = 64 * 1024;
constexpr char16_t kEllipsis = u'\u2026';

std::u16string Decoded(std::string_view raw, FieldCode code) {
  return platform::DecodeCodePage(code == FieldCode::kGbk ? platform::CP_GBK : platform::CP_UTF8,
                                  raw);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The character the reference `name` (between "&" and ";") stands for, or 0 when it is none
// that this reader knows.
char32_t Reference(std::u16string_view name) {
  if (name == u"amp") return u'&';
  if (name == u"lt") return u'<';
  if (name == u"gt") return u'>';
  if (name == u"quot") return u'"';
  if (name == u"apos") return u'\'';
  if (name == u"nbsp") return u' ';
  if (name == u"yen") return u'\u00A5';
  if (name.size() < 2 || name.size() > 8 || name[0] != u'#') return 0;
  const bool hex = name[1] == u'x' || name[1] == u'X';
  const std::u16string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  char32_t number = 0;
  for (const char16_t c : digits) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return 0;
    number = number * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0;
  return number;
}

void AppendCharacter(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// `units` with its character references decoded; "&" that begins none stays.
std::u16string WithoutReferences(std::u16string_view units) {
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'&') {
      const std::size_t end = units.find(u';', i + 1);
      if (end != std::u16string_view::npos && end - i <= 10) {
        if (const char32_t c = Reference(units.substr(i + 1, end - i - 1)); c != 0) {
          AppendCharacter(out, c);
          i = end;
          continue;
        }
      }
    }
    out += units[i];
  }
  return out;
}

}  // namespace

Text ItemText(std::string_view raw, FieldCode code, FieldForm form) {
  const bool rawCut = raw.size() > kMostRawBytes;
  std::u16string text = Decoded(raw.substr(0, kMostRawBytes), code);
  if (form == FieldForm::kMarkup) {
    // Tags first, so that a reference such as "&lt;b&gt;" stays text.
    std::u16string untagged;
    untagged.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'<') {
        const std::size_t end = text.find(u'>', i + 1);
        if (end == std::u16string::npos) break;  // a tag cut short ends the text
        i = end;
        continue;
      }
      untagged += text[i];
    }
    text = WithoutReferences(untagged);
  }
  std::u16string plain;
  plain.reserve(text.size());
  std::size_t characters = 0;
  bool cut = rawCut;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsControl(c) || c == u'\u3000' || c == u'\u00A0') c = u' ';
    if (c == u' ' && (plain.empty() || plain.back() == u' ')) continue;
    if (characters == kMaxItemTextChars) {
      cut = true;
      break;
    }
    // A character beyond the 16-bit range (a surrogate pair) is none that code page 936 has:
    // one "?" for it, as for any other such character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = u'?';
      ++i;
    }
    plain += c;
    ++characters;
  }
  while (!plain.empty() && plain.back() == u' ') plain.pop_back();
  if (plain.empty()) return Text();
  if (cut) plain += kEllipsis;
  return Text(platform::EncodeCodePage(platform::CP_GBK, plain));
}

Text ItemUrl(std::string_view raw, FieldCode code) {
  if (raw.size() > kMaxItemUrlBytes * 6) return Text();  // references take at most 6 bytes
  const std::u16string url = WithoutReferences(Decoded(raw, code));
  const std::u16string_view view(url);
  if (!view.starts_with(u"https://") && !view.starts_with(u"http://") && !view.starts_with(u"//")) {
    return Text();
  }
  if (url.size() > kMaxItemUrlBytes) return Text();
  std::string ascii;
  ascii.reserve(url.size());
  for (const char16_t c : url) {
    if (c <= 0x20 || c >= 0x7F) return Text();
    ascii += static_cast<char>(c);
  }
  return Text(ascii);
}

void ReadMarkupItemFields(std::string_view block, SellerItem& item) {
  // The text between `open`, found last in the block, and the next `close` after it.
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
      item.itemUrl = ItemUrl(rest.substr(0, rest.find('"')), FieldCode::kGbk);
    }
    if (const std::size_t nid = tag.find("data-nid=\""); nid != std::string_view::npos) {
      const std::string_view rest = tag.substr(nid + 10);
      const std::string_view digits = rest.substr(0, rest.find('"'));
      if (!digits.empty() && digits.size() <= 20 &&
          digits.find_first_not_of("0123456789") == std::string_view::npos) {
        item.itemId = Text(digits);
      }
    }
  }
  item.price = text(between("class=\"price", "<strong>", "</strong>"));
  item.sales = text(between("class=\"deal-cnt\"", ">", "</div>"));
  item.location = text(between("class=\"location\"", ">", "</div>"));
  item.shopUrl = ItemUrl(between("class=\"shopname", "href=\"", "\""), FieldCode::kGbk);
}

}  // namespace zorvane
