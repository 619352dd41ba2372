// The API's answers as the reader takes them: the count, the sellers, and every answer that is
// no result (the token, login, slider and sign answers, and bytes that are no answer).
#include "search/api_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

std::string Jsonp(const std::string& json) { return "mtopjsonp1(" + json + ")"; }

std::string Success(const std::string& data) {
  return Jsonp(R"({"api":"mtop.relationrecommend.wirelessrecommend.recommend","data":)" + data +
               R"(,"ret":["SUCCESS::调用成功"],"v":"2.0"})");
}

std::string Failure(const std::string& ret, const std::string& url = "") {
  return Jsonp(R"({"data":{"url":")" + url + R"("},"ret":[")" + ret + R"("],"v":"2.0"})");
}

std::string Items(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
  return Success(R"({"itemsArray":[)" + list + "]}");
}

bool Names(const Text& problem, const std::string& part) {
  return std::string(problem.View()).find(part) != std::string::npos;
}

struct AnswerCase {
  const char* label;
  std::string body;
  PageKind kind;
  std::int32_t pageCount;
  bool tokenStale;
  const char* named;           // a part of the problem; "" when there is none
  std::int32_t announced = 0;  // the pages beyond the 100 shown, as the markup's count names them
  bool formatChanged = false;  // an answer that cannot be read as the API's: the format advice
};

TEST(ApiReader, AFirstAnswerGivesTheCountOrTheEndItMapsTo) {
  const AnswerCase cases[] = {
      {"100 results are 3 pages of 48", Success(R"({"mainInfo":{"totalResults":"100"}})"),
       PageKind::kResults, 3, false, ""},
      {"at most 100 pages, the count announced kept",
       Success(R"({"mainInfo":{"totalResults":2000000000}})"), PageKind::kResults, 100, false, "",
       41666667},
      {"4801 results are 101 pages: the cap is named",
       Success(R"({"mainInfo":{"totalResults":4801}})"), PageKind::kResults, 100, false, "", 101},
      {"4800 results are the 100 pages shown", Success(R"({"mainInfo":{"totalResults":4800}})"),
       PageKind::kResults, 100, false, "", 0},
      // 不是整数：
      {"a fraction says what it held", Success(R"({"mainInfo":{"totalResults":12.5}})"),
       PageKind::kUnrecognised, 0, false,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "12.5",
       0, true},
      {"a count beyond a signed 64-bit number says what it held",
       Success(R"({"mainInfo":{"totalResults":18446744073709551615}})"), PageKind::kUnrecognised, 0,
       false,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "18446744073709551615",
       0, true},
      {"the largest signed 64-bit count is the 100 pages shown",
       Success(R"({"mainInfo":{"totalResults":9223372036854775807}})"), PageKind::kResults, 100,
       false, "", 2147483647},
      {"a count written as a word says what it held",
       Success(R"({"mainInfo":{"totalResults":"many"}})"), PageKind::kUnrecognised, 0, false,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA\"many\"", 0, true},
      {"no result", Success(R"({"mainInfo":{"totalResults":"0"}})"), PageKind::kNoResult, 0, false,
       ""},
      {"a negative count", Success(R"({"mainInfo":{"totalResults":-3}})"), PageKind::kUnrecognised,
       0, false, "totalResults -3", 0, true},
      {"no count", Success(R"({"itemsArray":[]})"), PageKind::kUnrecognised, 0, false,
       "totalResults", 0, true},
      {"no token yet", Failure("FAIL_SYS_TOKEN_EMPTY::令牌为空"), PageKind::kUnrecognised, 0, true,
       "FAIL_SYS_TOKEN_EMPTY"},
      {"an old token, as the API spells it", Failure("FAIL_SYS_TOKEN_EXOIRED::令牌过期"),
       PageKind::kUnrecognised, 0, true, "FAIL_SYS_TOKEN_EXOIRED"},
      {"a login wanted",
       Failure("RGV587_ERROR::SM::哎哟喂,被挤爆啦", "https://login.taobao.com/member/login.jhtml"),
       PageKind::kLogin, 0, false, "RGV587_ERROR"},
      {"an anti-robot answer without a login address is a check",
       Failure("RGV587_ERROR::SM", "https://s.taobao.com//punish?x=1"), PageKind::kCheck, 0, false,
       "RGV587_ERROR"},
      {"a slider check", Failure("FAIL_SYS_USER_VALIDATE", "https://s.taobao.com//punish?x=1"),
       PageKind::kCheck, 0, false, "FAIL_SYS_USER_VALIDATE"},
      {"a wrong sign", Failure("FAIL_SYS_ILLEGAL_ACCESS::非法请求"), PageKind::kUnrecognised, 0,
       false, "FAIL_SYS_ILLEGAL_ACCESS"},
      {"another callback", "mtopjsonp2(" + Success("{}").substr(11), PageKind::kUnrecognised, 0,
       false, "mtopjsonp1"},
      {"plain JSON", R"({"ret":["SUCCESS::ok"]})", PageKind::kUnrecognised, 0, false, "mtopjsonp1"},
      {"a truncated answer", Success(R"({"mainInfo":{"totalResults":"100"}})").substr(0, 40) + ")",
       PageKind::kUnrecognised, 0, false, "mtop API", 0, true},
      {"no ret", Jsonp(R"({"data":{}})"), PageKind::kUnrecognised, 0, false, "ret", 0, true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ApiAnswer read = ReadApiFirstPage(Bytes(c.body), "mtopjsonp1");
    EXPECT_EQ(read.page.kind, c.kind);
    EXPECT_EQ(read.page.pageCount, c.pageCount);
    EXPECT_EQ(read.tokenStale, c.tokenStale);
    EXPECT_EQ(read.page.announcedPageCount, c.announced);
    EXPECT_EQ(read.page.formatChanged, c.formatChanged);
    EXPECT_TRUE(read.page.items.empty());
    if (*c.named == '\0') {
      EXPECT_TRUE(read.page.problem.IsEmpty());
    } else {
      EXPECT_TRUE(Names(read.page.problem, c.named)) << read.page.problem.View();
    }
  }
}

TEST(ApiReader, SellersComeInPageOrderWithIdAndShopInCodePage936) {
  const ApiAnswer read = ReadApiSellers(
      Bytes(Items({
          R"({"item_id":"1","nick":"\u5e97\u94faA","userId":"2201","shopInfo":{"title":"\u5e97"}})",
          R"({"item_id":"2","userId":"7","shopInfo":{"title":"a\u0007b"}})",
          R"({"item_id":"3","nick":"\u0000x","userId":8})",
      })),
      "mtopjsonp1");
  EXPECT_EQ(read.page.kind, PageKind::kResults);
  ASSERT_EQ(read.page.items.size(), 3u);
  EXPECT_EQ(read.page.items[0].nick.View(),
            "\xB5\xEA\xC6\xCC"
            "A");
  EXPECT_EQ(read.page.items[0].sellerId.View(), "2201");
  EXPECT_EQ(read.page.items[0].shop.View(), "\xB5\xEA");
  EXPECT_TRUE(read.page.items[1].nick.IsEmpty()) << "no nick given";
  EXPECT_EQ(read.page.items[1].shop.View(), "a b") << "a control character shown as a space";
  EXPECT_TRUE(read.page.items[2].nick.IsEmpty()) << "a nick with a control character";
  EXPECT_EQ(read.page.items[2].sellerId.View(), "8");
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(read.page.items[i].position, i + 1);
}

TEST(ApiReader, AnAnswerWithoutUsableSellersIsNamedAndKeepsItsItems) {
  const ApiAnswer none = ReadApiSellers(Bytes(Items({R"({"userId":"1"})"})), "mtopjsonp1");
  EXPECT_EQ(none.page.kind, PageKind::kUnrecognised);
  EXPECT_EQ(none.page.items.size(), 1u);
  EXPECT_TRUE(Names(none.page.problem, "nick")) << none.page.problem.View();
  const ApiAnswer many =
      ReadApiSellers(Bytes(Items(std::vector<std::string>(49, R"({"nick":"a"})"))), "mtopjsonp1");
  EXPECT_EQ(many.page.kind, PageKind::kUnrecognised);
  EXPECT_TRUE(many.page.items.empty());
  const ApiAnswer slider = ReadApiSellers(
      Bytes(Failure("FAIL_SYS_USER_VALIDATE", "https://s.taobao.com//punish")), "mtopjsonp1");
  EXPECT_EQ(slider.page.kind, PageKind::kCheck);
  EXPECT_TRUE(ReadApiSellers(Bytes(), "mtopjsonp1").page.items.empty());
  // An answer over the bound is not parsed: "页面过大，未解析".
  const ApiAnswer huge = ReadApiSellers(
      Bytes(Items({R"({"nick":"a","pad":")" + std::string(17 << 20, 'x') + "\"}"})), "mtopjsonp1");
  EXPECT_EQ(huge.page.kind, PageKind::kUnrecognised);
  EXPECT_TRUE(huge.page.items.empty());
  EXPECT_TRUE(Names(huge.page.problem, "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3"))
      << huge.page.problem.View();
}

// One item field of an answer and what the item keeps of it, UTF-8.
struct FieldCase {
  const char* label;
  std::string fields;  // JSON members after the nick
  std::string SellerItem::*field;
  std::string kept;
};

TEST(ApiReader, EachItemGivesItsFieldsMadePlainAndItsAdvertisedFlag) {
  const FieldCase cases[] = {
      {"the item id", R"("item_id":"52")", &SellerItem::itemId, "52"},
      {"the title, highlighted with a tag", R"("title":"<span class=H>\u88d9</span> &lt;2&gt;")",
       &SellerItem::title, "裙 <2>"},
      {"the price", R"("price":"19.90")", &SellerItem::price, "19.90"},
      {"the sales", R"("realSales":"1000+")", &SellerItem::sales, "1000+"},
      {"the place", R"("procity":"\u676d\u5dde")", &SellerItem::location, "杭州"},
      {"no link to the item", R"("item_id":"52")", &SellerItem::itemUrl, ""},
      {"the shop's link", R"("shopInfo":{"title":"s","url":"https://shop7.taobao.com"})",
       &SellerItem::shopUrl, "https://shop7.taobao.com"},
      {"a shop link that runs script", R"j("shopInfo":{"url":"javascript:alert(1)"})j",
       &SellerItem::shopUrl, ""},
      {"advertised", R"("isP4p":true)", &SellerItem::advertised, "1"},
      {"advertised, written as a text", R"("isP4p":"true")", &SellerItem::advertised, "1"},
      {"not advertised", R"("isP4p":false)", &SellerItem::advertised, "0"},
      {"not advertised, written as a number", R"("isP4p":0)", &SellerItem::advertised, "0"},
      {"a flag that says neither", R"("isP4p":"maybe")", &SellerItem::advertised, ""},
      {"no flag", R"("price":"1")", &SellerItem::advertised, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ApiAnswer answer =
        ReadApiSellers(Bytes(Items({R"({"nick":"n",)" + c.fields + "}"})), "mtopjsonp1");
    ASSERT_EQ(answer.page.kind, PageKind::kResults);
    ASSERT_EQ(answer.page.items.size(), 1u);
    EXPECT_EQ(answer.page.items[0].*c.field, c.kept);
  }
}

}  // namespace
}  // namespace zorvane
