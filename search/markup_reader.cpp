#include "search/markup_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "search/item_fields.h"

namespace zorvane {
namespace {

const Text kNoResultHint(
    "\xCA\xCA\xB5\xB1\xC9\xBE\xBC\xF5\xBB\xF2\xB8\xFC\xB8\xC4\xCB\xD1\xCB\xF7\xB9\xD8\xBC\xFC\xB4"
    "\xCA");                        // 适当删减或更改搜索关键词
const Text kTotalWord("\xB9\xB2");  // 共
const Text kPageWord("\xD2\xB3");   // 页
const Text kMarker("J_WangWang");
const Text kLinkClose("</a>");
const Text kLinkOpen(">");
constexpr std::int32_t kTotalWordLength = 2;  // the count begins right after "共"
constexpr std::size_t kMostCountDigits = 9;   // so that any count read fits in 32 bits

// The page count between "共" and "页": decimal digits, each ASCII or full-width (code page
// 936's "０" to "９", A3 B0 to A3 B9, which ToNumber reads as the ASCII ones), spaces around
// them allowed; nothing for any other text (a sign, a word, a number too long to be a count).
std::optional<std::int32_t> ReadPageCount(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::int32_t count = 0;
  std::size_t digits = 0;
  while (!text.empty()) {
    char c = text.front();
    std::size_t width = 1;
    if (c == '\xA3' && text.size() >= 2 && text[1] >= '\xB0' && text[1] <= '\xB9') {
      c = static_cast<char>('0' + (text[1] - '\xB0'));
      width = 2;
    }
    if (c < '0' || c > '9' || ++digits > kMostCountDigits) return std::nullopt;
    count = count * 10 + (c - '0');
    text.remove_prefix(width);
  }
  return count;
}

// A seller's id as the link's text gives it. A text with no control byte is the id as it
// stands. HTML puts line breaks and tabs around a link's text at will: those, with the spaces
// beside them, at either end are no part of the id. A control byte inside it would split the
// line of a file that holds it (code page 936's second bytes are 0x40 and above, so a byte
// below 0x20 is a character of its own): such a text is no id.
Text NickOf(const Text& linkText) {
  std::string_view nick = linkText.View();
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const bool controls = std::any_of(nick.begin(), nick.end(),
                                    [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
  if (!controls) return linkText;
  while (!nick.empty() && isSpace(nick.front())) nick.remove_prefix(1);
  while (!nick.empty() && isSpace(nick.back())) nick.remove_suffix(1);
  for (const char c : nick) {
    if ((c >= 0 && c < 0x20) || c == 0x7F) return Text();
  }
  return Text(nick);
}

}  // namespace

ResultPage ReadMarkupFirstPage(const Text& page) {
  ResultPage result;
  result.pageSize = kMarkupPageSize;
  if (FindText(page, kNoResultHint) != -1) {
    result.kind = PageKind::kNoResult;
    return result;
  }
  const std::int32_t totalAt = FindText(page, kTotalWord);
  const std::int32_t countEnd =
      totalAt == -1 ? -1 : FindText(page, kPageWord, totalAt + kTotalWordLength);
  if (countEnd == -1) return result;
  const std::int32_t countStart = totalAt + kTotalWordLength;
  const std::optional<std::int32_t> count =
      ReadPageCount(TextMid(page, countStart, countEnd - countStart).View());
  if (!count) return result;
  result.kind = PageKind::kResults;
  result.pageCount = std::min(*count, kMarkupMostPages);
  if (*count > kMarkupMostPages) result.announcedPageCount = *count;
  return result;
}

ResultPage ReadMarkupSellers(const Text& page) {
  ResultPage result;
  result.pageSize = kMarkupPageSize;
  // Every marker of the page in page order, so that each pass can name its seller's place.
  std::vector<std::int32_t> markers;
  for (std::int32_t at = FindText(page, kMarker); at != -1; at = FindText(page, kMarker, at + 1)) {
    markers.push_back(at);
  }
  // A page with no seller at all still gives its 40 empty passes.
  if (!markers.empty()) result.kind = PageKind::kResults;
  result.items.reserve(kMarkupPageSize);
  std::int32_t marker = markers.empty() ? -1 : markers.back();
  for (std::int32_t pass = 1; pass <= kMarkupPageSize; ++pass) {
    const std::int32_t close = FindTextReverse(page, kLinkClose, marker);
    const std::int32_t open = FindTextReverse(page, kLinkOpen, close);
    SellerItem item;
    item.nick = NickOf(TextMid(page, open + 1, close - open - 1));
    if (marker != -1 && close != -1) {
      item.position = static_cast<std::int32_t>(
          std::lower_bound(markers.begin(), markers.end(), marker) - markers.begin() + 1);
      // The item's own markup lies between the marker before and its own (1-based positions).
      const std::size_t begin = item.position > 1 ? markers[item.position - 2] - 1 : 0;
      ReadMarkupItemFields(page.View().substr(begin, marker - 1 - begin), item);
    }
    result.items.push_back(std::move(item));
    marker = FindTextReverse(page, kMarker, close);
  }
  // After the 40th pass, the marker the next pass would have begun from and every one before
  // it are results left unread.
  if (marker != -1) {
    result.unreadItems = static_cast<std::int32_t>(
        std::lower_bound(markers.begin(), markers.end(), marker) - markers.begin() + 1);
  }
  return result;
}

Text ReadMarkupKeyword(const Text& page) {
  const std::string_view text = page.View();
  const std::size_t name = text.find("name=\"q\"");
  if (name == std::string_view::npos) return Text();
  const std::size_t tagStart = text.rfind('<', name);
  const std::size_t tagEnd = text.find('>', name);
  if (tagStart == std::string_view::npos || tagEnd == std::string_view::npos) return Text();
  const std::string_view tag = text.substr(tagStart, tagEnd - tagStart);
  std::size_t value = tag.find(" value=\"");
  if (value == std::string_view::npos) return Text();
  value += 8;
  const std::size_t close = tag.find('"', value);
  if (close == std::string_view::npos) return Text();
  const std::string_view raw = tag.substr(value, close - value);
  std::string keyword;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      keyword += raw[i];
      continue;
    }
    const std::size_t semicolon = raw.find(';', i);
    const std::string_view entity = semicolon == std::string_view::npos
                                        ? std::string_view()
                                        : raw.substr(i + 1, semicolon - i - 1);
    int code = -1;
    if (entity == "amp") code = '&';
    if (entity == "lt") code = '<';
    if (entity == "gt") code = '>';
    if (entity == "quot") code = '"';
    if (entity.size() >= 2 && entity.size() <= 5 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      int number = 0;
      bool digits = entity.size() > (hex ? 2u : 1u);
      for (const char c : entity.substr(hex ? 2 : 1)) {
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) digits = false;
        number = number * (hex ? 16 : 10) + (digit < 0 ? 0 : digit);
      }
      if (digits && number >= 0x20 && number < 0x7F) code = number;
    }
    if (code < 0) {
      keyword += '&';
      continue;
    }
    keyword += static_cast<char>(code);
    i = semicolon;
  }
  if (keyword.find_first_not_of(' ') == std::string::npos) return Text();
  return Text(keyword);
}

}  // namespace zorvane
