// The controls of a window as the program knows them: the state each one keeps (a caption, an
// edit box's content, the disabled flag, a list's items), readable and writable from any thread.
//
// A control is its kept state first. The window attaches a widget to it where the window is made
// (AttachWidget, gui_widgets.h); a control with no widget attached takes every write and answers
// every read all the same, so the search runs unchanged with no window at all. Nothing here uses
// the window system: a program that only searches does not load it.
//
// Every write, from any thread, goes through one path (see Write in control.cpp): it stores the
// new value in the kept state and, when a widget is attached, queues the widget's change on the
// GUI thread's one queue, both under one lock, so that the widgets change in the order the writes
// were made, and before any box or dialog handed over after them. Every read
// answers from the kept state and never waits for the GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/gui_queue.h"
#include "text/text.h"

namespace zorvane::platform {

enum class ControlKind { kWindow, kLabel, kButton, kEditBox, kListBox };

struct ControlState;
// A handle to one control's kept state. Handles stay valid as long as the program runs; the
// null handle is accepted everywhere and behaves as a control that keeps nothing.
using Control = ControlState*;

// Makes a control of `kind` holding `initial` as its caption (window, label, button) or content
// (edit box); a list box starts with no item. Enabled, no widget attached.
[[nodiscard]] Control MakeControl(ControlKind kind, const Text& initial = Text());

// --- Control properties ---------------------------------------------------------------------
[[nodiscard]] bool IsDisabled(Control control);
void SetDisabled(Control control, bool disabled);
// An edit box's whole content, as last written or typed by the user; the empty text when empty
// and for a control that is no edit box. Bytes that code page 936 cannot carry are given back as
// written, until the user changes the box.
[[nodiscard]] Text ReadContent(Control editBox);
void WriteContent(Control editBox, const Text& content);
// A window's, button's or label's caption; a read racing a write gives the old or the new
// caption whole. The empty text for a control without a caption.
[[nodiscard]] Text ReadCaption(Control control);
void WriteCaption(Control control, const Text& caption);

// --- List box -------------------------------------------------------------------------------
void ClearList(Control listBox);
// Appends `text` as the new last item (an empty text makes an empty item) and attaches `value`
// to it. Gives the index of the new item, counted from 0, or -1 for a control that is no list.
std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value = 0);
// The items in order; empty for a control that is no list.
[[nodiscard]] std::vector<Text> ListItems(Control listBox);
[[nodiscard]] std::int32_t ListCount(Control listBox);

// The widget changes go through the GUI thread's one queue (gui_queue.h), which gives
// WaitForWrites (until this thread's changes are made) and RunQueuedWork.

}  // namespace zorvane::platform
