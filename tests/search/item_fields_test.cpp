// A result item's own fields made plain: the text helpers on their own, and the markup of one
// result as the marketplace's pages of the time wrote it.
#include "search/item_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane {
namespace {

// Code page 936: 裙 C8B9, 浙江 D5E3 BDAD, … A1AD, ¥ A3A4.
struct TextCase {
  const char* label;
  std::string raw;
  FieldCode code;
  std::string plain;
  FieldForm form = FieldForm::kMarkup;
};

TEST(ItemText, ATextIsMadePlainAndBounded) {
  const std::string longTitle(1024 * 1024, 'a');
  const TextCase cases[] = {
      {"code page 936 as it is", "\xC8\xB9 1", FieldCode::kGbk, "\xC8\xB9 1"},
      {"UTF-8 to code page 936", "\xE8\xA3\x99", FieldCode::kUtf8, "\xC8\xB9"},
      {"tags removed", "<span class=H>\xC8\xB9</span>b<br/>", FieldCode::kGbk,
       "\xC8\xB9"
       "b"},
      {"references decoded", "a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#x27; &#x88D9;",
       FieldCode::kUtf8, "a&b <c> \"d\" 'e' \xC8\xB9"},
      {"a reference after the tags stays text", "&lt;b&gt;x&lt;/b&gt;", FieldCode::kGbk,
       "<b>x</b>"},
      {"an unknown or broken reference stays", "a&bogus; b&#xZZ; c&", FieldCode::kGbk,
       "a&bogus; b&#xZZ; c&"},
      {"a plain text keeps its < and &", "a <2> &amp; b", FieldCode::kUtf8, "a <2> &amp; b",
       FieldForm::kPlain},
      {"control characters and runs of space become one space", " \xD5\xE3\xBD\xAD\t\r\n\x01 x ",
       FieldCode::kGbk, "\xD5\xE3\xBD\xAD x"},
      {"a plain text's control characters too", "a\x01\x7F b", FieldCode::kUtf8, "a b",
       FieldForm::kPlain},
      {"a tag cut short ends the text", "ab<span", FieldCode::kGbk, "ab"},
      {"blank is empty", " <b> </b> &nbsp;", FieldCode::kGbk, ""},
      {"a character code page 936 lacks is ?", "a\xF0\x9F\x98\x80", FieldCode::kUtf8, "a?"},
      {"a sign and an exponent are text like any other", "-1 1e309", FieldCode::kUtf8, "-1 1e309"},
      {"a title of 1 MB is cut with an ellipsis", longTitle, FieldCode::kUtf8,
       std::string(kMaxItemTextChars, 'a') + "\xA1\xAD", FieldForm::kPlain},
      {"exactly the bound is not cut", std::string(kMaxItemTextChars, 'b'), FieldCode::kUtf8,
       std::string(kMaxItemTextChars, 'b')},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::string(ItemText(c.raw, c.code, c.form).View()), c.plain);
  }
}

TEST(ItemUrl, OnlyALinkToAWebPageIsKept) {
  const TextCase cases[] = {
      {"a link without its scheme", "//item.taobao.com/item.htm?id=1&amp;ns=1", FieldCode::kGbk,
       "//item.taobao.com/item.htm?id=1&ns=1"},
      {"https", "https://shop1.taobao.com", FieldCode::kUtf8, "https://shop1.taobao.com"},
      {"script", "javascript:alert(1)", FieldCode::kUtf8, ""},
      {"script in capitals", "JavaScript:alert(1)", FieldCode::kUtf8, ""},
      {"data", "data:text/html,<script>", FieldCode::kUtf8, ""},
      {"a formula", "=HYPERLINK(\"http://x\")", FieldCode::kUtf8, ""},
      {"a space inside", "//a.b/c d", FieldCode::kUtf8, ""},
      {"a control character inside", "//a.b/c\x01", FieldCode::kUtf8, ""},
      {"a non-ASCII character", "//a.b/\xE8\xA3\x99", FieldCode::kUtf8, ""},
      {"too long", "//a.b/" + std::string(kMaxItemUrlBytes, 'x'), FieldCode::kUtf8, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::string(ItemUrl(c.raw, c.code).View()), c.plain);
  }
}

// One result of a page of the time, up to its seller's marker.
constexpr const char* kItemMarkup =
    "<div class=\"item J_MouserOnverReq\" data-category=\"auctions\" data-index=\"0\">"
    "<div class=\"price g_price g_price-highlight\"><span>&yen;</span><strong>128.00</strong>"
    "</div><div class=\"deal-cnt\">1000+\xC8\xCB\xB8\xB6\xBF\xEE</div>"  // 人付款
    "<div class=\"row row-2 title\"><a id=\"J_Itemlist_TLink_52\" class=\"J_ClickStat\" "
    "data-nid=\"52\" href=\"//item.taobao.com/item.htm?id=52&amp;ns=1\" target=\"_blank\">"
    "<span class=\"H\">\xC8\xB9</span> A&amp;B</a></div>"
    "<div class=\"row row-3\"><div class=\"shop\"><a class=\"shopname J_ShopInfo\" "
    "data-userid=\"77\" href=\"//store.taobao.com/shop/view_shop.htm?user_number_id=77\">"
    "<span class=\"dsr-icon\"></span>tb1</a></div><div class=\"location\">\xD5\xE3\xBD\xAD "
    "</div></div><div class=\"row row-4\"><span class=\"ww-inline ";

TEST(MarkupItemFields, EachFieldIsTakenFromItsPlaceInTheResult) {
  SellerItem item;
  ReadMarkupItemFields(kItemMarkup, item);
  EXPECT_EQ(std::string(item.itemId.View()), "52");
  EXPECT_EQ(std::string(item.title.View()), "\xC8\xB9 A&B");
  EXPECT_EQ(std::string(item.itemUrl.View()), "//item.taobao.com/item.htm?id=52&ns=1");
  EXPECT_EQ(std::string(item.price.View()), "128.00");
  EXPECT_EQ(std::string(item.sales.View()), "1000+\xC8\xCB\xB8\xB6\xBF\xEE");
  EXPECT_EQ(std::string(item.location.View()), "\xD5\xE3\xBD\xAD");
  EXPECT_EQ(std::string(item.shopUrl.View()),
            "//store.taobao.com/shop/view_shop.htm?user_number_id=77");
  EXPECT_TRUE(item.advertised.IsEmpty()) << "the markup does not say";

  SellerItem bare;
  ReadMarkupItemFields("<a>tb1</a><span class=\"", bare);
  EXPECT_TRUE(bare.itemId.IsEmpty() && bare.title.IsEmpty() && bare.price.IsEmpty() &&
              bare.sales.IsEmpty() && bare.location.IsEmpty() && bare.itemUrl.IsEmpty() &&
              bare.shopUrl.IsEmpty())
      << "a result without them has none";
  SellerItem cut;
  ReadMarkupItemFields(std::string(kItemMarkup).substr(0, 120), cut);
  EXPECT_TRUE(cut.price.IsEmpty()) << "a price whose </strong> lies beyond the result is none";
}

}  // namespace
}  // namespace zorvane
