// Response charset conversion: UTF-8 and Big5 bodies re-encoded as code page 936 text, and the
// UTF-16 steps they are built from. Nothing is reported: a conversion that the platform
// refuses gives an empty text or a run of spaces. Each input text ends at its first zero byte.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace zorvane {

// UTF-8 text to code page 936; a character that 936 lacks becomes "?".
//   Utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87") == "\xD6\xD0\xCE\xC4"  // 中文
[[nodiscard]] Text Utf8ToAnsi(const Text& text);

// Big5 (code page 950) text to code page 936 with traditional characters made simplified.
//   Big5ToSimplifiedGbk("\xA4\xA4\xB5\xD8") == "\xD6\xD0\xBB\xAA"  // 中華 -> 中华
[[nodiscard]] Text Big5ToSimplifiedGbk(const Text& text);

// The text decoded from `codePage` into UTF-16 little-endian units, two bytes each, the
// terminating zero unit included. The empty text gives empty Bytes.
[[nodiscard]] Bytes TextToWide(const Text& text, std::int32_t codePage = 65001);

// UTF-16 little-endian units, up to their first zero unit (or to the end of `units` when it
// holds none), encoded into `codePage` (0 is the ANSI code page, 936); a character that the
// code page lacks becomes its default character "?".
[[nodiscard]] Text WideToText(const Bytes& units, std::int32_t codePage = 0);

// Big5 text to code page 936, characters unchanged (traditional forms stay traditional). A
// character that 936 lacks becomes "?" and the rest of the text is kept.
//   Big5ToGbk("\xA4\xA4\xB5\xD8") == "\xD6\xD0\xC8\x41"  // 中華
[[nodiscard]] Text Big5ToGbk(const Text& text);

// Code page 936 text with every traditional character replaced by its simplified form, one
// character for one, so the byte length never changes.
[[nodiscard]] Text ToSimplifiedChinese(const Text& text);

}  // namespace zorvane
