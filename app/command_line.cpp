#include "app/command_line.h"

#include <array>

namespace zorvane {
namespace {

struct ValueOption {
  std::string_view name;
  std::string CommandLine::*field;
};

constexpr std::array<ValueOption, 3> kValueOptions{{{"--batch", &CommandLine::list},
                                                    {"--out", &CommandLine::out},
                                                    {"--cookies", &CommandLine::cookies}}};

CommandLine Failed(std::string error) {
  CommandLine result;
  result.mode = CommandLine::Mode::kError;
  result.error = std::move(error);
  return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      CommandLine help;
      help.mode = CommandLine::Mode::kHelp;
      return help;
    }
  }
  for (const std::string_view argument : arguments) {
    if (argument == "--version") {
      CommandLine version;
      version.mode = CommandLine::Mode::kVersion;
      return version;
    }
  }
  CommandLine result;
  bool batch = false;  // a batch-only option was met
  bool ours = false;   // any option of ours was met
  bool listGiven = false;
  bool outGiven = false;
  bool cookiesGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    if (!name.starts_with("--")) {
      if (ours) return Failed("unexpected argument \"" + std::string(name) + "\"");
      continue;  // one of Qt's options, or its value
    }
    ours = true;
    if (name == "--quiet" || name == "--no-lock") {
      batch = true;
      bool& flag = name == "--quiet" ? result.quiet : result.noLock;
      if (flag) return Failed(std::string(name) + " is given twice");
      flag = true;
      continue;
    }
    std::string_view value;
    bool hasValue = false;
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : kValueOptions) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) return Failed("unknown option " + std::string(name));
    if (name != "--cookies") batch = true;
    bool& given = name == "--batch" ? listGiven : name == "--out" ? outGiven : cookiesGiven;
    if (given) return Failed(std::string(name) + " is given twice");
    given = true;
    if (!hasValue) {
      if (i + 1 >= arguments.size()) return Failed(std::string(name) + " needs a value");
      value = arguments[++i];
    }
    if (value.empty()) return Failed(std::string(name) + " needs a value");
    result.*(option->field) = std::string(value);
  }
  if (!batch) return result;
  if (!listGiven) return Failed("--batch LIST is missing");
  if (!outGiven) return Failed("--out DIR is missing");
  result.mode = CommandLine::Mode::kBatch;
  return result;
}

std::string_view CommandLineHelp() {
  return R"(Usage: zorvane [--cookies FILE]  open the window
       zorvane --batch LIST --out DIR [--cookies FILE] [--quiet] [--no-lock]

Searches every keyword of LIST, one after the other and with no window, exactly as the
window's search button does (the same requests, the same one-second pause after each page),
and writes what each search found into DIR.

  --batch LIST     the keywords: UTF-8 text, one keyword a line; "-" reads standard input.
                   Spaces around a keyword are trimmed; blank lines and lines that begin
                   with "#" are skipped; a keyword that repeats is searched once.
  --out DIR        the folder for the results; made when missing.
  --cookies FILE   the marketplace's login cookies (a Cookie header's value or a
                   cookies.txt file), sent with every request; the remembered cookies
                   of the window's dialog 登录Cookie are sent as well.
  --quiet          print nothing but errors.
  --no-lock        do not lock DIR against a second run (for a folder on a network file
                   system that has no locks); then no two runs may use DIR at once.
  --help           show this text.
  --version        show the version.

In DIR:
  KEYWORD.txt      the ids found, each once, in the order found, one a line (UTF-8).
                   Characters that cannot stand in a file name become "_"; a name that
                   had to change ends in "-" and 16 hex digits, so that no two keywords
                   share a file.
  summary.tsv      one row per keyword searched: keyword, status, pages, pages_walked,
                   ids, distinct_ids, file, message, started, finished (UTC), lost_pages
                   ("6,9"). A tab, line end or backslash inside a field is written \t, \n,
                   \r or \\; a field that holds '"' is quoted, one that begins with =, +, -,
                   @ or ' gets a ' before it, so that spreadsheets run no formula.
Statuses: ok, no-result, unrecognised, network-error, check-page (the walk met a page
without the sellers' marker), pages-lost (pages that came empty twice), interrupted,
write-error (the keyword's file could not be written; the message says why, and the run
goes on).

Every file is replaced whole (written aside, then renamed). A keyword is done once its row
in summary.tsv says ok or no-result: run the same command again to go on after a crash, an
interruption, an outage or an expired login; it skips every done keyword and searches every
other one again from its first page, replacing its row and file.
Ctrl+C (or SIGTERM) ends the run after the current page; a second Ctrl+C ends it at once.

Each keyword's first request, like each page's, comes at least one second after the answer
before it. Five keywords in a row that end in network-error or unrecognised stop the run:
the marketplace is down or refusing, and a rerun later searches the rest.

Exit status: 0 every keyword ok or no-result; 1 some keyword failed, or the run stopped
after five such failures in a row; 2 a usage or input error (found before any request);
74 a full disk, or summary.tsv could not be written (the run stops there); 130 interrupted.
)";
}

}  // namespace zorvane
