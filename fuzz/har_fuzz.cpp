// Arbitrary bytes as a HAR file the user names. Nothing may crash, read outside its input or
// nest deeper than its limit; the counts agree with what is handed over; and whether an entry is
// wanted changes nothing but which bodies are decoded: the same entries, the same error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/har.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::int32_t handed = 0;
  const zorvane::HarRead all =
      zorvane::ReadHar(bytes, {}, [&handed](zorvane::HarEntry&&) { ++handed; });
  Check(all.taken == handed);
  Check(all.taken + all.undecodable == all.entries);
  Check(all.undecodableUrls.size() == static_cast<std::size_t>(std::min(all.undecodable, 100)));
  const zorvane::HarRead none = zorvane::ReadHar(
      bytes, [](std::string_view) { return false; }, [](zorvane::HarEntry&&) { std::abort(); });
  Check(none.entries == all.entries && none.taken == 0 && none.undecodable == 0);
  Check(none.error == all.error);
  return 0;
}
