// File names made of what a user typed: the export of 列表框1's ids and the files of a batch run
// (batch_output.h) follow one rule. Qt-free, so that the batch run can use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane {

// The longest file name, in bytes, that Linux file systems (and NTFS, in UTF-16 units) take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `utf8` with each character that cannot stand in a file name here or on a Windows share
// (control characters and / \ : * ? " < > |) turned into "_", then cut to at most `maxBytes`
// bytes, never inside a character. `utf8` is UTF-8; an empty one gives the empty name part.
//   FileNamePart("连衣裙/女", 255) == "连衣裙_女"
//   FileNamePart("连衣裙", 7) == "连衣"  (6 bytes: a third character would need 9)
[[nodiscard]] std::string FileNamePart(std::string_view utf8, std::size_t maxBytes);

}  // namespace zorvane
