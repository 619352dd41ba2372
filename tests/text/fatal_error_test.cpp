// FatalError, and running out of storage anywhere in the text values and their working
// buffers: exit code 255 and the message, never std::bad_alloc (which would abort the process
// with 134 and no word).
#include "text/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/limited_new.h"
#include "tests/support/storage_limit.h"
#include "text/text.h"

namespace zorvane {
namespace {

using zorvane::testing::ExpectEndsOutOfStorage;
using zorvane::testing::LimitStorage;

TEST(FatalErrorDeathTest, WritesTheFailureAndEndsWith255) {
  EXPECT_EXIT(FatalError("the main window cannot be created"), ::testing::ExitedWithCode(255),
              "^zorvane: fatal error: the main window cannot be created\n$");
  EXPECT_EXIT(OutOfStorage(4096), ::testing::ExitedWithCode(255),
              "^zorvane: fatal error: out of storage: 4096 bytes could not be allocated\n$");
}

TEST(FatalErrorDeathTest, AReporterThatFailsLeavesThePlainMessage) {
  EXPECT_EXIT(
      {
        SetFatalErrorReporter([](std::string_view) { throw std::bad_alloc(); });
        FatalError("no box");
      },
      ::testing::ExitedWithCode(255), "zorvane: fatal error: no box");
}

template <typename Failure>
[[gnu::noinline]] void Throw(const Failure& failure) {
  throw failure;
}

// Throws `failure` out of a function that promises not to throw: std::terminate.
template <typename Failure>
void ThrowThroughNoexcept(const Failure& failure) noexcept {
  Throw(failure);
}

// Where a std::bad_alloc is thrown out of reach of every catch (through a noexcept function of
// Qt's, out of a thread's function), the process still ends through FatalError.
TEST(FatalErrorDeathTest, AnExceptionNobodyCatchesEndsThroughFatalError) {
  const struct {
    const char* label;
    std::function<void()> failure;
    const char* message;
  } cases[] = {
      {"a std::bad_alloc through a noexcept function",
       [] { ThrowThroughNoexcept(std::bad_alloc()); }, "^zorvane: fatal error: out of storage\n$"},
      {"a std::bad_alloc out of a thread",
       [] { std::thread([] { throw std::bad_alloc(); }).join(); },
       "^zorvane: fatal error: out of storage\n$"},
      {"a std::bad_array_new_length, which is a std::bad_alloc",
       [] { ThrowThroughNoexcept(std::bad_array_new_length()); },
       "^zorvane: fatal error: out of storage\n$"},
      {"another exception says what it is",
       [] { ThrowThroughNoexcept(std::runtime_error("the wheel came off")); },
       "^zorvane: fatal error: an exception nobody caught: the wheel came off\n$"},
      {"an exception of no standard kind", [] { ThrowThroughNoexcept(42); },
       "^zorvane: fatal error: an exception nobody caught\n$"},
      {"std::terminate without an exception", [] { std::terminate(); },
       "^zorvane: fatal error: the program was ended by std::terminate\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(
        {
          EndUncaughtExceptionsThroughFatalError();
          c.failure();
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

// The uncaught std::bad_alloc ends where storage has truly run out, too.
TEST(FatalErrorDeathTest, AnUncaughtBadAllocEndsThroughFatalErrorWithNoStorageLeft) {
  EXPECT_EXIT(
      {
        EndUncaughtExceptionsThroughFatalError();
        LimitStorage(16 << 20);
        [&]() noexcept { (void)std::string(64 << 20, 'x'); }();
      },
      ::testing::ExitedWithCode(255), "^zorvane: fatal error: out of storage\n$");
}

// A reporter that sets a terminate handler of its own while it reports (as the error box of the
// application shell does) is the one that handles a failure in its report.
TEST(FatalErrorDeathTest, AReportersOwnTerminateHandlerHandlesAFailureInTheReport) {
  EXPECT_EXIT(
      {
        EndUncaughtExceptionsThroughFatalError();
        SetFatalErrorReporter([](std::string_view description) {
          std::fprintf(stderr, "reporting: %.*s\n", static_cast<int>(description.size()),
                       description.data());
          std::set_terminate([] {
            std::fputs("the reporter's own handler\n", stderr);
            std::_Exit(-1);
          });
          ThrowThroughNoexcept(std::bad_alloc());
        });
        ThrowThroughNoexcept(std::bad_alloc());
      },
      ::testing::ExitedWithCode(255), "^reporting: out of storage\nthe reporter's own handler\n$");
}

// Each operation needs about 64 MB more than is left; the values it works on were made
// before storage ran short.
TEST(OutOfStorageDeathTest, EveryValueAndWorkingBufferEndsThroughFatalError) {
  constexpr std::int32_t kLarge = 64 << 20;
  const Text large = BlankText(kLarge);
  const Text digits = JoinText({Text("1"), large});
  const Bytes bytes = ToBytes(large);
  const struct {
    const char* label;
    std::function<void()> operation;
  } cases[] = {
      {"the copy of an ignore-case FindText",
       [&] { (void)FindText(large, Text("X"), 1, /*ignoreCase=*/true); }},
      {"the copy of an ignore-case FindTextReverse",
       [&] { (void)FindTextReverse(large, Text("X"), kLarge + 1, /*ignoreCase=*/true); }},
      {"BlankText", [&] { (void)BlankText(kLarge); }},
      {"the narrowed copy of ToNumber", [&] { (void)ToNumber(digits); }},
      {"a joined text",
       [&] {
         (void)JoinText({large, Text("!")});
       }},
      {"a cut text", [&] { (void)TextLeft(large, kLarge - 1); }},
      {"joined bytes",
       [&] {
         (void)JoinBytes({bytes, Bytes("!")});
       }},
      {"bytes gathered piece by piece",
       [&] {
         BytesBuilder gathered;
         for (int i = 0; i < 4 * 64; ++i) gathered.Append(bytes.View().substr(0, 1 << 20));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectEndsOutOfStorage(c.operation);
  }
}

}  // namespace
}  // namespace zorvane
