// The hand-over to the GUI thread: how work from any thread gets done on the thread that owns
// the windows, and how shutdown frees every thread that waits for it. No Qt type shows here.
//
// Two ways lead there, and they keep one order: work queued without waiting (QueueForGuiThread)
// runs in the order it was queued, and all of it that was queued before a hand-over starts runs
// before that hand-over's own work. So a thread that queues changes and then hands over (to read,
// to show a message box, to wait) finds its changes made.
#pragma once

#include <functional>

namespace zorvane::platform {

// True on the thread that owns the windows (the one that created the application object).
[[nodiscard]] bool IsGuiThread();

// The one blocking hand-over from another thread to the GUI thread: runs `start` there and
// waits until the `finish` it is given has been called, by `start` itself or later on the GUI
// thread (a message box finishes when the user closes it). True once `finish` has been called.
// False, without running `start`: on the GUI thread itself (waiting there would deadlock), with
// no application object, and once the program is shutting down. A caller already waiting when
// shutdown begins is freed at once with false, unless `start` is running at that moment.
// `start` may use the caller's locals; whatever outlives it must own what it uses.
bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start);

// Runs `work` on the GUI thread: directly when called there (after the queued work), otherwise
// through HandOverToGuiThread, waiting until it has run. True when it ran; false when the
// hand-over was refused (no application object, or the program is shutting down).
bool RunOnGuiThread(const std::function<void()>& work);

// From a thread other than the GUI thread: queues `work` to run on the GUI thread, after all work
// queued before it, and returns without waiting (it may be called under the caller's own locks).
// The GUI thread runs what is queued in one go a few milliseconds after the first of it came (a
// burst of changes is made, laid out and painted once), or earlier, when any hand-over or
// RunQueuedWork comes first. False, and `work` never runs: on the GUI thread itself, with no
// application object, and once the program is shutting down; work still queued when shutdown
// begins is dropped unrun.
bool QueueForGuiThread(std::function<void()> work);

// From a thread other than the GUI thread, holding no lock that queued work takes: while the
// queue is very long, waits until the GUI thread has caught up (a hand-over), so that a GUI
// thread held up for long cannot make it grow without end. Call before queueing.
void WaitWhileQueueIsFull();

// On the GUI thread: runs the queued work now, in order (nothing once shutting down). Elsewhere
// it does nothing.
void RunQueuedWork();

// From now on every hand-over returns at once without running, nothing more is queued, and what
// is queued is dropped. Called by the shell when the message loop has ended.
void BeginShutdown();
[[nodiscard]] bool IsShuttingDown();

}  // namespace zorvane::platform
