// The one way the program stops on a failure it cannot go on from: running out of storage,
// an element index outside its array, a main window that cannot be created.
#pragma once

#include <string_view>

namespace zorvane {

// Shows the failure, then ends the process with exit code -1 (255 as a shell reports it)
// without running the exit clean-up. Never returns. Safe to call from any thread.
[[noreturn]] void FatalError(std::string_view description);

// How FatalError shows the failure. By default it is written to standard error; the
// application shell registers an error box. The function is called on the failing thread and
// must not return before the user has seen the failure.
using FatalErrorReporter = void (*)(std::string_view description);
void SetFatalErrorReporter(FatalErrorReporter reporter);

}  // namespace zorvane
