#include "text/memory_text_file.h"

#include <new>

namespace zorvane {

bool WriteText(MemoryTextFile& file, const Text& text) {
  const std::string_view bytes = text.View();
  if (bytes.empty()) return true;
  try {
    const std::size_t end = file.position + bytes.size();
    if (end > file.contents.size()) file.contents.resize(end);
    file.contents.replace(file.position, bytes.size(), bytes);
    file.position = end;
    return true;
  } catch (const std::bad_alloc&) {  // the contents could not grow: nothing written
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

bool SeekToStart(MemoryTextFile& file) {
  file.position = 0;
  return true;
}

bool IsAtEnd(const MemoryTextFile& file) { return file.position >= file.contents.size(); }

Text ReadLine(MemoryTextFile& file) {
  const std::string& bytes = file.contents;
  const std::size_t size = bytes.size();
  const std::size_t begin = file.position;
  if (begin >= size) return Text();
  // Step by characters: a byte of 0x80 or above takes the next byte along, so a line feed
  // that is the second byte of a two-byte character ends no line.
  std::size_t i = begin;
  while (i < size && bytes[i] != '\n') {
    i += static_cast<unsigned char>(bytes[i]) >= 0x80 ? 2 : 1;
  }
  std::size_t end = i < size ? i : size;  // a lead byte at the very end may step past it
  file.position = i < size ? i + 1 : size;
  if (end > begin && bytes[end - 1] == '\r') --end;
  return Text(std::string_view(bytes).substr(begin, end - begin));
}

void Close(MemoryTextFile& file) {
  std::string().swap(file.contents);
  file.position = 0;
}

}  // namespace zorvane
