// Start-up: Zorvane up to its shown main window, beside a minimal Qt 6 window program built in
// the same tree. Each iteration is one whole process; the counters give its peak memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace {

// Runs `program` to its end; false when it could not be run or failed.
bool RunOnce(const char* program, long& peakKilobytes) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peakKilobytes = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StartUp(benchmark::State& state, const char* program) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display of its own only when asked for
  long peak = 0, peakMax = 0;
  for (auto _ : state) {
    if (!RunOnce(program, peak)) {
      state.SkipWithError("the program failed");
      return;
    }
    if (peak > peakMax) peakMax = peak;
  }
  state.counters["peak_kB"] = static_cast<double>(peakMax);
}

BENCHMARK_CAPTURE(StartUp, zorvane, ZORVANE_PROBE)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StartUp, minimal_qt_window, ZORVANE_MINIMAL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
