// Zorvane's command line. Without --batch or --merge the program opens its window (Qt's own
// options, such as -platform, go on to Qt); --batch searches a keyword list with no window;
// --merge joins the folders of batch runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

struct CommandLine {
  enum class Mode { kWindow, kBatch, kMerge, kImport, kHelp, kVersion, kError };
  Mode mode = Mode::kWindow;
  std::string list;                  // --batch LIST: a file, or "-" for standard input
  std::vector<std::string> folders;  // --merge DIR...
  std::vector<std::string> files;    // --import FILE...
  std::string out;                   // --out DIR
  std::string cookies;               // --cookies FILE; empty when not given
  std::string cookiesFromBrowser;    // --cookies-from-browser BROWSER[:PROFILE]; empty: none
  bool quiet = false;                // --quiet
  bool noLock = false;               // --no-lock
  std::string error;                 // kError: what is wrong, in one line
};

// Reads the arguments after the program's name. Options take their value as the next argument
// or after "=" (--out=DIR). --help (or -h) anywhere gives kHelp; else --version anywhere gives
// kVersion. --cookies and --cookies-from-browser alone are the window's (kWindow with `cookies`);
// any of --batch, --out, --quiet and --no-lock makes it a batch command line, which needs --batch and
// --out, each once. --cookies-from-browser names a browser that web/browser_choice.h knows.
// --merge takes every argument after it up to the next one beginning with "--" as a folder (one
// at least) and needs --out; it goes with --quiet alone. --import takes its files the same way,
// with the same needs. An unknown option beginning with "--", an option given twice or an
// argument that belongs to no option gives kError, which says what is wrong.
//   ParseCommandLine({"--batch", "-", "--out", "found"}) -> kBatch, list "-", out "found"
//   ParseCommandLine({"--merge", "a", "b", "--out", "all.csv"}) -> kMerge, folders a, b
//   ParseCommandLine({"--import", "walk.har", "--out", "found"}) -> kImport, files walk.har
//   ParseCommandLine({"--cookies", "c.txt"}) -> kWindow, cookies "c.txt"
//   ParseCommandLine({"-platform", "offscreen"}) -> kWindow
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The one reader of an option's value, for the batch command line and the window's alike:
// option `name` at arguments[index], as "NAME VALUE" or "NAME=VALUE". Nothing when
// arguments[index] is not that option; otherwise its value, with `index` moved onto the last
// argument read. A missing value (the option is the last argument, or nothing follows "=") is
// the empty string.
//   i = 0: ReadOptionValue({"--cookies", "c.txt"}, i, "--cookies") == "c.txt", then i == 1
//   i = 0: ReadOptionValue({"--cookies=c.txt"}, i, "--out") == std::nullopt
[[nodiscard]] std::optional<std::string_view> ReadOptionValue(
    const std::vector<std::string_view>& arguments, std::size_t& index, std::string_view name);

// What --help prints: the usage, the options, the output files and the exit codes.
[[nodiscard]] std::string_view CommandLineHelp();

// What --version prints: "zorvane 1.0.0.0" and a newline.
[[nodiscard]] std::string_view CommandLineVersion();

}  // namespace zorvane
