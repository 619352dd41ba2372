// Zorvane: collects seller ids from the marketplace's search result pages.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/shell.h"
#include "platform/cookie_import.h"
#include "text/fatal_error.h"

namespace {

// Replaces this process with zorvane-batch, which runs the command line with no window system
// loaded: first the one beside this program (the build tree), then the installed one. Gives
// only when neither can be started.
int HandOverToBatchProgram(char** argv) {
  std::string self(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  for (const std::string& path : {folder + "zorvane-batch", folder + ZORVANE_INSTALLED_BATCH}) {
    ::execv(path.c_str(), argv);
  }
  const std::string error =
      "zorvane: cannot start zorvane-batch beside " + self + ": " + std::strerror(errno) + "\n";
  zorvane::WriteAllBytes(STDERR_FILENO, error);
  return zorvane::kBatchUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (zorvane::ParseCommandLine(arguments).mode != zorvane::CommandLine::Mode::kWindow) {
    return HandOverToBatchProgram(argv);
  }
  zorvane::platform::KeepCookiesOutOfCoreDumps();
  return zorvane::ProgramMain(argc, argv);
}
