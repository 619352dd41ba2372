// The main window as made by the shell (offscreen, real widgets), its handlers, the program
// state's lifecycle, and whole runs of ProgramMain in processes of their own.
#include "app/shell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/test_seams.h"
#include "platform/windows/gui_services.h"
#include "platform/gui/gui_handover.h"
#include "app/main_window_controls.h"
#include "app/search_worker.h"
#include "tests/support/fake_opener.h"
#include "tests/support/local_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/storage_limit.h"
#include "text/fatal_error.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

// Runs the GUI thread's loop until `done` holds; false when it did not within `limit`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The first message box shown, or nullptr.
QMessageBox* ShownBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "shell_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
  }
  void SetUp() override { ASSERT_NE(window, nullptr); }
  template <typename Widget = QWidget>
  Widget* Find(const char* utf8Name) {
    return window->findChild<Widget*>(QString::fromUtf8(utf8Name));
  }
  std::unique_ptr<QWidget> window = CreateMainWindow();
};

TEST_F(MainWindowTest, NineControlsAsTabled) {
  struct Row {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* text;
    bool tabStop;
  };
  const Row rows[] = {
      {"标签1", "QLabel", {208, 16, 80, 24}, "商品关键词：", false},
      {"编辑框1", "QLineEdit", {296, 16, 128, 24}, "KQ", true},
      {"按钮1", "QPushButton", {256, 56, 80, 32}, "搜索旺旺", true},
      {"按钮2", "QPushButton", {344, 56, 80, 32}, "停止", true},
      {"列表框1", "QListWidget", {0, 0, 200, 303}, "", true},
      {"标签2", "QLabel", {216, 216, 80, 16}, "一共0页", false},
      {"标签3", "QLabel", {312, 216, 80, 16}, "当前查找0页", false},
      {"按钮3", "QPushButton", {216, 272, 200, 24}, "点击下载更多软件", true},
      {"编辑框2", "QPlainTextEdit", {672, 160, 8, 16}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* control = Find(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), window.get());
    EXPECT_STREQ(control->metaObject()->className(), row.kind);
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(control->isEnabled());
    EXPECT_EQ((control->focusPolicy() & Qt::TabFocus) != 0, row.tabStop);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    if (auto* line = qobject_cast<QLineEdit*>(control)) text = line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) text = plain->toPlainText();
    if (auto* list = qobject_cast<QListWidget*>(control)) {
      EXPECT_EQ(list->count(), 0);
    }
    EXPECT_EQ(text.toStdString(), row.text);
  }
  EXPECT_EQ(window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 9);
  // 编辑框2 is out of sight: it starts beyond the window's right edge.
  EXPECT_GT(Find("编辑框2")->x(), window->width());
  EXPECT_EQ(platform::ReadContent(mainWindow.编辑框1), Text("KQ"));
  EXPECT_EQ(platform::ReadCaption(mainWindow.按钮2), kStopCaption);
  // The search reaches each of these widgets, and that one alone, through its control.
  const std::pair<platform::Control, const char*> reached[] = {
      {mainWindow.编辑框1, "编辑框1"}, {mainWindow.编辑框2, "编辑框2"}, {mainWindow.按钮1, "按钮1"},
      {mainWindow.按钮2, "按钮2"},     {mainWindow.标签2, "标签2"},     {mainWindow.标签3, "标签3"},
      {mainWindow.列表框1, "列表框1"}};
  for (const auto& [control, name] : reached) {
    SCOPED_TRACE(name);
    platform::SetDisabled(control, true);
    for (const auto& [other, otherName] : reached) {
      EXPECT_EQ(Find(otherName)->isEnabled(), other != control) << otherName;
    }
    platform::SetDisabled(control, false);
  }
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndCarriesTheProgramIdentity) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Zorvane 免费版- byKelvaro工作室");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(439, 317)) << "445 x 342 less the frame and the title bar";
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the user cannot resize it";
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window->pos(), QPoint(screen.x() + (screen.width() - 445) / 2,
                                  screen.y() + (screen.height() - 342) / 2));
  EXPECT_EQ(window->font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  for (const int size : {16, 32, 48}) {
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(size, size))) << size;
    EXPECT_FALSE(window->windowIcon().pixmap(size).isNull()) << size;
  }
}

TEST_F(MainWindowTest, StopButtonTogglesItsCaption) {
  struct Case {
    const char* label;
    Text before;
    Text after;
  };
  const Case cases[] = {
      {"停止 becomes 开始", kStopCaption, kStartCaption},
      {"开始 becomes 停止", kStartCaption, kStopCaption},
      {"any other caption becomes 开始", Text("\xCD\xA3"), kStartCaption},
      {"the empty caption becomes 开始", Text(), kStartCaption},
  };
  auto* stop = Find<QPushButton>("按钮2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::WriteCaption(mainWindow.按钮2, c.before);
    stop->click();
    EXPECT_EQ(platform::ReadCaption(mainWindow.按钮2), c.after);
  }
  platform::WriteCaption(mainWindow.按钮2, kStopCaption);
  stop->click();
  stop->click();
  EXPECT_EQ(stop->text().toStdString(), "停止") << "twice is back to the start";
}

TEST_F(MainWindowTest, SearchButtonStartsTheSearch) {
  // The marketplace is a port on which nothing listens: the search finds no server and says so.
  // ZORVANE_CONNECT_TO is read once per process, at its first request (in this program, this
  // search's); whatever the caller's environment holds is set aside meanwhile.
  const std::string refused =
      "s.taobao.com:443:127.0.0.1:" + std::to_string(testing::UnusedPort());
  const testing_support::ScopedEnvironment connectTo("ZORVANE_CONNECT_TO", refused.c_str());
  platform::WriteCaption(mainWindow.按钮2, kStartCaption);
  Find<QPushButton>("按钮1")->click();
  EXPECT_TRUE(IsSearchRunning());
  EXPECT_EQ(platform::ReadCaption(mainWindow.按钮2).View(), kStopCaption.View());
  ASSERT_TRUE(WaitUntil([] { return ShownBox() != nullptr; })) << "the search said nothing";
  EXPECT_EQ(ShownBox()->windowTitle().toStdString(), "网络错误");
  ShownBox()->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(WaitUntil([] { return platform::JoinAllThreads(); })) << "the search never ended";
  EXPECT_FALSE(IsSearchRunning());
}

TEST_F(MainWindowTest, DownloadButtonOpensTheMakersPage) {
  testing_support::FakeOpener opener;
  Find<QPushButton>("按钮3")->click();
  EXPECT_EQ(opener.WaitForOpened(), "http://www.kelvaro.com/");
}

TEST_F(MainWindowTest, ListDoubleClickChangesNothing) {
  auto* list = Find<QListWidget>("列表框1");
  for (const char* id : {"tb1", "tb2", "tb3"}) platform::AppendItem(mainWindow.列表框1, Text(id));
  encodedKeyword = Text("%C4%E3");
  searchUrl = Text("http://s.taobao.com/search?q=%C4%E3");
  resultOffset = 80;
  const auto captions = [] {
    std::string shown;
    for (const Text& text :
         {platform::ReadCaption(mainWindow.按钮2), platform::ReadCaption(mainWindow.标签2),
          platform::ReadCaption(mainWindow.标签3), platform::ReadContent(mainWindow.编辑框1)}) {
      shown.append(text.View()).append(" | ");
    }
    return shown;
  };
  const std::string captionsBefore = captions();

  QSignalSpy doubleClicks(list, &QListWidget::itemDoubleClicked);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  list->doItemsLayout();
  // Through the window system, as the user's clicks come: press, release, press, release.
  const QPoint second =
      list->viewport()->mapTo(window.get(), list->visualItemRect(list->item(1)).center());
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, second);
  QCoreApplication::processEvents();
  ASSERT_EQ(doubleClicks.count(), 1) << "the double-click did not reach an item";

  ASSERT_EQ(list->count(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->item(row)->text(), QStringLiteral("tb%1").arg(row + 1)) << row;
  }
  // The clicks select the item they hit, and that alone; nothing opens an editor.
  EXPECT_EQ(list->currentRow(), 1);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems().front(), list->item(1));
  EXPECT_TRUE(list->findChildren<QLineEdit*>().isEmpty()) << "an item editor is open";
  EXPECT_EQ(captions(), captionsBefore);
  EXPECT_TRUE(Find<QPushButton>("按钮1")->isEnabled());
  EXPECT_FALSE(IsSearchRunning());
  EXPECT_EQ(encodedKeyword, Text("%C4%E3"));
  EXPECT_EQ(searchUrl, Text("http://s.taobao.com/search?q=%C4%E3"));
  EXPECT_EQ(resultOffset, 80);
  encodedKeyword = Text();
  searchUrl = Text();
  resultOffset = 0;
}

TEST_F(MainWindowTest, EveryListRowIsOnePixelTallerThanTheFontsItemHeightWhateverComesFirst) {
  // Latin and Chinese ids may be drawn from different fonts with different line heights; the
  // rows must not take their height from whichever id happens to be appended first.
  auto* list = Find<QListWidget>("列表框1");
  const Text latin("tb123");
  const Text chinese("\xB6\xAB\xB7\xBD\xCD\xFA\xCD\xFA");  // 东方旺旺
  QListWidget plain;  // the style's own item heights, no delegate, no uniform sizes
  plain.setFont(list->font());
  plain.addItem(QStringLiteral("tb123"));
  plain.addItem(QString::fromUtf8("东方旺旺"));
  plain.doItemsLayout();
  const int tallest = std::max(plain.visualItemRect(plain.item(0)).height(),
                               plain.visualItemRect(plain.item(1)).height());
  for (const bool latinFirst : {true, false}) {
    SCOPED_TRACE(latinFirst ? "Latin id first" : "Chinese id first");
    platform::ClearList(mainWindow.列表框1);
    platform::AppendItem(mainWindow.列表框1, latinFirst ? latin : chinese);
    platform::AppendItem(mainWindow.列表框1, latinFirst ? chinese : latin);
    platform::AppendItem(mainWindow.列表框1, Text());
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(list->visualItemRect(list->item(row)).height(), tallest + 1) << "row " << row;
    }
  }
}

// The list draws a row in its plain state once and copies it while it stays in sight; the copy
// must look exactly as the style draws the row, whatever the id and whatever state rows are in.
TEST_F(MainWindowTest, ListRowsLookAsTheStyleDrawsThem) {
  auto* list = Find<QListWidget>("列表框1");
  platform::ClearList(mainWindow.列表框1);
  for (const char* id : {"tb123", "\xB6\xAB\xB7\xBD\xCD\xFA\xCD\xFA", "", "Ag\xCD\xFA",
                         "a-rather-long-id-that-does-not-fit-in-the-row-at-all-0123456789"}) {
    platform::AppendItem(mainWindow.列表框1, Text(id));  // tb123, 东方旺旺, (empty), Ag旺, ...
  }
  list->setCurrentRow(3);  // one row current and selected, drawn by the style itself
  list->doItemsLayout();
  QAbstractItemDelegate* rows = list->itemDelegate();
  // The style's own drawing, with the same row size.
  class StyleDrawn : public QStyledItemDelegate {
   public:
    explicit StyleDrawn(const QAbstractItemDelegate* sized) : sized_(sized) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      return sized_->sizeHint(option, index);
    }

   private:
    const QAbstractItemDelegate* sized_;
  } styleDrawn(rows);
  list->setItemDelegate(&styleDrawn);
  const QImage expected = list->viewport()->grab().toImage();
  list->setItemDelegate(rows);
  const QImage drawn = list->viewport()->grab().toImage();   // rows drawn, then copied
  const QImage copied = list->viewport()->grab().toImage();  // copied from what was drawn
  ASSERT_FALSE(expected.isNull());
  EXPECT_TRUE(drawn == expected);
  EXPECT_TRUE(copied == expected);
  platform::ClearList(mainWindow.列表框1);
}

TEST(ProgramStateTest, CensusIsMadeEmptyAndEverythingIsReleased) {
  windowCensus.reset();
  CreateWindowCensus();
  ASSERT_TRUE(windowCensus.has_value());
  EXPECT_TRUE(windowCensus->empty());
  encodedKeyword = Text("%C4%E3");
  searchUrl = Text("http://s.taobao.com/search?q=%C4%E3");
  windowCensus->push_back(WindowInfo{1, 2, 3, Text("title"), Text("class")});
  ReleaseProgramState();
  EXPECT_TRUE(encodedKeyword.IsEmpty());
  EXPECT_TRUE(searchUrl.IsEmpty());
  EXPECT_FALSE(windowCensus.has_value());
  ReleaseProgramState();  // with nothing left to release
  EXPECT_TRUE(encodedKeyword.IsEmpty());
  EXPECT_FALSE(windowCensus.has_value());
}

// --- Whole runs, each in a process of its own ----------------------------------------------------

// The hook that the run about to start calls once its window is shown; none again once this
// guard goes, on every way out of the test.
class WindowShownHook {
 public:
  explicit WindowShownHook(void (*hook)()) { test_seams::SetWindowShownHook(hook); }
  ~WindowShownHook() { test_seams::SetWindowShownHook(nullptr); }
  WindowShownHook(const WindowShownHook&) = delete;
  WindowShownHook& operator=(const WindowShownHook&) = delete;
};

QWidget* TheMainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("zorvane")) return window;
  }
  return nullptr;
}

void CloseMainWindow() {
  QTimer::singleShot(0, [] { TheMainWindow()->close(); });
}

// Gives the program state something to release, then closes the window as its close box does.
void FillStateThenClose() {
  encodedKeyword = Text("k");
  searchUrl = Text("u");
  windowCensus->push_back(WindowInfo{1, 2, 3, Text("t"), Text("c")});
  CloseMainWindow();
}

int RunThenCheckReleased() {
  const WindowShownHook hook(&FillStateThenClose);
  const int code = ProgramMain();
  const bool released = encodedKeyword.IsEmpty() && searchUrl.IsEmpty() && !windowCensus;
  return code == 0 && released ? 0 : 1;
}

// A search thread in the middle of hand-overs and sleeps when the window closes; after asking
// for the close it also waits in a message box, then goes on handing over.
void BusyWorker() {
  for (int i = 0;; ++i) {
    platform::WriteCaption(mainWindow.标签3, ToText(i));
    platform::WriteContent(mainWindow.编辑框2, Text("<html>page</html>"));
    (void)platform::ReadContent(mainWindow.编辑框2);
    (void)platform::ReadCaption(mainWindow.按钮2);
    platform::AppendItem(mainWindow.列表框1, ToText(i));
    platform::Delay(2);
    if (i == 20) {
      platform::RunOnGuiThread([] { TheMainWindow()->close(); });
      platform::ShowMessage(Text("box"), 0, Text());
    }
  }
}

void StartBusyWorker() { platform::StartThread(&BusyWorker); }

// A search thread that writes a burst of changes without waiting and returns; the window is
// closed before they have been made. They are dropped with the rest of the queue as the program
// shuts down: none reaches a widget once the window is gone (the sanitizers would report it), and
// the program ends through its normal shutdown, the thread joined.
std::atomic<bool> burstWritten{false};

void BurstingWorker() {
  for (int i = 0; i < 500; ++i) {
    platform::WriteCaption(mainWindow.标签3, ToText(i));
    platform::WriteContent(mainWindow.编辑框2, ToText(i));
    platform::AppendItem(mainWindow.列表框1, ToText(i));
    platform::SetDisabled(mainWindow.按钮1, i % 2 == 0);
  }
  burstWritten = true;
}

void StartBurstingWorkerThenClose() {
  platform::ClearList(mainWindow.列表框1);  // so that no write of the burst waits
  platform::StartThread(&BurstingWorker);
  while (!burstWritten) std::this_thread::yield();
  CloseMainWindow();
}

// A search thread whose routine has returned but whose ending (what the C++ runtime and Qt tear
// down for a thread) is slow; the window is closed once the routine has returned.
std::atomic<bool> routineReturned{false};
std::atomic<bool> threadEnded{false};
bool threadEndedBeforeTheWindow = false;
struct SlowThreadEnd {
  ~SlowThreadEnd() {
    routineReturned = true;  // thread_local objects end after the routine has returned
    std::this_thread::sleep_for(50ms);
    threadEnded = true;
  }
};

void ShortSearch() {
  thread_local SlowThreadEnd end;
  (void)end;
  platform::WriteCaption(mainWindow.标签3, Text("1"));  // a hand-over: Qt keeps data for it
}

void StartShortSearchThenCloseOnceItReturned() {
  QObject::connect(TheMainWindow(), &QObject::destroyed,
                   [] { threadEndedBeforeTheWindow = threadEnded; });
  platform::StartThread(&ShortSearch);
  auto* poll = new QTimer(TheMainWindow());
  QObject::connect(poll, &QTimer::timeout, [poll] {
    if (!routineReturned) return;
    poll->stop();
    TheMainWindow()->close();
  });
  poll->start(1);
}

int RunThenCheckTheThreadEndedFirst() {
  const WindowShownHook hook(&StartShortSearchThenCloseOnceItReturned);
  const int code = ProgramMain();
  return code == 0 && threadEndedBeforeTheWindow ? 0 : 1;
}

void AnswerErrorBoxThenFail() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::fprintf(stderr, "box %s icon %d\n", box->text().toUtf8().constData(),
                 static_cast<int>(box->icon()));
    box->button(QMessageBox::Ok)->click();
  });
  FatalError("storage exhausted");
}

TEST(ProgramRunTest, ClosingTheWindowReleasesTheStateAndExitsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RunThenCheckReleased()), ::testing::ExitedWithCode(0), "");
}

TEST(ProgramRunTest, ASearchThreadThatIsDoneHasEndedBeforeTheWindowGoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RunThenCheckTheThreadEndedFirst()), ::testing::ExitedWithCode(0), "");
}

TEST(ProgramRunTest, ClosingWhileASearchThreadHandsOverExitsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&StartBusyWorker);
  EXPECT_EXIT(std::exit(ProgramMain() + 100), ::testing::ExitedWithCode(0), "");
}

TEST(ProgramRunTest, ClosingWithWritesStillQueuedDropsThemAndReturnsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&StartBurstingWorkerThenClose);
  EXPECT_EXIT(std::exit(ProgramMain() + 100), ::testing::ExitedWithCode(100), "");
}

// libcurl and the libraries it needs are loaded by the first fetch, not to show the window.
void SayWhetherLibcurlIsLoadedThenClose() {
  std::string maps;
  if (std::FILE* file = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) maps += line;
    std::fclose(file);
  }
  std::fprintf(stderr, "libcurl loaded: %s\n",
               maps.find("/libcurl") != std::string::npos ? "yes" : "no");
  CloseMainWindow();
}

TEST(ProgramRunTest, TheHttpClientIsNotLoadedToShowTheWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&SayWhetherLibcurlIsLoadedThenClose);
  EXPECT_EXIT(std::exit(ProgramMain()), ::testing::ExitedWithCode(0), "libcurl loaded: no");
}

TEST(ProgramRunTest, FatalErrorShowsAnErrorBoxAndExits255WithoutTheCleanUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&AnswerErrorBoxThenFail);
  // The box names the failure with the error icon (QMessageBox::Critical is 3); ProgramMain
  // never gets to return.
  EXPECT_EXIT(std::exit(ProgramMain() + 100), ::testing::ExitedWithCode(255),
              "box storage exhausted icon 3");
}

TEST(ProgramRunTest, WithoutADisplayTheProgramSaysSoAndExits255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(ProgramMain() + 100);
      },
      ::testing::ExitedWithCode(255), "no display");
}

// --- Fatal errors where storage has run out, or no box can be shown
// -------------------------------

// Storage exhaustion is made real with an address space limit, which AddressSanitizer's and
// ThreadSanitizer's shadow memory cannot live under.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// 载入主窗口失败, in code page 936.
constexpr const char* kLoadFailedGbk = "\xD4\xD8\xC8\xEB\xD6\xF7\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC";

[[gnu::noinline]] void GrowStack() {
  volatile char stack[512 << 10];
  for (std::size_t i = 0; i < sizeof stack; i += 4096) stack[i] = 1;
}

// Takes every byte of storage the process can still get, for good: the address space is capped
// a little above what the process maps now and blocks of every size down to 16 bytes are taken
// until none is left. The stack is grown first, as growing it under the cap would fault.
void ExhaustStorage() {
  GrowStack();
  zorvane::testing::LimitStorage(16 << 20);
  void* taken = nullptr;  // a chain through the blocks themselves, as nothing else may be had
  for (std::size_t size = 1 << 20; size >= 16; size /= 2) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = taken;
      taken = block;
    }
  }
  std::fprintf(stderr, "storage exhausted: %s\n", std::malloc(16) == nullptr ? "yes" : "no");
}

void ShowNoBoxExhaustThenFail() {
  platform::BeginShutdown();  // from here no box can be shown
  ExhaustStorage();
  FatalError(kLoadFailedGbk);
}

void AnswerErrorBoxExhaustThenFail() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::fprintf(stderr, "box %s\n", box->text().toUtf8().constData());
    box->button(QMessageBox::Ok)->click();
  });
  ExhaustStorage();
  FatalError(kLoadFailedGbk);
}

[[gnu::noinline]] void ThrowBadAlloc() { throw std::bad_alloc(); }

// A std::bad_alloc that no catch can reach, as one thrown inside a noexcept function of Qt's.
void AnswerErrorBoxThenThrowThroughNoexcept() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::fprintf(stderr, "box %s\n", box->text().toUtf8().constData());
    box->button(QMessageBox::Ok)->click();
  });
  []() noexcept { ThrowBadAlloc(); }();
}

void ShowNoBoxThenFail() {
  platform::BeginShutdown();
  FatalError(kLoadFailedGbk);
}

TEST(FatalErrorTest, WithoutABoxTheFailureIsWrittenInTheTerminalsEncoding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* label;
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", "zh_CN.UTF-8", "zorvane: 载入主窗口失败\n"},
      {"a GB18030 terminal", "zh_CN.GB18030", "zorvane: \xD4\xD8\xC8\xEB\xD6\xF7\xB4\xB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const WindowShownHook hook(&ShowNoBoxThenFail);
    EXPECT_EXIT(
        {
          setenv("LC_ALL", c.locale, 1);
          std::exit(ProgramMain() + 100);
        },
        ::testing::ExitedWithCode(255), c.expected);
  }
}

TEST(FatalErrorTest, OutOfStorageTheErrorBoxIsStillShownAndTheProcessExits255) {
  if (kSanitized) GTEST_SKIP() << "storage cannot be exhausted under the sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&AnswerErrorBoxExhaustThenFail);
  EXPECT_EXIT(std::exit(ProgramMain() + 100), ::testing::ExitedWithCode(255),
              "storage exhausted: yes.*box 载入主窗口失败");
}

TEST(FatalErrorTest, AnUncaughtBadAllocShowsTheErrorBoxAndTheProcessExits255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&AnswerErrorBoxThenThrowThroughNoexcept);
  EXPECT_EXIT(std::exit(ProgramMain() + 100), ::testing::ExitedWithCode(255),
              "box out of storage\n");
}

TEST(FatalErrorTest, OutOfStorageWithoutABoxTheFailureReachesStandardErrorAndTheProcessExits255) {
  if (kSanitized) GTEST_SKIP() << "storage cannot be exhausted under the sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowShownHook hook(&ShowNoBoxExhaustThenFail);
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "C.UTF-8", 1);
        std::exit(ProgramMain() + 100);
      },
      ::testing::ExitedWithCode(255), "storage exhausted: yes\nzorvane: 载入主窗口失败\n");
}

// --- Qt's own texts in the desktop's language
// ------------------------------------------------------

void ShowABoxThenClose() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::fprintf(stderr, "button %s\n", box->button(QMessageBox::Ok)->text().toUtf8().constData());
    box->button(QMessageBox::Ok)->click();
  });
  platform::ShowMessage(Text("\xC4\xE3\xBA\xC3"), 0, Text());  // 你好
  CloseMainWindow();
}

TEST(ProgramRunTest, MessageBoxButtonsSpeakTheDesktopsLanguage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* label;
    const char* locale;
    const char* button;
  };
  // zh_CN.UTF-8 need not be installed: Qt reads the language from the variable's name.
  const Case cases[] = {
      {"a zh_CN desktop", "zh_CN.UTF-8", "button 确定\n"},
      {"an English desktop", "C.UTF-8", "button OK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const WindowShownHook hook(&ShowABoxThenClose);
    EXPECT_EXIT(
        {
          setenv("LC_ALL", c.locale, 1);
          unsetenv("LANGUAGE");
          std::exit(ProgramMain());
        },
        ::testing::ExitedWithCode(0), c.button);
  }
}

}  // namespace
}  // namespace zorvane
