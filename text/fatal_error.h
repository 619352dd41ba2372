// The one way the program stops on a failure it cannot go on from: running out of storage,
// an element index outside its array, a main window that cannot be created.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>

namespace zorvane {

// Shows the failure, then ends the process with exit code -1 (255 as a shell reports it)
// without running the exit clean-up. Never returns. Safe to call from any thread, and when
// storage has run out: when the registered reporter fails (it throws), the failure is written
// to standard error instead.
[[noreturn]] void FatalError(std::string_view description);

// FatalError for storage that cannot be had, naming the number of bytes asked for:
// "out of storage: 4096 bytes could not be allocated". Asks for no storage itself.
[[noreturn]] void OutOfStorage(std::size_t bytes);

// The result of `work`, which makes a working buffer of about `bytes` bytes (a std::string, a
// std::vector): when storage for it cannot be had, OutOfStorage(bytes) instead of a
// std::bad_alloc, which no caller is prepared for.
//   std::string copy = WithStorage(n, [&] { return std::string(n, ' '); });
template <typename Work>
[[nodiscard]] auto WithStorage(std::size_t bytes, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    OutOfStorage(bytes);
  }
}

// From now on, an exception that nobody catches (one thrown through a noexcept function, or
// out of a thread's function) ends the process through FatalError instead of std::terminate's
// abort, which would end it with 134 and no word: a std::bad_alloc as "out of storage", any
// other exception with what it says. Asks for no storage. Call once at start-up, before other
// threads run; a terminate handler set later (by a reporter, say, while it reports) takes over.
void EndUncaughtExceptionsThroughFatalError();

// Writes all of `bytes` to the file descriptor `fd`, trying again where a signal cut a write
// short; stops when the descriptor takes no more. Asks for no storage, so that a failure can
// still be told once storage has run out.
void WriteAllBytes(int fd, std::string_view bytes);

// How FatalError shows the failure. By default it is written to standard error; the
// application shell registers an error box. The function is called on the failing thread and
// must not return before the user has seen the failure.
using FatalErrorReporter = void (*)(std::string_view description);
void SetFatalErrorReporter(FatalErrorReporter reporter);

}  // namespace zorvane
