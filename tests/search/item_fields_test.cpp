// A result item's own fields made plain: the text helpers on their own, and the markup of one
// result as the marketplace's pages of the time wrote it.
#include "search/item_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane {
namespace {

// Code page 936 in the raw texts: 裙 C8B9, 浙江 D5E3 BDAD, 人付款 C8CB B8B6 BFEE.
struct TextCase {
  // One row of ItemText: the raw bytes, the code page they are read in, and the UTF-8 text that
  // must come back.
  const char* label;
  std::string raw;
  FieldCode code;
  std::string plain;
  // Markup unless a row names kPlain; a plain row keeps its < and & as written, while its control
  // characters and runs of space still become one space and the length bound still holds.
  FieldForm form = FieldForm::kMarkup;
};

// The bound counts characters: a text of exactly kMaxItemTextChars comes back whole, and anything
// longer keeps its first kMaxItemTextChars characters followed by one ellipsis character.
TEST(ItemText, ATextIsMadePlainBoundedAndUtf8) {
  // A million 'a' characters, far over the bound, so a very long field is checked to be cut and
  // not passed on whole.
  const std::string longTitle(1024 * 1024, 'a');
  const TextCase cases[] = {
      {"code page 936 to UTF-8", "\xC8\xB9 1", FieldCode::kGbk, "裙 1"},
      {"UTF-8 as it is", "裙", FieldCode::kUtf8, "裙"},
      {"a character code page 936 lacks is kept", "a😀", FieldCode::kUtf8, "a😀"},
      {"tags removed", "<span class=H>\xC8\xB9</span>b<br/>", FieldCode::kGbk, "裙b"},
      {"references decoded", "a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#x27; &#x88D9; &yen;",
       FieldCode::kUtf8, "a&b <c> \"d\" 'e' 裙 ¥"},
      {"a reference after the tags stays text", "&lt;b&gt;x&lt;/b&gt;", FieldCode::kGbk,
       "<b>x</b>"},
      {"an unknown or broken reference stays", "a&bogus; b&#xZZ; c&#0; d&", FieldCode::kGbk,
       "a&bogus; b&#xZZ; c&#0; d&"},
      {"a plain text keeps its < and &", "a <2> &amp; b", FieldCode::kUtf8, "a <2> &amp; b",
       FieldForm::kPlain},
      {"control characters and runs of space become one space",
       " \xD5\xE3\xBD\xAD\t\r\n\x01\xA1\xA1 x ", FieldCode::kGbk, "浙江 x"},
      {"a plain text's control characters too, C1 included", "a\x01\x7F\xC2\x85 b",
       FieldCode::kUtf8, "a b", FieldForm::kPlain},
      {"bytes that are no UTF-8", "a\xFF\xC3(b", FieldCode::kUtf8, "a\uFFFD\uFFFD(b",
       FieldForm::kPlain},
      {"a tag cut short ends the text", "ab<span", FieldCode::kGbk, "ab"},
      {"blank is empty", " <b> </b> &nbsp;", FieldCode::kGbk, ""},
      {"a sign and an exponent are text like any other", "-1 1e309", FieldCode::kUtf8, "-1 1e309"},
      {"a title of 1 MB is cut with an ellipsis", longTitle, FieldCode::kUtf8,
       std::string(kMaxItemTextChars, 'a') + "…", FieldForm::kPlain},
      {"exactly the bound is not cut", std::string(kMaxItemTextChars, 'b'), FieldCode::kUtf8,
       std::string(kMaxItemTextChars, 'b')},
  };
  for (const TextCase& c : cases) {
    // The row's label is attached to any failure in this iteration, so a failing row names itself.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ItemText(c.raw, c.code, c.form), c.plain);
  }
  std::string wide;
  // kMaxItemTextChars + 1 copies of a character that takes three bytes in UTF-8; with a bound of 2
  // the text would be nine bytes and the kept part its first six plus the ellipsis, so the cut
  // never splits a character.
  for (std::size_t i = 0; i < kMaxItemTextChars + 1; ++i) wide += "裙";
  EXPECT_EQ(ItemText(wide, FieldCode::kUtf8, FieldForm::kPlain),
            wide.substr(0, kMaxItemTextChars * 3) + "…")
      << "a text of Chinese characters is cut on a character";
}

// ItemUrl keeps a protocol-relative or https link with &amp; undone, and gives an empty string for
// the rest: other schemes, even in capitals or behind a numeric reference, a leading '=', a space,
// a control or non-ASCII character, or a length over kMaxItemUrlBytes.
TEST(ItemUrl, OnlyALinkToAWebPageIsKept) {
  const struct {
    const char* label;
    std::string raw;
    std::string kept;
  } cases[] = {
      {"a link without its scheme", "//item.taobao.com/item.htm?id=1&amp;ns=1",
       "//item.taobao.com/item.htm?id=1&ns=1"},
      {"https", "https://shop1.taobao.com", "https://shop1.taobao.com"},
      {"script", "javascript:alert(1)", ""},
      {"script in capitals", "JavaScript:alert(1)", ""},
      {"script behind a reference", "&#106;avascript:alert(1)", ""},
      {"data", "data:text/html,<script>", ""},
      {"a formula", "=HYPERLINK(\"http://x\")", ""},
      {"a space inside", "//a.b/c d", ""},
      {"a space behind a reference", "//a.b/c&#32;d", ""},
      {"a control character inside", "//a.b/c\x01", ""},
      {"a non-ASCII character", "//a.b/裙", ""},
      {"too long", "//a.b/" + std::string(kMaxItemUrlBytes, 'x'), ""},
  };
  // The "too long" row is kMaxItemUrlBytes plus the six bytes of "//a.b/", so it is six bytes over
  // the bound.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ItemUrl(c.raw), c.kept);
  }
}

// One result of a page of the time, up to its seller's marker.
constexpr const char* kItemMarkup =
    "<div class=\"item J_MouserOnverReq\" data-category=\"auctions\" data-index=\"0\">"
    "<div class=\"price g_price g_price-highlight\"><span>&yen;</span><strong>128.00</strong>"
    "</div><div class=\"deal-cnt\">1000+\xC8\xCB\xB8\xB6\xBF\xEE</div>"
    "<div class=\"row row-2 title\"><a id=\"J_Itemlist_TLink_52\" class=\"J_ClickStat\" "
    "data-nid=\"52\" href=\"//item.taobao.com/item.htm?id=52&amp;ns=1\" target=\"_blank\">"
    "<span class=\"H\">\xC8\xB9</span> A&amp;B</a></div>"
    "<div class=\"row row-3\"><div class=\"shop\"><a class=\"shopname J_ShopInfo\" "
    "data-userid=\"77\" href=\"//store.taobao.com/shop/view_shop.htm?user_number_id=77\">"
    "<span class=\"dsr-icon\"></span>tb1</a></div><div class=\"location\">\xD5\xE3\xBD\xAD "
    "</div></div><div class=\"row row-4\"><span class=\"ww-inline ";

TEST(MarkupItemFields, EachFieldIsTakenFromItsPlaceInTheResult) {
  SellerItem item;
  // The result's bytes are code page 936: the title, the sales and the location come back as
  // UTF-8, the title with its span removed and &amp; undone, the location without its trailing
  // space.
  ReadMarkupItemFields(kItemMarkup, item);
  EXPECT_EQ(item.itemId, "52");
  EXPECT_EQ(item.title, "裙 A&B");
  EXPECT_EQ(item.itemUrl, "//item.taobao.com/item.htm?id=52&ns=1");
  EXPECT_EQ(item.price, "128.00");
  EXPECT_EQ(item.sales, "1000+人付款");
  EXPECT_EQ(item.location, "浙江");
  EXPECT_EQ(item.shopUrl, "//store.taobao.com/shop/view_shop.htm?user_number_id=77");
  EXPECT_EQ(item.advertised, "") << "the markup does not say";

  SellerItem bare;
  // Only a bare anchor and a span cut short, so no field finds its place and each stays empty.
  ReadMarkupItemFields("<a>tb1</a><span class=\"", bare);
  EXPECT_EQ(bare.itemId + bare.title + bare.price + bare.sales + bare.location + bare.itemUrl +
                bare.shopUrl,
            "")
      << "a result without them has none";
  SellerItem cut;
  // The first 120 bytes end right after the price block's opening tag, so neither <strong> nor
  // 128.00 is in the text read.
  ReadMarkupItemFields(std::string(kItemMarkup).substr(0, 120), cut);
  EXPECT_EQ(cut.price, "") << "a price whose </strong> lies beyond the result is none";
}

}  // namespace
}  // namespace zorvane
