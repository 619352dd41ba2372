// The GUI services over Qt 6 Widgets, and the one hand-over from other threads to the GUI thread.
#include "platform/gui.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"
#include "platform/gui_handover.h"
#include "platform/message_box.h"

namespace zorvane::platform {
namespace {

// --- Texts at the edge ------------------------------------------------------------------------

QString ToQString(const Text& text) {
  const std::u16string units = DecodeCodePage(CP_GBK, text.View());
  return QString(reinterpret_cast<const QChar*>(units.data()),
                 static_cast<qsizetype>(units.size()));
}

Text FromQString(const QString& string) {
  const std::string bytes =
      EncodeCodePage(CP_GBK, std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                                                 static_cast<std::size_t>(string.size())));
  return Text(std::string_view(bytes));
}

QWidget* WidgetOf(Control control) { return reinterpret_cast<QWidget*>(control); }

// --- The hand-over ----------------------------------------------------------------------------

// One hand-over moves pending -> running -> started -> done on the GUI thread; the waiting
// caller may move it from pending or started to abandoned once the program shuts down. While it
// is running the GUI thread uses the caller's `start`, so the caller never leaves then.
enum class Stage { kPending, kRunning, kStarted, kDone, kAbandoned };

struct HandOverState {
  Stage stage = Stage::kPending;
};

std::mutex handOverMutex;  // guards shuttingDown's changes and every HandOverState
std::condition_variable handOverChanged;
std::atomic<bool> shuttingDown{false};

// --- State kept beside the controls -------------------------------------------------------------

// What the services keep beside a control: its caption, so that any thread reads it without a
// hand-over, and an edit box's content as a Text, rebuilt only after the user has edited the box.
struct ControlState {
  Text caption;
  bool hasCaption = false;
  Text content;
  bool contentValid = false;
};

std::mutex stateMutex;  // guards `states` and every ControlState in it
std::unordered_map<const QWidget*, ControlState> states;

// Looks a control's state up from any thread; call with stateMutex held.
ControlState* FindState(const QWidget* widget) {
  const auto found = states.find(widget);
  return found == states.end() ? nullptr : &found->second;
}

// On the GUI thread: the state of `widget`, made on first use from what the widget shows. The
// entry goes when the widget is destroyed; an edit box's kept content goes stale when its text
// changes by any means other than WriteContent, which sets it again right after.
void Adopt(QWidget* widget) {
  {
    const std::lock_guard lock(stateMutex);
    if (states.contains(widget)) return;
    states.emplace(widget, ControlState{});
  }
  QObject::connect(widget, &QObject::destroyed, [widget] {
    const std::lock_guard lock(stateMutex);
    states.erase(widget);
  });
  const auto invalidate = [widget] {
    const std::lock_guard lock(stateMutex);
    if (ControlState* state = FindState(widget)) state->contentValid = false;
  };
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    QObject::connect(line, &QLineEdit::textChanged, invalidate);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QObject::connect(plain, &QPlainTextEdit::textChanged, invalidate);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    QObject::connect(rich, &QTextEdit::textChanged, invalidate);
  }
  QString caption;
  bool hasCaption = true;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    caption = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    caption = label->text();
  } else if (widget->isWindow()) {
    caption = widget->windowTitle();
  } else {
    hasCaption = false;
  }
  Text captionText = hasCaption ? FromQString(caption) : Text();
  const std::lock_guard lock(stateMutex);
  if (ControlState* state = FindState(widget)) {
    state->caption = std::move(captionText);
    state->hasCaption = hasCaption;
  }
}

// Runs `here` directly on the GUI thread, or hands it over from any other thread; gives
// `fallback` when the hand-over is refused.
template <typename Result, typename Here>
Result OnGui(Here here, Result fallback) {
  if (IsGuiThread()) return here();
  Result result = fallback;
  RunOnGuiThread([&] { result = here(); });
  return result;
}

template <typename Here>
void OnGuiVoid(Here here) {
  if (IsGuiThread()) {
    here();
  } else {
    RunOnGuiThread(here);
  }
}

// --- The operations as they run on the GUI thread ---------------------------------------------

Text ReadContentHere(QWidget* widget) {
  Adopt(widget);
  {
    const std::lock_guard lock(stateMutex);
    const ControlState* state = FindState(widget);
    if (state != nullptr && state->contentValid) return state->content;
  }
  QString string;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    string = line->text();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    string = plain->toPlainText();
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    string = rich->toPlainText();
  } else {
    return Text();
  }
  Text content = FromQString(string);
  const std::lock_guard lock(stateMutex);
  if (ControlState* state = FindState(widget)) {
    state->content = content;
    state->contentValid = true;
  }
  return content;
}

void WriteContentHere(QWidget* widget, const Text& content) {
  Adopt(widget);
  const QString string = ToQString(content);
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(string);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setPlainText(string);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    rich->setPlainText(string);
  } else {
    return;
  }
  // The box now shows `content` (bytes that code page 936 cannot carry as shown as the
  // conversion replaces them); reads give back the bytes written until the user edits the box.
  const std::lock_guard lock(stateMutex);
  if (ControlState* state = FindState(widget)) {
    state->content = content;
    state->contentValid = true;
  }
}

Text ReadCaptionHere(QWidget* widget) {
  Adopt(widget);
  const std::lock_guard lock(stateMutex);
  const ControlState* state = FindState(widget);
  return state != nullptr ? state->caption : Text();
}

void WriteCaptionHere(QWidget* widget, const Text& caption) {
  Adopt(widget);
  const QString string = ToQString(caption);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(string);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(string);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(string);
  } else {
    return;
  }
  const std::lock_guard lock(stateMutex);
  if (ControlState* state = FindState(widget)) {
    state->caption = caption;
    state->hasCaption = true;
  }
}

std::atomic<std::int32_t> runningThreads{0};

}  // namespace

// --- Hand-over to the GUI thread --------------------------------------------------------------

bool IsGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start) {
  if (IsGuiThread()) return false;
  auto state = std::make_shared<HandOverState>();
  std::unique_lock lock(handOverMutex);
  // Posting under the lock that BeginShutdown takes: once shutdown has begun nothing is posted,
  // so the application object is never reached while the shell takes it down.
  QCoreApplication* app = QCoreApplication::instance();
  if (shuttingDown.load() || app == nullptr) return false;
  const bool posted = QMetaObject::invokeMethod(
      app,
      [state, &start] {
        {
          const std::lock_guard guard(handOverMutex);
          if (state->stage != Stage::kPending) return;  // the caller gave up at shutdown
          state->stage = Stage::kRunning;
        }
        start([state] {
          const std::lock_guard guard(handOverMutex);
          if (state->stage == Stage::kRunning || state->stage == Stage::kStarted) {
            state->stage = Stage::kDone;
            handOverChanged.notify_all();
          }
        });
        const std::lock_guard guard(handOverMutex);
        if (state->stage == Stage::kRunning) state->stage = Stage::kStarted;
        handOverChanged.notify_all();
      },
      Qt::QueuedConnection);
  if (!posted) return false;
  handOverChanged.wait(lock, [&] {
    return state->stage == Stage::kDone || (shuttingDown.load() && state->stage != Stage::kRunning);
  });
  if (state->stage == Stage::kDone) return true;
  state->stage = Stage::kAbandoned;
  return false;
}

bool RunOnGuiThread(const std::function<void()>& work) {
  return HandOverToGuiThread([&work](const std::function<void()>& finish) {
    work();
    finish();
  });
}

void BeginShutdown() {
  const std::lock_guard lock(handOverMutex);
  shuttingDown.store(true);
  handOverChanged.notify_all();
}

bool IsShuttingDown() { return shuttingDown.load(); }

// --- Control properties -----------------------------------------------------------------------

bool IsDisabled(Control control) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return false;
  return OnGui([widget] { return !widget->isEnabled(); }, false);
}

void SetDisabled(Control control, bool disabled) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  OnGuiVoid([widget, disabled] { widget->setEnabled(!disabled); });
}

Text ReadContent(Control editBox) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return Text();
  if (!IsGuiThread()) {
    // The kept content is as fresh as the box: any change of the box's text marks it stale on
    // the GUI thread under the same lock, so only a stale one costs a hand-over.
    const std::lock_guard lock(stateMutex);
    const ControlState* state = FindState(widget);
    if (state != nullptr && state->contentValid) return state->content;
  }
  return OnGui([widget] { return ReadContentHere(widget); }, Text());
}

void WriteContent(Control editBox, const Text& content) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return;
  OnGuiVoid([widget, &content] { WriteContentHere(widget, content); });
}

Text ReadCaption(Control control) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return Text();
  if (!IsGuiThread()) {
    const std::lock_guard lock(stateMutex);
    const ControlState* state = FindState(widget);
    if (state != nullptr && state->hasCaption) return state->caption;
  }
  return OnGui([widget] { return ReadCaptionHere(widget); }, Text());
}

void WriteCaption(Control control, const Text& caption) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  OnGuiVoid([widget, &caption] { WriteCaptionHere(widget, caption); });
}

// --- List box ---------------------------------------------------------------------------------

void ClearList(Control listBox) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list == nullptr) return;
  OnGuiVoid([list] { list->clear(); });
}

constexpr int kListRepaintMs = 25;

std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list == nullptr) return -1;
  return OnGui(
      [list, &text, value]() -> std::int32_t {
        auto* item = new QListWidgetItem(ToQString(text));  // the list takes it
        item->setData(Qt::UserRole, value);
        list->addItem(item);
        // A search appends its items one hand-over at a time, and repainting the list after
        // each costs far more than the append: paint at most once per kListRepaintMs while
        // items stream in.
        if (list->updatesEnabled()) {
          list->setUpdatesEnabled(false);
          QTimer::singleShot(kListRepaintMs, list, [list] { list->setUpdatesEnabled(true); });
        }
        // The list is unsorted, so the new item is the last one (row() would search the list).
        return static_cast<std::int32_t>(list->count() - 1);
      },
      std::int32_t{-1});
}

// --- Other services ---------------------------------------------------------------------------

std::int32_t ShowMessage(const Text& text, std::int32_t code, const Text& title) {
  UINT type = static_cast<UINT>(code);
  if ((type & MB_SYSTEMMODAL) == 0) type |= MB_TASKMODAL;
  const int pressed = MessageBoxA(0, text.CStr(), title.CStr(), type);
  return pressed == 0 ? -1 : pressed - IDOK;  // IDOK..IDNO are 1..7, the answers 0..6
}

bool StartThread(void (*routine)()) {
  if (routine == nullptr) return false;
  runningThreads.fetch_add(1);
  try {
    std::thread([routine] {
      routine();
      runningThreads.fetch_sub(1);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    runningThreads.fetch_sub(1);
    return false;
  }
}

std::int32_t RunningThreadCount() { return runningThreads.load(); }

void ProcessEvents() {
  // Only a thread with an event dispatcher of its own has a queue; a worker has none, so on a
  // worker this returns at once and never touches the GUI thread's queue.
  if (QCoreApplication::instance() == nullptr) return;
  if (QAbstractEventDispatcher::instance(QThread::currentThread()) == nullptr) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Delay(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void OpenInBrowser(const Text& address) {
  const QString string = ToQString(address);
  OnGuiVoid([&string] {
    // Platforms without desktop services (offscreen, minimal) refuse; the desktop's opener,
    // which is what the xcb platform runs as well, is asked directly then.
    if (!QDesktopServices::openUrl(QUrl(string))) {
      QProcess::startDetached(QStringLiteral("xdg-open"), {string});
    }
  });
}

}  // namespace zorvane::platform
