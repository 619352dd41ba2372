// Arbitrary bytes through the charset conversions and the address parts: nothing may crash or
// read outside its input, the simplified mapping keeps the length, and code page 936 text that
// holds only characters of the table survives a trip through UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/text.h"
#include "web/charset.h"
#include "web/url_parts.h"

using namespace zorvane;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)Utf8ToAnsi(text);
  (void)Big5ToSimplifiedGbk(text);
  (void)Big5ToGbk(text);
  Check(TextLength(ToSimplifiedChinese(text)) == TextLength(text));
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
  }

  (void)UrlHost(text);
  (void)UrlPath(text);
  (void)UrlPort(text);
  return 0;
}
