#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

using Mode = CommandLine::Mode;

struct Case {
  const char* label;
  std::vector<std::string_view> arguments;
  Mode mode;
  std::string list, out, cookies;
  bool quiet;
  std::string error;
  std::string fromBrowser = "";
};

TEST(CommandLineTest, ReadsEachFormAndRefusesWhatIsWrong) {
  const Case cases[] = {
      {"no argument opens the window", {}, Mode::kWindow, "", "", "", false, ""},
      {"Qt's own options still open the window",
       {"-platform", "offscreen"},
       Mode::kWindow,
       "",
       "",
       "",
       false,
       ""},
      {"a batch run, values as next arguments",
       {"--batch", "kw.txt", "--out", "found"},
       Mode::kBatch,
       "kw.txt",
       "found",
       "",
       false,
       ""},
      {"values after =, standard input, cookies and quiet",
       {"--batch=-", "--out=d", "--cookies=c.txt", "--quiet"},
       Mode::kBatch,
       "-",
       "d",
       "c.txt",
       true,
       ""},
      {"--help wins over everything",
       {"--batch", "x", "--bogus", "--help"},
       Mode::kHelp,
       "",
       "",
       "",
       false,
       ""},
      {"-h is --help", {"-h"}, Mode::kHelp, "", "", "", false, ""},
      {"--version wins over all but --help",
       {"--batch", "x", "--bogus", "--version"},
       Mode::kVersion,
       "",
       "",
       "",
       false,
       ""},
      {"--out is needed",
       {"--batch", "kw.txt"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--out DIR is missing"},
      {"--batch is needed",
       {"--out", "d"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--batch LIST is missing"},
      {"--cookies alone is the window's",
       {"--cookies", "c.txt"},
       Mode::kWindow,
       "",
       "",
       "c.txt",
       false,
       ""},
      {"--cookies-from-browser alone is the window's",
       {"--cookies-from-browser", "firefox"},
       Mode::kWindow,
       "",
       "",
       "",
       false,
       "",
       "firefox"},
      {"--cookies-from-browser in a batch line, with a profile",
       {"--batch", "-", "--out", "d", "--cookies-from-browser=Chrome:Profile 1"},
       Mode::kBatch,
       "-",
       "d",
       "",
       false,
       "",
       "Chrome:Profile 1"},
      {"a browser Zorvane cannot read",
       {"--cookies-from-browser", "safari"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--cookies-from-browser: unknown browser \"safari\" (firefox, chromium, chrome, brave, "
       "edge, vivaldi, opera)"},
      {"--cookies-from-browser twice",
       {"--cookies-from-browser", "firefox", "--cookies-from-browser", "chrome"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--cookies-from-browser is given twice"},
      {"an unknown option is no window option either",
       {"--verbose"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "unknown option --verbose"},
      {"--quiet alone is a batch line without its list",
       {"--quiet"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--batch LIST is missing"},
      {"a value is needed",
       {"--out", "d", "--batch"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--batch needs a value"},
      {"an empty value is none",
       {"--out=", "--batch", "x"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--out needs a value"},
      {"an option twice",
       {"--batch", "a", "--batch", "b", "--out", "d"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--batch is given twice"},
      {"an unknown option",
       {"--batch", "a", "--out", "d", "--bach"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "unknown option --bach"},
      {"a stray argument in a batch line",
       {"--batch", "a", "b", "--out", "d"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "unexpected argument \"b\""},
      // Cookie text where a name was wanted: its value is a login, never shown.
      {"a stray argument that looks like cookie text",
       {"--batch", "a", "cookie2=SECRET; t=SECRET", "--out", "d"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "unexpected argument 3 (not shown: it holds \"=\", as cookie text does)"},
      {"cookie text in place of a browser",
       {"--batch", "a", "--out", "d", "--cookies-from-browser", "cookie2=SECRET"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--cookies-from-browser takes BROWSER[:PROFILE], which argument 6 (not shown: it holds "
       "\"=\", as cookie text does) is not"},
      {"cookie text joined to --cookies-from-browser",
       {"--cookies-from-browser=_tb_token_=SECRET"},
       Mode::kError,
       "",
       "",
       "",
       false,
       "--cookies-from-browser takes BROWSER[:PROFILE], which argument 1 (not shown: it holds "
       "\"=\", as cookie text does) is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.cookies, c.cookies);
    EXPECT_EQ(line.cookiesFromBrowser, c.fromBrowser);
    if (c.mode != Mode::kBatch) continue;
    EXPECT_EQ(line.list, c.list);
    EXPECT_EQ(line.out, c.out);
    EXPECT_EQ(line.quiet, c.quiet);
  }
}

struct MergeCase {
  const char* label;
  std::vector<std::string_view> arguments;
  std::vector<std::string> folders;  // none: the line is refused with `error`
  std::string out;
  std::string error;
};

TEST(CommandLineTest, MergeTakesEveryFolderUpToTheNextOption) {
  const MergeCase cases[] = {
      {"folders, then --out",
       {"--merge", "a", "b", "c", "--out", "all.csv"},
       {"a", "b", "c"},
       "all.csv",
       ""},
      {"--out first, a folder after =, quiet",
       {"--out=all", "--merge=a", "b", "--quiet"},
       {"a", "b"},
       "all",
       ""},
      {"no folder", {"--merge", "--out", "x"}, {}, "", "--merge needs a folder at least"},
      {"no --out", {"--merge", "a"}, {}, "", "--out OUT is missing"},
      {"with --batch",
       {"--merge", "a", "--batch", "l", "--out", "x"},
       {},
       "",
       "--merge and --batch cannot go together"},
      {"with --cookies",
       {"--merge", "a", "--cookies", "c", "--out", "x"},
       {},
       "",
       "--cookies has no use with --merge"},
      {"twice", {"--merge", "a", "--merge", "b", "--out", "x"}, {}, "", "--merge is given twice"},
      {"a stray argument after --out",
       {"--merge", "a", "--out", "x", "b"},
       {},
       "",
       "unexpected argument \"b\""},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.mode, c.folders.empty() ? Mode::kError : Mode::kMerge);
    if (c.folders.empty()) continue;
    EXPECT_EQ(line.folders, c.folders);
    EXPECT_EQ(line.out, c.out);
  }
}

TEST(CommandLineTest, ImportTakesEveryFileUpToTheNextOption) {
  const MergeCase cases[] = {
      {"files, then --out",
       {"--import", "a.har", "b.html", "--out", "found"},
       {"a.har", "b.html"},
       "found",
       ""},
      {"a file after =, quiet",
       {"--out=found", "--import=a.har", "--quiet"},
       {"a.har"},
       "found",
       ""},
      {"no file", {"--import", "--out", "x"}, {}, "", "--import needs a file at least"},
      {"no --out", {"--import", "a.har"}, {}, "", "--out DIR is missing"},
      {"with --merge",
       {"--import", "a.har", "--merge", "d", "--out", "x"},
       {},
       "",
       "--merge and --import cannot go together"},
      {"with --batch",
       {"--import", "a", "--batch", "l", "--out", "x"},
       {},
       "",
       "--import and --batch cannot go together"},
      {"with --cookies",
       {"--import", "a", "--cookies", "c", "--out", "x"},
       {},
       "",
       "--cookies has no use with --import"},
      {"twice",
       {"--import", "a", "--import", "b", "--out", "x"},
       {},
       "",
       "--import is given twice"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.mode, c.folders.empty() ? Mode::kError : Mode::kImport);
    if (c.folders.empty()) continue;
    EXPECT_EQ(line.files, c.folders);
    EXPECT_EQ(line.out, c.out);
  }
}

TEST(CommandLineTest, HelpTellsTheRunItsFilesAndExitCodes) {
  const std::string_view help = CommandLineHelp();
  for (const char* part :
       {"--batch LIST", "--out DIR", "--cookies FILE", "--cookies-from-browser BROWSER[:PROFILE]",
        "--quiet", "KEYWORD.csv", "summary.tsv", "interrupted", "130", "--merge DIR... --out OUT",
        "--import FILE... --out DIR", "keyword,page,position,nick,seller_id,shop,found",
        "sellers.csv", "卖家"}) {
    EXPECT_NE(help.find(part), std::string_view::npos) << part;
  }
}

}  // namespace
}  // namespace zorvane
