// The program's operator new and delete for tests that run out of storage (storage_limit.h).
// Include it in one source file of a test program. They behave as the standard library's,
// except that they take their storage from malloc (so that under AddressSanitizer too, whose
// own operator new ends the process on a failed request instead of throwing, a request that
// cannot be met throws std::bad_alloc), and that once a request has failed under LimitStorage,
// every later one fails too, as on a heap that has truly run out: whatever runs after a
// failure must not ask for more.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/storage_limit.h"

namespace zorvane::testing {

inline std::atomic<bool> storageGone{false};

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
