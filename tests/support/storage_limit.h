// Running out of storage for real, in a death-test child: LimitStorage caps the address space
// at what the process maps already plus a margin, so the next large request fails as it would
// on a full machine. Include it in one source file of a test program (it sets the program's
// AddressSanitizer options); a program whose code under test asks for storage with operator
// new includes limited_new.h too.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

// AddressSanitizer gives back a null pointer for a request it cannot meet, as malloc does,
// instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace zorvane::testing {

inline std::atomic<bool> storageLimited{false};

// Limits the address space to what is mapped now plus `margin` bytes.
inline void LimitStorage(std::size_t margin) {
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                       static_cast<rlim_t>(margin);
  const rlimit cap{limit, limit};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) std::abort();
  storageLimited = true;
}

// Runs `operation` in a death-test child whose storage is limited to 16 MB more than it has,
// and expects it to end through OutOfStorage: exit code 255 and the message that names the
// bytes that could not be had.
inline void ExpectEndsOutOfStorage(const std::function<void()>& operation) {
  EXPECT_EXIT(
      {
        LimitStorage(16 << 20);
        operation();
      },
      ::testing::ExitedWithCode(255), "zorvane: fatal error: out of storage: [0-9]+ bytes");
}

}  // namespace zorvane::testing
