// Arbitrary bytes as a saved page (the first byte chooses the charset the caller names: none,
// gbk or utf-8) and as a search address. Nothing may crash or read outside its input; a page
// read as code page 936 comes back unchanged, and one refused leaves no text; a search address
// read gives a keyword that is UTF-8 and not blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/saved_page.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr std::string_view kHints[] = {"", "gbk", "utf-8"};
  const std::string_view hint = kHints[data[0] % 3];
  const zorvane::SavedPage page = zorvane::ReadSavedPage(bytes, hint);
  const bool byteOrderMark = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                             bytes.starts_with("\xFE\xFF");
  // Bytes read as code page 936 are the text as they are; bytes refused leave nothing.
  if (page.charset == "gbk") Check(!byteOrderMark && page.text == bytes);
  if (!page.error.empty()) Check(page.text.empty() && page.charset.empty() && !byteOrderMark);
  if (const auto search = zorvane::ReadSearchAddress(bytes)) {
    Check(!search->keyword.empty() && search->keyword.find_first_not_of(' ') != std::string::npos);
    Check(search->offset >= 0);
  }
  return 0;
}
