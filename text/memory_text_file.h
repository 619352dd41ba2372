// MemoryTextFile: bytes in memory with a read and write position, read back line by line.
#pragma once

#include <string>

#include "text/text.h"

namespace zorvane {

struct MemoryTextFile {
  std::string contents;
  std::size_t position = 0;
};

// Writes the bytes of `text` at the position, overwriting and extending the contents, and
// moves the position past them. False, with the position unchanged, when storage runs out.
bool WriteText(MemoryTextFile& file, const Text& text);
bool SeekToStart(MemoryTextFile& file);
// True when the position is at or past the end of the contents.
[[nodiscard]] bool IsAtEnd(const MemoryTextFile& file);
// The next line without its line feed, and without one carriage return right before it. A
// carriage return alone ends no line. At the end of the contents: the empty text.
//   "a\r\nb\n\r\nc" reads as "a", "b", "", "c".
[[nodiscard]] Text ReadLine(MemoryTextFile& file);
void Close(MemoryTextFile& file);

}  // namespace zorvane
