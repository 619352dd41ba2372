// Whole searches through the real main window, offscreen, against the marketplace simulator
// on a free loopback port: the keyword typed into 编辑框1, 按钮1 clicked, and the window, the
// program state and the simulator's request log read when the worker has ended, or at the
// worker's own moments: while it waits for a page that the simulator holds, in its pause after
// a page (which the test takes over), and while its message box is open.
#include "app/search_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_controls.h"
#include "app/search_table.h"
#include "app/shell.h"
#include "platform/codepage/codepage.h"
#include "platform/windows/gui_services.h"
#include "search/page_pause.h"
#include "tests/support/simulator_main.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
namespace mp = marketplace;

mp::Server* server = nullptr;
const mp::PageRules kRules{.forcedPages = -1, .noResultKeywords = {"nothing"}, .pageKb = 60};

QString FromGbk(std::string_view bytes) {
  return QString::fromStdU16String(platform::DecodeCodePage(platform::CP_GBK, bytes));
}

struct Box {
  QString title, text;
  bool searchEnabled = false;  // 按钮1 while the box was open
  bool operator==(const Box&) const = default;
};
// The offer, after 否 to the login question, to keep the page that was not recognised.
const QString kSaveOffer = QString::fromUtf8(
    "是否将收到的页面保存到文件，以便报告新的页面格式？（只保存页面本身，不含Cookie）");
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{" << box.title.toStdString() << ", " << box.text.toStdString()
       << (box.searchEnabled ? ", 按钮1 enabled}" : ", 按钮1 disabled}");
}

// The worker's pause after each page, taken over: each pause notes whether 按钮1 is disabled at
// that moment, and the pause after the page the test holds waits until the test lets it go.
class Pauses {
 public:
  struct Seen {
    std::int32_t page;
    bool searchDisabled;
    bool operator==(const Seen&) const = default;
  };

  // On the worker's thread, in place of the pause.
  void Pause(std::int32_t page) {
    const bool disabled = platform::IsDisabled(mainWindow.按钮1);
    std::unique_lock lock(mutex_);
    seen_.push_back({page, disabled});
    if (page != holdAfter_) return;
    waiting_ = true;
    released_.wait(lock, [&] { return holdAfter_ != page; });
    waiting_ = false;
  }

  void HoldAfter(std::int32_t page) {
    std::lock_guard lock(mutex_);
    holdAfter_ = page;
  }
  // True while the worker waits in the held pause.
  bool Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      holdAfter_ = -1;
    }
    released_.notify_all();
  }
  std::vector<Seen> SeenSoFar() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::int32_t holdAfter_ = -1;
  bool waiting_ = false;
  std::vector<Seen> seen_;
};

class SearchWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    server->SetFaults({});
    server->ReleaseHeldAnswers();
    firstRequest_ = server->Requests().size();
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    SetPagePauseForTesting([pauses = pauses_](std::int32_t page) { pauses->Pause(page); });
  }

  void TearDown() override {
    // A test that failed half-way may have left the worker held.
    pauses_->Release();
    server->ReleaseHeldAnswers();
    WaitUntil([] { return !IsSearchRunning(); }, 30s);
    SetPagePauseForTesting({});
    window_.reset();
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = window_->findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* SearchButton() { return Find<QPushButton>("按钮1"); }
  QPushButton* StopButton() { return Find<QPushButton>("按钮2"); }
  QListWidget* List() { return Find<QListWidget>("列表框1"); }
  QString PageCountLabel() { return Find<QLabel>("标签2")->text(); }
  QString CurrentPageLabel() { return Find<QLabel>("标签3")->text(); }

  // Runs the event loop, answering message boxes with OK, and a 是/否 question with the next of
  // `answers_` (否 when none is left), until `done` holds.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return WaitUntil(done, limit, true);
  }
  // The same, leaving message boxes open.
  bool WaitWithBoxesOpen(const std::function<bool()>& done) { return WaitUntil(done, 20s, false); }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 bool answerBoxes) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      for (QWidget* window : answerBoxes ? QApplication::topLevelWidgets() : QWidgetList()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        boxes_.push_back({box->windowTitle(), box->text(), SearchButton()->isEnabled()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
          ok->click();
          continue;
        }
        QMessageBox::StandardButton answer = QMessageBox::No;
        if (!answers_.empty()) {
          answer = answers_.front();
          answers_.erase(answers_.begin());
        }
        if (box->button(answer) == nullptr) {
          ADD_FAILURE() << "a box with neither OK nor 是 and 否";
          box->close();
          continue;
        }
        box->button(answer)->click();
      }
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  void Search(const std::string& keyword) {
    Find<QLineEdit>("编辑框1")->setText(FromGbk(keyword));
    SearchButton()->click();
  }

  void SearchToTheEnd(const std::string& keyword) {
    Search(keyword);
    ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }, 60s)) << "the search never ended";
  }

  // The `s` of each search request since the test began.
  std::vector<int> RequestedOffsets() {
    std::vector<int> offsets;
    const auto requests = server->Requests();
    for (std::size_t i = firstRequest_; i < requests.size(); ++i) {
      const std::string& target = requests[i].target;
      const auto s = target.rfind("&s=");
      offsets.push_back(s == std::string::npos ? -1 : std::atoi(target.c_str() + s + 3));
    }
    return offsets;
  }

  std::vector<QString> Items() {
    std::vector<QString> items;
    for (int i = 0; i < List()->count(); ++i) items.push_back(List()->item(i)->text());
    return items;
  }

  // What a page adds to 列表框1: its ids from the last to the first, then empty items.
  static std::vector<QString> ExpectedItems(const std::string& keyword, int offset) {
    const auto ids = mp::SellerIds(keyword, offset, kRules);
    std::vector<QString> items;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) items.push_back(FromGbk(*id));
    items.resize(40);
    return items;
  }

  // What pages 1 to `pages` of a keyword add to 列表框1.
  static std::vector<QString> ExpectedWalk(const std::string& keyword, int pages) {
    std::vector<QString> items;
    for (int page = 0; page < pages; ++page) {
      const auto ids = ExpectedItems(keyword, page * 40);
      items.insert(items.end(), ids.begin(), ids.end());
    }
    return items;
  }

  // The search's table (search_table.h) with its times taken out, each checked to be one.
  static std::vector<SellerRow> UntimedTable() {
    std::vector<SellerRow> rows = SearchTableRows();
    for (SellerRow& row : rows) {
      EXPECT_EQ(row.found.size(), 20u) << row.found;
      EXPECT_TRUE(row.found.starts_with("20") && row.found.ends_with('Z')) << row.found;
      row.found.clear();
    }
    return rows;
  }

  // What pages 1 to `pages` of a keyword (ASCII) put in the search's table: a row for each id,
  // in list order, with its place in page order.
  static std::vector<SellerRow> ExpectedTable(const std::string& keyword, int pages) {
    std::vector<SellerRow> rows;
    for (int page = 0; page < pages; ++page) {
      const auto ids = mp::SellerIds(keyword, page * 40, kRules);
      const mp::ResultPage shown = mp::PageItems(keyword, page * 40, kRules);
      for (std::size_t i = ids.size(); i-- > 0;) {
        if (ids[i].empty()) continue;
        const mp::ResultItem& item = shown.items.at(i);
        rows.push_back({keyword, page + 1, static_cast<std::int32_t>(i + 1),
                        FromGbk(ids[i]).toStdString(), "", "", "", std::to_string(item.itemId),
                        mp::Utf8FromGbk(item.title), mp::PriceText(item),
                        mp::Utf8FromGbk(mp::SalesText(item)), mp::Utf8FromGbk(item.location),
                        mp::ItemLink(item), mp::ShopLink(item), ""});
      }
    }
    return rows;
  }

  std::unique_ptr<QWidget> window_;
  std::shared_ptr<Pauses> pauses_ = std::make_shared<Pauses>();
  std::vector<Box> boxes_;
  std::vector<QMessageBox::StandardButton> answers_;
  std::size_t firstRequest_ = 0;
};

using Seen = Pauses::Seen;

TEST_F(SearchWorkerTest, WalksEveryPageAndCollectsTheIdsInReversePageOrder) {
  const std::string keyword = "dress~3/25";  // 3 pages, 25 results on the last
  SearchToTheEnd(keyword);

  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80}));
  std::vector<QString> expected;
  for (int offset : {0, 40, 80}) {
    const auto page = ExpectedItems(keyword, offset);
    expected.insert(expected.end(), page.begin(), page.end());
  }
  EXPECT_EQ(Items(), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), QString()), 15) << "a short last page";
  EXPECT_EQ(UntimedTable(), ExpectedTable(keyword, 3)) << "each id's row for 导出到文件…";
  EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共3页"));
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找3页"));
  EXPECT_EQ(pauses_->SeenSoFar(), (std::vector<Seen>{{0, true}, {1, true}, {2, true}, {3, true}}))
      << "按钮1 is disabled while the walk runs";
  EXPECT_TRUE(SearchButton()->isEnabled()) << "and enabled once it has ended";
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止")) << "the worker never writes it";
  EXPECT_EQ(resultOffset, 120);
  EXPECT_TRUE(boxes_.empty());

  // Each request is the search address of its offset, as the marketplace is asked for it.
  const auto requests = server->Requests();
  const auto& last = requests.back();
  EXPECT_EQ(last.method, "GET");
  const std::string_view address = searchUrl.View();
  ASSERT_TRUE(address.starts_with("https://s.taobao.com/search?q=%64%72%65%73%73%7E%33%2F%32%35&"));
  EXPECT_TRUE(address.ends_with("&s=80#J_FilterTabBar"));
  EXPECT_EQ(last.target, address.substr(std::string_view("https://s.taobao.com").size()));
  // The Cookie line stands wherever libcurl puts it: no server depends on its place.
  std::vector<std::string> names;
  for (const auto& [name, value] : last.headers) {
    if (name != "Cookie") names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept", "Referer",
                                             "Accept-Language"}));
  const auto header = [&](const std::string& name) {
    for (const auto& [n, v] : last.headers)
      if (n == name) return v;
    return std::string();
  };
  EXPECT_EQ(header("Host"), "s.taobao.com");
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(header("Referer"), std::string(searchUrl.View()));
  EXPECT_EQ(header("Accept-Language"), "zh-cn");
  EXPECT_NE(header("Cookie").find("thw=cn"), std::string::npos) << "cookies set by answers";
}

// 编辑框2 lies out of sight: the worker's page is kept as its content, and laid out in the box
// only once the user tabs into it; what the user types there is what the next read gives.
TEST_F(SearchWorkerTest, ThePageStoreShowsTheLastPageOnlyWhenTheUserTabsIntoIt) {
  const std::string keyword = "dress~2/3";
  SearchToTheEnd(keyword);
  auto* store = Find<QPlainTextEdit>("编辑框2");
  EXPECT_TRUE(store->toPlainText().isEmpty()) << "no page was laid out for nobody";
  const std::string lastPage = mp::RenderPage(keyword, 40, kRules);
  EXPECT_EQ(platform::ReadContent(mainWindow.编辑框2).View(), lastPage);

  QApplication::setActiveWindow(window_.get());
  store->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(store->hasFocus());
  const QString shown = store->toPlainText();
  EXPECT_EQ(shown.size(), FromGbk(lastPage).remove(u'\r').size());
  EXPECT_TRUE(shown.contains(FromGbk(mp::SellerIds(keyword, 40, kRules).front())));

  store->selectAll();
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(store, &typed);
  EXPECT_EQ(platform::ReadContent(mainWindow.编辑框2), Text("a"));
}

// The ids of the simulator's pages as the worker reads them, for keywords that the pages echo.
TEST_F(SearchWorkerTest, ReadsTheIdsOfEveryKindOfPage) {
  const std::string baobei = "\xB1\xA6\xB1\xB4";               // 宝贝
  const std::string gongXiangYe = "\xB9\xB2\xCF\xED\xD2\xB3";  // 共享页
  const struct {
    const char* label;
    std::string keyword;
    int pages;
  } cases[] = {
      {"a GBK keyword, a short last page", baobei + "~2/7", 2},
      {"a keyword holding 共 and 页 is shown after the count", gongXiangYe + "~2", 2},
      {"a keyword holding the marker and a link's end adds no id", "J_WangWang</a>~1/3", 1},
      {"one full page", "one~1/40", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SearchToTheEnd(c.keyword);
    EXPECT_EQ(Items(), ExpectedWalk(c.keyword, c.pages));
    EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共%1页").arg(c.pages));
  }
}

// Pages of the test's own, each answering every offset: "共1页", then the links and markers.
// The worker reads the ids from the last marker backwards, 40 passes a page.
TEST_F(SearchWorkerTest, IdWalkEdges) {
  const std::string count = "<p>\xB9\xB2\x31\xD2\xB3</p>\n";  // 共1页
  const struct {
    const char* label;
    std::string links;
    std::vector<QString> ids;  // then empty items up to 40
  } cases[] = {
      {"an empty link in mid-page gives an empty item, and the walk goes on",
       "<a>A</a>J_WangWang <a></a>J_WangWang <a>C</a>J_WangWang",
       {"C", "", "A"}},
      {"a marker with no </a> before it ends the walk",
       "J_WangWang <a>A</a>J_WangWang <a>B</a>J_WangWang",
       {"B", "A"}},
      // The next marker is sought from the </a>, so the marker right before a later marker
      // is passed over and its link not read twice.
      {"two markers with no </a> between them",
       "<a>A</a>J_WangWang J_WangWang <a>B</a>J_WangWang",
       {"B", "A"}},
      {"the id is what follows the last > before the </a>",
       "<a href=\"x\"><span class=\"nick\"></span>Nick</a> J_WangWang",
       {"Nick"}},
      {"no marker at all", "<a>A</a> <a>B</a>", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string keyword = "crafted-" + std::to_string(++n);
    server->ServePage(keyword, count + c.links);
    SearchToTheEnd(keyword);
    std::vector<QString> expected = c.ids;
    expected.resize(40);
    EXPECT_EQ(Items(), expected);
  }
}

TEST_F(SearchWorkerTest, ASecondSearchStartsAtItsFirstResult) {
  SearchToTheEnd("first~2");
  firstRequest_ = server->Requests().size();
  SearchToTheEnd("second~2");
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
  EXPECT_EQ(Items().front(), ExpectedItems("second~2", 0).front());
  EXPECT_EQ(resultOffset, 80);
}

TEST_F(SearchWorkerTest, EndsAtOnceWhenThePageCountIsZero) {
  List()->addItem("left from before");
  SearchToTheEnd("empty~0");
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0}));
  EXPECT_TRUE(Items().empty()) << "the list is cleared";
  EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共0页"));
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找0页")) << "untouched";
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(resultOffset, 0);
}

// Each first page that is no result page gives a box and leaves the window as an earlier
// search left it. 按钮1 is enabled while a closing box is open; the question whether to bring in
// login cookies holds it, since the search may go on.
TEST_F(SearchWorkerTest, FirstPageFailuresShowABoxAndChangeNothingElse) {
  const Box noResult{QString::fromUtf8("关键词错误"),
                     QString::fromUtf8("很抱歉，没有找到符合条件的宝贝 "), true};
  const Box unreachable{QString::fromUtf8("网络错误"),
                        QString::fromUtf8("无法连接到搜索服务器，请检查网络后重试"), true};
  const Box unrecognised{
      QString::fromUtf8("无法识别页面"),
      QString::fromUtf8(
          "未能识别搜索结果页面，可能需要登录或验证。\n是否现在导入浏览器中的登录Cookie后重试？"),
      false};
  const struct {
    const char* label;
    std::string keyword;
    mp::Faults faults;
    std::string servedPage;  // the answer to every search for the keyword, when not empty
    Box box;
    std::vector<int> offsets;  // of the requests; -1 for one that is no search
  } cases[] = {
      {"no result", "nothing", {}, {}, noResult, {0}},
      {"marketplace unreachable: asked twice",
       "dress~3",
       {.closeWithoutAnswer = true},
       {},
       unreachable,
       {0, 0}},
      {"a login wall: a redirect to a login page", "dress~login", {}, {}, unrecognised, {0, -1}},
      {"a slider check page", "dress~slider", {}, {}, unrecognised, {0}},
      {"an error page with status 503", "dress~busy", {}, {}, unrecognised, {0}},
      {"no 页 after the 共", "no-page-word", {}, "<p>\xB9\xB2\xCF\xED 12</p>", unrecognised, {0}},
      {"neither 共 nor 页", "neither", {}, "<html><body>hello</body></html>", unrecognised, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SearchToTheEnd("earlier~1/3");
    const std::vector<QString> earlier = Items();
    ASSERT_EQ(earlier, ExpectedWalk("earlier~1/3", 1));
    const std::vector<SellerRow> earlierTable = SearchTableRows();
    if (!c.servedPage.empty()) server->ServePage(c.keyword, c.servedPage);
    server->SetFaults(c.faults);
    firstRequest_ = server->Requests().size();
    boxes_.clear();
    answers_ = {QMessageBox::No};
    Search(c.keyword);
    ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
    server->SetFaults({});
    std::vector<Box> expected{c.box};
    if (c.box == unrecognised) expected.push_back({unrecognised.title, kSaveOffer, false});
    EXPECT_EQ(boxes_, expected);
    EXPECT_EQ(RequestedOffsets(), c.offsets);
    if (c.offsets ==
        std::vector<int>{0, -1}) {  // the login wall sent the worker on to its login page
      EXPECT_TRUE(server->Requests()[firstRequest_ + 1].target.starts_with("/member/login.jhtml?"));
    }
    EXPECT_EQ(Items(), earlier);
    EXPECT_EQ(SearchTableRows(), earlierTable);
    EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共1页"));
    EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找1页"));
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止"));
    EXPECT_EQ(resultOffset, 0);
  }
}

// Walks that meet trouble after the first page, each run through RunSearch on a thread of the
// test's own, in a fresh window: a check page ends the walk with a box and keeps what was found;
// a page that comes with no bytes is asked once more, and a page lost twice is named at the end.
TEST_F(SearchWorkerTest, TroubleOnTheWayEndsTheWalkOrIsNamedAndKeepsWhatWasFound) {
  const QString checkTail = QString::fromUtf8(
      "页没有找到任何旺旺，可能需要登录、验证，或页面格式已变化；"
      "搜索已停止，已找到的旺旺都保留在列表中");
  const QString interrupted = QString::fromUtf8("搜索中断");
  const QString lostTitle = QString::fromUtf8("部分页面缺失");
  const QString lostTail = QString::fromUtf8("页未能取得（网络错误），其余页面的旺旺都在列表中");
  // 按钮1 is enabled while the question is open: these searches run without StartSearch, which
  // is what disables it from the click on.
  const Box unrecognised{
      QString::fromUtf8("无法识别页面"),
      QString::fromUtf8(
          "未能识别搜索结果页面，可能需要登录或验证。\n是否现在导入浏览器中的登录Cookie后重试？"),
      true};
  struct Ask {
    std::string rules;      // after the keyword, which has 5 pages
    int stopInPauseOf = 0;  // 按钮2 pressed in the first pause after this page's first ask
    int stopInFetchOf = 0;  // 按钮2 pressed while this page's answer is held
  };
  struct Shows {
    std::vector<int> offsets;  // of the requests, in order
    std::vector<int> pages;    // what 列表框1 holds, page by page; 0: 40 empty items
    int currentPage;           // 标签3's page; 0: as it was before the search
    std::vector<Box> boxes;
  };
  struct Report {
    SearchEnd end;
    std::int32_t pageCount, pagesWalked;
    std::vector<std::int32_t> lostPages;
  };
  const struct {
    const char* label;
    Ask ask;
    Shows shows;
    Report report;
  } cases[] = {
      {"a check page at page 1 is the first page's trouble",
       {"~check@1"},
       {{0}, {}, 0, {unrecognised, {unrecognised.title, kSaveOffer, true}}},
       {SearchEnd::kUnrecognised, 0, 0, {}}},
      {"a check page at page 2 ends the walk after its empty items",
       {"~check@2"},
       {{0, 0, 40}, {1, 0}, 2, {{interrupted, "第2" + checkTail, true}}},
       {SearchEnd::kCheckPage, 5, 2, {}}},
      {"a check page at page 4 of 5: nothing after it is asked for",
       {"~check@4"},
       {{0, 0, 40, 80, 120}, {1, 2, 3, 0}, 4, {{interrupted, "第4" + checkTail, true}}},
       {SearchEnd::kCheckPage, 5, 4, {}}},
      {"a stop during the check page's fetch wins: no box",
       {.rules = "~check@3", .stopInFetchOf = 3},
       {{0, 0, 40, 80}, {1, 2}, 3, {}},
       {SearchEnd::kStopped, 5, 3, {}}},
      {"a page cut once is asked again after the pause and its ids arrive",
       {"~cut@3"},
       {{0, 0, 40, 80, 80, 120, 160}, {1, 2, 3, 4, 5}, 5, {}},
       {SearchEnd::kComplete, 5, 5, {}}},
      {"a page cut every time keeps its empty items, the walk goes on, the end names it",
       {"~lost@3"},
       {{0, 0, 40, 80, 80, 120, 160}, {1, 2, 0, 4, 5}, 5, {{lostTitle, "第3" + lostTail, true}}},
       {SearchEnd::kComplete, 5, 5, {3}}},
      {"two pages lost are both named, in order",
       {"~lost@2~lost@4"},
       {{0, 0, 40, 40, 80, 120, 120, 160},
        {1, 0, 3, 0, 5},
        5,
        {{lostTitle, QString::fromUtf8("第2、4") + lostTail, true}}},
       {SearchEnd::kComplete, 5, 5, {2, 4}}},
      {"a check page after a lost page: its box alone, the lost page reported",
       {"~lost@2~check@4"},
       {{0, 0, 40, 40, 80, 120}, {1, 0, 3, 0}, 4, {{interrupted, "第4" + checkTail, true}}},
       {SearchEnd::kCheckPage, 5, 4, {2}}},
      {"a stop in the retry's pause: no second ask, no box",
       {.rules = "~cut@3", .stopInPauseOf = 3},
       {{0, 0, 40, 80}, {1, 2}, 3, {}},
       {SearchEnd::kStopped, 5, 3, {}}},
      {"a stop in the retry's pause after a lost page: the lost page is named",
       {.rules = "~lost@2~cut@3", .stopInPauseOf = 3},
       {{0, 0, 40, 40, 80}, {1, 0}, 3, {{lostTitle, "第2" + lostTail, true}}},
       {SearchEnd::kStopped, 5, 3, {2}}},
  };
  static int run = 0;  // a keyword of each run's own: a page cut once is cut by turns
  ++run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string keyword = "trouble" + std::to_string(run) + "~5" + c.ask.rules;
    window_.reset();
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    const QString pageCountBefore = PageCountLabel();
    const QString currentPageBefore = CurrentPageLabel();
    firstRequest_ = server->Requests().size();
    boxes_.clear();
    if (c.ask.stopInPauseOf > 0) pauses_->HoldAfter(c.ask.stopInPauseOf);
    if (c.ask.stopInFetchOf > 0) server->HoldAnswers(40 * (c.ask.stopInFetchOf - 1));
    Find<QLineEdit>("编辑框1")->setText(FromGbk(keyword));

    std::atomic<bool> ended{false};
    SearchReport report;
    std::thread worker([&] {
      report = RunSearch();
      platform::WaitForWrites();
      ended = true;
    });
    if (c.ask.stopInPauseOf > 0) {
      EXPECT_TRUE(WaitUntil([&] { return pauses_->Waiting() || ended; }));
      StopButton()->click();
      pauses_->Release();
    }
    if (c.ask.stopInFetchOf > 0) {
      EXPECT_TRUE(WaitUntil([&] { return server->HeldAnswers() == 1 || ended; }));
      StopButton()->click();
      server->ReleaseHeldAnswers();
    }
    const bool done = WaitUntil([&] { return ended.load(); }, 60s);
    worker.join();
    ASSERT_TRUE(done) << "the search never ended";
    server->ReleaseHeldAnswers();

    EXPECT_EQ(RequestedOffsets(), c.shows.offsets);
    std::vector<QString> expected;
    for (int page : c.shows.pages) {
      const auto items =
          page == 0 ? std::vector<QString>(40) : ExpectedItems(keyword, 40 * (page - 1));
      expected.insert(expected.end(), items.begin(), items.end());
    }
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(PageCountLabel(),
              c.report.pageCount > 0 ? QString::fromUtf8("一共5页") : pageCountBefore);
    EXPECT_EQ(CurrentPageLabel(), c.shows.currentPage > 0
                                      ? QString::fromUtf8("当前查找%1页").arg(c.shows.currentPage)
                                      : currentPageBefore);
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_EQ(boxes_, c.shows.boxes) << "with 按钮1's state while each box shows";
    EXPECT_EQ(report.end, c.report.end);
    EXPECT_EQ(report.pageCount, c.report.pageCount);
    EXPECT_EQ(report.pagesWalked, c.report.pagesWalked);
    EXPECT_EQ(report.lostPages, c.report.lostPages);
    const Box shown = c.shows.boxes.empty() ? Box{} : c.shows.boxes.front();
    EXPECT_EQ(FromGbk(report.title.View()), shown.title);
    EXPECT_EQ(FromGbk(report.message.View()), shown.text);
  }
}

// The login cookie asker of the test below: counts its calls, gives what it is told to (true:
// the user pressed 确定) and, when told to, serves the keyword's pages from then on (as the
// marketplace does once the right cookies are there).
struct Asker {
  static bool Ask() {
    ++calls;
    if (lifts) server->ServePage(keyword, mp::RenderPage("walled~2", 0, kRules));
    return confirms;
  }
  static inline std::atomic<int> calls{0};
  static inline std::atomic<bool> confirms{false};
  static inline std::atomic<bool> lifts{false};
  static inline std::string keyword;  // set while no search runs
};

// 是 in the unrecognised-page box asks for login cookies; once they are brought in, the same
// keyword is searched again from its first page. Anything else ends the search as before.
TEST_F(SearchWorkerTest, TheLoginQuestionSearchesTheSameKeywordAgainOnceCookiesCame) {
  static int run = 0;
  const struct {
    const char* label;
    bool askerSet;
    bool confirms;  // the dialog's 确定
    bool lifts;     // the wall is gone after it
    std::vector<QMessageBox::StandardButton> answers;
    int boxes;
    int calls;
    std::vector<int> offsets;
  } cases[] = {
      // clang-format off
      {"否: the search ends, after the offer to keep the page", true, true, true,
       {QMessageBox::No}, 2, 0, {0, -1}},
      {"是, the dialog cancelled: the search ends", true, false, true, {QMessageBox::Yes}, 1, 1,
       {0, -1}},
      {"是 with no dialog to ask: the search ends", false, true, true, {QMessageBox::Yes}, 1, 0,
       {0, -1}},
      {"是, cookies brought in: searched again from the first page", true, true, true,
       {QMessageBox::Yes}, 1, 1, {0, -1, 0, 0, 40}},
      {"是, still walled after the dialog: asked again", true, true, false,
       {QMessageBox::Yes, QMessageBox::No}, 3, 1, {0, -1, 0, -1}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A keyword of its own for each case and run: a served page stays.
    Asker::keyword = "walled-" + std::to_string(++run) + "~login";
    Asker::calls = 0;
    Asker::confirms = c.confirms;
    Asker::lifts = c.lifts;
    SetLoginCookieAsker(c.askerSet ? &Asker::Ask : nullptr);
    firstRequest_ = server->Requests().size();
    boxes_.clear();
    answers_ = c.answers;
    Search(Asker::keyword);
    ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }, 60s));
    SetLoginCookieAsker(nullptr);
    EXPECT_EQ(static_cast<int>(boxes_.size()), c.boxes);
    EXPECT_EQ(Asker::calls, c.calls);
    EXPECT_EQ(RequestedOffsets(), c.offsets);
    if (c.offsets.size() == 5) {
      const std::vector<QString> page = ExpectedItems("walled~2", 0);
      std::vector<QString> twice = page;
      twice.insert(twice.end(), page.begin(), page.end());
      EXPECT_EQ(Items(), twice);
      EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共2页"));
    }
  }
}

// 是 to the offer after 否 keeps the page's bytes, as they came, in the state folder, and a box
// names the file.
TEST_F(SearchWorkerTest, AnUnrecognisedPageIsKeptInAFileWhenTheUserSaysSo) {
  char folder[] = "/tmp/zorvane-state-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_STATE_HOME", folder, 1);
  const std::string page = "<html>a format nobody knows \xB9\xB2</html>";
  server->ServePage("unknown-format", page);
  boxes_.clear();
  answers_ = {QMessageBox::No, QMessageBox::Yes};
  Search("unknown-format");
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[1].text, kSaveOffer);
  const std::string saved = boxes_[2].text.toStdString();
  const std::string prefix = "已保存到 " + std::string(folder) + "/zorvane/unrecognised-page-";
  ASSERT_EQ(saved.rfind(prefix, 0), 0u) << saved;
  const std::string path = saved.substr(std::string("已保存到 ").size());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  std::string bytes(4096, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  EXPECT_EQ(bytes, page) << "the answer's body alone, byte for byte";
  std::remove(path.c_str());
  rmdir((std::string(folder) + "/zorvane").c_str());
  rmdir(folder);
}

TEST_F(SearchWorkerTest, StopDuringAPauseEndsAfterIt) {
  pauses_->HoldAfter(2);
  Search("dress~5");
  ASSERT_TRUE(WaitUntil([&] { return pauses_->Waiting(); }));  // page 2 done, pausing
  StopButton()->click();
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("开始"));
  EXPECT_FALSE(SearchButton()->isEnabled()) << "the stop is seen after the pause";
  pauses_->Release();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
  EXPECT_EQ(Items(), ExpectedWalk("dress~5", 2));
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找2页"));
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(resultOffset, 80);
}

TEST_F(SearchWorkerTest, StopDuringAFetchIsSeenAtTheFirstPassAndEnablesSearchAtOnce) {
  server->HoldAnswers(40);
  pauses_->HoldAfter(2);
  Search("dress~5");
  ASSERT_TRUE(WaitUntil([&] { return server->HeldAnswers() == 1; }));  // page 2 asked for
  StopButton()->click();
  server->ReleaseHeldAnswers();
  // The passes are left at once: 按钮1 is enabled before the page's pause.
  ASSERT_TRUE(WaitUntil([&] { return pauses_->Waiting(); }));
  EXPECT_EQ(pauses_->SeenSoFar(), (std::vector<Seen>{{0, true}, {1, true}, {2, false}}));
  EXPECT_TRUE(IsSearchRunning()) << "the page step still ends with its pause";
  EXPECT_EQ(List()->count(), 40) << "no id of the stopped page";
  pauses_->Release();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(List()->count(), 40);
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找2页"));
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(resultOffset, 80) << "raised for the page begun";
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
}

TEST_F(SearchWorkerTest, AStopTakenBackWithinThePauseLetsTheWalkGoOnHoldingSearchAgain) {
  server->HoldAnswers(40);
  pauses_->HoldAfter(2);
  Search("dress~3");
  ASSERT_TRUE(WaitUntil([&] { return server->HeldAnswers() == 1; }));
  StopButton()->click();
  server->ReleaseHeldAnswers();
  ASSERT_TRUE(WaitUntil([&] { return pauses_->Waiting(); }));
  StopButton()->click();  // "停止" again
  pauses_->Release();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(pauses_->SeenSoFar(), (std::vector<Seen>{{0, true}, {1, true}, {2, false}, {3, true}}));
  const auto items = Items();
  ASSERT_EQ(items.size(), 80u);
  EXPECT_EQ(std::vector<QString>(items.begin() + 40, items.end()), ExpectedItems("dress~3", 80));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80}));
  EXPECT_TRUE(SearchButton()->isEnabled());
}

TEST_F(SearchWorkerTest, StopPressedTwiceWithinOnePauseChangesNothing) {
  pauses_->HoldAfter(1);
  Search("dress~3");
  ASSERT_TRUE(WaitUntil([&] { return pauses_->Waiting(); }));
  StopButton()->click();
  StopButton()->click();
  pauses_->Release();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(Items(), ExpectedWalk("dress~3", 3));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80}));
  EXPECT_EQ(pauses_->SeenSoFar(), (std::vector<Seen>{{0, true}, {1, true}, {2, true}, {3, true}}));
}

TEST_F(SearchWorkerTest, SearchIsDisabledFromTheClickUntilTheSearchLetsANewOneBegin) {
  server->HoldAnswers(0);
  Search("dress~2");
  ASSERT_TRUE(WaitUntil([&] { return server->HeldAnswers() == 1; }));
  EXPECT_FALSE(SearchButton()->isEnabled()) << "disabled while the first page is fetched";
  StopButton()->click();
  StartSearch();  // as a click would, had the button let it through
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止")) << "the click still sets it";
  server->ReleaseHeldAnswers();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40})) << "one search only";
  EXPECT_EQ(Items(), ExpectedWalk("dress~2", 2));
  EXPECT_TRUE(SearchButton()->isEnabled());
}

// Open QMessageBoxes.
std::vector<QMessageBox*> OpenBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box != nullptr && box->isVisible()) boxes.push_back(box);
  }
  return boxes;
}

TEST_F(SearchWorkerTest, AClickWhileTheClosingBoxIsOpenSearchesTheKeywordTyped) {
  const struct {
    const char* label;
    std::string keyword;
    mp::Faults faults;
  } cases[] = {
      {"no result", "nothing", {}},
      {"marketplace unreachable", "dress~3", {.closeWithoutAnswer = true}},
      {"a check page at page 2", "dress~5~check@2", {}},
      {"a page lost", "dress~2~lost@2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server->SetFaults(c.faults);
    Search(c.keyword);
    ASSERT_TRUE(WaitWithBoxesOpen([] { return OpenBoxes().size() == 1; }));
    server->SetFaults({});
    ASSERT_TRUE(SearchButton()->isEnabled());
    firstRequest_ = server->Requests().size();
    Search("fresh~2");
    EXPECT_TRUE(WaitWithBoxesOpen([&] { return RequestedOffsets().size() == 3; }))
        << "the new search runs while the box is open";
    EXPECT_EQ(OpenBoxes().size(), 1u);
    for (QMessageBox* box : OpenBoxes()) box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
    EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
    EXPECT_EQ(Items(), ExpectedWalk("fresh~2", 2));
    EXPECT_EQ(UntimedTable(), ExpectedTable("fresh~2", 2)) << "nothing of the earlier search";
    EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共2页"));
    EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找2页"));
    EXPECT_TRUE(SearchButton()->isEnabled());
  }
}

TEST_F(SearchWorkerTest, AClickInThePauseAfterAStopSearchesTheKeywordTyped) {
  server->HoldAnswers(40);
  pauses_->HoldAfter(2);
  Search("dress~5");
  ASSERT_TRUE(WaitUntil([&] { return server->HeldAnswers() == 1; }));
  StopButton()->click();
  server->ReleaseHeldAnswers();
  ASSERT_TRUE(WaitUntil([&] { return pauses_->Waiting(); }));
  ASSERT_TRUE(SearchButton()->isEnabled());
  firstRequest_ = server->Requests().size();
  Search("fresh~3");
  pauses_->Release();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80})) << "no page of the old keyword";
  EXPECT_EQ(Items(), ExpectedWalk("fresh~3", 3));
  EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共3页"));
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找3页"));
  EXPECT_EQ(resultOffset, 120);
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止"));
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  zorvane::marketplace::Options options;
  options.pages = zorvane::kRules;
  return zorvane::testing_support::RunTestsAgainstSimulator(argc, argv, options, zorvane::server);
}
