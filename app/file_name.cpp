#include "app/file_name.h"

namespace zorvane {
namespace {

// Every character refused is ASCII, so a byte test on UTF-8 finds exactly those characters.
bool CannotStandInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The length of the UTF-8 sequence that begins with `lead` (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string FileNamePart(std::string_view utf8, std::size_t maxBytes) {
  std::string part;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t size = SequenceLength(lead);
    if (at + size > utf8.size() || part.size() + size > maxBytes) break;
    if (size == 1 && CannotStandInFileName(lead)) {
      part += '_';
    } else {
      part.append(utf8.substr(at, size));
    }
    at += size;
  }
  return part;
}

}  // namespace zorvane
