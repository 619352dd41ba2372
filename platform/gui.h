// The window system's services, callable from any thread. Built on Qt 6 Widgets; no Qt type
// shows in this header, so the search and web code can call it without including Qt.
//
// On the GUI thread every operation runs directly. From any other thread, a read is carried to
// the GUI thread (gui_handover.h) and the caller waits for it, unless what is kept beside the
// control answers it (a caption, an edit box's content until something else than the services
// changes the box). A write, which gives nothing back, is noted in what is kept at once and
// queued for the GUI thread without waiting: writes reach the widgets in the order they were
// made, every later read sees them (a read that hands over runs behind the queue), and a message
// box shown later opens after them. WaitForWrites waits until they have reached the widgets. (The
// first change of a control the services have not met yet waits once, while its state is made;
// the main window's controls are met as the window is made.)
// Once the program is shutting down a hand-over is refused and nothing is queued: a write then
// does nothing and a read gives what is kept beside the control, else the empty value; writes
// still queued are dropped, as are those for a control that has been destroyed meanwhile.
//
// Texts cross this boundary in code page 936; the widgets hold Unicode, and the conversion
// happens here, at the edge.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace zorvane::platform {

// A control of the main window. Really a QWidget*, owned by its window.
struct ControlTag;
using Control = ControlTag*;

// --- Control properties ---------------------------------------------------------------------
[[nodiscard]] bool IsDisabled(Control control);
void SetDisabled(Control control, bool disabled);
// An edit box's whole content; the empty text when empty.
[[nodiscard]] Text ReadContent(Control editBox);
// An edit box that lies wholly outside its parent, where nobody sees it, is filled only once it
// gains the focus or comes in sight; reads give the content written all the same.
void WriteContent(Control editBox, const Text& content);
// A button's or a label's caption. A button's caption is read from the copy kept beside the
// control; a read racing a write gives the old or the new caption whole.
[[nodiscard]] Text ReadCaption(Control control);
void WriteCaption(Control control, const Text& caption);

// --- List box -------------------------------------------------------------------------------
void ClearList(Control listBox);
// Appends `text` as the new last item (an empty text makes an empty item). Gives the index of
// the new item, counted from 0, or -1 when the list refuses it. A queued append counts its index
// from the rows the list will hold once the writes queued before it are made.
std::int32_t AppendItem(Control listBox, const Text& text, std::int32_t value = 0);

// --- Other services -------------------------------------------------------------------------
// A message box with no owner window; blocks the caller until it is closed. Gives the button
// pressed: OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4, Yes 5, No 6 (-1 when none could be shown).
std::int32_t ShowMessage(const Text& text, std::int32_t code, const Text& title);
// Starts `routine` on a new thread. False when no thread could be made. The thread is kept
// joinable: the next StartThread joins the threads whose routine has returned, and the shell
// joins the rest at shutdown through JoinAllThreads. A process that exits without that joins
// the threads that are done as it exits and lets the others go.
bool StartThread(void (*routine)());
// At shutdown, on the GUI thread: when every routine started by StartThread has returned, waits
// until each of their threads has ended (Qt's data for the thread torn down with it) and gives
// true, so that the window and the application may go. While any routine still runs, joins
// none and gives false at once.
[[nodiscard]] bool JoinAllThreads();
// Waits until every write the calling thread has made has reached its control; on the GUI
// thread, makes the writes other threads have queued. Returns at once once the program is
// shutting down.
void WaitForWrites();
// Handles the window messages waiting in the calling thread's own queue; never waits.
void ProcessEvents();
// Suspends the calling thread; a negative number counts as 0. Handles no messages meanwhile.
void Delay(std::int32_t milliseconds);
// Asks the desktop to open `address` in the default browser; failures are not reported.
void OpenInBrowser(const Text& address);

}  // namespace zorvane::platform
