// The result page the marketplace wrote as markup: "共N页" for the page count, the no-result
// hint "适当删减或更改搜索关键词", and a "J_WangWang" marker after each seller's link.
#pragma once

#include <cstdint>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane {

// Results a markup page holds, and the offset step between its pages.
inline constexpr std::int32_t kMarkupPageSize = 40;

// The marketplace shows no more result pages than this for one search.
inline constexpr std::int32_t kMarkupMostPages = 100;

// A first page: kNoResult when it holds the no-result hint; kResults with pageCount when it
// holds "共" and, after it, "页" with a count between: decimal digits, ASCII or full-width
// ("１２", A3 B1 A3 B2, is 12) or both mixed (at most 9, spaces around them allowed). A count above
// kMarkupMostPages is cut to it, the count read kept in announcedPageCount. kUnrecognised otherwise
// (a login page that says "中华人民共和国…淘宝网首页", "共-3页", "共2000000000页"). No items.
//   ReadMarkupFirstPage("...共12页...").pageCount == 12
//   ReadMarkupFirstPage("...共500页...").pageCount == 100, announcedPageCount == 500
//   ReadMarkupFirstPage("<html>login</html>").kind == PageKind::kUnrecognised
[[nodiscard]] ResultPage ReadMarkupFirstPage(const Text& page);

// A later page's sellers, from the last marker of the page backwards, in exactly 40 passes:
// each pass takes the text between the ">" and the "</a>" that come last before its marker,
// and the next marker is sought before that "</a>". A pass with nothing to take gives an empty
// item (position 0). A text with a control byte is trimmed of the whitespace at its ends, and
// is an empty id when a control byte is left inside. Markers the 40 passes did not reach (a page
// of more than 40 results) are counted in unreadItems. kResults; kUnrecognised, with its 40
// empty items, when the page has no marker at all.
//   ReadMarkupSellers(page with ids a, b).items: "b", "a", then 38 empty items
[[nodiscard]] ResultPage ReadMarkupSellers(const Text& page);

// The keyword the page was searched for, as its search box shows it: the `value` of the first
// tag with `name="q"` (double quotes), its character references (&amp; &lt; &gt; &quot; and
// decimal or hex ones below 128) undone; code page 936. Empty when the page has no such box, or
// its value is blank.
//   ReadMarkupKeyword("<input name=\"q\" value=\"a&amp;b\">") == "a&b"
[[nodiscard]] Text ReadMarkupKeyword(const Text& page);

}  // namespace zorvane
