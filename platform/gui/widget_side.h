// Internal to platform_gui: where the controls' kept state, which never uses the window system,
// meets the widgets (gui_widgets.cpp, over Qt), which install their side once the application
// object is made. Until then, and in a program that never installs it, no widget changes.
#pragma once

#include <cstdint>

#include "platform/gui/control.h"
#include "text/text.h"

namespace zorvane::platform {

// One change of a control, as its widget is to make it.
struct WidgetChange {
  enum class Kind { kCaption, kContent, kDisabled, kClearList, kAppendItem };
  Kind kind = Kind::kCaption;
  Text text{};             // caption, content or item
  bool disabled = false;   // kDisabled
  std::int32_t value = 0;  // kAppendItem: the item's value
};

struct WidgetSide {
  // On the GUI thread: makes `change` on `widget`, the widget attached to `control`.
  void (*applyToWidget)(void* widget, Control control, const WidgetChange& change) = nullptr;
};

// Installs the widgets' side; the first call counts and later ones are ignored.
void InstallWidgetSide(const WidgetSide& side);
// The installed side, or nullptr.
[[nodiscard]] const WidgetSide* InstalledWidgetSide();

// --- The kept state, as the widgets' side reaches it (GUI thread only) ------------------

// Attaches `widget` to `control` (replacing any widget attached before) and gives the changes
// that make the widget show the kept state, in order. Changes queued before the attachment are
// for the widget attached then, and are dropped.
[[nodiscard]] std::vector<WidgetChange> AttachWidgetToControl(Control control, void* widget);
// Detaches `widget` from `control`, when it is still the one attached (the widget is going).
void DetachWidgetFromControl(Control control, void* widget);
// The user has changed an edit box's text to `content` (typing, pasting): stored as the box's
// content, and a content change queued before this is not made on the widget.
void StoreUsersContent(Control control, const Text& content);

}  // namespace zorvane::platform
