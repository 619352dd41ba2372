// Arbitrary bytes as the summary.tsv a rerun finds in its folder (written by this version, by
// an earlier one, or by anyone). Nothing may crash or read outside its input; a summary is read
// or refused with a reason; one that is read, written again, reads back to the same rows, and
// writing those rows gives the same bytes a second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/batch_output.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto rows = ParseSummary(bytes, &error);
  if (!rows) {
    Check(!error.empty());
    return 0;
  }
  const std::string written = FormatSummary(*rows);
  const auto again = ParseSummary(written, &error);
  Check(again.has_value() && *again == *rows);
  Check(FormatSummary(*again) == written);
  return 0;
}
