// The markup of the simulated pages, modelled on the marketplace's result page of 2014: site
// navigation, sort bar with the small pager, search box, filters, the item list, the bottom
// pager, footer and the large inline scripts that make up most of a real page's bytes.
//
// Order matters to the reader: nothing before the small pager holds "共" or "页" (the keyword is
// echoed only after it), the marker "J_WangWang" appears once per item and nowhere else, and no
// "</a>" lies between an item's seller link and its marker.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "tools/marketplace/gbk_texts.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane::marketplace {
namespace {

using namespace gbk;

// Scrambles a 64-bit value deterministically. The same input always gives the same output, so
// pages rendered from the same seeds repeat byte for byte. Callers chain it (state = Mix(state))
// to draw a sequence of values.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

template <typename T, std::size_t N>
const T& Pick(std::uint64_t& state, const T (&table)[N]) {
  state = Mix(state);
  return table[state % N];
}

// Appends each piece to `out`, in order: text as it stands, a number in decimal. One call for a
// run of markup; the pieces are evaluated in no set order, so none may change what another reads.
template <typename... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
  // An integral piece is written in decimal; anything else is appended as text. A `char` piece
  // would therefore appear as its number. Callers cast counts to std::uint64_t and pass single
  // characters as string literals.
  const auto one = [&out](const auto& piece) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(piece)>>) {
      out += std::to_string(piece);
    } else {
      out += piece;
    }
  };
  (one(pieces), ...);
}

// The keyword as shown in the page: valid two-byte characters kept, HTML specials escaped, '_'
// written as a reference so that no keyword can bring the marker into the page, control bytes
// and stray lead bytes left out.
void AppendEchoed(std::string& out, std::string_view keyword) {
  // Walks the keyword by characters, not bytes, so that a trail byte is never mistaken for an
  // ASCII special. For example, "a\x81<" yields only "a": the '<' is consumed as the lead's
  // invalid trail byte and dropped along with it.
  for (std::size_t i = 0; i < keyword.size();) {
    const auto byte = static_cast<unsigned char>(keyword[i]);
    if (byte >= 0x81 && byte <= 0xFE) {
      // A lead byte at the very end has no trail. Reading that case as 0 makes the pair invalid
      // and advances by one byte only.
      const auto trail = i + 1 < keyword.size() ? static_cast<unsigned char>(keyword[i + 1]) : 0;
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) out.append(keyword.substr(i, 2));
      // A zero trail (end of input or a NUL byte) skips just the lead. The NUL is then dropped by
      // the control-byte rule on the next pass. Any other invalid trail drops both bytes.
      i += trail ? 2 : 1;
      continue;
    }
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '_':
        out += "&#95;";
        break;
      default:
        // Keeps only printable ASCII. Control bytes, 0x7F and 0xFF (which is not a lead byte) are
        // left out.
        if (byte >= 0x20 && byte < 0x7F) out += static_cast<char>(byte);
    }
    ++i;
  }
}

// Leaves the head open with no "</head>". Finish writes the first share of the script data here
// before the body, and the body begins with the "<body>" tag from AppendSiteNav.
void AppendHead(std::string& out) {
  Append(
      out,
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gbk\" />\n"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\" />\n<title>",
      kTitle,
      "</title>\n"
      "<link rel=\"shortcut icon\" href=\"//www.taobao.com/favicon.ico\" type=\"image/x-icon\" />\n"
      "<link rel=\"stylesheet\" href=\"//g.alicdn.com/??kissy/k/1.4.14/css/dpl/base-min.css,"
      "tb/tsrp/1.64.21/p/search/index.css\" />\n"
      "<script src=\"//g.alicdn.com/kissy/k/1.4.14/seed-min.js\" data-config=\"{combine:true}\">"
      "</script>\n");
}

// The head of the short pages (errors, barriers): the charset and `title`, nothing loaded.
void AppendShortHead(std::string& out, std::string_view title) {
  // Unlike AppendHead, this closes the head itself. The title is written as given, not escaped.
  Append(out, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gbk\" />\n<title>", title,
         "</title>\n</head>\n");
}

void AppendSiteNav(std::string& out) {
  out +=
      "<body class=\"srp-page\" data-spm=\"a230r\">\n<div id=\"J_SiteNav\" class=\"site-nav\">"
      "<div class=\"site-nav-bd\"><ul class=\"site-nav-bd-l\" id=\"J_SiteNavBdL\">";
  // The counter is incremented before use. So `data-name` is zero-based and the link's `nav=` is
  // one-based: the first entry gets "nav0" and "nav=1".
  std::uint64_t index = 0;
  for (std::string_view item : kSiteNav) {
    ++index;
    Append(out, "<li class=\"site-nav-menu\" data-name=\"nav", index - 1,
           "\"><div class=\"site-nav-menu-hd\"><a href=\"//i.taobao.com/my_taobao.htm?nav=", index,
           "\" target=\"_top\"><span>", item,
           "</span></a><span class=\"arrow-icon-wrapper\"><span class=\"g_icon arrow\">&#xe605;"
           "</span></span></div></li>");
  }
  out += "</ul></div></div>\n";
}

// The sort bar with the small pager that carries the page count: the first "共" of the page.
void AppendSortBar(std::string& out, int pages, int offset) {
  out +=
      "<div class=\"grid-total\"><div class=\"m-sortbar\" id=\"J_FilterTabBar\">"
      "<div class=\"sort-row\"><div class=\"sort-inner\"><ul class=\"sorts\">";
  // Each tab takes the next key. kSortTabs must have no more entries than `keys`, and the first
  // tab is marked active.
  const char* keys[] = {"default", "renqi-desc", "sale-desc", "credit-desc", "price-asc"};
  int k = 0;
  for (std::string_view tab : kSortTabs) {
    out += "<li class=\"sort\"><a class=\"link";
    if (k == 0) out += " active";
    Append(out, "\" trace=\"sortTab\" data-value=\"", keys[k++], "\" href=\"javascript:;\">", tab,
           "</a></li>");
  }
  // The current page is derived from the offset: an offset of 0 gives page 1. Here the first "共…页"
  // of the page appears, and RenderResultPage calls this before AppendSearchBox so that no echoed
  // keyword precedes it.
  Append(out,
         "</ul><div class=\"pager\" id=\"J_SortbarPager\"><ul class=\"items\"><li class=\"item\">"
         "<span class=\"current\">",
         static_cast<std::uint64_t>(offset / kResultsPerPage + 1), "</span>/<span class=\"total\">",
         kGong, static_cast<std::uint64_t>(pages), kYe,
         "</span></li><li class=\"item prev\"><a class=\"J_Ajax link\" href=\"javascript:;\">&lt;"
         "</a></li><li class=\"item next\"><a class=\"J_Ajax link\" href=\"javascript:;\">&gt;"
         "</a></li></ul></div></div></div></div></div>\n");
}

// The keyword is echoed twice, in the input's `value` and in the crumbs. AppendEchoed turns '"'
// into "&quot;", so a keyword cannot close the attribute.
void AppendSearchBox(std::string& out, std::string_view keyword) {
  Append(out,
         "<div class=\"grid-header\"><div id=\"J_Header\" class=\"header\"><div class=\"logo\">"
         "<a href=\"//www.taobao.com/\" class=\"logo-bd\" title=\"Taobao\">Taobao</a></div>"
         "<div class=\"search-panel\"><form id=\"J_SearchForm\" action=\"/search\" "
         "accept-charset=\"gbk\"><div class=\"search-tab\"><span class=\"active\">",
         kBaobei, "</span><span>", kTmall, "</span><span>", kShop,
         "</span></div><input id=\"q\" name=\"q\" class=\"search-combobox-input\" "
         "autocomplete=\"off\" value=\"");
  AppendEchoed(out, keyword);
  Append(out, "\" /><button class=\"btn-search\" type=\"submit\">", kSearchButton,
         "</button><input type=\"hidden\" name=\"commend\" value=\"all\" />"
         "<input type=\"hidden\" name=\"ie\" value=\"gbk\" /></form></div></div></div>\n"
         "<div class=\"grid-crumbs\"><div class=\"crumbs\">",
         kRelatedBefore);
  AppendEchoed(out, keyword);
  Append(out, kRelatedAfter, "</div></div>\n");
}

// `seed` is a copy, so the caller's seed is unchanged and can be reused by Finish. Each filter
// entry advances it once, so the entries' values follow a fixed order across rows.
void AppendFilters(std::string& out, std::uint64_t seed) {
  out += "<div class=\"grid-nav\"><div class=\"m-nav\" id=\"J_NavCommon\">";
  struct Row {
    std::string_view label;
    const std::string_view* values;
    std::size_t count;
    const char* key;
  };
  const Row rows[] = {
      {kBrand, kBrands, std::size(kBrands), "20000"},
      {kHot, kHotWords, std::size(kHotWords), "122216431"},
      {kPeople, kPeopleKinds, std::size(kPeopleKinds), "20017"},
      {kBrand, kGoods, std::size(kGoods), "50010850"},
  };
  for (const Row& row : rows) {
    Append(out, "<div class=\"nav-row J_NavRow\"><div class=\"head\">", row.label,
           "</div><div class=\"body\"><ul class=\"items\">");
    for (std::size_t i = 0; i < row.count; ++i) {
      seed = Mix(seed);
      Append(out,
             "<li class=\"item\"><a class=\"J_Ajax link\" trace=\"navProperty\" "
             "data-url=\"ppath\" data-value=\"",
             row.key, ":", seed % 100000000, "\" href=\"javascript:;\" title=\"", row.values[i],
             "\"><span class=\"text\">", row.values[i], "</span></a></li>");
    }
    Append(out, "</ul></div><div class=\"foot\"><a class=\"more J_More\" href=\"javascript:;\">",
           kMore, "<span class=\"icon-btn-arrow-down-2\"></span></a></div></div>");
  }
  Append(out, "<div class=\"nav-row nav-row-tabs\"><a href=\"javascript:;\">", kAllItems,
         "</a><a href=\"javascript:;\">", kTmall, "</a><a href=\"javascript:;\">", kSecondHand,
         "</a></div></div></div>\n");
}

void AppendItem(std::string& out, const ResultItem& item, int index) {
  // All of the item's random-looking markup comes from `draws`, so the same item always renders
  // the same way.
  std::uint64_t state = item.draws;
  // The title as the page shows it, escaped, the keyword's match highlighted as the
  // marketplace does; the picture's alt text without the highlight.
  std::string title;
  AppendEchoed(title, item.title);
  const std::string shownTitle = "<span class=H>" + title + "</span>";
  std::string detail;
  // The links go through AppendEchoed too, so '&' becomes "&amp;" and '_' becomes "&#95;" inside
  // the href attributes.
  AppendEchoed(detail, ItemLink(item));
  std::string shop;
  AppendEchoed(shop, ShopLink(item));
  state = Mix(state);
  char picture[96];
  // The image host number runs 1 to 3 (state % 3) and the "i" number 1 to 4 (state % 4). The hex
  // name is a further Mix of the state. The same `picture` base is reused with two size suffixes.
  std::snprintf(picture, sizeof picture,
                "//g-search%d.alicdn.com/img/bao/uploaded/i4/i%d/TB1%016llx_!!0-item_pic.jpg",
                static_cast<int>(state % 3) + 1, static_cast<int>(state % 4) + 1,
                static_cast<unsigned long long>(Mix(state)));
  const std::string nid = std::to_string(item.itemId);
  const std::string uid = std::to_string(item.userId);

  // `index` is the item's place on this page, starting at 0. It appears in both `data-index` and
  // `traceIdx`.
  Append(out, "<div class=\"item J_MouserOnverReq \" data-category=\"auctions\" data-index=\"",
         static_cast<std::uint64_t>(index),
         "\">\n<div class=\"pic-box J_MouseEneterLeave J_PicBox\"><div class=\"pic-box-inner\">"
         "<div class=\"pic\"><a class=\"pic-link J_ClickStat J_ItemPicA\" data-nid=\"",
         nid, "\" href=\"", detail, "\" target=\"_blank\" trace=\"msrp_auction\" traceIdx=\"",
         static_cast<std::uint64_t>(index), "\"><img id=\"J_Itemlist_Pic_", nid,
         "\" class=\"J_ItemPic img\" src=\"", picture, "_180x180.jpg\" data-src=\"", picture,
         "_360x360Q90.jpg\" alt=\"", title,
         "\" /></a></div><div class=\"similars\"><a href=\"//s.taobao.com/search?type=samestyle"
         "&amp;app=i2i&amp;rec_type=1&amp;nid=",
         nid,
         "\" class=\"same-style J_ClickStat\" target=\"_blank\">&#xe60d;</a>"
         "<a href=\"//s.taobao.com/search?type=similar&amp;app=i2i&amp;rec_type=1&amp;nid=",
         nid,
         "\" class=\"similar J_ClickStat\" target=\"_blank\">&#xe60e;</a></div></div></div>\n"
         "<div class=\"ctx-box J_MouseEneterLeave J_IconMoreNew\">"
         "<div class=\"row row-1 g-clearfix\"><div class=\"price g_price g_price-highlight\">"
         "<span>&yen;</span><strong>");
  // The price is written as PriceText gives it, unescaped.
  out += PriceText(item);
  // The "J_WangWang" span follows the shop link's own "</a>". The only other anchor in this block,
  // the free-shipping link, comes after the marker. This keeps the header's rule of no "</a>"
  // between the seller link and the marker.
  Append(out, "</strong></div><div class=\"deal-cnt\">", SalesText(item),
         "</div></div>\n<div class=\"row row-2 title\"><a id=\"J_Itemlist_TLink_", nid,
         "\" class=\"J_ClickStat\" data-nid=\"", nid, "\" href=\"", detail, "\" target=\"_blank\">",
         shownTitle,
         "</a></div>\n<div class=\"row row-3 g-clearfix\"><div class=\"shop\">"
         "<a class=\"shopname J_MouseEneterLeave J_ShopInfo\" data-userid=\"",
         uid, "\" data-nid=\"", nid, "\" href=\"", shop,
         "\" target=\"_blank\"><span class=\"dsr-icon\"></span><span class=\"nick-icon\"></span>",
         item.sellerId, "</a></div><div class=\"location\">", item.location,
         "</div></div>\n<div class=\"row row-4 g-clearfix\"><div class=\"feature-icons "
         "J_IconMoreNew\"><ul class=\"icons\"><li class=\"icon\" data-index=\"0\">"
         "<span class=\"ww-inline ww-online J_WangWang\" data-item=\"",
         nid, "\" data-nick=\"", item.sellerId,
         "\" data-icon=\"small\" data-display=\"inline\" title=\"", kWangWangTip, "\"><span>",
         kWangWangOnline,
         "</span></span></li><li class=\"icon\" data-index=\"1\"><a class=\"icon-service-"
         "baoyou\" href=\"//www.taobao.com/go/act/baoyou.php\" target=\"_blank\"><span "
         "class=\"icon-pit\"></span></a></li></ul></div></div></div>\n</div>\n");
}

void AppendBottomPager(std::string& out, int pages, int offset) {
  // This derives the same current page as the sort bar. Both pagers read the same `pages` and
  // `offset`, so their totals agree.
  const int current = offset / kResultsPerPage + 1;
  Append(out,
         "<div class=\"m-page g-clearfix\" id=\"J_Pager\"><div class=\"wraper\"><div "
         "class=\"inner clearfix\"><ul class=\"items\"><li class=\"item prev\"><a class=\"J_Ajax "
         "num icon-tag\" href=\"javascript:;\"><span class=\"icon icon-btn-prev-2\"></span><span>",
         kPrevPage, "</span></a></li>");
  // Lists pages from two before to four after the current page, clamped to 1..pages. For example,
  // current 10 of 100 lists 8 to 14, current 1 of 3 lists 1 to 3, and pages 0 lists none.
  for (int p = std::max(1, current - 2); p <= std::min(pages, current + 4); ++p) {
    out += "<li class=\"item";
    if (p == current) out += " active";
    // Each number carries the offset of its page: (p - 1) pages of kResultsPerPage.
    Append(out, "\"><a class=\"J_Ajax num icon-tag\" href=\"javascript:;\" data-value=\"",
           static_cast<std::uint64_t>((p - 1) * kResultsPerPage), "\">",
           static_cast<std::uint64_t>(p), "</a></li>");
  }
  // The page count appears here a second time, after the item list. The jump box proposes the next
  // page but never more than the last: current 3 of 3 proposes 3, and pages 0 proposes 1.
  Append(out,
         "<li class=\"item next\"><a class=\"J_Ajax num icon-tag\" href=\"javascript:;\"><span>",
         kNextPage,
         "</span><span class=\"icon icon-btn-next-2\"></span></a></li></ul>"
         "<div class=\"total\">",
         kGong, static_cast<std::uint64_t>(pages), kYe, kGoTo,
         "<input class=\"input J_Input\" type=\"number\" value=\"",
         static_cast<std::uint64_t>(std::min(current + 1, std::max(pages, 1))),
         "\" min=\"1\" max=\"", static_cast<std::uint64_t>(pages), "\" />", kYe,
         "<span class=\"btn J_Submit\" role=\"button\">", kConfirm,
         "</span></div></div></div></div>\n");
}

void AppendFooter(std::string& out) {
  Append(out, "<div id=\"J_Footer\" class=\"footer\"><p class=\"copyright\">", kFooter,
         "</p></div>\n");
}

// ASCII script data in the shape of the page's configuration blob, `bytes` long at most (a few
// bytes shorter when a closing tag does not fit).
void AppendScriptData(std::string& out, std::size_t bytes, std::uint64_t seed) {
  // The frame of the blob. `close` starts with "{}" so that the last entry's trailing comma is
  // followed by an object and the array stays well formed.
  constexpr std::string_view open =
      "<script>\ng_page_config = {\"pageName\":\"mainsrp\","
      "\"mods\":{\"itemlist\":{\"status\":\"show\",\"data\":"
      "{\"auctions\":[";
  constexpr std::string_view close = "{}]}}}};\ng_srp_loadCss();\n</script>\n";
  // When `bytes` cannot hold the frame, nothing is written at all.
  if (bytes < open.size() + close.size()) return;
  // The end is fixed before `open` is appended. Together with the space fill below, the function
  // adds exactly `bytes` to `out`.
  const std::size_t end = out.size() + bytes - close.size();
  out += open;
  char entry[1024];
  while (true) {
    seed = Mix(seed);
    // Each entry's nid falls in 520000000000 to 529999999999, and the same nid is used again in
    // its detail_url.
    const unsigned long long nid = 520000000000ULL + seed % 10000000000ULL;
    const int n = std::snprintf(
        entry, sizeof entry,
        "{\"p4p\":%d,\"nid\":\"%llu\",\"category\":\"%llu\",\"pid\":\"\",\"pic_url\":"
        "\"//g-search%d.alicdn.com/img/bao/uploaded/i4/i%d/TB1%016llx_!!0-item_pic.jpg\","
        "\"detail_url\":\"//item.taobao.com/item.htm?id=%llu&ns=1&abbucket=%d\","
        "\"view_price\":\"%d.%02d\",\"view_fee\":\"0.00\",\"reserve_price\":\"%d.00\","
        "\"view_sales\":\"%d\",\"comment_count\":\"%d\",\"user_id\":\"%llu\","
        "\"shopcard\":{\"levelClasses\":[{\"levelClass\":\"icon-supple-level-guan\"}],"
        "\"isTmall\":%s,\"delivery\":[%d,1,%d],\"description\":[%d,1,%d],\"service\":[%d,1,%d]}},",
        static_cast<int>(seed % 2), nid,
        static_cast<unsigned long long>(50000000ULL + (seed >> 8) % 1000000),
        static_cast<int>(seed % 3) + 1, static_cast<int>((seed >> 4) % 4) + 1,
        static_cast<unsigned long long>(Mix(seed)), nid, static_cast<int>((seed >> 12) % 20),
        static_cast<int>((seed >> 16) % 999), static_cast<int>((seed >> 20) % 100),
        static_cast<int>((seed >> 24) % 1999), static_cast<int>((seed >> 28) % 9999),
        static_cast<int>((seed >> 32) % 999),
        static_cast<unsigned long long>(100000000ULL + (seed >> 36) % 900000000),
        (seed >> 40) % 2 ? "true" : "false", static_cast<int>((seed >> 42) % 500),
        static_cast<int>((seed >> 44) % 9000), static_cast<int>((seed >> 46) % 500),
        static_cast<int>((seed >> 48) % 9000), static_cast<int>((seed >> 50) % 500),
        static_cast<int>((seed >> 52) % 9000));
    // Stops at the first entry that would pass `end`, or that snprintf failed to write or had to
    // truncate. The gap left over is filled with spaces.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof entry ||
        out.size() + static_cast<std::size_t>(n) > end) {
      break;
    }
    out.append(entry, static_cast<std::size_t>(n));
  }
  out.append(end - out.size(), ' ');
  out += close;
}

// Sizes the page so that it comes out at `target` bytes. The 16 in `natural` is the length of the
// closing "</body>\n</html>\n". AppendScriptData adds exactly the bytes it is given, or nothing
// when they are too few for its frame. So the page reaches `target` exactly when both parts fit.
// For example, target 100000 with natural 40000 gives padding 60000: 20000 go into the head and
// 40000 after the body. When the markup already exceeds `target`, the padding is 0 and no script
// data is added.
std::string Finish(std::string head, const std::string& body, std::size_t target,
                   std::uint64_t seed) {
  const std::size_t natural = head.size() + body.size() + 16;
  const std::size_t padding = target > natural ? target - natural : 0;
  head.reserve(head.size() + body.size() + padding + 32);
  // About a third of the script data sits in the head, the rest after the page, as on the
  // marketplace's own pages.
  AppendScriptData(head, padding / 3, seed);
  head += body;
  // The second block uses a further Mix of the seed, so its entries differ from the head's block.
  AppendScriptData(head, padding - padding / 3, Mix(seed));
  head += "</body>\n</html>\n";
  return head;
}

}  // namespace

std::string RenderResultPage(const ResultPage& page, std::size_t targetBytes) {
  std::string head;
  AppendHead(head);
  std::string body;
  // Reserves an estimate of the body's size up front; this only avoids repeated growth.
  body.reserve(kResultsPerPage * 3000 + 40000);
  AppendSiteNav(body);
  // This call order keeps the header's rule: the sort bar's "共" comes before any echo of the
  // keyword.
  AppendSortBar(body, page.pages, page.offset);
  AppendSearchBox(body, page.keyword);
  // The seed depends only on the page count and offset. Rendering the same page twice gives the
  // same filters and script data, while different offsets give different ones.
  std::uint64_t seed = 0xF117E75ULL + static_cast<std::uint64_t>(page.pages) * 31 +
                       static_cast<std::uint64_t>(page.offset);
  AppendFilters(body, seed);
  body +=
      "<div class=\"grid-left\"><div class=\"m-itemlist\" id=\"mainsrp-itemlist\">"
      "<div class=\"items\" id=\"J_ItemList\">\n";
  int index = 0;
  for (const ResultItem& item : page.items) AppendItem(body, item, index++);
  // An empty page still gets its list container and the bottom pager, plus a tip in place of
  // items.
  if (page.items.empty()) {
    Append(body, "<div class=\"empty-tip\">", kNoMore, "</div>\n");
  }
  body += "</div></div></div>\n";
  AppendBottomPager(body, page.pages, page.offset);
  AppendFooter(body);
  return Finish(std::move(head), body, targetBytes, seed);
}

// Has no sort bar or pager. Its only "共…页" text, if any, comes from the constants shown in the
// tips.
std::string RenderNoResultPage(std::string_view keyword, std::size_t targetBytes) {
  std::string head;
  AppendHead(head);
  std::string body;
  AppendSiteNav(body);
  AppendSearchBox(body, keyword);
  Append(body,
         "<div class=\"grid-left\"><div class=\"m-tips\" id=\"J_NoResult\"><div "
         "class=\"combo-tips\"><h3>",
         kNotFoundBefore);
  AppendEchoed(body, keyword);
  Append(body, kNotFoundAfter, "</h3><p>", kSuggest, "</p><ul><li>1. ", kSuggest1, "</li><li>2. ",
         kNoResultHint, "</li><li>3. ", kSuggest3, "</li></ul></div></div></div>\n");
  AppendFooter(body);
  // Pads to half the requested size. The fixed seed gives every keyword the same sequence of
  // script entries; only the padding length changes with the keyword's echoed size.
  return Finish(std::move(head), body, targetBytes / 2, 0xE3E3);
}

// The status code is both the title and the heading. Only 404 gets the missing-page text; every
// other status gets the busy text.
std::string RenderErrorPage(int status) {
  const std::string code = std::to_string(status);
  std::string page;
  AppendShortHead(page, code);
  Append(page, "<body>\n<h1>", code, "</h1>\n<p>", status == 404 ? kPageMissing : kServerBusy,
         "</p>\n</body>\n</html>\n");
  return page;
}

// A static page whose form posts to kLoginPath. Nothing in it depends on the request.
std::string RenderLoginPage() {
  std::string page;
  AppendShortHead(page, kLoginTitle);
  Append(page,
         "<body class=\"login-page\">\n<div id=\"J_LoginBox\" class=\"login-box\"><div "
         "class=\"login-tabs\"><span class=\"active\">",
         kPasswordLogin, "</span><span>", kSmsLogin, "</span></div>\n<form id=\"J_Form\" action=\"",
         kLoginPath,
         "\" method=\"post\"><input id=\"TPL_username_1\" name=\"TPL_username\" "
         "type=\"text\" placeholder=\"",
         kAccountHint,
         "\" /><input id=\"TPL_password_1\" name=\"TPL_password\" type=\"password\" "
         "placeholder=\"",
         kPasswordHint, "\" /><button id=\"J_SubmitStatic\" type=\"submit\">", kLogin,
         "</button></form>\n<div class=\"login-links\"><a href=\"//passport.taobao.com/\">",
         kForgotPassword, "</a><a href=\"//reg.taobao.com/\">", kRegister,
         "</a><a href=\"//www.taobao.com/\">", kHomePage, "</a></div></div>\n</body>\n</html>\n");
  return page;
}

// A static page with the slider prompt and its script tag. It has no form and takes no input.
std::string RenderSliderCheckPage() {
  std::string page;
  AppendShortHead(page, kSliderTitle);
  Append(page, "<body>\n<div id=\"nocaptcha\" class=\"nc-container\"><p class=\"nc-prompt\">",
         kSliderPrompt,
         "</p><div class=\"nc_scale\"><span class=\"nc_iconfont btn_slide\">&gt;&gt;</span>",
         "<div class=\"scale_text\">", kSliderHandle, "</div></div><p class=\"nc-why\">",
         kSliderWhy,
         "</p></div>\n<script src=\"//g.alicdn.com/sd/nch5/index.js?t=2014\"></script>\n"
         "</body>\n</html>\n");
  return page;
}

}  // namespace zorvane::marketplace
