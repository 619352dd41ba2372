// zorvane, the program the user starts: it loads no Qt. It answers --help and --version itself
// and otherwise replaces itself (execv: the same process, the same id) with the program its
// command line is for: the window program, or zorvane-batch for --batch (and for a command line
// in error, which that program explains). Both are looked for beside this program first (the
// build tree), then where the installation puts them (libexec/zorvane).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "text/fatal_error.h"

namespace {

// This program's folder, with its "/" at the end; empty when the kernel does not say.
std::string OwnFolder() {
  char self[PATH_MAX];
  if (::realpath("/proc/self/exe", self) == nullptr) return {};
  const std::string_view path(self);
  return std::string(path.substr(0, path.rfind('/') + 1));
}

// Replaces this process with `program`, which is given `argv` unchanged (its argv[0] included,
// so that the window keeps this program's name as its X11 class). Gives only when it cannot be
// started from either place.
int Become(const char* program, char** argv) {
  const std::string folder = OwnFolder();
  const std::string beside = folder + program;
  const std::string installed = folder + ZORVANE_INSTALLED_LIBEXEC + program;
  for (const std::string& path : {beside, installed}) ::execv(path.c_str(), argv);
  const std::string error =
      "zorvane: cannot start " + installed + ": " + std::strerror(errno) + "\n";
  zorvane::WriteAllBytes(STDERR_FILENO, error);
  return zorvane::kBatchUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  switch (zorvane::ParseCommandLine(arguments).mode) {
    case zorvane::CommandLine::Mode::kHelp:
      zorvane::WriteAllBytes(STDOUT_FILENO, zorvane::CommandLineHelp());
      return 0;
    case zorvane::CommandLine::Mode::kVersion:
      zorvane::WriteAllBytes(STDOUT_FILENO, zorvane::CommandLineVersion());
      return 0;
    case zorvane::CommandLine::Mode::kWindow:
      return Become("zorvane-window", argv);
    case zorvane::CommandLine::Mode::kBatch:
    case zorvane::CommandLine::Mode::kMerge:
    case zorvane::CommandLine::Mode::kImport:
    case zorvane::CommandLine::Mode::kError:
      return Become("zorvane-batch", argv);
  }
  return zorvane::kBatchUsageError;
}
