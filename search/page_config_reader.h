// The result page the marketplace served from about 2014 to 2023: the results sit in a JSON
// object in a script, "g_page_config = {...};" followed by "g_srp_loadCss();". The items are
// `mods.itemlist.data.auctions[]` (each with `nick`, the seller's Wangwang id, and `user_id`),
// the pager `mods.pager.data` (`pageSize` 44, `totalPage`, `currentPage`), and a search that
// finds nothing shows `mods.noresult.status` "show". The pages are asked at offsets of 44.
#pragma once

#include <cstdint>
#include <string>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane {

// Results a page-config page holds, and the offset step between its pages.
inline constexpr std::int32_t kPageConfigPageSize = 44;
// The most pages the marketplace shows for one search; a larger count is no count of its.
inline constexpr std::int32_t kPageConfigMaxPages = 100;

// Whether `body` holds the page-config object's start, "g_page_config".
[[nodiscard]] bool HoldsPageConfig(const Bytes& body);

// A first page: kNoResult when `mods.noresult.status` is "show"; kResults with pageCount =
// `mods.pager.data.totalPage` (0 to 100); kUnrecognised, with `problem` naming what was
// lacking, otherwise (no object, an object that never closes or does not parse, a body over
// 16 MB, no pager, a count that is no whole number (the box says what it held) or out of range,
// a count of 0 beside auctions), with formatChanged set. No items.
//   ReadPageConfigFirstPage(`g_page_config = {"mods":{"pager":{"data":{"totalPage":3}}}};
//                            g_srp_loadCss();`).pageCount == 3
[[nodiscard]] ResultPage ReadPageConfigFirstPage(const Bytes& body);

// A walked page's sellers: one item per auction in page order, position 1 to n, the nick in
// code page 936 (empty where the auction has none that is usable, see NickText) and the
// seller's numeric id. kResults; kUnrecognised with `problem` when the page holds no auctions,
// more than 44, none with a nick (the items still given), or no readable object; empty bytes
// give no items.
//   ReadPageConfigSellers(page with auctions of nicks "a", "b").items: "a" (1), "b" (2)
[[nodiscard]] ResultPage ReadPageConfigSellers(const Bytes& body);

// Where a page stands in its search: the keyword searched (`mods.itemlist.data.query`, UTF-8)
// and the page's number (`mods.pager.data.currentPage`, 1 to 100); an empty keyword and page 0
// where the page lacks them or holds no readable object.
//   ReadPageConfigPlace(page of "dress" at offset 44) -> {"dress", 2}
struct PageConfigPlace {
  std::string keyword;
  std::int32_t page = 0;
};
[[nodiscard]] PageConfigPlace ReadPageConfigPlace(const Bytes& body);

}  // namespace zorvane
