// Searching texts: finding a text in another from the front or the back, and replacing every
// occurrence.
//
// A search walks by characters (a byte of 0x80 or above and the byte after it are one
// character, text_value.h) and never starts a match on a second byte. Positions are 1-based
// byte positions, counted from the first byte of the whole text whatever the start; a search
// that finds nothing gives -1. The start of a search is optional: std::nullopt leaves it out.
// Every integer is a start, so a computed start, whatever its value, never means "left out".
// Without case, the ASCII letters compare in lower case.
#pragma once

#include <cstdint>
#include <optional>

#include "text/text_value.h"

namespace zorvane {

// Position of the first occurrence of `sought` at or after `start`, or -1. A left-out start,
// or a start of 1 or less, searches the whole text; a start beyond the length finds nothing.
// The empty sought text gives 1 when the searched stretch holds a byte, else -1.
//   FindText("共12页", "页") == 5;  FindText("ab", "b", 3) == -1
[[nodiscard]] std::int32_t FindText(const Text& text, const Text& sought,
                                    std::optional<std::int32_t> start = std::nullopt,
                                    bool ignoreCase = false);

// Position of the last occurrence that lies wholly before `start`, or -1. A left-out start
// searches the whole text; a start of 1 or less finds nothing.
//   FindTextReverse("a>b>c", ">", 5) == 4;  FindTextReverse("a>b>c", ">", 4) == 2
//   FindTextReverse("a>b>c", ">") == 4;     FindTextReverse("a>b>c", ">", INT32_MIN) == -1
[[nodiscard]] std::int32_t FindTextReverse(const Text& text, const Text& sought,
                                           std::optional<std::int32_t> start = std::nullopt,
                                           bool ignoreCase = false);

// The text with every occurrence of `sought` replaced by `replacement`, from left to right:
// occurrences that overlap an earlier one are not replaced, and a replacement is not searched
// again. The text unchanged when `sought` does not occur, or when the text or `sought` is
// empty.
//   ReplaceSubtext("a-b-c", "-", "+", true) == "a+b+c";  ReplaceSubtext("aaa", "aa", "b", true)
//   == "ba";  ReplaceSubtext("aXa", "x", "", true) == "aXa" (case counts)
[[nodiscard]] Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                                  bool caseSensitive);

}  // namespace zorvane
