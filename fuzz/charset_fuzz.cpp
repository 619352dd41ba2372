// Arbitrary bytes through the charset conversions and the address parts: nothing may crash or
// read outside its input; the simplified mapping keeps the length; plain ASCII comes through
// every conversion unchanged; code page 936 text that holds only characters of the table
// survives a trip through UTF-16, and one through UTF-8 and back by Utf8ToAnsi (the way of a
// UTF-8 body); the host of an address holds no "/", ":" or upper-case letter, and its path
// begins with "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/charset.h"
#include "web/url_parts.h"

using namespace zorvane;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The one-byte characters of a code page 936 text (a byte of 0x80 or above takes the next one
// along, which may be any byte).
std::string SingleByteCharacters(std::string_view text) {
  std::string singles;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      ++i;
    } else {
      singles += text[i];
    }
  }
  return singles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)Utf8ToAnsi(text);
  (void)Big5ToSimplifiedGbk(text);
  (void)Big5ToGbk(text);
  Check(TextLength(ToSimplifiedChinese(text)) == TextLength(text));
  if (IsAscii(text.View())) {
    Check(Utf8ToAnsi(text) == text && Big5ToGbk(text) == text);
    Check(Big5ToSimplifiedGbk(text) == text && ToSimplifiedChinese(text) == text);
  }
  (void)WideToText(Bytes(std::string_view(reinterpret_cast<const char*>(data), size)));
  (void)WideToText(Bytes(std::string_view(reinterpret_cast<const char*>(data), size)), 65001);

  // A text of 936 round-trips when decoding found no bad byte (no "?" was made). The bytes are
  // searched plainly: a "?" after a byte that 936 does not take as a lead byte (0xFF) is a
  // character of its own there.
  const Bytes wide = TextToWide(text, 936);
  const Text back = WideToText(wide, 936);
  if (text.View().find('?') == std::string_view::npos &&
      back.View().find('?') == std::string_view::npos) {
    Check(back == text);
    Check(Utf8ToAnsi(WideToText(wide, 65001)) == text);
  }

  const std::string host(UrlHost(text).View());
  const std::string singles = SingleByteCharacters(host);
  Check(singles.find_first_of("/:ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
  Check(UrlPath(text).View().starts_with('/'));
  (void)UrlPort(text);
  return 0;
}
