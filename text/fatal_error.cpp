#include "text/fatal_error.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <exception>

namespace zorvane {
namespace {

void ReportToStandardError(std::string_view description) {
  WriteAllBytes(STDERR_FILENO, "zorvane: fatal error: ");
  WriteAllBytes(STDERR_FILENO, description);
  WriteAllBytes(STDERR_FILENO, "\n");
}

std::atomic<FatalErrorReporter> reporter{&ReportToStandardError};

// The terminate handler. The exception that ends the process is still the current one: it is
// rethrown to be told by its type. Nothing here asks for storage, but the rethrow itself may (a
// small record, taken from the runtime's emergency pool when the heap has none); when not even
// that is left, std::terminate comes back here on the same thread.
[[noreturn]] void EndThroughFatalError() {
  static thread_local bool ending = false;
  if (ending) FatalError("out of storage");
  ending = true;
  if (const std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      FatalError("out of storage");
    } catch (const std::exception& exception) {
      constexpr std::string_view kBefore = "an exception nobody caught: ";
      char message[256];
      char* at = message + kBefore.copy(message, kBefore.size());
      const std::string_view what = exception.what();
      at += what.copy(at, std::min(what.size(), sizeof message - kBefore.size()));
      FatalError(std::string_view(message, static_cast<std::size_t>(at - message)));
    } catch (...) {
      FatalError("an exception nobody caught");
    }
  }
  FatalError("the program was ended by std::terminate");
}

}  // namespace

void WriteAllBytes(int fd, std::string_view bytes) {
  // write(2), not stdio: nothing on this path may ask for storage.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FatalError(std::string_view description) {
  try {
    reporter.load()(description);
  } catch (...) {
    // The reporter could not show it (an error box needs storage, for one): the plain message.
    ReportToStandardError(description);
  }
  // _Exit, not exit: the failure may have struck in the middle of anything, so no exit
  // clean-up or static destructor runs. -1 reaches the shell as 255.
  std::_Exit(-1);
}

void OutOfStorage(std::size_t bytes) {
  constexpr std::string_view kBefore = "out of storage: ";
  constexpr std::string_view kAfter = " bytes could not be allocated";
  char message[kBefore.size() + 20 + kAfter.size()];  // 20 digits hold any std::size_t
  char* at = message + kBefore.copy(message, kBefore.size());
  at = std::to_chars(at, at + 20, bytes).ptr;
  at += kAfter.copy(at, kAfter.size());
  FatalError(std::string_view(message, static_cast<std::size_t>(at - message)));
}

void EndUncaughtExceptionsThroughFatalError() { std::set_terminate(&EndThroughFatalError); }

void SetFatalErrorReporter(FatalErrorReporter newReporter) {
  reporter.store(newReporter ? newReporter : &ReportToStandardError);
}

}  // namespace zorvane
