// The walk and the markup reader, with no window: the walk against the marketplace simulator on
// a loopback port, seen through a view that records what it is told; the reader on small pages.
#include "search/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/markup_reader.h"
#include "tests/support/simulator_main.h"
#include "tools/marketplace/marketplace.h"

namespace zorvane {
namespace {

namespace mp = marketplace;
mp::Server* server = nullptr;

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
  }
  bool AskForLogin(const Text& title, const Text&) override {
    calls.push_back("ask " + std::string(title.View()));
    return false;
  }
  void ShowBox(const Text& title, const Text&) override {
    calls.push_back("box " + std::string(title.View()));
  }

  int stopAfterSellers = -1;  // -1: never
  int sellersSeen = 0;
  int stopAfterPause = 0;  // the stop comes with this pause; 0: never
  int pausesSeen = 0;
  std::vector<std::string> calls;
  std::vector<FoundSeller> sellers;
};

TEST(Walk, TellsTheViewEachStepInOrderAndGivesEverySellerWithItsPageAndPlace) {
  RecordingView view;
  const SearchReport report = Walk(Text("dress~2/3"), view);
  EXPECT_EQ(report.end, SearchEnd::kComplete);
  EXPECT_EQ(report.pageCount, 2);
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"received 0 s=0", "count 2", "page 1", "received 1 s=0",
                                      "pause 1", "page 2", "received 2 s=40", "pause 2"}));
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

TEST(Walk, AStopBeforeASellerLeavesThePageAndEndsAfterThePause) {
  RecordingView view;
  view.stopAfterSellers = 45;
  const SearchReport report = Walk(Text("dress~5"), view);
  EXPECT_EQ(report.end, SearchEnd::kStopped);
  EXPECT_EQ(report.pagesWalked, 2);
  EXPECT_EQ(view.sellers.size(), 45u);
  EXPECT_EQ(view.calls.back(), "pause 2");
}

TEST(Walk, AStopDuringAPauseEndsTheWalkUnlessEveryPageIsIn) {
  const struct {
    const char* label;
    int stopAfterPause;
    SearchEnd end;
    int sellers;
  } cases[] = {
      {"after the first of three pages", 1, SearchEnd::kStopped, 40},
      {"after the second of three pages", 2, SearchEnd::kStopped, 80},
      {"after the last page: nothing is missing", 3, SearchEnd::kComplete, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    view.stopAfterPause = c.stopAfterPause;
    const SearchReport report = Walk(Text("dress~3"), view);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.pagesWalked, c.stopAfterPause);
    EXPECT_EQ(view.sellers.size(), static_cast<std::size_t>(c.sellers));
  }
}

TEST(Walk, APageThatCameWithNoBytesIsAskedOnceMoreAfterAPauseTheFirstPageToo) {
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
       {"received 0 s=0", "pause 0", "received 0 s=0", "count 1", "page 1", "received 1 s=0",
        "pause 1", "received 1 s=0", "pause 1"},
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
       {"received 0 s=0", "count 2", "page 1", "received 1 s=0", "pause 1", "page 2",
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
  EXPECT_EQ(report.end, SearchEnd::kUnrecognised);
  ASSERT_EQ(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[1], "ask \xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xD2\xB3\xC3\xE6");  // 无法识别页面
  EXPECT_TRUE(view.sellers.empty());
}

// --- The markup reader ---------------------------------------------------------------------

struct MarkupCase {
  const char* label;
  const char* page;
  std::vector<std::string> nicks;       // the first passes; the rest are empty
  std::vector<std::int32_t> positions;  // of those passes
};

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
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ResultPage read = ReadMarkupSellers(Text(c.page));
    EXPECT_EQ(read.kind, PageKind::kResults);
    ASSERT_EQ(read.items.size(), 40u);
    for (std::size_t i = 0; i < c.nicks.size(); ++i) {
      EXPECT_EQ(std::string(read.items[i].nick.View()), c.nicks[i]) << i;
      EXPECT_EQ(read.items[i].position, c.positions[i]) << i;
    }
    for (std::size_t i = c.nicks.size(); i < 40; ++i) {
      EXPECT_TRUE(read.items[i].nick.IsEmpty()) << i;
    }
  }
}

// Code page 936: 共 B9B2, 页 D2B3.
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
  return zorvane::testing_support::RunTestsAgainstSimulator(argc, argv, options, zorvane::server);
}
