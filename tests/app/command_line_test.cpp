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
      {"--version, also beside other options",
       {"--batch", "x", "--version"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.cookies, c.cookies);
    if (c.mode != Mode::kBatch) continue;
    EXPECT_EQ(line.list, c.list);
    EXPECT_EQ(line.out, c.out);
    EXPECT_EQ(line.quiet, c.quiet);
  }
}

TEST(CommandLineTest, HelpTellsTheRunItsFilesAndExitCodes) {
  const std::string_view help = CommandLineHelp();
  for (const char* part : {"--batch LIST", "--out DIR", "--cookies FILE", "--quiet", "summary.tsv",
                           "interrupted", "130"}) {
    EXPECT_NE(help.find(part), std::string_view::npos) << part;
  }
}

}  // namespace
}  // namespace zorvane
