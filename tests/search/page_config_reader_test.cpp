// The page-config reader on small pages made here: the count, the no-result answer, the sellers
// and what a page that cannot be read is told as.
#include "search/page_config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// A page as the marketplace wrote it around its object.
std::string Page(const std::string& object) {
  // The object is followed by ';' and a g_srp_loadCss call; the case "an object that never
  // closes", which lacks that call, fails with a problem naming g_srp_loadCss.
  return "<html><script>\n    g_page_config = " + object +
         ";\n    g_srp_loadCss();\n</script></html>";
}

// Joins the entries with commas, none before the first, into the array at
// mods.itemlist.data.auctions; no entries give an empty array.
std::string Auctions(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
  return Page(R"({"mods":{"itemlist":{"data":{"auctions":[)" + list + "]}}}}");
}

// True when the problem's bytes contain part; the code page 936 parts below are matched byte for
// byte.
bool Names(const Text& problem, const std::string& part) {
  return std::string(problem.View()).find(part) != std::string::npos;
}

// One first page and all it must give: kind, page count, a part of the problem or none, and
// whether the format advice is set.
struct FirstCase {
  const char* label;
  std::string page;
  PageKind kind;
  std::int32_t pageCount;
  const char* named;  // a part of the problem; "" when there is none
  // A page of this format that cannot be read as it: the format advice, not the login one.
  bool formatChanged = false;
};

// In every case the items stay empty and pageSize is 44. The count may be a number or a text of
// digits and zero is a valid count; a negative count, one too large, a fraction or a non-number is
// refused with a problem quoting the value.
TEST(PageConfigReader, AFirstPageGivesItsCountOrNamesWhatItLacked) {
  // 200 opening brackets then 200 closing: balanced JSON, so the depth bound, not a syntax error,
  // is what refuses it.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  std::string fullPage = R"({"nick":"a"})";
  // fullPage ends with 44 entries, one page's worth; with totalPage 0 beside them the page
  // contradicts itself and is refused, its problem giving the count 44.
  for (int i = 1; i < 44; ++i) fullPage += R"(,{"nick":"a"})";
  const FirstCase cases[] = {
      {"the pager's count",
       Page(R"({"mods":{"pager":{"data":{"pageSize":44,"totalPage":100,"currentPage":1}}}})"),
       PageKind::kResults, 100, ""},
      {"a count written as a text", Page(R"({"mods":{"pager":{"data":{"totalPage":"7"}}}})"),
       PageKind::kResults, 7, ""},
      {"no count: 共0页", Page(R"({"mods":{"pager":{"data":{"totalPage":0}}}})"),
       PageKind::kResults, 0, ""},
      {"the no-result answer",
       Page(R"({"mods":{"noresult":{"status":"show"},"pager":{"data":{"totalPage":1}}}})"),
       PageKind::kNoResult, 0, ""},
      {"no pager", Page(R"({"mods":{}})"), PageKind::kUnrecognised, 0, "totalPage", true},
      {"a negative count", Page(R"({"mods":{"pager":{"data":{"totalPage":-3}}}})"),
       PageKind::kUnrecognised, 0, "totalPage -3", true},
      {"a count beyond any page", Page(R"({"mods":{"pager":{"data":{"totalPage":2000000000}}}})"),
       PageKind::kUnrecognised, 0, "totalPage 2000000000", true},
      // 不是整数：
      {"a count that is no number says what it held",
       Page(R"({"mods":{"pager":{"data":{"totalPage":"3a"}}}})"), PageKind::kUnrecognised, 0,
       "totalPage \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA\"3a\"", true},
      {"a fraction says what it held", Page(R"({"mods":{"pager":{"data":{"totalPage":2.5}}}})"),
       PageKind::kUnrecognised, 0,
       "totalPage \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "2.5",
       true},
      {"a count beyond 64 bits says what it held",
       Page(R"({"mods":{"pager":{"data":{"totalPage":18446744073709551615}}}})"),
       PageKind::kUnrecognised, 0,
       "totalPage \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "18446744073709551615",
       true},
      {"no page beside a page of auctions: totalPage 0，但有 44 个商品",
       Page(R"({"mods":{"pager":{"data":{"totalPage":0}},"itemlist":{"data":{"auctions":[)" +
            fullPage + "]}}}}"),
       PageKind::kUnrecognised, 0,
       "totalPage 0\xA3\xAC\xB5\xAB\xD3\xD0 44 \xB8\xF6\xC9\xCC\xC6\xB7", true},
      {"truncated JSON", Page(R"({"mods":{"pager":{"data":{"totalPage":3)"),
       PageKind::kUnrecognised, 0, "\xCE\xDE\xB7\xA8\xBD\xE2\xCE\xF6", true},  // 无法解析
      {"an object that never closes", "<script>g_page_config = {\"mods\":{\"pager\":",
       PageKind::kUnrecognised, 0, "g_srp_loadCss", true},
      {"no object at all: perhaps a login page", "<html>login</html>", PageKind::kUnrecognised, 0,
       "g_page_config", false},
      {"nesting beyond the bound", Page(R"({"mods":)" + deep + "}"), PageKind::kUnrecognised, 0,
       "too deep", true},
  };
  for (const FirstCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read = ReadPageConfigFirstPage(Bytes(c.page));
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.pageCount, c.pageCount);
    EXPECT_EQ(read.pageSize, 44);
    EXPECT_TRUE(read.items.empty());
    // An empty named part means the problem must be empty, not merely lack some text.
    if (*c.named == '\0') {
      EXPECT_TRUE(read.problem.IsEmpty());
    } else {
      EXPECT_TRUE(Names(read.problem, c.named)) << read.problem.View();
    }
    // Among the refusals, formatChanged is false just for the page without g_page_config; the
    // others hold the object but cannot read it.
    EXPECT_EQ(read.formatChanged, c.formatChanged);
  }
}

TEST(PageConfigReader, APageOverTheBoundIsNotParsed) {
  // 17 MB of padding in a string beside pager.data: the JSON is valid and holds totalPage 3, so
  // the refusal comes from the page's size, whose bound lies below this.
  std::string page = Page(R"({"mods":{"pager":{"data":{"totalPage":3},"pad":")" +
                          std::string(17 * 1024 * 1024, 'x') + "\"}}}");
  const ResultPage read = ReadPageConfigFirstPage(Bytes(page));
  EXPECT_EQ(read.kind, PageKind::kUnrecognised);
  EXPECT_FALSE(read.problem.IsEmpty());
}

TEST(PageConfigReader, SellersComeInPageOrderWithTheirIdsInCodePage936) {
  const ResultPage read = ReadPageConfigSellers(Bytes(Auctions({
      R"({"nick":"\u5e97\u94faA","user_id":"2201","raw_title":"x"})",  // 店铺A
      R"({"user_id":"7"})",                                            // no nick
      R"({"nick":"tab\there","user_id":"8"})",                         // a control character
      R"({"nick":"smile\ud83d\ude00","user_id":"9"})",                 // beyond code page 936
      R"({"nick":"b_2-c","user_id":12345})",
      R"({"nick":"\ud840\udc00\u0e01\u5e97","user_id":"10"})",  // 𠀀 and ก lack one, 店 not
  })));
  EXPECT_EQ(read.kind, PageKind::kResults);
  ASSERT_EQ(read.items.size(), 6u);
  // The list's id in code page 936, "?" for what it lacks; the id as written beside it then.
  const char* nicks[] = {
      "\xB5\xEA\xC6\xCC"
      "A",
      "", "", "smile?", "b_2-c", "??\xB5\xEA"};
  const char* given[] = {"", "", "", "smile😀", "", "𠀀ก店"};
  const char* ids[] = {"2201", "7", "8", "9", "12345", "10"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(read.items[i].nick.View(), nicks[i]) << i;
    EXPECT_EQ(read.items[i].nickAsGiven, given[i]) << i;
    EXPECT_EQ(read.items[i].sellerId.View(), ids[i]) << i;
    // position counts from 1 in list order, entries without a usable nick included.
    EXPECT_EQ(read.items[i].position, static_cast<std::int32_t>(i + 1));
  }
}

// One auction field and what the item keeps of it, UTF-8.
struct FieldCase {
  const char* label;
  std::string fields;  // JSON members after the nick
  // A pointer to the member under test, so one loop reads each case's field as
  // read.items[0].*field.
  std::string SellerItem::*field;
  std::string kept;
};

// Each case is one auction with nick "n", so the page counts as results. Ids must be digits, as
// text or number; titles are plain text, so <, & and &amp; stay, an object gives none and the
// bound here is 256 characters plus the ellipsis; prices and sales stay as written, sign and
// exponent included; a place's NUL, BEL and newline become one space; a shop link running script
// is dropped; p4p members leave advertised empty.
TEST(PageConfigReader, EachAuctionGivesItsItemsFieldsMadePlainAndBounded) {
  const FieldCase cases[] = {
      {"the item id", R"("nid":"52")", &SellerItem::itemId, "52"},
      {"an item id written as a number", R"("nid":52)", &SellerItem::itemId, "52"},
      {"an item id that is no number", R"("nid":"5x")", &SellerItem::itemId, ""},
      {"the title, plain text whatever it holds", R"("raw_title":"\u88d9 <2> A&B &amp;")",
       &SellerItem::title, "裙 <2> A&B &amp;"},
      {"a title of 1 MB", R"("raw_title":")" + std::string(1 << 20, 'a') + "\"", &SellerItem::title,
       std::string(256, 'a') + "…"},
      {"a title that is no text", R"("raw_title":{"a":1})", &SellerItem::title, ""},
      {"the price as written", R"("view_price":"128.00")", &SellerItem::price, "128.00"},
      {"a price written as a number", R"("view_price":128.5)", &SellerItem::price, "128.5"},
      {"a negative price is text", R"("view_price":"-1")", &SellerItem::price, "-1"},
      {"a price beyond any double is text", R"("view_price":"1e309")", &SellerItem::price, "1e309"},
      {"the sales as written", R"("view_sales":"1000+\u4eba\u4ed8\u6b3e")", &SellerItem::sales,
       "1000+人付款"},
      {"a place with control characters", R"("item_loc":"\u6d59\u6c5f\u0000\u0007\n\u676d\u5dde")",
       &SellerItem::location, "浙江 杭州"},
      {"the item's link", R"("detail_url":"//item.taobao.com/item.htm?id=52")",
       &SellerItem::itemUrl, "//item.taobao.com/item.htm?id=52"},
      {"the shop's link", R"("shopLink":"//store.taobao.com/shop/view_shop.htm?user_number_id=7")",
       &SellerItem::shopUrl, "//store.taobao.com/shop/view_shop.htm?user_number_id=7"},
      {"a shop link that runs script", R"j("shopLink":"javascript:alert(1)")j",
       &SellerItem::shopUrl, ""},
      {"the format does not say which entries are advertised", R"("p4p":1,"isP4p":true)",
       &SellerItem::advertised, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read =
        ReadPageConfigSellers(Bytes(Auctions({R"({"nick":"n",)" + c.fields + "}"})));
    ASSERT_EQ(read.kind, PageKind::kResults);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].*c.field, c.kept);
  }
}

// Each list is refused with its problem naming the lack; entries without a nick still come back,
// two here, while an empty list, 45 entries or no list give none.
TEST(PageConfigReader, APageWithoutUsableSellersIsNamedAndKeepsItsItems) {
  struct Case {
    const char* label;
    std::string page;
    std::size_t items;
    const char* named;
  };
  const Case cases[] = {
      {"no auction carries a nick", Auctions({R"({"user_id":"1"})", R"({"nick":""})"}), 2, "nick"},
      {"no auctions", Auctions({}), 0, "g_page_config"},
      {"more auctions than a page holds", Auctions(std::vector<std::string>(45, R"({"nick":"a"})")),
       0, "44"},
      {"no item list", Page(R"({"mods":{"pager":{"data":{"totalPage":3}}}})"), 0,
       "mods.itemlist.data.auctions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read = ReadPageConfigSellers(Bytes(c.page));
    EXPECT_EQ(read.kind, PageKind::kUnrecognised);
    EXPECT_EQ(read.items.size(), c.items);
    EXPECT_TRUE(Names(read.problem, c.named)) << read.problem.View();
  }
  // An empty Bytes stands for a page that never arrived and gives no items.
  EXPECT_TRUE(ReadPageConfigSellers(Bytes()).items.empty()) << "a lost page gives no items";
}

}  // namespace
}  // namespace zorvane
