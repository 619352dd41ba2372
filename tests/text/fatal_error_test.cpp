// FatalError, and running out of storage anywhere in the text values and their working
// buffers: exit code 255 and the message, never std::bad_alloc (which would abort the process
// with 134 and no word).
#include "text/fatal_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/storage_limit.h"
#include "text/text.h"

namespace zorvane {
namespace {

using zorvane::testing::LimitStorage;

constexpr const char* kOutOfStorage = "zorvane: fatal error: out of storage: [0-9]+ bytes";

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
    EXPECT_EXIT(
        {
          LimitStorage(16 << 20);
          c.operation();
        },
        ::testing::ExitedWithCode(255), kOutOfStorage);
  }
}

}  // namespace
}  // namespace zorvane
