// Whole searches through the real main window, offscreen, against the marketplace simulator
// on a free loopback port: the keyword typed into 编辑框1, 按钮1 clicked, and the window, the
// program state and the simulator's request log read when the worker has ended.
#include "search/search_worker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/shell.h"
#include "platform/codepage.h"
#include "search/main_window_controls.h"
#include "tools/marketplace/marketplace.h"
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
};

class SearchWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    server->SetFaults({});
    firstRequest_ = server->Requests().size();
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    SetPagePauseForTesting(30);
  }

  void TearDown() override {
    WaitUntil([] { return !IsSearchRunning(); }, 30s);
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

  // Runs the event loop, answering message boxes with OK, until `done` holds.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        boxes_.push_back({box->windowTitle(), box->text()});
        box->button(QMessageBox::Ok)->click();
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

  std::unique_ptr<QWidget> window_;
  std::vector<Box> boxes_;
  std::size_t firstRequest_ = 0;
};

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
  EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共3页"));
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找3页"));
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止")) << "the worker never writes it";
  EXPECT_EQ(resultOffset, 120);
  EXPECT_TRUE(boxes_.empty());

  // Each request is the search address of its offset, as the marketplace is asked for it.
  const auto requests = server->Requests();
  const auto& last = requests.back();
  EXPECT_EQ(last.method, "GET");
  const std::string_view address = searchUrl.View();
  ASSERT_TRUE(address.starts_with("http://s.taobao.com/search?q=%64%72%65%73%73%7E%33%2F%32%35&"));
  EXPECT_TRUE(address.ends_with("&s=80#J_FilterTabBar"));
  EXPECT_EQ(last.target, address.substr(std::string_view("http://s.taobao.com").size()));
  // The Cookie line stands wherever libcurl puts it: no server depends on its place.
  std::vector<std::string> names;
  for (const auto& [name, value] : last.headers) {
    if (name != "Cookie") names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept", "Referer",
                                             "Accept-Language"}));
  const auto header = [&](const std::string& name) {
    for (const auto& [n, v] : last.headers) if (n == name) return v;
    return std::string();
  };
  EXPECT_EQ(header("Host"), "s.taobao.com");
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(header("Referer"), std::string(searchUrl.View()));
  EXPECT_EQ(header("Accept-Language"), "zh-cn");
  EXPECT_NE(header("Cookie").find("thw=cn"), std::string::npos) << "cookies set by answers";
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

TEST_F(SearchWorkerTest, FirstPageFailuresShowABoxAndChangeNothingElse) {
  const struct {
    const char* label;
    std::string keyword;
    mp::Faults faults;
    Box box;
  } cases[] = {
      {"no result", "nothing", {}, {QString::fromUtf8("关键词错误"),
                                   QString::fromUtf8("很抱歉，没有找到符合条件的宝贝 ")}},
      {"marketplace unreachable", "dress~3", {.closeWithoutAnswer = true},
       {QString::fromUtf8("网络错误"), QString::fromUtf8("无法连接到搜索服务器，请检查网络后重试")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server->SetFaults(c.faults);
    firstRequest_ = server->Requests().size();
    boxes_.clear();
    List()->clear();
    List()->addItem("kept");
    bool everDisabled = false;
    Search(c.keyword);
    ASSERT_TRUE(WaitUntil([&] {
      everDisabled |= !SearchButton()->isEnabled();
      return !IsSearchRunning();
    }));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, c.box.title);
    EXPECT_EQ(boxes_[0].text, c.box.text);
    EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0}));
    EXPECT_EQ(Items(), (std::vector<QString>{"kept"}));
    EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共0页"));
    EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找0页"));
    EXPECT_FALSE(everDisabled);
    EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止"));
    EXPECT_EQ(resultOffset, 0);
  }
}

TEST_F(SearchWorkerTest, ALaterPageThatFailsGivesEmptyItemsAndTheWalkGoesOn) {
  server->SetFaults({.closeWithoutAnswer = true, .onlyOffset = 40});
  SearchToTheEnd("dress~3");
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80}));
  const auto items = Items();
  ASSERT_EQ(items.size(), 120u);
  EXPECT_EQ(std::vector<QString>(items.begin() + 40, items.begin() + 80),
            std::vector<QString>(40));
  EXPECT_EQ(std::vector<QString>(items.begin() + 80, items.end()), ExpectedItems("dress~3", 80));
  EXPECT_TRUE(boxes_.empty()) << "only a failing first page is reported";
}

TEST_F(SearchWorkerTest, StopDuringAPauseEndsAfterIt) {
  SetPagePauseForTesting(400);
  Search("dress~5");
  ASSERT_TRUE(WaitUntil([&] { return List()->count() == 80; }));  // page 2 done, pausing
  StopButton()->click();
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("开始"));
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
  EXPECT_EQ(List()->count(), 80);
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找2页"));
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_EQ(resultOffset, 80);
}

TEST_F(SearchWorkerTest, StopDuringAFetchIsSeenAtTheFirstPassAndEnablesSearchAtOnce) {
  SetPagePauseForTesting(600);
  server->SetFaults({.delayMs = 400, .onlyOffset = 40});
  Search("dress~5");
  ASSERT_TRUE(WaitUntil([&] { return RequestedOffsets().size() == 3; }));  // page 2 asked for
  StopButton()->click();
  // The passes are left at once: 按钮1 comes back before the page's pause is over.
  ASSERT_TRUE(WaitUntil([&] { return SearchButton()->isEnabled(); }));
  EXPECT_TRUE(IsSearchRunning()) << "the page step still ends with its pause";
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(List()->count(), 40) << "no id of the stopped page";
  EXPECT_EQ(CurrentPageLabel(), QString::fromUtf8("当前查找2页"));
  EXPECT_EQ(resultOffset, 80) << "raised for the page begun";
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
}

TEST_F(SearchWorkerTest, StopPressedTwiceWithinOnePauseChangesNothing) {
  SetPagePauseForTesting(400);
  Search("dress~3");
  ASSERT_TRUE(WaitUntil([&] { return List()->count() == 40; }));
  StopButton()->click();
  StopButton()->click();
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(List()->count(), 120);
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40, 80}));
}

TEST_F(SearchWorkerTest, AClickWhileASearchRunsStartsNoSecondWorker) {
  // The first page is slow, so 按钮1 is still enabled while the worker waits for it.
  server->SetFaults({.delayMs = 300, .onlyOffset = 0});
  Search("dress~2");
  ASSERT_TRUE(WaitUntil([&] { return RequestedOffsets().size() == 1; }));
  StopButton()->click();
  ASSERT_EQ(StopButton()->text(), QString::fromUtf8("开始"));
  ASSERT_TRUE(SearchButton()->isEnabled());
  Search("other~4");
  EXPECT_EQ(StopButton()->text(), QString::fromUtf8("停止")) << "the click still sets it";
  ASSERT_TRUE(WaitUntil([] { return !IsSearchRunning(); }));
  EXPECT_EQ(RequestedOffsets(), (std::vector<int>{0, 0, 40}));
  EXPECT_EQ(List()->count(), 80);
  EXPECT_EQ(PageCountLabel(), QString::fromUtf8("一共2页"));
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string error;
  auto started = zorvane::marketplace::Server::Start(
      {.port = 0, .pages = zorvane::kRules, .faults = {}, .logPath = {}}, &error);
  if (!started) {
    std::fprintf(stderr, "the marketplace simulator did not start: %s\n", error.c_str());
    return 1;
  }
  zorvane::server = started.get();
  // The requests for the marketplace go to the simulator; read once, at the first request.
  const std::string connectTo = "s.taobao.com:80:127.0.0.1:" + std::to_string(started->Port());
  setenv("ZORVANE_CONNECT_TO", connectTo.c_str(), 1);
  QApplication application(argc, argv);
  zorvane::BindSearchButton(&zorvane::StartSearch);
  const int result = RUN_ALL_TESTS();
  started->Stop();
  return result;
}
