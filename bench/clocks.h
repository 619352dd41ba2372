// The two clocks the benchmarks read: the CPU time of the whole process (every thread, user and
// system) and a steady wall clock, both in seconds.
#pragma once

#include <time.h>

#include <chrono>

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
