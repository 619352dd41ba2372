// The walk and the markup reader, with no window: the walk against the marketplace simulator on
// a loopback port, seen through a view that records what it is told; the reader on small pages.
// The program runs the simulator in one format, markup unless `--format=page-config` or
// `--format=api` is given (ctest runs it once for each); tests that hold for one format only are
// skipped in the others.
#include "search/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/wininet.h"
#include "search/api_client.h"
#include "search/api_reader.h"
#include "search/markup_reader.h"
#include "search/page_pause.h"
#include "tests/support/simulator_main.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"
#include "web/browser_identity.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

namespace mp = marketplace;
mp::Server* server = nullptr;
mp::PageRules rules;  // the simulator's

#define ONLY_IN(FORMAT) \
  if (rules.format != (FORMAT)) GTEST_SKIP() << "a test of another format"

// Every call, as one line, and the sellers as given.
class RecordingView final : public SearchView {
 public:
  bool StopRequested() override {
    return (stopAfterSellers >= 0 && sellersSeen >= stopAfterSellers) ||
           (stopAfterPause > 0 && pausesSeen >= stopAfterPause);
  }
  void ShowCount(std::int32_t pageCount) override {
    calls.push_back("count " + std::to_string(pageCount));
  }
  void ShowPage(std::int32_t page) override { calls.push_back("page " + std::to_string(page)); }
  void PageReceived(std::int32_t page, const FetchedPage& fetched) override {
    calls.push_back("received " + std::to_string(page) +
                    " s=" + std::to_string(fetched.request.offset));
  }
  void AddSeller(const FoundSeller& seller) override {
    ++sellersSeen;
    sellers.push_back(seller);
  }
  void Pause(std::int32_t page) override {
    ++pausesSeen;
    calls.push_back("pause " + std::to_string(page));
    if (realPauses) PauseAfterPage(page);
  }
  bool AskForLogin(const Text& title, const Text&) override {
    calls.push_back("ask " + std::string(title.View()));
    return false;
  }
  void ShowBox(const Text& title, const Text&) override {
    calls.push_back("box " + std::string(title.View()));
  }
  bool WaitBeforeAskingAgain(std::int32_t page, std::int32_t seconds) override {
    calls.push_back("wait " + std::to_string(page) + " " + std::to_string(seconds));
    return !stopInWait && SearchView::WaitBeforeAskingAgain(page, seconds);
  }

  bool realPauses = false;    // each pause takes its second, as the program's do
  bool stopInWait = false;    // a stop comes with the first wait the marketplace asks for
  int stopAfterSellers = -1;  // -1: never
  int sellersSeen = 0;
  int stopAfterPause = 0;  // the stop comes with this pause; 0: never
  int pausesSeen = 0;
  std::vector<std::string> calls;
  std::vector<FoundSeller> sellers;
};

TEST(Walk, TellsTheViewEachStepInOrderAndGivesEverySellerWithItsPageAndPlace) {
  ONLY_IN(mp::Format::kMarkup);
  RecordingView view;
  const SearchReport report = Walk(Text("dress~2/3"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete);
  EXPECT_EQ(report.pageCount, 2);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"received 0 s=0", "count 2", "pause 0", "page 1",
                                                  "received 1 s=0", "pause 1", "page 2",
                                                  "received 2 s=40", "pause 2"}))
      << "the count's request, a pause, then the walk from offset 0";
  ASSERT_EQ(view.sellers.size(), 80u);
  // Page 1 is full: its 40 sellers from the last (place 40) to the first. Page 2 holds 3.
  const auto ids = mp::SellerIds("dress~2/3", 40);
  for (int pass = 0; pass < 40; ++pass) {
    EXPECT_EQ(view.sellers[pass].page, 1);
    EXPECT_EQ(view.sellers[pass].item.position, 40 - pass);
    const FoundSeller& second = view.sellers[40 + pass];
    EXPECT_EQ(second.page, 2);
    if (pass < 3) {
      EXPECT_EQ(second.item.position, 3 - pass);
      EXPECT_EQ(std::string(second.item.nick.View()), ids[2 - pass]);
    } else {
      EXPECT_EQ(second.item.position, 0) << "an empty pass has no place";
      EXPECT_TRUE(second.item.nick.IsEmpty());
    }
  }
}

// Each format's reader gives the item's fields as the simulator's page of that format shows
// them: the same title, price, sales and place whatever the format (escaped in the markup,
// highlighted with tags in the API's answer), the links where the format has them, and the
// advertised flag where the format says it.
TEST(Walk, EveryFormatGivesEachItemsFieldsAsItsPagesShowThem) {
  const std::string keyword = "dress~2/9";
  RecordingView view;
  const SearchReport report = Walk(Text(keyword), view);
  ASSERT_EQ(report.end, SearchEnd::kComplete);
  const int perPage = mp::ResultsPerPage(rules.format);
  const bool api = rules.format == mp::Format::kApi;
  int checked = 0;
  int advertised = 0;
  for (const FoundSeller& seller : view.sellers) {
    if (seller.item.nick.IsEmpty()) continue;
    const mp::ResultPage page = mp::PageItems(keyword, (seller.page - 1) * perPage, rules);
    ASSERT_LE(seller.item.position, static_cast<std::int32_t>(page.items.size()));
    const mp::ResultItem& shown = page.items[static_cast<std::size_t>(seller.item.position - 1)];
    SCOPED_TRACE("page " + std::to_string(seller.page) + " place " +
                 std::to_string(seller.item.position));
    const SellerItem& item = seller.item;
    EXPECT_EQ(item.itemId, std::to_string(shown.itemId));
    EXPECT_EQ(item.title, mp::Utf8FromGbk(shown.title));
    EXPECT_EQ(item.price, mp::PriceText(shown));
    EXPECT_EQ(item.sales, mp::Utf8FromGbk(mp::SalesText(shown)));
    EXPECT_EQ(item.location, mp::Utf8FromGbk(shown.location));
    EXPECT_EQ(item.itemUrl, api ? "" : mp::ItemLink(shown));
    EXPECT_EQ(item.shopUrl, (api ? "https:" : "") + mp::ShopLink(shown));
    EXPECT_EQ(item.advertised, api ? (shown.advertised ? "1" : "0") : "");
    advertised += shown.advertised ? 1 : 0;
    ++checked;
  }
  EXPECT_EQ(checked, perPage + 9);
  if (api) {
    EXPECT_GT(advertised, 0) << "the API's pages hold advertised entries";
  }
}

TEST(Walk, AStopBeforeASellerLeavesThePageAndEndsAfterThePause) {
  RecordingView view;
  const int stopAt = mp::ResultsPerPage(rules.format) + 5;
  view.stopAfterSellers = stopAt;
  const SearchReport report = Walk(Text("dress~5"), view);
  EXPECT_EQ(report.end, SearchEnd::kStopped);
  EXPECT_EQ(report.pagesWalked, 2);
  EXPECT_EQ(view.sellers.size(), static_cast<std::size_t>(stopAt));
  EXPECT_EQ(view.calls.back(), "pause 2");
}

TEST(Walk, AStopDuringAPauseEndsTheWalkUnlessEveryPageIsIn) {
  ONLY_IN(mp::Format::kMarkup);  // 40 passes a page; the walk's rule is the same in every format
  const struct {
    const char* label;
    int stopAfterPause;
    SearchEnd end;
    int pagesWalked;
    int sellers;
  } cases[] = {
      {"after the count, before the first page", 1, SearchEnd::kStopped, 0, 0},
      {"after the first of three pages", 2, SearchEnd::kStopped, 1, 40},
      {"after the second of three pages", 3, SearchEnd::kStopped, 2, 80},
      {"after the last page: nothing is missing", 4, SearchEnd::kComplete, 3, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    view.stopAfterPause = c.stopAfterPause;
    const SearchReport report = Walk(Text("dress~3"), view);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.pagesWalked, c.pagesWalked);
    EXPECT_EQ(view.sellers.size(), static_cast<std::size_t>(c.sellers));
  }
}

TEST(Walk, APageThatCameWithNoBytesIsAskedOnceMoreAfterAPauseTheFirstPageToo) {
  ONLY_IN(
      mp::Format::kMarkup);  // the markup's offsets; the walk's rule is the same in every format
  const struct {
    const char* label;
    const char* keyword;
    SearchEnd end;
    std::vector<std::string> calls;
    std::vector<std::int32_t> lost;
  } cases[] = {
      {"the first page cut once",
       "dress~1~cut@1",
       SearchEnd::kComplete,
       {"received 0 s=0", "pause 0", "received 0 s=0", "count 1", "pause 0", "page 1",
        "received 1 s=0", "pause 1", "received 1 s=0", "pause 1"},
       {}},
      {"the first page cut every time",
       "dress~1~lost@1",
       SearchEnd::kNetworkError,
       {"received 0 s=0", "pause 0", "received 0 s=0",
        "box \xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3"},  // 网络错误
       {}},
      {"a later page cut every time",
       "dress~2~lost@2",
       SearchEnd::kComplete,
       {"received 0 s=0", "count 2", "pause 0", "page 1", "received 1 s=0", "pause 1", "page 2",
        "received 2 s=40", "pause 2", "received 2 s=40", "pause 2",
        "box \xB2\xBF\xB7\xD6\xD2\xB3\xC3\xE6\xC8\xB1\xCA\xA7"},  // 部分页面缺失
       {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    const SearchReport report = Walk(Text(c.keyword), view);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(view.calls, c.calls);
    EXPECT_EQ(report.lostPages, c.lost);
  }
}

TEST(Walk, AFirstPageWithNoResultsAsksForLoginAndChangesNothingOfTheView) {
  RecordingView view;
  const SearchReport report = Walk(Text("dress~slider"), view);
  // The API's check says it is one (淘宝要求验证) and keeps its address; a page no reader knows is
  // 无法识别页面.
  const bool api = rules.format == mp::Format::kApi;
  EXPECT_EQ(report.end, api ? SearchEnd::kCheckPage : SearchEnd::kUnrecognised);
  EXPECT_EQ(report.checkAddress.IsEmpty(), !api);
  // The search page (and, in a format that asks its first page itself, a pause and that page),
  // then the ask.
  std::vector<std::string> expected{"received 0 s=0",
                                    api ? "ask \xCC\xD4\xB1\xA6\xD2\xAA\xC7\xF3\xD1\xE9\xD6\xA4"
                                        : "ask \xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xD2\xB3\xC3\xE6"};
  if (api) expected.insert(expected.begin() + 1, {"pause 0", "received 0 s=0"});
  EXPECT_EQ(view.calls, expected);
  EXPECT_TRUE(view.sellers.empty());
}

TEST(Walk, AKeywordThatMatchesNothingEndsWithItsBoxAndNoCount) {
  RecordingView view;
  const SearchReport report = Walk(Text("\xCE\xDE\xBD\xE1\xB9\xFB"), view);  // 无结果
  EXPECT_EQ(report.end, SearchEnd::kNoResult);
  std::vector<std::string> expected{"received 0 s=0",
                                    "box \xB9\xD8\xBC\xFC\xB4\xCA\xB4\xED\xCE\xF3"};
  if (rules.format == mp::Format::kApi) {
    expected.insert(expected.begin() + 1, {"pause 0", "received 0 s=0"});
  }
  EXPECT_EQ(view.calls, expected);
}

// An answer of a format the walk knows that its reader cannot read as that format: the box
// names what was wrong and gives the format advice; no login is asked for, since none would
// help.
TEST(Walk, AFirstPageOfAKnownFormatThatCannotBeReadGetsTheFormatAdvice) {
  const struct {
    const char* label;
    const char* keyword;
    std::string page;
    const char* problem;  // code page 936, the start of the box's text
  } cases[] = {
      {"a page-config count that is a fraction", "broken~fraction",
       "<script>g_page_config = {\"mods\":{\"pager\":{\"data\":{\"totalPage\":2.5}}}};"
       "g_srp_loadCss();</script>",
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD g_page_config\xA3\xBAtotalPage"},
      {"a page-config object that does not parse", "broken~json",
       "<script>g_page_config = {\"mods\":{\"pager\":[}};g_srp_loadCss();</script>",
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD g_page_config\xA3\xBA\xCE\xDE\xB7\xA8\xBD\xE2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server->ServePage(c.keyword, c.page);
    RecordingView view;
    const SearchReport report = Walk(Text(c.keyword), view);
    EXPECT_EQ(report.end, SearchEnd::kUnrecognised);
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"received 0 s=0",
                                        "box \xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xD2\xB3\xC3\xE6"}))
        << "no login is asked for";
    const std::string message(report.message.View());
    EXPECT_EQ(message.rfind(c.problem, 0), 0u) << message;
    // 页面格式已变化
    EXPECT_NE(message.find("\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD\xD2\xD1\xB1\xE4\xBB\xAF"),
              std::string::npos);
    EXPECT_EQ(message.find("Cookie"), std::string::npos) << "no login advice";
  }
}

std::string Joined(const std::vector<FoundSeller>& sellers) {
  std::string all;
  for (const FoundSeller& seller : sellers) {
    all += std::to_string(seller.page) + "/" + std::to_string(seller.item.position) + " " +
           std::string(seller.item.nick.View()) + "\n";
  }
  return all;
}

// What a format that gives its sellers in page order gives for `pages` of `keyword`.
std::string InPageOrder(const std::string& keyword, const std::vector<int>& pages) {
  std::string all;
  for (int page : pages) {
    const auto ids = mp::SellerIds(keyword, (page - 1) * mp::ResultsPerPage(rules.format), rules);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      all += std::to_string(page) + "/" + std::to_string(i + 1) + " " + ids[i] + "\n";
    }
  }
  return all;
}

TEST(Walk, APageConfigSearchGivesEverySellerInPageOrderAtOffsetsOf44) {
  ONLY_IN(mp::Format::kPageConfig);
  const std::size_t before = server->Requests().size();
  RecordingView view;
  const SearchReport report = Walk(Text("dress~2/3"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete);
  EXPECT_EQ(report.pageCount, 2);
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"received 0 s=0", "count 2", "page 1", "received 1 s=0",
                                      "pause 1", "page 2", "received 2 s=44", "pause 2"}));
  EXPECT_EQ(Joined(view.sellers), InPageOrder("dress~2/3", {1, 2}));
  EXPECT_EQ(view.sellers.size(), 47u);
  // The search page is page 1, and is not asked again: one request a page.
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size() - before, 2u);
  EXPECT_NE(requests[before + 1].target.find("&s=44"), std::string::npos) << requests.back().target;
}

TEST(Walk, APageConfigSearchEndsAtACheckPageNamingTheFormatAndKeepsLostPagesNamed) {
  ONLY_IN(mp::Format::kPageConfig);
  struct Case {
    const char* label;
    const char* keyword;
    SearchEnd end;
    std::vector<int> pagesWithSellers;
    std::vector<std::int32_t> lost;
    const char* boxStart;  // code page 936
  };
  const Case cases[] = {
      {"a check from page 3 on",
       "dress~5~check@3",
       SearchEnd::kCheckPage,
       {1, 2},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD g_page_config"},  // 页面格式
      {"the last page lost every time",
       "dress~2~lost@2",
       SearchEnd::kComplete,
       {1},
       {2},
       "\xB5\xDA"
       "2"},  // 第2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    const SearchReport report = Walk(Text(c.keyword), view);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.lostPages, c.lost);
    EXPECT_EQ(Joined(view.sellers), InPageOrder(c.keyword, c.pagesWithSellers));
    EXPECT_EQ(std::string(report.message.View()).rfind(c.boxStart, 0), 0u) << report.message.View();
  }
}

TEST(Walk, AnApiSearchSignsItsCallsAndGivesEverySellerInPageOrderAtOffsetsOf48) {
  ONLY_IN(mp::Format::kApi);
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
  const std::size_t before = server->Requests().size();
  RecordingView view;
  const SearchReport report = Walk(Text("dress~2/3"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete) << report.message.View();
  EXPECT_EQ(report.pageCount, 2);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"received 0 s=0", "pause 0", "received 0 s=0",
                                                  "count 2", "page 1", "received 1 s=0", "pause 1",
                                                  "page 2", "received 2 s=48", "pause 2"}))
      << "the search page, a pause, then the API's first page, which is page 1";
  EXPECT_EQ(Joined(view.sellers), InPageOrder("dress~2/3", {1, 2}));
  EXPECT_EQ(view.sellers.front().item.shop.View(),
            std::string(view.sellers.front().item.nick.View()) + "\xB5\xC4\xB5\xEA");  // 的店
  // The search page, the call that only fetches the token, then one signed call a page (the
  // first answer is page 1: it is not asked again).
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size() - before, 4u);
  EXPECT_EQ(requests[before].target.rfind("/search?", 0), 0u);
  for (std::size_t i = before + 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].target.rfind("/h5/mtop.relationrecommend.wirelessrecommend.recommend/"
                                       "2.0/?jsv=",
                                       0),
              0u);
  }
}

TEST(Walk, AnApiTokenThatIsNoLongerKnownIsRenewedOnce) {
  ONLY_IN(mp::Format::kApi);
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
  ASSERT_TRUE(
      platform::InternetSetCookieA("https://h5api.m.taobao.com", "_m_h5_tk",
                                   "0123456789abcdef0123456789abcdef_1; Domain=.taobao.com"));
  const std::size_t before = server->Requests().size();
  RecordingView view;
  const SearchReport report = Walk(Text("dress~1/2"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete) << report.message.View();
  EXPECT_EQ(Joined(view.sellers), InPageOrder("dress~1/2", {1}));
  // The search page; page 1: the old token, then the renewed one; nothing more.
  EXPECT_EQ(server->Requests().size() - before, 3u);
}

// An API answer cut short is no answer: asked once more after a pause, then lost, as a page of
// any format is; the walk goes on. The page after the lost one carries the paging fields of the
// last answer that had them (page 1's), which the marketplace answers with results shifted;
// the page after that one has its own again.
TEST(Walk, AnApiAnswerCutShortIsAskedOnceMoreThenLost) {
  ONLY_IN(mp::Format::kApi);
  RecordingView view;
  mp::Faults cut;
  cut.cutAfter = 100;
  cut.onlyOffset = 48;
  server->SetFaults(cut);
  const SearchReport report = Walk(Text("dress~4"), view);
  server->SetFaults({});
  EXPECT_EQ(report.end, SearchEnd::kComplete) << report.message.View();
  EXPECT_EQ(report.lostPages, std::vector<std::int32_t>{2});
  std::vector<FoundSeller> besidePage3;
  std::size_t onPage3 = 0;
  for (const FoundSeller& seller : view.sellers) {
    if (seller.page == 3) {
      ++onPage3;
    } else {
      besidePage3.push_back(seller);
    }
  }
  EXPECT_EQ(Joined(besidePage3), InPageOrder("dress~4", {1, 4}));
  EXPECT_GT(onPage3, 0u);
}

// The token is taken from the newest `_m_h5_tk`: an old one stored for the whole domain beside
// the API host's own newer one does not sign the calls.
TEST(Walk, AnApiCallIsSignedWithTheNewestToken) {
  ONLY_IN(mp::Format::kApi);
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
  RecordingView first;
  ASSERT_EQ(Walk(Text("dress~1/1"), first).end, SearchEnd::kComplete);  // a token is stored
  std::string token;
  ASSERT_TRUE(platform::InternetGetCookieA("h5api.m.taobao.com", "_m_h5_tk", &token));
  // The same token, now the API host's own; then an unknown one for the domain, stored last.
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
  ASSERT_TRUE(
      platform::InternetSetCookieA("https://h5api.m.taobao.com", "_m_h5_tk",
                                   "0123456789abcdef0123456789abcdef_1; Domain=.taobao.com"));
  ASSERT_TRUE(platform::InternetSetCookieA("https://h5api.m.taobao.com", "_m_h5_tk",
                                           (token + "; Path=/").c_str()));
  const std::size_t before = server->Requests().size();
  RecordingView view;
  EXPECT_EQ(Walk(Text("dress~1/2"), view).end, SearchEnd::kComplete);
  EXPECT_EQ(server->Requests().size() - before, 2u)
      << "the search page and one call signed with the newer token: no renewal";
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
}

TEST(Walk, AnApiCallWithAWrongSignIsRefusedAsIllegal) {
  ONLY_IN(mp::Format::kApi);
  RecordingView view;
  ASSERT_EQ(Walk(Text("dress~1/1"), view).end, SearchEnd::kComplete);  // a token is stored
  std::string token;
  ASSERT_TRUE(platform::InternetGetCookieA("h5api.m.taobao.com", "_m_h5_tk", &token));
  Text address =
      ApiAddress(ApiData(Text("dress"), 1), token.substr(0, token.find('_')) + "x", 1700000000000);
  Text headers = ApiHeaders(DefaultChromeIdentity());
  const Bytes answer = FetchWhole(address, headers);
  EXPECT_NE(answer.View().find("FAIL_SYS_ILLEGAL_ACCESS"), std::string_view::npos);
  const ApiAnswer read = ReadApiFirstPage(answer, kApiCallback);
  EXPECT_EQ(read.page.kind, PageKind::kUnrecognised);
  EXPECT_EQ(read.code, "FAIL_SYS_ILLEGAL_ACCESS");
}

TEST(Walk, AnApiSearchMapsItsAnswersToTheWalksEnds) {
  ONLY_IN(mp::Format::kApi);
  struct Case {
    const char* label;
    const char* keyword;
    SearchEnd end;
    std::vector<int> pagesWithSellers;
    std::vector<std::int32_t> lost;
    const char* messageStart;  // code page 936
    bool realPauses = false;   // the pauses take their second, as the program's do
  };
  const Case cases[] = {
      {"a login wanted asks for cookies",
       "dress~login",
       SearchEnd::kLoginNeeded,
       {},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD mtop API\xA3\xBA\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8"
       "\xB4 FAIL_SYS_SESSION_EXPIRED"},
      {"a login that expires at page 2",
       "dress~3~expired@2",
       SearchEnd::kLoginNeeded,
       {1},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD mtop API\xA3\xBA\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8"
       "\xB4 FAIL_SYS_SESSION_EXPIRED"},
      {"a refused token is renewed once, then named",
       "dress~3~illegal@2",
       SearchEnd::kCheckPage,
       {1},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD mtop API\xA3\xBA\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8"
       "\xB4 FAIL_SYS_ILLEGAL_ACCESS"},
      {"a check on the first page",
       "dress~slider",
       SearchEnd::kCheckPage,
       {},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD mtop API\xA3\xBA\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8"
       "\xB4 FAIL_SYS_USER_VALIDATE"},
      {"a rate limit on page 2 twice: two waits, then its sellers",
       "dress~3~limit@2",
       SearchEnd::kComplete,
       {1, 2, 3},
       {},
       ""},
      {"a service's rate limit on the first page once",
       "dress~2~flow@1",
       SearchEnd::kComplete,
       {1, 2},
       {},
       ""},
      {"calls a second apart, a token's aside, meet no rate limit",
       "dress~3~pace@1",
       SearchEnd::kComplete,
       {1, 2, 3},
       {},
       "",
       true},
      {"a rate limit that stays: three waits, then a lost page",
       "dress~2~limitall@2",
       SearchEnd::kComplete,
       {1},
       {2},
       "\xB5\xDA"
       "2"},
      {"a check from page 3 on",
       "dress~5~check@3",
       SearchEnd::kCheckPage,
       {1, 2},
       {},
       "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD mtop API\xA3\xBA\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8"
       "\xB4 FAIL_SYS_USER_VALIDATE"},
      {"the last page lost every time",
       "dress~2~lost@2",
       SearchEnd::kComplete,
       {1},
       {2},
       "\xB5\xDA"
       "2"},  // 第2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    view.realPauses = c.realPauses;
    const SearchReport report = Walk(Text(c.keyword), view);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.lostPages, c.lost);
    EXPECT_EQ(Joined(view.sellers), InPageOrder(c.keyword, c.pagesWithSellers));
    EXPECT_EQ(std::string(report.message.View()).rfind(c.messageStart, 0), 0u)
        << report.message.View();
  }
}

// The waits a rate limit asks for, their length, where they are shown, and a stop in one.
TEST(Walk, ARateLimitWaitsThirtySixtyAndOneHundredTwentySecondsAndAStopEndsAWait) {
  ONLY_IN(mp::Format::kApi);
  std::vector<std::int32_t> waited;
  SetBusyWaitForTesting([&waited](std::int32_t seconds) { waited.push_back(seconds); });
  RecordingView view;
  const SearchReport lost = Walk(Text("dress~2~limitall@2"), view);
  EXPECT_EQ(waited, (std::vector<std::int32_t>{30, 60, 120}));
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "wait 2 30"), 1);
  EXPECT_EQ(lost.lostPages, std::vector<std::int32_t>{2});
  RecordingView stopped;
  stopped.stopInWait = true;
  const SearchReport report = Walk(Text("dress~3~limit@2"), stopped);
  EXPECT_EQ(report.end, SearchEnd::kStopped);
  EXPECT_EQ(Joined(stopped.sellers), InPageOrder("dress~3~limit@2", {1}));
  EXPECT_EQ(stopped.calls.back(), "wait 2 30");
  SetBusyWaitForTesting([](std::int32_t) {});
}

// Advertised entries are kept in page order with their sellers; a page holds 50 entries then.
TEST(Walk, AdvertisedEntriesAreKeptInPageOrder) {
  ONLY_IN(mp::Format::kApi);
  RecordingView view;
  const SearchReport report = Walk(Text("dress~2~ads@1"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete) << report.message.View();
  // Two advertised entries on each of the two pages, beside the results.
  ASSERT_EQ(view.sellers.size(),
            static_cast<std::size_t>(mp::ResultCount("dress~2~ads@1", rules) + 4));
  EXPECT_EQ(view.sellers[3].item.position, 4);
  EXPECT_EQ(std::string(view.sellers[3].item.nick.View()), mp::SellerId(9000 + 8));
}

// The request as the browser sends it: every header and parameter in order, for the default
// identity and for one in force; page 2 carries page 1's paging fields.
TEST(ApiRequest, CarriesEveryHeaderAndParameterOfTheBrowsersRequestInOrder) {
  ONLY_IN(mp::Format::kApi);
  const auto headersOf = [](const mp::LoggedRequest& request) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) {
      if (name != "Host" && name != "Cookie") lines.push_back(name + ": " + value);
    }
    return lines;
  };
  const auto parametersOf = [](const std::string& target) {
    std::vector<std::string> names;
    std::string rest = target.substr(target.find('?') + 1);
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t amp = rest.find('&', at);
      const std::string pair = rest.substr(at, amp == std::string::npos ? amp : amp - at);
      names.push_back(pair.substr(0, pair.find('=')) +
                      (pair.rfind("jsv=", 0) == 0 || pair.rfind("v=", 0) == 0 ||
                               pair.rfind("timeout=", 0) == 0 || pair.rfind("bx-ua=", 0) == 0 ||
                               pair.rfind("type=", 0) == 0 || pair.rfind("dataType=", 0) == 0
                           ? pair.substr(pair.find('='))
                           : std::string()));
      at = amp == std::string::npos ? amp : amp + 1;
    }
    return names;
  };
  const BrowserIdentity firefox{
      "Mozilla/5.0 (X11; Linux x86_64; rv:147.0) Gecko/20100101 Firefox/147.0", "", "", ""};
  const BrowserIdentity chrome = DefaultChromeIdentity();
  struct Case {
    const char* label;
    std::optional<BrowserIdentity> inForce;
    std::vector<std::string> headers;
  } cases[] = {
      {"no identity in force: a current desktop Chrome on this system",
       std::nullopt,
       {"sec-ch-ua-platform: \"Linux\"", "User-Agent: " + chrome.userAgent,
        "sec-ch-ua: " + ChromeBrands(kDefaultChromeMajor), "sec-ch-ua-mobile: ?0",
        "Accept: */*", "Sec-Fetch-Site: same-site", "Sec-Fetch-Mode: no-cors",
        "Sec-Fetch-Dest: script", "Referer: https://s.taobao.com/",
        "Accept-Language: zh-CN,zh;q=0.9"}},
      {"Firefox in force: its User-Agent and no client hints",
       firefox,
       {"User-Agent: " + firefox.userAgent, "Accept: */*", "Sec-Fetch-Site: same-site",
        "Sec-Fetch-Mode: no-cors", "Sec-Fetch-Dest: script", "Referer: https://s.taobao.com/",
        "Accept-Language: zh-CN,zh;q=0.9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetIdentityInForce(c.inForce);
    const std::size_t before = server->Requests().size();
    RecordingView view;
    const SearchReport report = Walk(Text("\xCA\xD6\xBB\xFA~2"), view);  // 手机
    SetIdentityInForce(std::nullopt);
    EXPECT_EQ(report.end, SearchEnd::kComplete) << report.message.View();
    const auto requests = server->Requests();
    ASSERT_GE(requests.size() - before, 3u);
    const mp::LoggedRequest& last = requests.back();
    EXPECT_EQ(headersOf(last), c.headers);
    EXPECT_EQ(parametersOf(last.target),
              (std::vector<std::string>{"jsv=2.7.4", "appKey", "t", "sign", "api", "v=2.0",
                                        "timeout=10000", "type=jsonp", "dataType=jsonp",
                                        "callback", "data", "bx-ua=fast-load"}));
    const mp::SearchQuery page2 = mp::ReadSearchTarget(last.target);
    EXPECT_EQ(page2.api.page, 2);
    const mp::ApiPaging fromPage1 =
        mp::ApiPagingOf("\xCA\xD6\xBB\xFA~2", 1, mp::ResultCount("\xCA\xD6\xBB\xFA~2", rules));
    EXPECT_EQ(page2.api.totalResults, fromPage1.totalResults);
    EXPECT_EQ(page2.api.sourceS, fromPage1.sourceS);
    EXPECT_EQ(page2.api.bcoffset, fromPage1.bcoffset);
    EXPECT_EQ(page2.api.ntoffset, fromPage1.ntoffset);
    EXPECT_NE(page2.api.data.find("\\\"q\\\":\\\"%E6%89%8B%E6%9C%BA~2\\\""), std::string::npos)
        << "q percent-encoded UTF-8: " << page2.api.data;
  }
}

// --- The choice of a format

TEST(ChooseSource, EachFormatsFirstPageChoosesItsReader) {
  mp::PageRules markup;
  markup.pageKb = 300;  // padded with script data that holds a page-config object of its own
  mp::PageRules pageConfig = markup;
  pageConfig.format = mp::Format::kPageConfig;
  struct Case {
    const char* label;
    std::string page;
    std::int32_t pageSize;
  } cases[] = {
      {"markup whose scripts hold a page-config object", mp::RenderPage("dress~3", 0, markup), 40},
      {"the page-config page", mp::RenderPage("dress~3", 0, pageConfig), 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.page.find("g_page_config"), std::string::npos);
    FetchedPage fetched;
    fetched.body = Bytes(c.page);
    const auto source = ChooseSource(Text("dress~3"), fetched);
    const ResultPage first = source->ReadFirst(fetched.body);
    EXPECT_EQ(first.kind, PageKind::kResults);
    EXPECT_EQ(first.pageCount, 3);
    EXPECT_EQ(first.pageSize, c.pageSize);
    EXPECT_EQ(source->ReadSellers(fetched.body).kind, PageKind::kResults);
  }
}

// --- The markup reader ---------------------------------------------------------------------

struct MarkupCase {
  const char* label;
  std::string page;
  std::vector<std::string> nicks;       // the first passes; the rest are empty
  std::vector<std::int32_t> positions;  // of those passes
  std::int32_t unread = 0;              // sellers the 40 passes did not reach
  bool restEmpty = true;                // the passes after those listed find no id
};

// A markup page of `count` sellers "s1" to "sCOUNT".
std::string Sellers(int count) {
  std::string page =
      "\xB9\xB2"
      "1\xD2\xB3";
  for (int i = 1; i <= count; ++i) page += "<a>s" + std::to_string(i) + "</a>J_WangWang";
  return page;
}

TEST(MarkupReader, PassesTakeEachSellerFromTheLastAndNameItsPlace) {
  const MarkupCase cases[] = {
      {"three sellers, the last first",
       "<a>a</a>J_WangWang<a>b</a>J_WangWang<a>c</a>J_WangWang",
       {"c", "b", "a"},
       {3, 2, 1}},
      {"an empty link is an empty id with a place",
       "<a>a</a>J_WangWang<a></a>J_WangWang",
       {"", "a"},
       {2, 1}},
      {"a marker with no link before it ends the sellers",
       "J_WangWang<a>b</a>J_WangWang",
       {"b", ""},
       {2, 0}},
      {"line breaks and tabs around an id are no part of it",
       "<a>\n\t a \r\n</a>J_WangWang",
       {"a"},
       {1}},
      {"a line feed inside an id leaves no id, for it would split a line of a file",
       "<a>a</a>J_WangWang<a>b\nc</a>J_WangWang<a>d\x7F</a>J_WangWang",
       {"", "", "a"},
       {3, 2, 1}},
      {"a page of 45 sellers: the first 5 are left unread, and counted",
       Sellers(45),
       {"s45", "s44"},
       {45, 44},
       5,
       false},
      {"a page of 40 sellers is read whole", Sellers(40), {"s40"}, {40}, 0, false},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read = ReadMarkupSellers(Text(c.page));
    EXPECT_EQ(read.kind, PageKind::kResults);
    EXPECT_EQ(read.unreadItems, c.unread);
    ASSERT_EQ(read.items.size(), 40u);
    for (std::size_t i = 0; i < c.nicks.size(); ++i) {
      EXPECT_EQ(std::string(read.items[i].nick.View()), c.nicks[i]) << i;
      EXPECT_EQ(read.items[i].position, c.positions[i]) << i;
    }
    for (std::size_t i = c.nicks.size(); i < 40 && c.restEmpty; ++i) {
      EXPECT_TRUE(read.items[i].nick.IsEmpty()) << i;
    }
  }
}

// Code page 936: 共 B9B2, 页 D2B3, full-width ０ to ９ A3B0 to A3B9.
TEST(MarkupReader, OnlyAPlainNumberBetweenTotalAndPageIsAPageCount) {
  const struct {
    const char* label;
    std::string page;
    PageKind kind;
    std::int32_t count;
    std::int32_t announced;
  } cases[] = {
      {"a count",
       "<b>\xB9\xB2"
       "12\xD2\xB3</b>",
       PageKind::kResults, 12, 0},
      {"spaces around it", "\xB9\xB2 7 \xD2\xB3", PageKind::kResults, 7, 0},
      {"no page at all",
       "\xB9\xB2"
       "0\xD2\xB3",
       PageKind::kResults, 0, 0},
      {"the most the marketplace shows",
       "\xB9\xB2"
       "100\xD2\xB3",
       PageKind::kResults, 100, 0},
      {"more than it shows is cut",
       "\xB9\xB2"
       "500\xD2\xB3",
       PageKind::kResults, 100, 500},
      {"nine digits are cut",
       "\xB9\xB2"
       "999999999\xD2\xB3",
       PageKind::kResults, 100, 999999999},
      {"full-width digits: 共１２页", "\xB9\xB2\xA3\xB1\xA3\xB2\xD2\xB3", PageKind::kResults, 12,
       0},
      {"mixed widths with spaces: 共 １0 页",
       "\xB9\xB2 \xA3\xB1"
       "0 \xD2\xB3",
       PageKind::kResults, 10, 0},
      {"ten full-width digits are too long",
       "\xB9\xB2\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0"
       "\xA3\xB0\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
      {"a full-width point is no digit: 共１．５页", "\xB9\xB2\xA3\xB1\xA3\xAE\xA3\xB5\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
      {"a login page: 中华人民共和国 ... 淘宝网首页",
       "\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1\xB9\xB2\xBA\xCD\xB9\xFA ICP "
       "\xCC\xD4\xB1\xA6\xCD\xF8\xCA\xD7\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
      {"a negative count", "\xB9\xB2-3\xD2\xB3", PageKind::kUnrecognised, 0, 0},
      {"a count too long to be one",
       "\xB9\xB2"
       "2000000000\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
      {"a fraction",
       "\xB9\xB2"
       "1.5\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
      {"nothing between", "\xB9\xB2\xD2\xB3", PageKind::kUnrecognised, 0, 0},
      {"a number and words",
       "\xB9\xB2"
       "3 more\xD2\xB3",
       PageKind::kUnrecognised, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read = ReadMarkupFirstPage(Text(c.page));
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.pageCount, c.count);
    EXPECT_EQ(read.announcedPageCount, c.announced);
  }
}

TEST(MarkupReader, APageWithNoMarkerIsNoResultPageButStillGivesItsPasses) {
  const ResultPage read = ReadMarkupSellers(Text("<html>slider</html>"));
  EXPECT_EQ(read.kind, PageKind::kUnrecognised);
  EXPECT_EQ(read.items.size(), 40u);
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  zorvane::marketplace::Options options;
  options.pages.pageKb = 4;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--format=page-config") {
      options.pages.format = zorvane::marketplace::Format::kPageConfig;
    }
    if (std::string(argv[i]) == "--format=api") {
      options.pages.format = zorvane::marketplace::Format::kApi;
      options.strict = true;
    }
  }
  zorvane::rules = options.pages;
  // The marketplace's waits (30 s and more) pass at once; the tests look at their lengths.
  zorvane::SetBusyWaitForTesting([](std::int32_t) {});
  return zorvane::testing_support::RunTestsAgainstSimulator(argc, argv, options, zorvane::server);
}
