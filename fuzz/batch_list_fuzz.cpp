// Arbitrary bytes as the keyword list of `zorvane --batch`. Nothing may crash or read outside
// its input; a list is taken or refused with a message, never both; every keyword taken is
// trimmed, not blank, no comment, holds no line break or zero byte and is met once; its code
// page 936 text is the same keyword; and the keywords taken, written one a line, read back to
// themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "app/batch_list.h"
#include "platform/codepage/codepage.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

bool Trimmed(std::string_view keyword) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  return !keyword.empty() && !blank(keyword.front()) && !blank(keyword.back()) &&
         !keyword.starts_with(kIdeographicSpace) && !keyword.ends_with(kIdeographicSpace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const KeywordList list = ReadKeywordList(bytes);
  Check(list.error.empty() || list.keywords.empty());
  std::set<std::string> seen;
  std::string again;
  for (const BatchKeyword& keyword : list.keywords) {
    const std::string_view utf8 = keyword.utf8;
    Check(Trimmed(utf8) && !utf8.starts_with('#'));
    Check(utf8.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos);
    Check(seen.insert(keyword.utf8).second);
    Check(platform::DecodeCodePage(platform::CP_GBK, keyword.text.View()) ==
          platform::DecodeCodePage(platform::CP_UTF8, utf8));
    again += keyword.utf8;
    again += '\n';
  }
  if (list.error.empty()) {
    const KeywordList reread = ReadKeywordList(again);
    Check(reread.error.empty() && reread.keywords.size() == list.keywords.size());
    for (std::size_t i = 0; i < reread.keywords.size(); ++i) {
      Check(reread.keywords[i].utf8 == list.keywords[i].utf8);
    }
  }
  return 0;
}
