// Zorvane's command line. Without --batch the program opens its window (Qt's own options, such
// as -platform, go on to Qt); --batch searches a keyword list with no window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

struct CommandLine {
  enum class Mode { kWindow, kBatch, kHelp, kVersion, kError };
  Mode mode = Mode::kWindow;
  std::string list;     // --batch LIST: a file, or "-" for standard input
  std::string out;      // --out DIR
  std::string cookies;  // --cookies FILE; empty when not given
  bool quiet = false;   // --quiet
  bool noLock = false;  // --no-lock
  std::string error;    // kError: what is wrong, in one line
};

// Reads the arguments after the program's name. Options take their value as the next argument
// or after "=" (--out=DIR). --help (or -h) anywhere gives kHelp; else --version anywhere
// gives kVersion. --cookies alone is the
// window's (kWindow with `cookies`); any of --batch, --out, --quiet and --no-lock makes it a batch
// command line, which needs --batch and --out, each once. An unknown option beginning with "--", an
// option given twice or an argument that belongs to no option gives kError, which says what is
// wrong.
//   ParseCommandLine({"--batch", "-", "--out", "found"}) -> kBatch, list "-", out "found"
//   ParseCommandLine({"--cookies", "c.txt"}) -> kWindow, cookies "c.txt"
//   ParseCommandLine({"-platform", "offscreen"}) -> kWindow
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// What --help prints: the usage, the options, the output files and the exit codes.
[[nodiscard]] std::string_view CommandLineHelp();

}  // namespace zorvane
