// The GUI services over Qt 6 Widgets, and the state they keep beside the controls.
#include "platform/gui.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/gui_handover.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"

namespace zorvane::platform {
namespace {

QWidget* WidgetOf(Control control) { return reinterpret_cast<QWidget*>(control); }

// --- The widgets' own texts ---------------------------------------------------------------------

// The caption a button, a label or a window shows; nothing for a control that has none.
std::optional<QString> WidgetCaption(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (widget->isWindow()) return widget->windowTitle();
  return std::nullopt;
}

bool SetWidgetCaption(QWidget* widget, const QString& caption) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(caption);
  } else {
    return false;
  }
  return true;
}

// The whole text an edit box holds; nothing for a control that is no edit box.
std::optional<QString> WidgetEditText(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->toPlainText();
  return std::nullopt;
}

bool SetWidgetEditText(QWidget* widget, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    rich->setPlainText(text);
  } else {
    return false;
  }
  return true;
}

// --- State kept beside the controls -------------------------------------------------------------

// What the services keep beside a control: its caption, so that any thread reads it without a
// hand-over, and an edit box's content as a Text, rebuilt only after the user has edited the
// box. Nothing kept where the control has no caption, or the content has not been taken since
// the box last changed.
struct ControlState {
  std::optional<Text> caption;
  std::optional<Text> content;
};
using KeptText = std::optional<Text> ControlState::*;

std::mutex stateMutex;  // guards `states` and every ControlState in it
std::unordered_map<const QWidget*, ControlState> states;

// What is kept of `widget`, from any thread.
std::optional<Text> Kept(const QWidget* widget, KeptText kept) {
  const std::lock_guard lock(stateMutex);
  const auto found = states.find(widget);
  return found != states.end() ? found->second.*kept : std::nullopt;
}

void Keep(const QWidget* widget, KeptText kept, std::optional<Text> value) {
  const std::lock_guard lock(stateMutex);
  const auto found = states.find(widget);
  if (found != states.end()) found->second.*kept = std::move(value);
}

// On the GUI thread: makes the state of `widget` on first use, from what the widget shows. The
// entry goes when the widget is destroyed; an edit box's kept content goes when its text
// changes by any means, and WriteContent keeps it again right after its own change.
void Adopt(QWidget* widget) {
  {
    const std::lock_guard lock(stateMutex);
    if (states.contains(widget)) return;
  }
  // Only the GUI thread adds entries, so none can come between the look-up and this.
  ControlState state;
  if (const std::optional<QString> caption = WidgetCaption(widget)) {
    state.caption = FromQString(*caption);
  }
  {
    const std::lock_guard lock(stateMutex);
    states.emplace(widget, std::move(state));
  }
  QObject::connect(widget, &QObject::destroyed, [widget] {
    const std::lock_guard lock(stateMutex);
    states.erase(widget);
  });
  const auto forgetContent = [widget] { Keep(widget, &ControlState::content, std::nullopt); };
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    QObject::connect(line, &QLineEdit::textChanged, forgetContent);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QObject::connect(plain, &QPlainTextEdit::textChanged, forgetContent);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    QObject::connect(rich, &QTextEdit::textChanged, forgetContent);
  }
}

// --- Threads ------------------------------------------------------------------------------------

// A thread that StartThread made, joinable until JoinAllThreads or the next StartThread joins it.
struct StartedThread {
  std::thread thread;
  std::atomic<bool> returned{false};  // its routine has returned: the thread is ending
};

std::mutex threadsMutex;  // guards the list of threads
void LetThreadsGoAtExit();

// A list, so that an entry stays where it is while its thread runs and writes `returned`. Never
// destroyed: a thread may still be running when the process exits.
std::list<StartedThread>& Threads() {
  static auto* const threads = [] {
    std::atexit(&LetThreadsGoAtExit);
    return new std::list<StartedThread>();
  }();
  return *threads;
}

// Joins the threads whose routine has returned; call with threadsMutex held.
void JoinReturnedThreads() {
  std::list<StartedThread>& threads = Threads();
  for (auto started = threads.begin(); started != threads.end();) {
    if (!started->returned.load()) {
      ++started;
      continue;
    }
    started->thread.join();
    started = threads.erase(started);
  }
}

// For a process that exits without JoinAllThreads (a test program; the shell itself joins or
// ends with _Exit): the threads that are done are joined and the others let go, as a joinable
// std::thread must not be left behind.
void LetThreadsGoAtExit() {
  const std::lock_guard lock(threadsMutex);
  JoinReturnedThreads();
  for (StartedThread& started : Threads()) started.thread.detach();
}

constexpr int kListRepaintMs = 25;

}  // namespace

// --- Control properties -----------------------------------------------------------------------

bool IsDisabled(Control control) {
  QWidget* widget = WidgetOf(control);
  bool disabled = false;
  if (widget != nullptr) RunOnGuiThread([&] { disabled = !widget->isEnabled(); });
  return disabled;
}

void SetDisabled(Control control, bool disabled) {
  QWidget* widget = WidgetOf(control);
  if (widget != nullptr) RunOnGuiThread([&] { widget->setEnabled(!disabled); });
}

Text ReadContent(Control editBox) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return Text();
  // The kept content is as fresh as the box: any change of the box's text drops it on the GUI
  // thread under the same lock, so only a box changed since its last read costs a hand-over.
  if (std::optional<Text> kept = Kept(widget, &ControlState::content)) return *std::move(kept);
  Text content;
  RunOnGuiThread([&] {
    Adopt(widget);
    const std::optional<QString> text = WidgetEditText(widget);
    if (!text) return;
    content = FromQString(*text);
    Keep(widget, &ControlState::content, content);
  });
  return content;
}

void WriteContent(Control editBox, const Text& content) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return;
  RunOnGuiThread([&] {
    Adopt(widget);
    // The box now shows `content` (bytes that code page 936 cannot carry as the conversion
    // replaces them); reads give back the bytes written until the user edits the box.
    if (SetWidgetEditText(widget, ToQString(content.View()))) {
      Keep(widget, &ControlState::content, content);
    }
  });
}

Text ReadCaption(Control control) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return Text();
  if (std::optional<Text> kept = Kept(widget, &ControlState::caption)) return *std::move(kept);
  Text caption;
  RunOnGuiThread([&] {
    Adopt(widget);
    caption = Kept(widget, &ControlState::caption).value_or(Text());
  });
  return caption;
}

void WriteCaption(Control control, const Text& caption) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  RunOnGuiThread([&] {
    Adopt(widget);
    if (SetWidgetCaption(widget, ToQString(caption.View()))) {
      Keep(widget, &ControlState::caption, caption);
    }
  });
}

// --- List box ---------------------------------------------------------------------------------

void ClearList(Control listBox) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list != nullptr) RunOnGuiThread([list] { list->clear(); });
}

std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list == nullptr) return -1;
  std::int32_t index = -1;
  RunOnGuiThread([&] {
    auto* item = new QListWidgetItem(ToQString(text.View()));  // the list takes it
    item->setData(Qt::UserRole, value);
    list->addItem(item);
    // A search appends its items one hand-over at a time, and repainting the list after each
    // costs far more than the append: paint at most once per kListRepaintMs while items
    // stream in.
    if (list->updatesEnabled()) {
      list->setUpdatesEnabled(false);
      QTimer::singleShot(kListRepaintMs, list, [list] { list->setUpdatesEnabled(true); });
    }
    // The list is unsorted, so the new item is the last one (row() would search the list).
    index = static_cast<std::int32_t>(list->count() - 1);
  });
  return index;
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
  const std::lock_guard lock(threadsMutex);
  JoinReturnedThreads();  // earlier searches' threads, which have ended or are just ending
  StartedThread& started = Threads().emplace_back();
  try {
    started.thread = std::thread([routine, &started] {
      routine();
      started.returned.store(true);
    });
  } catch (const std::system_error&) {
    Threads().pop_back();
    return false;
  }
  return true;
}

bool JoinAllThreads() {
  const std::lock_guard lock(threadsMutex);
  for (const StartedThread& started : Threads()) {
    if (!started.returned.load()) return false;
  }
  JoinReturnedThreads();
  return true;
}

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
  const QString string = ToQString(address.View());
  RunOnGuiThread([&string] {
    // Platforms without desktop services (offscreen, minimal) refuse; the desktop's opener,
    // which is what the xcb platform runs as well, is asked directly then.
    if (!QDesktopServices::openUrl(QUrl(string))) {
      QProcess::startDetached(QStringLiteral("xdg-open"), {string});
    }
  });
}

}  // namespace zorvane::platform
