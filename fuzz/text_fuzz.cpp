// Checks the character-aware searches against a plain walk by characters, and the memory text
// file's line cutting against the bytes it was given, on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/memory_text_file.h"
#include "text/text.h"

using namespace zorvane;

namespace {

std::int32_t WalkFind(std::string_view s, std::string_view k, std::size_t from, std::size_t to,
                      bool last) {
  if (to <= from) return -1;
  if (k.empty()) return 1;
  std::int32_t found = -1;
  for (std::size_t c = from; c < to;) {
    if (to - c >= k.size() && s.substr(c, k.size()) == k) {
      found = static_cast<std::int32_t>(c + 1);
      if (!last) return found;
    }
    c += static_cast<unsigned char>(s[c]) >= 0x80 ? 2 : 1;
  }
  return found;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t start = static_cast<std::int8_t>(data[0]);
  const std::size_t split = data[1] % 8;
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  for (char& c : input) if (c == '\0') c = 'z';  // a text holds no zero byte
  const std::string sought = input.substr(0, std::min(split, input.size()));
  const std::string s = input.substr(sought.size());
  const Text text(s), k(sought);

  const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
  const std::int32_t forward = FindText(text, k, start);
  Check(forward == (from > s.size() && start > static_cast<std::int32_t>(s.size())
                        ? -1
                        : WalkFind(s, sought, std::min(from, s.size()), s.size(), false)));
  const std::size_t to = start <= 1 ? 0 : std::min<std::size_t>(start - 1, s.size());
  Check(FindTextReverse(text, k, start) == WalkFind(s, sought, 0, to, true));
  Check(FindTextReverse(text, k) == WalkFind(s, sought, 0, s.size(), true));

  const Text trimmed = TrimBoth(text);
  Check(trimmed.Length() <= text.Length());
  Check(RemoveAllSpaces(trimmed).Length() <= trimmed.Length());
  Check(ToUpper(text).Length() == text.Length());
  Check(ReplaceSubtext(text, k, Text(), true).Length() <= text.Length());
  (void)ToInteger(ToNumber(text));

  MemoryTextFile file;
  WriteText(file, text);
  SeekToStart(file);
  std::size_t total = 0;
  while (!IsAtEnd(file)) {
    const std::size_t before = file.position;
    total += static_cast<std::size_t>(ReadLine(file).Length());
    Check(file.position > before);
  }
  Check(total <= s.size());
  Close(file);
  return 0;
}
