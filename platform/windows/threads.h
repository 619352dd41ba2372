// The threads the program starts: one for each search.
#pragma once

namespace zorvane::platform {

// Starts `routine` on a new thread. False when no thread could be made. The thread is kept
// joinable: the next StartThread joins the threads whose routine has returned, and the shell
// joins the rest at shutdown through JoinAllThreads. A process that exits without that joins
// the threads that are done as it exits and lets the others go.
bool StartThread(void (*routine)());

// At shutdown, on the GUI thread: when every routine started by StartThread has returned, waits
// until each of their threads has ended (the runtime's and the window system's data for the
// thread torn down with it) and gives true, so that the window and the application may go. While
// any routine still runs, joins none and gives false at once.
[[nodiscard]] bool JoinAllThreads();

}  // namespace zorvane::platform
