// Text from files and servers as it may be printed on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zorvane {

// `utf8` with every control character (C0, DEL and C1) replaced by "?", so that a keyword or a
// name read from a file cannot move the cursor or retitle the terminal it is printed on.
//   ShownOnTerminal("a\x1B]0;x\x07b") == "a?]0;x?b", ShownOnTerminal("连衣裙") == "连衣裙"
[[nodiscard]] std::string ShownOnTerminal(std::string_view utf8);

}  // namespace zorvane
