// The GUI services on real Qt widgets (offscreen), called from the GUI thread and from plain
// std::threads while the GUI thread runs its loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui_handover.h"
#include "platform/gui/gui_widgets.h"
#include "platform/windows/gui_services.h"
#include "platform/windows/message_box.h"
#include "tests/support/fake_opener.h"

namespace zorvane::platform {
namespace {

const Text kStop("\xCD\xA3\xD6\xB9");   // 停止
const Text kStart("\xBF\xAA\xCA\xBC");  // 开始

// Runs `work` on a plain std::thread while this (GUI) thread runs an event loop, which ends when
// the worker is done.
void RunOnWorker(const std::function<void()>& work) {
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  if (!done) loop.exec();
  worker.join();
}

// Calls `answer` with the first visible message box, from the GUI thread's loop.
void AnswerNextBox(std::function<void(QMessageBox*)> answer) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr || !box->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      answer(box);
      return;
    }
  });
  timer->start();
}

// A control made for `widget` and attached to it.
template <typename Widget>
Widget* Attached(Widget* widget, ControlKind kind, std::map<const QWidget*, Control>& controls) {
  const Control control = MakeControl(kind);
  AttachWidget(control, widget);
  controls[widget] = control;
  return widget;
}

// A window with one control of each kind the program uses, each attached to its widget.
struct Controls {
  Controls() {
    window.resize(300, 200);
    button = Attached(new QPushButton(&window), ControlKind::kButton, of);
    label = Attached(new QLabel(&window), ControlKind::kLabel, of);
    line = Attached(new QLineEdit(&window), ControlKind::kEditBox, of);
    plain = Attached(new QPlainTextEdit(&window), ControlKind::kEditBox, of);
    list = Attached(new QListWidget(&window), ControlKind::kListBox, of);
    window.show();
  }
  std::map<const QWidget*, Control> of;  // the control of each widget
  QWidget window;
  QPushButton* button;
  QLabel* label;
  QLineEdit* line;
  QPlainTextEdit* plain;
  QListWidget* list;
};

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "gui_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
    StartWindowSystem();
  }
  // The control attached to `widget`.
  Control AsControl(const QWidget* widget) { return controls.of.at(widget); }
  Controls controls;
};

TEST_F(GuiTest, PropertiesOnTheGuiThreadReachTheWidgetsInUnicode) {
  struct Case {
    const char* label;
    QWidget* widget;
    bool content;  // edit box content, else caption
    Text written;
    const char* shownUtf8;
  };
  const Case cases[] = {
      {"button caption", controls.button, false, kStop, "停止"},
      {"label caption", controls.label, false, Text("\xD2\xBB\xB9\xB2\x30\xD2\xB3"), "一共0页"},
      {"single-line content", controls.line, true, Text("KQ"), "KQ"},
      {"multi-line content", controls.plain, true, Text("a\r\n\xD2\xB3"), "a\n页"},
      {"empty caption", controls.button, false, Text(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Control control = AsControl(c.widget);
    QString shown;
    if (c.content) {
      WriteContent(control, c.written);
      EXPECT_EQ(ReadContent(control), c.written);
      shown = c.widget == controls.line ? controls.line->text() : controls.plain->toPlainText();
    } else {
      WriteCaption(control, c.written);
      EXPECT_EQ(ReadCaption(control), c.written);
      shown = c.widget == controls.button ? controls.button->text() : controls.label->text();
    }
    EXPECT_EQ(shown.toStdString(), c.shownUtf8);
  }
  SetDisabled(AsControl(controls.button), true);
  EXPECT_FALSE(controls.button->isEnabled());
  EXPECT_TRUE(IsDisabled(AsControl(controls.button)));
  SetDisabled(AsControl(controls.button), false);
  EXPECT_TRUE(controls.button->isEnabled());
  EXPECT_FALSE(IsDisabled(AsControl(controls.button)));
}

TEST_F(GuiTest, ReadsGiveWhatTheWidgetShowsWhenChangedBehindTheServices) {
  // The user's typing changes the widget, not the services; reads must follow it.
  WriteContent(AsControl(controls.plain), Text("old"));
  controls.plain->setPlainText(QString::fromUtf8("用户"));
  EXPECT_EQ(ReadContent(AsControl(controls.plain)), Text("\xD3\xC3\xBB\xA7"));  // 用户
  controls.line->setText(QStringLiteral("typed"));
  EXPECT_EQ(ReadContent(AsControl(controls.line)), Text("typed"));
}

TEST_F(GuiTest, AWidgetAttachedLaterShowsWhatItsControlKeeps) {
  const Control button = MakeControl(ControlKind::kButton, kStart);
  SetDisabled(button, true);
  const Control list = MakeControl(ControlKind::kListBox);
  for (const char* id : {"a", "", "c"}) AppendItem(list, Text(id), 7);
  const Control line = MakeControl(ControlKind::kEditBox, Text("\xD2\xB3"));  // 页
  auto* freshButton = new QPushButton(QStringLiteral("what the widget had"), &controls.window);
  auto* freshList = new QListWidget(&controls.window);
  freshList->addItem(QStringLiteral("what the widget had"));
  auto* freshLine = new QLineEdit(QStringLiteral("what the widget had"), &controls.window);
  AttachWidget(button, freshButton);
  AttachWidget(list, freshList);
  AttachWidget(line, freshLine);
  EXPECT_EQ(freshButton->text().toStdString(), "开始");
  EXPECT_FALSE(freshButton->isEnabled());
  ASSERT_EQ(freshList->count(), 3);
  EXPECT_EQ(freshList->item(1)->text().toStdString(), "");
  EXPECT_EQ(freshList->item(2)->data(Qt::UserRole).toInt(), 7);
  EXPECT_EQ(freshLine->text().toStdString(), "页");
  EXPECT_EQ(ReadContent(line), Text("\xD2\xB3")) << "attaching is no edit of the user's";
}

// A control with no widget: the way a run without a window uses the search's controls.
TEST(ControlWithoutWidgetTest, TakesEveryWriteAndAnswersEveryReadFromWhatItKeeps) {
  const Control button = MakeControl(ControlKind::kButton, kStop);
  const Control label = MakeControl(ControlKind::kLabel);
  const Control box = MakeControl(ControlKind::kEditBox, Text("KQ"));
  const Control list = MakeControl(ControlKind::kListBox);
  std::thread worker([&] {  // from any thread, with nothing to wait for
    EXPECT_EQ(ReadCaption(button), kStop);
    EXPECT_EQ(ReadContent(box), Text("KQ"));
    WriteCaption(button, kStart);
    WriteCaption(label, Text("\xD2\xBB\xB9\xB2\x33\xD2\xB3"));  // 一共3页
    WriteContent(box, Text("page"));
    WriteContent(label, Text("no content on a label"));
    SetDisabled(button, true);
    AppendItem(list, Text("gone"));
    ClearList(list);
    EXPECT_EQ(AppendItem(list, Text("a")), 0);
    EXPECT_EQ(AppendItem(list, Text()), 1);
    EXPECT_EQ(AppendItem(button, Text("x")), -1) << "not a list";
    WaitForWrites();  // nothing is queued: returns at once
  });
  worker.join();
  EXPECT_EQ(ReadCaption(button), kStart);
  EXPECT_EQ(ReadCaption(label), Text("\xD2\xBB\xB9\xB2\x33\xD2\xB3"));
  EXPECT_EQ(ReadContent(box), Text("page"));
  EXPECT_EQ(ReadContent(label), Text());
  EXPECT_EQ(ReadCaption(box), Text()) << "an edit box has no caption";
  EXPECT_TRUE(IsDisabled(button));
  EXPECT_EQ(ListItems(list), (std::vector<Text>{Text("a"), Text()}));
  EXPECT_EQ(ListCount(list), 2);
  EXPECT_EQ(ReadCaption(nullptr), Text()) << "the null control keeps nothing";
  EXPECT_EQ(AppendItem(nullptr, Text("x")), -1);
}

// A page as the marketplace sends it: ASCII markup, line ends and two-byte characters.
Text LargePage(std::size_t size, const char* lineEnd = "\r\n") {
  std::string page;
  page.reserve(size + 64);
  for (int row = 0; page.size() < size; ++row) {
    page += "<a class=\"J_WangWang\" data-nick=\"";
    // Cycle through two-byte characters of the common GB2312 rows (lead B0-F7, trail A1-FE).
    page += static_cast<char>(0xB0 + row % 0x48);
    page += static_cast<char>(0xA1 + row % 0x5E);
    page += "\xD2\xB3";  // 页
    page += "\">";
    page += lineEnd;
    page += '\t';
  }
  return Text(std::string_view(page));
}

TEST_F(GuiTest, MultiLineBoxKeepsALargePageByteForByte) {
  const Text page = LargePage(500 * 1024);
  const Control box = AsControl(controls.plain);
  WriteContent(box, page);
  EXPECT_EQ(ReadContent(box), page);
  // Through the widget as well: after an edit the content is rebuilt from the widget's text.
  // The widget keeps line breaks, not the CR before LF, so this page ends its lines with LF.
  const Text lfPage = LargePage(500 * 1024, "\n");
  WriteContent(box, lfPage);
  controls.plain->setPlainText(controls.plain->toPlainText());
  const Text rebuilt = ReadContent(box);
  EXPECT_EQ(rebuilt.Length(), lfPage.Length());
  EXPECT_TRUE(rebuilt == lfPage);
}

TEST_F(GuiTest, InvalidBytesAreKeptUntilTheBoxIsEditedThenReadAsTheConversionShowsThem) {
  // 0x81 0x20 is no character of code page 936; the conversion shows it as "?".
  const Text written("a\x81\x20z");
  const Control box = AsControl(controls.plain);
  WriteContent(box, written);
  EXPECT_EQ(ReadContent(box), written);
  EXPECT_EQ(controls.plain->toPlainText().toStdString(), "a? z");
  controls.plain->setPlainText(controls.plain->toPlainText());
  EXPECT_EQ(ReadContent(box), Text("a? z"));
}

TEST_F(GuiTest, ListKeepsAppendOrderAndEmptyItems) {
  const Control list = AsControl(controls.list);
  AppendItem(list, Text("stale"));
  ClearList(list);
  EXPECT_EQ(controls.list->count(), 0);
  const std::vector<Text> items = {Text("b"), Text(), Text("a"), Text("\xD2\xB3")};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(AppendItem(list, items[i], static_cast<std::int32_t>(i * 10)),
              static_cast<std::int32_t>(i));
  }
  ASSERT_EQ(controls.list->count(), 4);
  EXPECT_EQ(controls.list->item(0)->text().toStdString(), "b");
  EXPECT_EQ(controls.list->item(1)->text().toStdString(), "");
  EXPECT_EQ(controls.list->item(2)->text().toStdString(), "a");
  EXPECT_EQ(controls.list->item(3)->text().toStdString(), "页");
  EXPECT_EQ(controls.list->item(3)->data(Qt::UserRole).toInt(), 30);
  EXPECT_EQ(AppendItem(AsControl(controls.button), Text("x")), -1) << "not a list box";
}

TEST_F(GuiTest, EveryServiceWorksFromAWorkerThreadWhileTheGuiLoopRuns) {
  const Text page = LargePage(300 * 1024);
  const Control button = AsControl(controls.button);
  const Control label = AsControl(controls.label);
  const Control line = AsControl(controls.line);
  const Control plain = AsControl(controls.plain);
  const Control list = AsControl(controls.list);
  WriteCaption(button, kStop);
  controls.line->setText(QStringLiteral("KQ"));
  bool ranOnGui = false;

  Text captionSeen, lineSeen, pageSeen;
  bool disabledSeen = false;
  std::vector<std::int32_t> indices;
  RunOnWorker([&] {
    EXPECT_FALSE(IsGuiThread());
    EXPECT_TRUE(RunOnGuiThread([&] { ranOnGui = IsGuiThread(); }));
    captionSeen = ReadCaption(button);
    WriteCaption(button, kStart);
    WriteCaption(label, Text("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2\x31\xD2\xB3"));  // 当前查找1页
    lineSeen = ReadContent(line);
    WriteContent(plain, page);
    pageSeen = ReadContent(plain);
    SetDisabled(button, true);
    disabledSeen = IsDisabled(button);
    ClearList(list);
    for (int i = 0; i < 40; ++i) indices.push_back(AppendItem(list, i % 2 ? Text() : ToText(i)));
    ProcessEvents();  // the worker has no queue of its own: returns at once
    Delay(0);
    Delay(-5);
    Delay(1);
    WaitForWrites();  // the writes go without waiting; the widgets are looked at below
  });

  EXPECT_TRUE(ranOnGui);
  EXPECT_EQ(captionSeen, kStop);
  EXPECT_EQ(controls.button->text().toStdString(), "开始");
  EXPECT_EQ(controls.label->text().toStdString(), "当前查找1页");
  EXPECT_EQ(lineSeen, Text("KQ"));
  EXPECT_EQ(pageSeen, page);
  EXPECT_TRUE(disabledSeen);
  EXPECT_FALSE(controls.button->isEnabled());
  ASSERT_EQ(controls.list->count(), 40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(indices[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(controls.list->item(i)->text().toStdString(), i % 2 ? "" : std::to_string(i));
  }
}

// A worker's writes are queued without waiting. The GUI thread does not run its loop here, so a
// write that waited for it would never return; the widgets change only once the queue runs.
TEST_F(GuiTest, WritesFromAWorkerAreQueuedAndLaterReadsSeeThem) {
  const Control button = AsControl(controls.button);
  const Control label = AsControl(controls.label);
  const Control plain = AsControl(controls.plain);
  const Control list = AsControl(controls.list);
  // What the widgets show before the worker writes.
  WriteCaption(button, kStop);
  WriteCaption(label, Text());
  WriteContent(plain, Text("old"));
  AppendItem(list, Text("before"));
  std::vector<std::int32_t> indices;
  Text captionSeen, contentSeen;
  std::thread worker([&] {
    WriteCaption(button, kStart);
    WriteCaption(label, Text("1"));
    WriteCaption(label, Text("2"));
    WriteContent(plain, Text("new"));
    SetDisabled(button, true);
    ClearList(list);
    for (const char* id : {"a", "", "c"}) indices.push_back(AppendItem(list, Text(id)));
    captionSeen = ReadCaption(button);
    contentSeen = ReadContent(plain);
  });
  worker.join();
  EXPECT_EQ(captionSeen, kStart) << "a read after a queued write gives the value written";
  EXPECT_EQ(contentSeen, Text("new"));
  EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2})) << "counted after the queued clear";
  EXPECT_EQ(controls.button->text().toStdString(), "停止") << "nothing made yet";
  EXPECT_EQ(controls.list->count(), 1);

  RunQueuedWork();
  EXPECT_EQ(controls.button->text().toStdString(), "开始");
  EXPECT_EQ(controls.label->text().toStdString(), "2") << "the later of two captions";
  EXPECT_EQ(controls.plain->toPlainText().toStdString(), "new");
  EXPECT_FALSE(controls.button->isEnabled());
  ASSERT_EQ(controls.list->count(), 3);
  EXPECT_EQ(controls.list->item(0)->text().toStdString(), "a");
  EXPECT_EQ(controls.list->item(1)->text().toStdString(), "");
  EXPECT_EQ(controls.list->item(2)->text().toStdString(), "c");
  EXPECT_EQ(AppendItem(list, Text("d")), 3) << "on the GUI thread, counted from the list";
}

// Notes what the label and the list show at the moment a message box is shown.
class BoxShownWatch : public QObject {
 public:
  explicit BoxShownWatch(const Controls& controls) : controls_(controls) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~BoxShownWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      label = controls_.label->text().toStdString();
      items = controls_.list->count();
    }
    return false;
  }
  std::string label;
  int items = -1;

 private:
  const Controls& controls_;
};

TEST_F(GuiTest, AReadThatHandsOverAndAMessageBoxComeAfterTheQueuedWrites) {
  const Control button = AsControl(controls.button);
  const Control label = AsControl(controls.label);
  const Control list = AsControl(controls.list);
  WriteCaption(button, kStop);
  WriteCaption(label, Text());
  ClearList(list);
  bool disabledSeen = false;
  RunOnWorker([&] {
    SetDisabled(button, true);
    disabledSeen = IsDisabled(button);  // a hand-over: behind the queued write
  });
  EXPECT_TRUE(disabledSeen);

  const BoxShownWatch watch(controls);
  AnswerNextBox([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
  RunOnWorker([&] {
    WriteCaption(label, Text("\xD2\xBB\xB9\xB2\x33\xD2\xB3"));  // 一共3页
    for (int i = 0; i < 40; ++i) AppendItem(list, ToText(i));
    ShowMessage(Text("x"), 0, Text("t"));
  });
  EXPECT_EQ(watch.label, "一共3页") << "the box opened before the label changed";
  EXPECT_EQ(watch.items, 40) << "the box opened before the ids were in the list";
}

TEST_F(GuiTest, TheUsersChangesAreNotUndoneByWritesQueuedBeforeThem) {
  const Control button = AsControl(controls.button);
  const Control line = AsControl(controls.line);
  WriteCaption(button, kStop);
  WriteContent(line, Text("KQ"));
  std::thread worker([&] {
    WriteCaption(button, kStart);
    WriteContent(line, Text("worker"));
  });
  worker.join();
  // Before the worker's writes reach the widgets, the user types into the box and clicks the
  // button (whose handler writes its caption on the GUI thread).
  controls.line->setText(QStringLiteral("typed"));
  WriteCaption(button, kStop);
  Text captionSeen, contentSeen;
  RunOnWorker([&] {
    captionSeen = ReadCaption(button);
    contentSeen = ReadContent(line);  // hands over, behind the queued writes
  });
  EXPECT_EQ(captionSeen, kStop);
  EXPECT_EQ(contentSeen, Text("typed"));
  EXPECT_EQ(controls.button->text().toStdString(), "停止");
  EXPECT_EQ(controls.line->text().toStdString(), "typed");
}

// 编辑框2's case: a box that lies outside its window, where nobody can see it.
class OutOfSightBoxTest : public GuiTest {
 protected:
  void SetUp() override {
    box = Attached(new QPlainTextEdit(&controls.window), ControlKind::kEditBox, controls.of);
    box->setGeometry(controls.window.width() + 100, 10, 8, 16);
    box->show();
    QApplication::setActiveWindow(&controls.window);
  }
  // What the user sees in the box (its widget's text).
  std::string Shown() const { return box->toPlainText().toStdString(); }
  QPlainTextEdit* box = nullptr;
};

TEST_F(OutOfSightBoxTest, IsFilledOnlyWhenTheUserTabsIntoItAndReadsGiveTheContentMeanwhile) {
  const Control control = AsControl(box);
  const Text page("<a>\xB5\xEA\xD6\xF7</a>J_WangWang");  // <a>店主</a>J_WangWang
  WriteContent(control, page);
  EXPECT_EQ(Shown(), "") << "laid out for nobody";
  EXPECT_EQ(ReadContent(control), page);
  Text seenByWorker;
  std::thread worker([&] { seenByWorker = ReadContent(control); });
  worker.join();
  EXPECT_EQ(seenByWorker, page);

  box->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(box->hasFocus());
  EXPECT_EQ(Shown(), "<a>店主</a>J_WangWang") << "the user who tabs in sees the page";
  // While it has the focus, a write shows at once.
  WriteContent(control, Text("second"));
  EXPECT_EQ(Shown(), "second");
  // What the user types there is what the next read gives.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(box, &press);
  EXPECT_EQ(Shown(), "xsecond");
  RunOnWorker([&] { seenByWorker = ReadContent(control); });  // hands over: the box changed
  EXPECT_EQ(seenByWorker, Text("xsecond"));
}

TEST_F(OutOfSightBoxTest, LetsGoOfWhatItShowedAndShowsTheLatestWhenItComesInSight) {
  const Control control = AsControl(box);
  box->setFocus(Qt::TabFocusReason);
  WriteContent(control, Text("first"));
  EXPECT_EQ(Shown(), "first");
  controls.line->setFocus(Qt::TabFocusReason);  // the user tabs on
  std::thread worker([&] { WriteContent(control, Text("second")); });
  worker.join();
  RunQueuedWork();
  EXPECT_EQ(Shown(), "") << "the page nobody sees is not kept laid out";
  EXPECT_EQ(ReadContent(control), Text("second"));
  box->move(10, 10);  // in sight
  EXPECT_EQ(Shown(), "second");
}

TEST_F(GuiTest, KeptCaptionsAndContentAreReadWithoutAHandOver) {
  // The GUI thread does not run its loop while the worker reads: a read that needed a
  // hand-over would never return.
  const Text page = LargePage(300 * 1024);
  WriteCaption(AsControl(controls.button), kStop);
  WriteContent(AsControl(controls.plain), page);
  Text caption, content;
  std::thread worker([&] {
    caption = ReadCaption(AsControl(controls.button));
    for (int i = 0; i < 161; ++i) content = ReadContent(AsControl(controls.plain));
  });
  worker.join();
  EXPECT_EQ(caption, kStop);
  EXPECT_EQ(content, page);
}

TEST_F(GuiTest, CaptionReadRacingWritesGivesOneCaptionWhole) {
  const Control button = AsControl(controls.button);
  WriteCaption(button, kStop);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const Text seen = ReadCaption(button);
      if (!(seen == kStop) && !(seen == kStart)) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) WriteCaption(button, i % 2 ? kStop : kStart);
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(GuiTest, ShowMessageFromAWorkerLeavesTheWindowUsable) {
  QWidget* window = &controls.window;
  bool windowUsable = false;
  QString text, title;
  int buttonCount = 0;
  QMessageBox::Icon icon = QMessageBox::Critical;
  AnswerNextBox([&](QMessageBox* box) {
    windowUsable = window->isEnabled() && QApplication::activeModalWidget() == nullptr &&
                   box->windowModality() == Qt::NonModal;
    text = box->text();
    title = box->windowTitle();
    buttonCount = static_cast<int>(box->buttons().size());
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  std::int32_t answer = -2;
  RunOnWorker([&] {
    answer = ShowMessage(Text("\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD"), 0, Text("t"));  // 没有找到
  });
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(windowUsable);
  EXPECT_EQ(text.toStdString(), "没有找到");
  EXPECT_EQ(title.toStdString(), "t");
  EXPECT_EQ(buttonCount, 1);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
}

TEST_F(GuiTest, MessageBoxButtonsIconsAndAnswersFollowTheStyleCode) {
  struct Case {
    const char* label;
    UINT type;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;  // NoButton: close the box instead
    int expected;
  };
  using B = QMessageBox;
  const Case cases[] = {
      {"OK", MB_OK, {B::Ok}, B::NoIcon, B::Ok, IDOK},
      {"OK closed", MB_OK, {B::Ok}, B::NoIcon, B::NoButton, IDOK},
      {"OK/Cancel, error",
       MB_OKCANCEL | MB_ICONERROR,
       {B::Ok, B::Cancel},
       B::Critical,
       B::Cancel,
       IDCANCEL},
      {"OK/Cancel closed", MB_OKCANCEL, {B::Ok, B::Cancel}, B::NoIcon, B::NoButton, IDCANCEL},
      {"Abort/Retry/Ignore, warning",
       MB_ABORTRETRYIGNORE | MB_ICONWARNING,
       {B::Abort, B::Retry, B::Ignore},
       B::Warning,
       B::Ignore,
       IDIGNORE},
      {"Yes/No/Cancel, question",
       MB_YESNOCANCEL | MB_ICONQUESTION,
       {B::Yes, B::No, B::Cancel},
       B::Question,
       B::No,
       IDNO},
      {"Yes/No, information",
       MB_YESNO | MB_ICONINFORMATION,
       {B::Yes, B::No},
       B::Information,
       B::Yes,
       IDYES},
      {"Retry/Cancel", MB_RETRYCANCEL, {B::Retry, B::Cancel}, B::NoIcon, B::Retry, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<QMessageBox::StandardButton> shown;
    QMessageBox::Icon icon = B::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    AnswerNextBox([&](QMessageBox* box) {
      for (QAbstractButton* button : box->buttons()) shown.push_back(box->standardButton(button));
      icon = box->icon();
      modality = box->windowModality();
      if (c.press == B::NoButton) {
        box->close();
      } else {
        box->button(c.press)->click();
      }
    });
    EXPECT_EQ(MessageBoxA(0, "text", "title", c.type | MB_TASKMODAL), c.expected);
    std::sort(shown.begin(), shown.end());
    std::vector<QMessageBox::StandardButton> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(modality, Qt::ApplicationModal) << "task-modal on the GUI thread";
  }
  EXPECT_EQ(MessageBoxA(0, "text", "title", 0x7), 0) << "an unknown button code shows nothing";
}

TEST_F(GuiTest, MessageBoxIsModalOverItsOwner) {
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  AnswerNextBox([&](QMessageBox* box) {
    parent = box->parentWidget();
    modality = box->windowModality();
    box->button(QMessageBox::Ok)->click();
  });
  const auto owner = static_cast<HWND>(controls.window.winId());
  EXPECT_EQ(MessageBoxA(owner, nullptr, nullptr, MB_OK), IDOK);
  EXPECT_EQ(parent, &controls.window);
  EXPECT_EQ(modality, Qt::WindowModal);
}

TEST_F(GuiTest, OnTheGuiThreadWorkRunsDirectlyAndABlockingHandOverIsRefused) {
  bool ran = false;
  EXPECT_TRUE(RunOnGuiThread([&] { ran = IsGuiThread(); }));
  EXPECT_TRUE(ran);
  bool started = false;
  EXPECT_FALSE(HandOverToGuiThread([&](const std::function<void()>& finish) {
    started = true;
    finish();
  })) << "waiting on the GUI thread for the GUI thread would never end";
  EXPECT_FALSE(started);
}

// What the C++ runtime and Qt tear down for a thread after its routine has returned, made slow:
// a thread counts as ended only once this is done.
std::atomic<bool> threadEnded{false};
struct SlowThreadEnd {
  ~SlowThreadEnd() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    threadEnded = true;
  }
};

TEST_F(GuiTest, StartedThreadsAreJoinedOnlyOnceEveryRoutineHasReturned) {
  static std::atomic<bool> release{false};
  static std::atomic<int> runs{0};
  release = false;
  runs = 0;
  threadEnded = false;
  EXPECT_FALSE(StartThread(nullptr));
  ASSERT_TRUE(StartThread([] { ++runs; }));
  ASSERT_TRUE(StartThread([] {
    thread_local SlowThreadEnd end;
    (void)end;
    RunOnGuiThread([] {});  // as a search does: Qt now keeps data for this thread
    while (!release) std::this_thread::yield();
    ++runs;
  }));
  // The second routine cannot return yet: it waits for its hand-over, which the loop below
  // runs, and then for `release`.
  EXPECT_FALSE(JoinAllThreads()) << "a routine still runs";
  release = true;
  while (!JoinAllThreads()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(runs.load(), 2);
  EXPECT_TRUE(threadEnded) << "a thread was counted as joined before it had ended";
}

TEST_F(GuiTest, ProcessEventsOnTheGuiThreadHandlesWhatWaits) {
  bool handled = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
  ProcessEvents();
  EXPECT_TRUE(handled);
  ProcessEvents();  // an empty queue: returns at once
}

TEST_F(GuiTest, OpenInBrowserAsksTheDesktopsOpener) {
  testing_support::FakeOpener opener;
  RunOnWorker([] { OpenInBrowser(Text("http://www.kelvaro.com/")); });
  EXPECT_EQ(opener.WaitForOpened(), "http://www.kelvaro.com/");
}

TEST_F(GuiTest, WritesQueuedForAControlThatIsDestroyedMeanwhileAreDropped) {
  auto* label = Attached(new QLabel(&controls.window), ControlKind::kLabel, controls.of);
  auto* list = Attached(new QListWidget(&controls.window), ControlKind::kListBox, controls.of);
  const Control labelControl = AsControl(label);
  const Control listControl = AsControl(list);
  std::thread worker([&] {
    WriteCaption(labelControl, Text("late"));
    SetDisabled(labelControl, true);
    AppendItem(listControl, Text("late"));
  });
  worker.join();
  delete label;
  delete list;
  // Widgets made now may take the same addresses; the writes queued for the old ones must reach
  // neither those nor the freed ones (which the sanitizers would report).
  std::vector<std::unique_ptr<QWidget>> fresh;
  for (int i = 0; i < 8; ++i) {
    fresh.push_back(std::make_unique<QLabel>(QStringLiteral("fresh")));
    fresh.push_back(std::make_unique<QListWidget>());
  }
  RunQueuedWork();
  for (const auto& widget : fresh) {
    if (auto* freshLabel = qobject_cast<QLabel*>(widget.get())) {
      EXPECT_EQ(freshLabel->text().toStdString(), "fresh");
      EXPECT_TRUE(freshLabel->isEnabled());
    } else {
      EXPECT_EQ(static_cast<QListWidget*>(widget.get())->count(), 0);
    }
  }
  // The controls go on without their widgets.
  EXPECT_EQ(ReadCaption(labelControl), Text("late"));
  EXPECT_EQ(ListItems(listControl), std::vector<Text>{Text("late")});
}

// Shutdown is for good, so each scenario runs in a process of its own. It writes each check it
// makes to standard error as "check: ok" or "check: FAILED" and exits with 0; the test then asks
// for every check's "ok", so that a failure names the check.
struct Checks {
  void Add(std::string name, bool ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), ok ? "ok" : "FAILED");
    names.push_back(std::move(name));
  }
  std::vector<std::string> names;
};

testing::Matcher<const std::string&> AllPassed(const std::vector<std::string>& names) {
  std::vector<testing::Matcher<const std::string&>> each;
  for (const std::string& name : names) each.push_back(testing::HasSubstr(name + ": ok"));
  return testing::AllOfArray(each);
}

const std::vector<std::string> kWaitersChecks = {"a hand-over waiting at shutdown is refused",
                                                 "its work never runs",
                                                 "a box open at shutdown gives 0",
                                                 "a later hand-over is refused",
                                                 "shutdown is known",
                                                 "a later box shows nothing"};

// One worker waits for an open message box, one for a hand-over that the GUI thread never
// runs; BeginShutdown must free both.
[[noreturn]] void WaitersAtShutdownScenario() {
  int boxAnswer = -1;
  std::thread boxWorker([&] { boxAnswer = MessageBoxA(0, "x", "y", MB_OK); });
  bool boxShown = false;
  while (!boxShown) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (QWidget* window : QApplication::topLevelWidgets()) {
      boxShown |= qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible();
    }
  }
  bool handedOver = true, ran = false;
  std::thread handOver([&] { handedOver = RunOnGuiThread([&] { ran = true; }); });
  // The GUI thread runs no loop from here, so the hand-over waits until shutdown frees it.
  while (HandOversWaiting() < 2) std::this_thread::yield();
  BeginShutdown();
  handOver.join();
  boxWorker.join();
  bool lateHandOver = true;
  std::thread late([&] { lateHandOver = RunOnGuiThread([] {}); });
  late.join();
  Checks checks;
  checks.Add(kWaitersChecks[0], !handedOver);
  checks.Add(kWaitersChecks[1], !ran);
  checks.Add(kWaitersChecks[2], boxAnswer == 0);
  checks.Add(kWaitersChecks[3], !lateHandOver);
  checks.Add(kWaitersChecks[4], IsShuttingDown());
  checks.Add(kWaitersChecks[5], MessageBoxA(0, "x", "y", MB_OK) == 0);
  std::exit(0);
}

const std::vector<std::string> kQueuedWritesChecks = {"queued writes never reach the widgets",
                                                      "what was written before shutdown is kept",
                                                      "a later write does nothing"};

// Writes still queued when shutdown begins never reach the widgets, and later writes do nothing.
[[noreturn]] void QueuedWritesAtShutdownScenario(Controls& controls) {
  const Control label = controls.of.at(controls.label);
  const Control plain = controls.of.at(controls.plain);
  const Control list = controls.of.at(controls.list);
  WriteCaption(label, Text("before"));
  std::thread worker([&] {
    WriteCaption(label, Text("queued"));
    WriteContent(plain, Text("queued"));
    AppendItem(list, Text("queued"));
  });
  worker.join();
  BeginShutdown();
  RunQueuedWork();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::thread late([&] { WriteCaption(label, Text("late")); });
  late.join();
  Checks checks;
  checks.Add(kQueuedWritesChecks[0], controls.label->text() == QStringLiteral("before") &&
                                         controls.plain->toPlainText().isEmpty() &&
                                         controls.list->count() == 0);
  checks.Add(kQueuedWritesChecks[1], ReadContent(plain) == Text("queued"));
  checks.Add(kQueuedWritesChecks[2], ReadCaption(label) == Text("queued"));
  std::exit(0);
}

class GuiShutdownTest : public GuiTest {};

TEST_F(GuiShutdownTest, WaitingWorkersAreWokenAndLaterHandOversRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WaitersAtShutdownScenario(), testing::ExitedWithCode(0), AllPassed(kWaitersChecks));
}

TEST_F(GuiShutdownTest, QueuedWritesAreDroppedAndLaterOnesDoNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QueuedWritesAtShutdownScenario(controls), testing::ExitedWithCode(0),
              AllPassed(kQueuedWritesChecks));
}

}  // namespace
}  // namespace zorvane::platform
