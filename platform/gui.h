// The GUI services, callable from any thread: the controls' properties and lists (control.h),
// message boxes, threads (threads.h), the event pump, pauses and the browser. No Qt type shows
// here, so the search and web code can call them without including Qt; and apart from
// OpenInBrowser none of them needs the window system: without it (a run with no window) a box is
// not shown and no event is handled.
//
// Texts cross this boundary in code page 936; the widgets hold Unicode, and the conversion
// happens at the widget's edge (gui_widgets.cpp).
#pragma once

#include <cstdint>

#include "platform/control.h"
#include "platform/threads.h"
#include "text/text.h"

namespace zorvane::platform {

// A message box with no owner window; blocks the caller until it is closed. The box opens after
// every write the caller made before. Gives the button pressed: OK 0, Cancel 1, Abort 2, Retry 3,
// Ignore 4, Yes 5, No 6; -1 when none could be shown (no window system, or the program is
// shutting down).
std::int32_t ShowMessage(const Text& text, std::int32_t code, const Text& title);
// Handles the window messages waiting in the calling thread's own queue; never waits. A worker
// has no queue of its own, so there it returns at once.
void ProcessEvents();
// Suspends the calling thread; a negative number counts as 0. Handles no messages meanwhile.
void Delay(std::int32_t milliseconds);
// Asks the desktop to open `address` in the default browser; failures are not reported. Made
// with the window system (gui_widgets.cpp).
void OpenInBrowser(const Text& address);

}  // namespace zorvane::platform
