#include "text/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zorvane {
namespace {

void ReportToStandardError(std::string_view description) {
  std::fprintf(stderr, "zorvane: fatal error: %.*s\n", static_cast<int>(description.size()),
               description.data());
  std::fflush(stderr);
}

std::atomic<FatalErrorReporter> reporter{&ReportToStandardError};

}  // namespace

void FatalError(std::string_view description) {
  reporter.load()(description);
  // _Exit, not exit: the failure may have struck in the middle of anything, so no exit
  // clean-up or static destructor runs. -1 reaches the shell as 255.
  std::_Exit(-1);
}

void SetFatalErrorReporter(FatalErrorReporter newReporter) {
  reporter.store(newReporter ? newReporter : &ReportToStandardError);
}

}  // namespace zorvane
