// The one ordered queue of work for the GUI thread. Everything another thread has the GUI thread
// do goes into it: each widget change that a write of a control makes (control.h), and each
// hand-over (gui_handover.h: a message box, a dialog). The GUI thread runs the items one at a
// time in the order they were queued, so "a box opens after the writes made before it" holds by
// construction: the box is an item behind them.
//
// No Qt type and no Qt call here: the GUI thread's side (who it is, and how it is woken) is
// installed by the Qt code of this folder, so that a program that only writes controls with no
// widget attached loads no window system.
#pragma once

#include <functional>

namespace zorvane::platform {

struct GuiThreadSide {
  // True on the thread that owns the widgets.
  bool (*isGuiThread)() = nullptr;
  // Asks the GUI thread to call RunQueuedWorkFromEventLoop soon, without waiting; from any
  // thread. Called with the queue's lock held, so that it is never called once StopGuiQueue has
  // returned.
  void (*wakeGuiThread)() = nullptr;
};

// Installs the GUI thread's side; the first call counts and later ones are ignored. Until then
// nothing can be queued.
void InstallGuiThreadSide(const GuiThreadSide& side);

// True on the GUI thread (false while no side is installed).
[[nodiscard]] bool OnGuiThread();

// What an item is: a widget's change, or a hand-over (which may open a window, or close one).
enum class GuiWork { kWidgetChange, kHandOver };

// Queues `work` for the GUI thread, behind everything queued before, and wakes the GUI thread
// when the queue was empty. Never waits. False, with `work` dropped, when no GUI thread's side
// is installed or the queue has stopped.
//   QueueForGuiThread(GuiWork::kHandOver, [] { OpenTheBox(); });  // after the writes before it
bool QueueForGuiThread(GuiWork kind, std::function<void()> work);
// Off the GUI thread: waits while the queue is full (4096 items wait) and has not stopped, so
// that a GUI thread held up for long cannot make the queue grow without end. Call it holding no
// lock that queued work takes.
void WaitForRoomInGuiQueue();

// Waits until every item that the calling thread queued has run (or been dropped). On the GUI
// thread it runs all queued items itself. Returns at once when the thread queued none.
void WaitForWrites();

// On the GUI thread: runs the queued items now, one at a time and in order; elsewhere does
// nothing. An item may come back here (a signal whose handler writes a control), and the items
// after it still run in order.
void RunQueuedWork();
// The same as the event loop runs it when woken, except that it gives the event loop a turn
// after each hand-over (waking itself again for the items left): what a hand-over set off in Qt
// (the quit that closing the last window posts) comes before the next hand-over, as it would if
// each hand-over were an event of its own.
void RunQueuedWorkFromEventLoop();

// From now on nothing is queued or run: what is queued is dropped (released on the calling
// thread), and QueueForGuiThread refuses. Called once the program shuts down (BeginShutdown).
void StopGuiQueue();
[[nodiscard]] bool GuiQueueStopped();

}  // namespace zorvane::platform
