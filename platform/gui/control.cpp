// The controls' kept state and the one path by which a control changes.
#include "platform/gui/control.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gui/widget_side.h"

struct zorvane::platform::ControlState {
  ControlKind kind = ControlKind::kLabel;
  Text caption;  // window, label, button
  Text content;  // edit box
  bool disabled = false;
  std::vector<Text> items;  // list box
  std::vector<std::int32_t> values;
  void* widget = nullptr;        // the widget attached, if any
  std::uint64_t attachment = 0;  // counts attachments and detachments
  std::uint64_t usersEdits = 0;  // counts the user's own changes of an edit box's text
};

namespace zorvane::platform {
namespace {

// A widget change waiting for the GUI thread, with what tells whether it still applies: the
// attachment it was queued for, and the user's edits of the box until then.
struct QueuedChange {
  Control control = nullptr;
  std::uint64_t attachment = 0;
  std::uint64_t usersEdits = 0;
  WidgetChange change;
};

// While this many changes wait, a writer on another thread waits for the GUI thread to catch up,
// so that a GUI thread held up for long cannot make the queue grow without end.
constexpr std::size_t kQueueLimit = 4096;

// Never destroyed: a thread may still write when the process exits. The lock guards every
// control's state, the queue and the counts below.
std::mutex& lock = *new std::mutex;
std::condition_variable& queueMoved = *new std::condition_variable;  // a change applied or dropped
std::deque<ControlState>& controls = *new std::deque<ControlState>;  // stable addresses
std::deque<QueuedChange>& queue = *new std::deque<QueuedChange>;
std::uint64_t changesQueued = 0;                // since the start
std::uint64_t changesApplied = 0;               // since the start, dropped ones included
int threadsWaiting = 0;                         // waiting on queueMoved
thread_local std::uint64_t lastQueuedHere = 0;  // the number of this thread's latest change
bool stopped = false;                           // StopWidgetChanges has run

std::atomic<const WidgetSide*> widgetSide{nullptr};

bool HasCaption(ControlKind kind) {
  return kind == ControlKind::kWindow || kind == ControlKind::kLabel ||
         kind == ControlKind::kButton;
}

// Stores `change` in `state`. Gives the index of an appended item, 0 for any other change that
// applies to this kind of control, and -1 for one that does not.
std::int32_t Store(ControlState& state, const WidgetChange& change) {
  using Kind = WidgetChange::Kind;
  switch (change.kind) {
    case Kind::kCaption:
      if (!HasCaption(state.kind)) return -1;
      state.caption = change.text;
      return 0;
    case Kind::kContent:
      if (state.kind != ControlKind::kEditBox) return -1;
      state.content = change.text;
      return 0;
    case Kind::kDisabled:
      state.disabled = change.disabled;
      return 0;
    case Kind::kClearList:
      if (state.kind != ControlKind::kListBox) return -1;
      state.items.clear();
      state.values.clear();
      return 0;
    case Kind::kAppendItem:
      if (state.kind != ControlKind::kListBox) return -1;
      state.items.push_back(change.text);
      state.values.push_back(change.value);
      return static_cast<std::int32_t>(state.items.size() - 1);
  }
  return -1;
}

bool OnGuiThread(const WidgetSide* system) { return system != nullptr && system->isGuiThread(); }

// Called with the lock held: wakes the threads that wait for the queue to move.
void NoteQueueMoved() {
  if (threadsWaiting > 0) queueMoved.notify_all();
}

// The one way a control changes, from any thread.
//
// Under one lock, `change` is stored in the control's kept state, which every read answers from,
// and, when a widget is attached, queued for that widget. Widgets change only in RunQueuedWork,
// on the GUI thread, which takes the queue in order: so they change in the order the writes were
// made, whichever threads made them, and a message box shown after a write opens with the write
// made (a hand-over to the GUI thread runs the queue first). The change that finds the queue
// empty wakes the GUI thread; a write made on the GUI thread itself runs the queue before it
// returns, so a handler sees its widgets changed. A writer on another thread does not wait,
// unless kQueueLimit changes already wait.
//
// The one check left at the widget is the user's: a content change queued before the user
// changed the box is not made on the widget, since the kept state already holds what the user
// typed after it.
//
// Gives what Store gives; -1 as well once widget changes have stopped.
std::int32_t Write(Control control, WidgetChange change) {
  if (control == nullptr) return -1;
  const WidgetSide* system = widgetSide.load();
  const bool onGuiThread = OnGuiThread(system);
  std::int32_t result = -1;
  {
    std::unique_lock guard(lock);
    if (!onGuiThread && control->widget != nullptr && queue.size() >= kQueueLimit) {
      ++threadsWaiting;
      queueMoved.wait(guard, [] { return queue.size() < kQueueLimit || stopped; });
      --threadsWaiting;
    }
    if (stopped) return -1;
    result = Store(*control, change);
    if (result == -1 || control->widget == nullptr) return result;
    const bool wasEmpty = queue.empty();
    queue.push_back({control, control->attachment, control->usersEdits, std::move(change)});
    lastQueuedHere = ++changesQueued;
    if (wasEmpty && !onGuiThread) system->wakeGuiThread();
  }
  if (onGuiThread) RunQueuedWork();
  return result;
}

// Copies one field of the kept state.
template <typename Field>
Field Read(Control control, Field ControlState::*field) {
  if (control == nullptr) return Field();
  const std::lock_guard guard(lock);
  return control->*field;
}

}  // namespace

Control MakeControl(ControlKind kind, const Text& initial) {
  const std::lock_guard guard(lock);
  ControlState& state = controls.emplace_back();
  state.kind = kind;
  if (HasCaption(kind)) state.caption = initial;
  if (kind == ControlKind::kEditBox) state.content = initial;
  return &state;
}

bool IsDisabled(Control control) { return Read(control, &ControlState::disabled); }

void SetDisabled(Control control, bool disabled) {
  Write(control, {.kind = WidgetChange::Kind::kDisabled, .disabled = disabled});
}

Text ReadContent(Control editBox) { return Read(editBox, &ControlState::content); }

void WriteContent(Control editBox, const Text& content) {
  Write(editBox, {.kind = WidgetChange::Kind::kContent, .text = content});
}

Text ReadCaption(Control control) { return Read(control, &ControlState::caption); }

void WriteCaption(Control control, const Text& caption) {
  Write(control, {.kind = WidgetChange::Kind::kCaption, .text = caption});
}

void ClearList(Control listBox) { Write(listBox, {.kind = WidgetChange::Kind::kClearList}); }

std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value) {
  return Write(listBox, {.kind = WidgetChange::Kind::kAppendItem, .text = text, .value = value});
}

std::vector<Text> ListItems(Control listBox) { return Read(listBox, &ControlState::items); }

std::int32_t ListCount(Control listBox) {
  if (listBox == nullptr) return 0;
  const std::lock_guard guard(lock);
  return static_cast<std::int32_t>(listBox->items.size());
}

void WaitForWrites() {
  const WidgetSide* system = widgetSide.load();
  if (system == nullptr) return;
  if (system->isGuiThread()) {
    RunQueuedWork();
    return;
  }
  std::unique_lock guard(lock);
  const std::uint64_t target = lastQueuedHere;
  ++threadsWaiting;
  queueMoved.wait(guard, [target] { return changesApplied >= target || stopped; });
  --threadsWaiting;
}

void RunQueuedWork() {
  const WidgetSide* system = widgetSide.load();
  if (!OnGuiThread(system)) return;
  // One change at a time: applying one may come back here (a signal whose handler writes), and
  // the changes after it must still be made in order.
  for (;;) {
    QueuedChange next;
    void* widget = nullptr;
    {
      const std::lock_guard guard(lock);
      if (queue.empty() || stopped) return;
      next = std::move(queue.front());
      queue.pop_front();
      const ControlState& state = *next.control;
      const bool undoesUsersEdit =
          next.change.kind == WidgetChange::Kind::kContent && next.usersEdits != state.usersEdits;
      if (next.attachment == state.attachment && !undoesUsersEdit) widget = state.widget;
    }
    if (widget != nullptr) system->applyToWidget(widget, next.control, next.change);
    const std::lock_guard guard(lock);
    ++changesApplied;
    NoteQueueMoved();
  }
}

void StopWidgetChanges() {
  std::deque<QueuedChange> dropped;
  const std::lock_guard guard(lock);
  stopped = true;
  changesApplied += queue.size();
  dropped.swap(queue);  // released after the lock, on this thread: changes hold texts only
  NoteQueueMoved();
}

// --- The widgets' side (widget_side.h) ---------------------------------------------------------

void InstallWidgetSide(const WidgetSide& side) {
  const std::lock_guard guard(lock);
  if (widgetSide.load() != nullptr) return;
  widgetSide.store(new WidgetSide(side));  // lives as long as the program
}

const WidgetSide* InstalledWidgetSide() { return widgetSide.load(); }

std::vector<WidgetChange> AttachWidgetToControl(Control control, void* widget) {
  using Kind = WidgetChange::Kind;
  std::vector<WidgetChange> changes;
  if (control == nullptr) return changes;
  const std::lock_guard guard(lock);
  ControlState& state = *control;
  state.widget = widget;
  ++state.attachment;
  if (HasCaption(state.kind)) changes.push_back({.kind = Kind::kCaption, .text = state.caption});
  if (state.kind == ControlKind::kEditBox) {
    changes.push_back({.kind = Kind::kContent, .text = state.content});
  }
  if (state.kind == ControlKind::kListBox) {
    changes.push_back({.kind = Kind::kClearList});
    for (std::size_t i = 0; i < state.items.size(); ++i) {
      changes.push_back(
          {.kind = Kind::kAppendItem, .text = state.items[i], .value = state.values[i]});
    }
  }
  changes.push_back({.kind = Kind::kDisabled, .disabled = state.disabled});
  return changes;
}

void DetachWidgetFromControl(Control control, void* widget) {
  if (control == nullptr) return;
  const std::lock_guard guard(lock);
  if (control->widget != widget) return;
  control->widget = nullptr;
  ++control->attachment;
}

void StoreUsersContent(Control control, const Text& content) {
  if (control == nullptr) return;
  const std::lock_guard guard(lock);
  if (control->kind != ControlKind::kEditBox) return;
  control->content = content;
  ++control->usersEdits;
}

}  // namespace zorvane::platform
