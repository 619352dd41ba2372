// The controls' kept state and the one path by which a control changes.
#include "platform/gui/control.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gui/gui_queue.h"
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

// Never destroyed: a thread may write when the process exits. The lock guards every control's
// state.
std::mutex& lock = *new std::mutex;
std::deque<ControlState>& controls = *new std::deque<ControlState>;  // stable addresses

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

// On the GUI thread, as the queued item of a write: makes `change` on the widget attached to
// `control`, unless the widget was attached after the write (it took the kept state then) or
// the change is of an edit box's content that the user has changed since (the kept state
// already holds what the user typed after it).
void ApplyQueuedChange(Control control, std::uint64_t attachment, std::uint64_t usersEdits,
                       const WidgetChange& change) {
  void* widget = nullptr;
  {
    const std::lock_guard guard(lock);
    const bool undoesUsersEdit =
        change.kind == WidgetChange::Kind::kContent && usersEdits != control->usersEdits;
    if (attachment == control->attachment && !undoesUsersEdit) widget = control->widget;
  }
  if (widget != nullptr) widgetSide.load()->applyToWidget(widget, control, change);
}

// The one way a control changes, from any thread.
//
// Under the controls' lock, `change` is stored in the control's kept state, which every read
// answers from, and, when a widget is attached, its application to the widget is queued for
// the GUI thread (gui_queue.h) before the lock is let go. So the widgets change in the order the
// writes were made, whichever threads made them, and a message box or dialog handed over after a
// write opens with the write made: it is queued behind it. A write made on the GUI thread
// itself runs the queue before it returns, so a handler sees its widgets changed. A writer on
// another thread does not wait, unless the queue is full.
//
// Gives what Store gives; -1 as well once the queue has stopped (the kept state then stays as
// it was).
std::int32_t Write(Control control, WidgetChange change) {
  if (control == nullptr) return -1;
  const bool onGuiThread = OnGuiThread();
  if (!onGuiThread) WaitForRoomInGuiQueue();
  std::int32_t result = -1;
  {
    const std::lock_guard guard(lock);
    if (GuiQueueStopped()) return -1;
    result = Store(*control, change);
    if (result == -1 || control->widget == nullptr) return result;
    QueueForGuiThread(GuiWork::kWidgetChange,
                      [control, attachment = control->attachment, usersEdits = control->usersEdits,
                       change = std::move(change)] {
                        ApplyQueuedChange(control, attachment, usersEdits, change);
                      });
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
