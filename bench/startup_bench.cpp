// Start-up: Zorvane up to its shown main window, started directly and through the launcher
// (zorvane, which execs the window program), beside a minimal Qt 6 window program built in the
// same tree that shows the same texts. Each run is one whole process, the two programs taking
// turns; prints for each the median wall time of a run and the median of their peak resident
// memory.
//
// usage: startup_bench [RUNS]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double wallMs = 0;
  double peakMb = 0;
};

// Runs `program` to its end; false when it could not be run or failed.
bool RunOnce(const char* program, Run& run) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display of its own only when asked for
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Program {
    const char* name;
    const char* path;
    std::vector<double> wallMs, peakMb;
  } programs[] = {{"zorvane", ZORVANE_PROBE, {}, {}},
                  {"via_launcher", ZORVANE_LAUNCHER, {}, {}},
                  {"minimal_window", ZORVANE_MINIMAL, {}, {}}};
  // One run of each first, not counted: the programs and their libraries are read from disk.
  for (int i = -1; i < runs; ++i) {
    for (Program& program : programs) {
      Run run;
      if (!RunOnce(program.path, run)) {
        std::fprintf(stderr, "startup_bench: %s failed\n", program.path);
        return 1;
      }
      if (i < 0) continue;
      program.wallMs.push_back(run.wallMs);
      program.peakMb.push_back(run.peakMb);
    }
  }
  for (const Program& program : programs) {
    std::printf("startup: %-14s runs=%d wall_ms=%.2f peak_mb=%.1f\n", program.name, runs,
                Median(program.wallMs), Median(program.peakMb));
  }
  return 0;
}
