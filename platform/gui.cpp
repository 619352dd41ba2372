// The GUI services over Qt 6 Widgets, and the state they keep beside the controls.
#include "platform/gui.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// What the services keep beside a control: its kind; its caption, so that any thread reads it
// without a hand-over; an edit box's content as a Text, dropped when the box is changed by other
// means than the services (the user's typing) and rebuilt at the next read; the number of the
// latest change of each property, so that a change queued before another made on the GUI thread
// (the user's typing counts as one) is not carried out after it; and for a list, how many rows
// it will hold once the queued changes are made.
struct ControlState {
  std::uint64_t incarnation = 0;  // tells this control from a later one at the same address
  bool hasCaption = false;
  bool isEditBox = false;
  std::optional<Text> caption;
  std::optional<Text> content;
  std::uint64_t captionChanges = 0;
  std::uint64_t contentChanges = 0;
  std::uint64_t enabledChanges = 0;
  std::int32_t rows = 0;
  std::int32_t queuedListChanges = 0;
  // An edit box out of sight shows its content only once it is needed (see ShowContent): until
  // then the box is stale, and `content` is what it holds.
  bool stale = false;
};
using KeptText = std::optional<Text> ControlState::*;

std::mutex stateMutex;  // guards `states`, every ControlState in it and the incarnation count
std::unordered_map<const QWidget*, ControlState> states;
std::uint64_t incarnations = 0;

// True while the GUI thread changes an edit box's text itself: the box then still holds what is
// kept, so the change must not drop it. GUI thread only.
bool changingOwnText = false;

// What is kept of `widget`, from any thread.
std::optional<Text> Kept(const QWidget* widget, KeptText kept) {
  const std::lock_guard lock(stateMutex);
  const auto found = states.find(widget);
  return found != states.end() ? found->second.*kept : std::nullopt;
}

// True while `widget` is the control that had `incarnation`: not destroyed since.
bool IsAlive(const QWidget* widget, std::uint64_t incarnation) {
  const std::lock_guard lock(stateMutex);
  const auto found = states.find(widget);
  return found != states.end() && found->second.incarnation == incarnation;
}

// On the GUI thread: sets an edit box's text as the services' own change.
void SetOwnEditText(QWidget* widget, const QString& text) {
  changingOwnText = true;
  SetWidgetEditText(widget, text);
  changingOwnText = false;
}

bool EditTextIsEmpty(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text().isEmpty();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
    return plain->document()->isEmpty();
  }
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->document()->isEmpty();
  return true;
}

// A control lies in sight unless it lies wholly outside its parent, as 编辑框2 lies beyond the
// right edge of the main window: nobody can see it there, nor reach it with the mouse.
bool InSight(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent == nullptr || widget->isWindow() || widget->geometry().intersects(parent->rect());
}

// On the GUI thread: makes a stale edit box show its kept content, when it has the focus (the
// user has tabbed into it) or `needed` says so, or it has come in sight.
void ShowContent(QWidget* widget, bool needed) {
  Text content;
  {
    const std::lock_guard lock(stateMutex);
    const auto found = states.find(widget);
    if (found == states.end() || !found->second.stale) return;
    if (!needed && !widget->hasFocus() && !InSight(widget)) return;
    found->second.stale = false;
    content = found->second.content.value_or(Text());
  }
  SetOwnEditText(widget, ToQString(content.View()));
}

// Fills a stale edit box when it gains the focus or comes in sight.
class ContentShower : public QObject {
 public:
  explicit ContentShower(QWidget* box) : QObject(box), box_(box) {
    box->installEventFilter(this);
    if (QWidget* parent = box->parentWidget()) parent->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == box_ && type == QEvent::FocusIn) {
      ShowContent(box_, true);
    } else if (type == QEvent::Move || type == QEvent::Resize) {
      ShowContent(box_, false);
    }
    return false;
  }

 private:
  QWidget* box_;
};

// On the GUI thread: puts `content` into an edit box the services have adopted. A box in sight
// (or with the focus) shows it at once; one out of sight is only marked stale, and let go of what
// it showed, since decoding a page of hundreds of kilobytes and laying it out is most of what
// writing it costs, for a box that nobody sees.
void PutContent(QWidget* widget, const Text& content) {
  const bool show = widget->hasFocus() || InSight(widget);
  {
    const std::lock_guard lock(stateMutex);
    const auto found = states.find(widget);
    if (found == states.end()) return;
    found->second.content = content;
    found->second.stale = !show;
  }
  if (show) {
    SetOwnEditText(widget, ToQString(content.View()));
  } else if (!EditTextIsEmpty(widget)) {
    SetOwnEditText(widget, QString());
  }
}

// On the GUI thread: makes the state of `widget` on first use, from what the widget shows. The
// entry goes when the widget is destroyed; an edit box's kept content goes when its text
// changes by other means than the services.
void Adopt(QWidget* widget) {
  {
    const std::lock_guard lock(stateMutex);
    if (states.contains(widget)) return;
  }
  // Only the GUI thread adds entries, so none can come between the look-up and this.
  ControlState state;
  if (const std::optional<QString> caption = WidgetCaption(widget)) {
    state.hasCaption = true;
    state.caption = FromQString(*caption);
  }
  state.isEditBox = WidgetEditText(widget).has_value();
  auto* list = qobject_cast<QListWidget*>(widget);
  if (list != nullptr) state.rows = static_cast<std::int32_t>(list->count());
  {
    const std::lock_guard lock(stateMutex);
    state.incarnation = ++incarnations;
    states.emplace(widget, std::move(state));
  }
  QObject::connect(widget, &QObject::destroyed, [widget] {
    const std::lock_guard lock(stateMutex);
    states.erase(widget);
  });
  const auto forgetContent = [widget] {
    if (changingOwnText) return;
    const std::lock_guard lock(stateMutex);
    const auto found = states.find(widget);
    if (found == states.end()) return;
    // The box holds the new text itself, and a write queued before this change must not undo it.
    found->second.content.reset();
    found->second.stale = false;
    ++found->second.contentChanges;
  };
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    QObject::connect(line, &QLineEdit::textChanged, forgetContent);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QObject::connect(plain, &QPlainTextEdit::textChanged, forgetContent);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    QObject::connect(rich, &QTextEdit::textChanged, forgetContent);
  }
  if (WidgetEditText(widget)) new ContentShower(widget);  // the box owns it
  if (list != nullptr) {
    // Rows changed by other means than the queued changes (on the GUI thread itself) are
    // counted from the list. Asks the model: it also signals while the list is being destroyed.
    QAbstractItemModel* model = list->model();
    const auto countRows = [widget, model] {
      const std::lock_guard lock(stateMutex);
      const auto found = states.find(widget);
      if (found != states.end() && found->second.queuedListChanges == 0) {
        found->second.rows = static_cast<std::int32_t>(model->rowCount());
      }
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, widget, countRows);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, widget, countRows);
    QObject::connect(model, &QAbstractItemModel::modelReset, widget, countRows);
  }
}

// A change of a control that gives nothing back, from any thread. `record` notes it in the
// control's kept state, under the lock, and gives the change's number, or 0 when the change does
// not apply to this kind of control; `apply(widget, number)` then makes it on the widget, on the
// GUI thread. There both run at once, after the queued work. From another thread the change is
// recorded at once and its `apply` queued, so that the caller goes on without waiting: its later
// reads still see the change, as they read the kept state or hand over behind the queue. A
// control the services have not seen yet is first adopted through a hand-over, which waits.
template <typename Record, typename Apply>
void Change(QWidget* widget, Record record, Apply apply) {
  const auto recordAndApply = [&] {
    Adopt(widget);
    std::uint64_t number = 0;
    {
      const std::lock_guard lock(stateMutex);
      number = record(states.at(widget));
    }
    if (number != 0) apply(widget, number);
  };
  if (IsGuiThread()) {
    RunQueuedWork();
    recordAndApply();
    return;
  }
  WaitWhileQueueIsFull();
  {
    const std::lock_guard lock(stateMutex);
    const auto found = states.find(widget);
    if (found != states.end()) {
      if (IsShuttingDown()) return;  // a write then does nothing
      const std::uint64_t number = record(found->second);
      if (number == 0) return;
      const std::uint64_t incarnation = found->second.incarnation;
      QueueForGuiThread([widget, incarnation, number, apply] {
        if (IsAlive(widget, incarnation)) apply(widget, number);
      });
      return;
    }
  }
  RunOnGuiThread(recordAndApply);
}

// True while `number` is the latest change counted by `changes` in the state of `widget`.
bool IsLatest(const QWidget* widget, std::uint64_t ControlState::*changes, std::uint64_t number) {
  const std::lock_guard lock(stateMutex);
  const auto found = states.find(widget);
  return found != states.end() && found->second.*changes == number;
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
  if (widget == nullptr) return;
  Change(
      widget, [](ControlState& state) { return ++state.enabledChanges; },
      [disabled](QWidget* target, std::uint64_t number) {
        if (IsLatest(target, &ControlState::enabledChanges, number)) target->setEnabled(!disabled);
      });
}

Text ReadContent(Control editBox) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return Text();
  // The kept content is as fresh as the box: a write keeps it at once, and any other change of
  // the box's text drops it on the GUI thread under the same lock, so only a box changed since
  // its last read costs a hand-over (which makes the queued changes first).
  if (std::optional<Text> kept = Kept(widget, &ControlState::content)) return *std::move(kept);
  Text content;
  RunOnGuiThread([&] {
    Adopt(widget);
    if (std::optional<Text> kept = Kept(widget, &ControlState::content)) {
      content = *std::move(kept);
      return;
    }
    const std::optional<QString> text = WidgetEditText(widget);
    if (!text) return;
    content = FromQString(*text);
    const std::lock_guard lock(stateMutex);
    states.at(widget).content = content;
  });
  return content;
}

void WriteContent(Control editBox, const Text& content) {
  QWidget* widget = WidgetOf(editBox);
  if (widget == nullptr) return;
  // Reads give back the bytes written (also those that code page 936 cannot carry, which the box
  // shows as the conversion replaces them) until the box is changed by other means.
  Change(
      widget,
      [&content](ControlState& state) -> std::uint64_t {
        if (!state.isEditBox) return 0;
        state.content = content;
        return ++state.contentChanges;
      },
      [content](QWidget* target, std::uint64_t number) {
        if (IsLatest(target, &ControlState::contentChanges, number)) PutContent(target, content);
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
  Change(
      widget,
      [&caption](ControlState& state) -> std::uint64_t {
        if (!state.hasCaption) return 0;
        state.caption = caption;
        return ++state.captionChanges;
      },
      [caption](QWidget* target, std::uint64_t number) {
        if (IsLatest(target, &ControlState::captionChanges, number)) {
          SetWidgetCaption(target, ToQString(caption.View()));
        }
      });
}

// --- List box ---------------------------------------------------------------------------------

namespace {

// A change of a list from any thread, as Change makes one: `count` notes it in the list's row
// count under the lock, `apply` makes it on the GUI thread, queued from any other thread. Gives
// the number of rows the list holds once the change is made, or nothing when the change was
// refused (the program is shutting down).
template <typename Count, typename Apply>
std::optional<std::int32_t> ChangeList(QListWidget* list, Count count, Apply apply) {
  QWidget* widget = list;
  std::optional<std::int32_t> rows;
  const auto adoptAndApply = [&] {
    Adopt(widget);
    apply(list);  // the row count follows the list's own signals
    rows = static_cast<std::int32_t>(list->count());
  };
  if (IsGuiThread()) {
    RunQueuedWork();
    adoptAndApply();
    return rows;
  }
  WaitWhileQueueIsFull();
  {
    const std::lock_guard lock(stateMutex);
    const auto found = states.find(widget);
    if (found != states.end()) {
      ControlState& state = found->second;
      const std::int32_t rowsBefore = state.rows;
      count(state);
      const std::uint64_t incarnation = state.incarnation;
      const bool queued = QueueForGuiThread([list, incarnation, apply] {
        if (!IsAlive(list, incarnation)) return;
        apply(list);
        const std::lock_guard guard(stateMutex);
        ControlState& after = states.at(list);
        if (--after.queuedListChanges == 0) after.rows = static_cast<std::int32_t>(list->count());
      });
      if (!queued) {
        state.rows = rowsBefore;
        return std::nullopt;
      }
      ++state.queuedListChanges;
      return state.rows;
    }
  }
  RunOnGuiThread(adoptAndApply);
  return rows;
}

}  // namespace

void ClearList(Control listBox) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list == nullptr) return;
  ChangeList(
      list, [](ControlState& state) { state.rows = 0; },
      [](QListWidget* target) { target->clear(); });
}

std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value) {
  auto* list = qobject_cast<QListWidget*>(WidgetOf(listBox));
  if (list == nullptr) return -1;
  const std::optional<std::int32_t> rows = ChangeList(
      list, [](ControlState& state) { ++state.rows; },
      [text, value](QListWidget* target) {
        auto* item = new QListWidgetItem(ToQString(text.View()));  // the list takes it
        item->setData(Qt::UserRole, value);
        target->addItem(item);
      });
  // The list is unsorted, so the new item is the last one.
  return rows ? *rows - 1 : -1;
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

void WaitForWrites() {
  if (IsGuiThread()) {
    RunQueuedWork();
    return;
  }
  HandOverToGuiThread([](const std::function<void()>& finish) { finish(); });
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
