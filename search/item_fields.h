// A result item's own fields (title, price, sales, place, links) as the readers keep them: the
// page's text made plain, bounded and UTF-8, whatever format and code page it came in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "search/result_page.h"

namespace zorvane {

// The code page a field's bytes are written in: the markup pages' 936 or the JSON's UTF-8.
enum class FieldCode { kGbk, kUtf8 };

// How a field writes its text: as markup (tags and character references, as the markup pages
// and the API's highlighted titles do) or as the plain text itself (the JSON's other fields).
enum class FieldForm { kMarkup, kPlain };

// A shown text (a title, a place, a price as written) kept at most this many characters.
inline constexpr std::size_t kMaxItemTextChars = 256;
// A link longer than this is none that the marketplace writes; it is left out.
inline constexpr std::size_t kMaxItemUrlBytes = 2048;

// `raw` as plain UTF-8 text: when written as markup, tags ("<span class=H>") removed and
// character references (&amp; &lt; &gt; &quot; &#39; &apos; &nbsp; &yen; &#N; &#xH;) decoded;
// then control characters and runs of white space made one space, the ends trimmed, and a text
// longer than kMaxItemTextChars characters cut there with "…" after it. A byte that is no
// character of its code page becomes U+FFFD. Empty for an empty or blank text.
//   ItemText("<span class=H>\xC8\xB9</span> &amp; 1", FieldCode::kGbk, FieldForm::kMarkup)
//   == "裙 & 1";  ItemText("a <2> &amp;", FieldCode::kUtf8, FieldForm::kPlain) == "a <2> &amp;"
[[nodiscard]] std::string ItemText(std::string_view raw, FieldCode code, FieldForm form);

// `raw` as a link that a spreadsheet or browser may open: character references decoded, kept
// only when it begins with "https://", "http://" or "//", is at most kMaxItemUrlBytes and holds
// no space, control character or non-ASCII byte. Empty otherwise ("javascript:alert(1)" too).
//   ItemUrl("//item.taobao.com/item.htm?id=1&amp;ns=1") == "//item.taobao.com/item.htm?id=1&ns=1"
[[nodiscard]] std::string ItemUrl(std::string_view raw);

// Fills the item fields of `item` from the markup of one result, code page 936 (its block of
// the page, ending just before its seller's marker "J_WangWang"): the item id (`data-nid`), the
// title and the item's link (the link in "row-2 title"), the price (<strong> in "price"), the
// sales ("deal-cnt"), the place ("location") and the shop's link ("shopname"). A field not
// found in the block stays empty.
void ReadMarkupItemFields(std::string_view block, SellerItem& item);

}  // namespace zorvane
