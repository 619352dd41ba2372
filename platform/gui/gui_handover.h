// The blocking hand-over to the GUI thread: how a thread gets work done on the thread that owns
// the windows and waits for it (a message box, the browser), and how shutdown frees every thread
// that waits. No Qt type shows here.
//
// A hand-over is an item of the GUI thread's one queue (gui_queue.h), behind the widget changes
// queued before it: a thread that writes and then hands over (to show a message box) finds its
// writes made.
#pragma once

#include <functional>

namespace zorvane::platform {

// True on the thread that owns the windows (the one that created the application object).
[[nodiscard]] bool IsGuiThread();
// Makes Qt's application thread the GUI thread of the queue (gui_queue.h), woken by an event
// posted to it. From any thread; the first call counts.
void InstallQtGuiThreadSide();

// On the GUI thread: notes it, so that IsGuiThread tells it from then on without looking at the
// application object (which the shell may take down while a search thread still asks).
void NoteGuiThread();

// The one blocking hand-over from another thread to the GUI thread: runs `start` there and
// waits until the `finish` it is given has been called, by `start` itself or later on the GUI
// thread (a message box finishes when the user closes it). True once `finish` has been called.
// False, without running `start`: on the GUI thread itself (waiting there would deadlock), with
// no application object, and once the program is shutting down. A caller already waiting when
// shutdown begins is freed at once with false, unless `start` is running at that moment.
// `start` may use the caller's locals; whatever outlives it must own what it uses.
bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start);

// How many threads wait in a hand-over at this moment: for a test that must reach a thread while
// it waits.
[[nodiscard]] int HandOversWaiting();

// Runs `work` on the GUI thread: directly when called there (after the queued changes), otherwise
// through HandOverToGuiThread, waiting until it has run. True when it ran; false when the
// hand-over was refused (no application object, or the program is shutting down).
bool RunOnGuiThread(const std::function<void()>& work);

// From now on every hand-over returns at once without running, and nothing queued for the GUI
// thread runs any more (StopGuiQueue): no widget changes. Called by the shell when the message loop
// has ended.
void BeginShutdown();
[[nodiscard]] bool IsShuttingDown();

}  // namespace zorvane::platform
