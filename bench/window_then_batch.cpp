// `zorvane --batch` the way it was before the launcher, for the benchmark's comparison: the
// window program (Qt and every library of the window loaded) reads the command line and execs
// the batch program.
#include <unistd.h>

#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/shell.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (zorvane::ParseCommandLine(arguments).mode != zorvane::CommandLine::Mode::kWindow) {
    ::execv(ZORVANE_BATCH_PROGRAM, argv);
    return 2;
  }
  return zorvane::ProgramMain(argc, argv);
}
