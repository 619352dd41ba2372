// Running out of storage for real, in a death-test child: LimitStorage caps the address space
// at what the process maps already plus a margin, so the next large request fails as it would
// on a full machine.
//
// Include this in one source file of a test program: it replaces the program's operator new
// and delete. They behave as the standard library's, except that they take their storage
// from malloc (so that under AddressSanitizer too, whose own operator new ends the process on
// a failed request instead of throwing, a request that cannot be met throws std::bad_alloc),
// and that once a request has failed under LimitStorage, every later one fails too, as on a
// heap that has truly run out: whatever runs after a failure must not ask for more.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

// AddressSanitizer gives back a null pointer for a request it cannot meet, as malloc does,
// instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace zorvane::testing {

inline std::atomic<bool> storageLimited{false};
inline std::atomic<bool> storageGone{false};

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

}  // namespace zorvane::testing

// Not inlined, so that the compiler does not pair the free below with a new it cannot see.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (!zorvane::testing::storageGone) {
    if (void* storage = std::malloc(size ? size : 1)) return storage;
    if (zorvane::testing::storageLimited) zorvane::testing::storageGone = true;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* storage) noexcept { std::free(storage); }
[[gnu::noinline]] void operator delete(void* storage, std::size_t) noexcept { std::free(storage); }
