// The API's answers as the reader takes them: the count, the sellers, and every answer that is
// no result (the token, login, slider and sign answers, and bytes that are no answer).
#include "search/api_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// Every answer is wrapped in the mtopjsonp1 callback, the name each read in this file asks the
// reader to expect.
std::string Jsonp(const std::string& json) { return "mtopjsonp1(" + json + ")"; }

// A success answer: ret holds a SUCCESS code and data is spliced in as raw JSON, so each case
// writes its own data object.
std::string Success(const std::string& data) {
  return Jsonp(R"({"api":"mtop.relationrecommend.wirelessrecommend.recommend","data":)" + data +
               R"(,"ret":["SUCCESS::调用成功"],"v":"2.0"})");
}

// A failure answer: ret holds the code given and data.url the address, empty unless a case needs
// one, as for the check and login answers.
std::string Failure(const std::string& ret, const std::string& url = "") {
  return Jsonp(R"({"data":{"url":")" + url + R"("},"ret":[")" + ret + R"("],"v":"2.0"})");
}

// Entries are joined with commas into itemsArray; with paging the data also carries a mainInfo of
// 100 results and the three paging fields, and without it mainInfo is left out, which the reader
// names as data.mainInfo.
std::string Items(const std::vector<std::string>& entries, bool paging = true) {
  std::string list;
  for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
  return Success(R"({"itemsArray":[)" + list + "]" +
                 (paging ? R"(,"mainInfo":{"totalResults":"100","sourceS":"48","bcoffset":"-3",)"
                           R"("ntoffset":"0"})"
                         : "") +
                 "}");
}

// True when the problem text contains part anywhere, so cases name only a fragment of it.
bool Names(const Text& problem, const std::string& part) {
  return std::string(problem.View()).find(part) != std::string::npos;
}

// A data.mainInfo with a count and the paging fields, as the API writes it.
std::string MainInfo(const std::string& total) {
  // The total is inserted as written, so a case chooses a JSON string ("100") or a bare number
  // (4801); bcoffset is a bare number here, while Items writes it as a string.
  return R"("mainInfo":{"totalResults":)" + total +
         R"(,"sourceS":"48","bcoffset":-3,"ntoffset":"0"})";
}

// One first-page answer and all that ReadApiFirstPage must give for it; announced and
// formatChanged default to 0 and false, so only cases that expect them set them.
struct AnswerCase {
  const char* label;
  std::string body;
  PageKind kind;
  std::int32_t pageCount;
  ApiAction action;
  const char* named;           // a part of the problem; "" when there is none
  std::int32_t announced = 0;  // the pages beyond the 100 shown, as the markup's count names them
  bool formatChanged = false;  // an answer that cannot be read as the API's: the format advice
};

// Every code of the table, and what each answer that is not one gives.
TEST(ApiReader, AFirstAnswerGivesTheCountOrTheEndItsCodeMapsTo) {
  // 5 bytes of "FAIL_" and 10240 of 'X': the code is cut to at most 64 bytes, and the problem
  // still names its start.
  const std::string tenKilobyteCode = "FAIL_" + std::string(10 * 1024, 'X');
  // Pages are the count over 48, rounded up and capped at 100: 100 results give 3 pages; 4800 give
  // exactly 100 with nothing announced; 4801 give 101, so 100 are read and 101 announced;
  // 2000000000 give 41666667 announced; the largest signed 64-bit count announces 2147483647, the
  // largest int32. A count that is no whole number, or is beyond 64 bits, is read as format
  // changed.
  const AnswerCase cases[] = {
      {"100 results are 3 pages of 48", Success("{" + MainInfo(R"("100")") + "}"),
       PageKind::kResults, 3, ApiAction::kRead, ""},
      {"at most 100 pages, the count announced kept", Success("{" + MainInfo("2000000000") + "}"),
       PageKind::kResults, 100, ApiAction::kRead, "", 41666667},
      {"4801 results are 101 pages: the cap is named", Success("{" + MainInfo("4801") + "}"),
       PageKind::kResults, 100, ApiAction::kRead, "", 101},
      {"4800 results are the 100 pages shown", Success("{" + MainInfo("4800") + "}"),
       PageKind::kResults, 100, ApiAction::kRead, "", 0},
      // 不是整数：
      {"a fraction says what it held", Success("{" + MainInfo("12.5") + "}"),
       PageKind::kUnrecognised, 0, ApiAction::kRead,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "12.5",
       0, true},
      {"a count beyond a signed 64-bit number says what it held",
       Success("{" + MainInfo("18446744073709551615") + "}"), PageKind::kUnrecognised, 0,
       ApiAction::kRead,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA"
       "18446744073709551615",
       0, true},
      {"the largest signed 64-bit count is the 100 pages shown",
       Success("{" + MainInfo("9223372036854775807") + "}"), PageKind::kResults, 100,
       ApiAction::kRead, "", 2147483647},
      {"a count written as a word says what it held", Success("{" + MainInfo(R"("many")") + "}"),
       PageKind::kUnrecognised, 0, ApiAction::kRead,
       "totalResults \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA\"many\"", 0, true},
      {"no result", Success("{" + MainInfo(R"("0")") + "}"), PageKind::kNoResult, 0,
       ApiAction::kRead, ""},
      {"a negative count", Success("{" + MainInfo("-3") + "}"), PageKind::kUnrecognised, 0,
       ApiAction::kRead, "totalResults -3", 0, true},
      {"no count", Success(R"({"itemsArray":[]})"), PageKind::kUnrecognised, 0, ApiAction::kRead,
       "totalResults", 0, true},
      {"no paging fields", Success(R"({"mainInfo":{"totalResults":"100"}})"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "data.mainInfo.sourceS", 0, true},
      {"a paging field of the wrong type",
       Success(R"({"mainInfo":{"totalResults":"100","sourceS":"48","bcoffset":[1],"ntoffset":0}})"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "data.mainInfo.bcoffset", 0, true},
      {"a paging field of absurd size",
       Success(R"({"mainInfo":{"totalResults":"100","sourceS":")" + std::string(4096, '9') +
               R"(","bcoffset":1,"ntoffset":0}})"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "data.mainInfo.sourceS", 0, true},
      {"a paging field that is no number",
       Success(R"({"mainInfo":{"totalResults":"100","sourceS":"4x","bcoffset":1,"ntoffset":0}})"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "data.mainInfo.sourceS", 0, true},
      {"no token yet", Failure("FAIL_SYS_TOKEN_EMPTY::令牌为空"), PageKind::kUnrecognised, 0,
       ApiAction::kRenewToken, "FAIL_SYS_TOKEN_EMPTY"},
      {"an old token, as the API spells it", Failure("FAIL_SYS_TOKEN_EXOIRED::令牌过期"),
       PageKind::kUnrecognised, 0, ApiAction::kRenewToken, "FAIL_SYS_TOKEN_EXOIRED"},
      {"a refused token or sign", Failure("FAIL_SYS_ILLEGAL_ACCESS::非法请求"),
       PageKind::kUnrecognised, 0, ApiAction::kClearToken, "FAIL_SYS_ILLEGAL_ACCESS"},
      {"a rate limit", Failure("FAIL_SYS_TRAFFIC_LIMIT::被挤爆啦"), PageKind::kUnrecognised, 0,
       ApiAction::kWait, "FAIL_SYS_TRAFFIC_LIMIT"},
      {"a service's rate limit", Failure("FAIL_SYS_SERVICE_FLOW_LIMIT"), PageKind::kUnrecognised,
       0, ApiAction::kWait, "FAIL_SYS_SERVICE_FLOW_LIMIT"},
      {"an expired login", Failure("FAIL_SYS_SESSION_EXPIRED::Session过期"), PageKind::kLogin, 0,
       ApiAction::kRead, "FAIL_SYS_SESSION_EXPIRED"},
      {"the anti-robot answer with a login address is still a check",
       Failure("RGV587_ERROR::SM::哎哟喂,被挤爆啦", "https://login.taobao.com/member/login.jhtml"),
       PageKind::kCheck, 0, ApiAction::kRead, "RGV587_ERROR"},
      {"the anti-robot answer with a punish address",
       Failure("RGV587_ERROR::SM", "https://s.taobao.com//punish?x=1"), PageKind::kCheck, 0,
       ApiAction::kRead, "RGV587_ERROR"},
      {"a slider check", Failure("FAIL_SYS_USER_VALIDATE", "https://s.taobao.com//punish?x=1"),
       PageKind::kCheck, 0, ApiAction::kRead, "FAIL_SYS_USER_VALIDATE"},
      {"another code with a login address",
       Failure("FAIL_BIZ_NEED_LOGIN", "https://login.taobao.com/member/login.jhtml"),
       PageKind::kLogin, 0, ApiAction::kRead, "FAIL_BIZ_NEED_LOGIN"},
      {"any other code is named", Failure("FAIL_SYS_HSF_THROWN::x"), PageKind::kUnrecognised, 0,
       ApiAction::kRead, "FAIL_SYS_HSF_THROWN"},
      {"a code that only begins like one of the table", Failure("SUCCESS:;x"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "SUCCESS:;x"},
      {"a code of 10 KB is cut to 64 bytes", Failure(tenKilobyteCode), PageKind::kUnrecognised, 0,
       ApiAction::kRead, "FAIL_XXXXXXXX"},
      {"a ret that is no list", Jsonp(R"({"ret":"SUCCESS::ok","data":{}})"),
       PageKind::kUnrecognised, 0, ApiAction::kRead, "ret", 0, true},
      {"another callback", "mtopjsonp2(" + Success("{}").substr(11), PageKind::kUnrecognised, 0,
       ApiAction::kRead, "mtopjsonp1"},
      {"plain JSON", R"({"ret":["SUCCESS::ok"]})", PageKind::kUnrecognised, 0, ApiAction::kRead,
       "mtopjsonp1"},
      {"a truncated answer", Success("{" + MainInfo(R"("100")") + "}").substr(0, 40) + ")",
       PageKind::kUnrecognised, 0, ApiAction::kRead, "mtop API", 0, true},
      {"no ret", Jsonp(R"({"data":{}})"), PageKind::kUnrecognised, 0, ApiAction::kRead, "ret", 0,
       true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Reads the whole body as a first page, expecting the mtopjsonp1 callback.
    const ApiAnswer read = ReadApiFirstPage(Bytes(c.body), "mtopjsonp1");
    EXPECT_EQ(read.page.kind, c.kind);
    EXPECT_EQ(read.page.pageCount, c.pageCount);
    EXPECT_EQ(read.action, c.action);
    // busy is set for exactly the rate-limit answers, those whose action is to wait.
    EXPECT_EQ(read.page.busy, c.action == ApiAction::kWait);
    // The kept code stays within 64 bytes even for the 10 KB code.
    EXPECT_LE(read.code.size(), 64u);
    EXPECT_EQ(read.page.announcedPageCount, c.announced);
    EXPECT_EQ(read.page.formatChanged, c.formatChanged);
    // A first-page read never yields items, whatever the answer.
    EXPECT_TRUE(read.page.items.empty());
    // An empty named fragment means the problem must be empty too.
    if (*c.named == '\0') {
      EXPECT_TRUE(read.page.problem.IsEmpty());
    } else {
      EXPECT_TRUE(Names(read.page.problem, c.named)) << read.page.problem.View();
    }
    // The client's look at the code agrees with the reader's.
    if (c.body.size() < 64 * 1024) EXPECT_EQ(ReadApiCode(Bytes(c.body), "mtopjsonp1").action, c.action);
  }
}

TEST(ApiReader, ACheckKeepsItsAddressForTheBrowserAndTheNextPageGetsThePagingFields) {
  // The punish address from data.url is kept as written, for the browser to open.
  const ApiAnswer check = ReadApiFirstPage(
      Bytes(Failure("RGV587_ERROR::SM", "https://h5api.m.taobao.com//punish?x5secdata=a")),
      "mtopjsonp1");
  EXPECT_EQ(check.page.checkAddress.View(), "https://h5api.m.taobao.com//punish?x5secdata=a");
  // The C++ "\\n" leaves a JSON \n escape, which decodes to a line end, so the address is dropped.
  const ApiAnswer unprintable = ReadApiFirstPage(
      Bytes(Failure("RGV587_ERROR::SM", "https://h5api.m.taobao.com/a\\nb")), "mtopjsonp1");
  EXPECT_TRUE(unprintable.page.checkAddress.IsEmpty()) << "an address with a line end is no address";
  const ApiAnswer first = ReadApiFirstPage(Bytes(Success("{" + MainInfo(R"("100")") + "}")),
                                           "mtopjsonp1");
  // The paging fields are kept as text in order totalResults, sourceS, bcoffset, ntoffset;
  // bcoffset, a bare -3 in MainInfo, comes back as "-3".
  EXPECT_EQ(first.paging, (ApiPaging{"100", "48", "-3", "0"}));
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
  // A missing nick leaves the field empty.
  EXPECT_TRUE(read.page.items[1].nick.IsEmpty()) << "no nick given";
  // The control character becomes a space and the rest of the shop title is kept.
  EXPECT_EQ(read.page.items[1].shop.View(), "a b") << "a control character shown as a space";
  // A nick with a control character is dropped, not cleaned.
  EXPECT_TRUE(read.page.items[2].nick.IsEmpty()) << "a nick with a control character";
  // A userId written as a JSON number is kept as its digits.
  EXPECT_EQ(read.page.items[2].sellerId.View(), "8");
  // Positions are 1-based and follow the order of itemsArray.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(read.page.items[i].position, i + 1);
}

TEST(ApiReader, AdvertisedEntriesStayInPageOrderAndFiftyEntriesAreAPage) {
  // Fifty plain entries with an advertised one at index 3: it is neither moved nor dropped and
  // keeps position 4.
  std::vector<std::string> entries(50, R"({"nick":"a","userId":"1"})");
  entries[3] = R"({"nick":"ad","isP4p":true,"userId":"9"})";
  const ApiAnswer read = ReadApiSellers(Bytes(Items(entries)), "mtopjsonp1");
  EXPECT_EQ(read.page.kind, PageKind::kResults);
  ASSERT_EQ(read.page.items.size(), 50u);
  EXPECT_EQ(read.page.items[3].nick.View(), "ad");
  EXPECT_EQ(read.page.items[3].position, 4);
}

TEST(ApiReader, AnAnswerWithoutUsableSellersIsNamedAndKeepsItsItems) {
  // An item without a nick makes the page unrecognised, names nick in the problem, and the item is
  // still kept.
  const ApiAnswer none = ReadApiSellers(Bytes(Items({R"({"userId":"1"})"})), "mtopjsonp1");
  EXPECT_EQ(none.page.kind, PageKind::kUnrecognised);
  EXPECT_EQ(none.page.items.size(), 1u);
  EXPECT_TRUE(Names(none.page.problem, "nick")) << none.page.problem.View();
  // One entry over kApiMostEntries makes the page unrecognised and keeps no items.
  const ApiAnswer many = ReadApiSellers(
      Bytes(Items(std::vector<std::string>(kApiMostEntries + 1, R"({"nick":"a"})"))), "mtopjsonp1");
  EXPECT_EQ(many.page.kind, PageKind::kUnrecognised);
  EXPECT_TRUE(many.page.items.empty());
  const ApiAnswer noPaging = ReadApiSellers(Bytes(Items({R"({"nick":"a"})"}, false)), "mtopjsonp1");
  EXPECT_EQ(noPaging.page.kind, PageKind::kUnrecognised);
  EXPECT_EQ(noPaging.page.items.size(), 1u) << "what was read is kept";
  EXPECT_TRUE(Names(noPaging.page.problem, "data.mainInfo")) << noPaging.page.problem.View();
  const ApiAnswer slider = ReadApiSellers(
      Bytes(Failure("FAIL_SYS_USER_VALIDATE", "https://s.taobao.com//punish")), "mtopjsonp1");
  EXPECT_EQ(slider.page.kind, PageKind::kCheck);
  // An empty body gives no items.
  EXPECT_TRUE(ReadApiSellers(Bytes(), "mtopjsonp1").page.items.empty());
  // An answer over the bound is not parsed: "页面过大，未解析".
  const ApiAnswer huge = ReadApiSellers(
      Bytes(Items({R"({"nick":"a","pad":")" + std::string(17 << 20, 'x') + "\"}"})), "mtopjsonp1");
  EXPECT_EQ(huge.page.kind, PageKind::kUnrecognised);
  EXPECT_TRUE(huge.page.items.empty());
  // The problem holds the code page 936 bytes of the words in the comment above.
  EXPECT_TRUE(Names(huge.page.problem, "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3"))
      << huge.page.problem.View();
}

// One item field of an answer and what the item keeps of it, UTF-8.
struct FieldCase {
  const char* label;
  std::string fields;  // JSON members after the nick
  // A pointer to the SellerItem string the case checks, so one loop covers every field.
  std::string SellerItem::*field;
  std::string kept;
};

TEST(ApiReader, EachItemGivesItsFieldsMadePlainAndItsAdvertisedFlag) {
  // Tags are stripped and entities decoded in titles, a javascript: shop link is dropped, and the
  // advertised flag reads "1", "0", or "" for a flag that is missing or says neither.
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
    // Each item carries nick "n" so it counts as a seller, followed by the case's fields.
    const ApiAnswer answer =
        ReadApiSellers(Bytes(Items({R"({"nick":"n",)" + c.fields + "}"})), "mtopjsonp1");
    ASSERT_EQ(answer.page.kind, PageKind::kResults);
    ASSERT_EQ(answer.page.items.size(), 1u);
    // .* picks the case's field from the one item read.
    EXPECT_EQ(answer.page.items[0].*c.field, c.kept);
  }
}

}  // namespace
}  // namespace zorvane
