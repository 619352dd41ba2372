// The hand-over under RunOnGuiThread, for services whose work on the GUI thread ends later than
// the call that starts it (a message box ends when the user closes it).
#pragma once

#include <functional>

namespace zorvane::platform {

// Runs `start` on the GUI thread and waits until the `finish` it is given has been called, by
// `start` itself or later on the GUI thread. The same rules as RunOnGuiThread: refuses on the
// GUI thread, returns false at once once the program is shutting down (also while waiting).
// `start` may use the caller's locals; whatever outlives it must own what it uses.
bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start);

}  // namespace zorvane::platform
