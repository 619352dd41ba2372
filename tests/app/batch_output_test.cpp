#include "app/batch_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_name.h"

namespace zorvane {
namespace {

struct NameCase {
  const char* label;
  std::string keyword;
  std::string name;  // "#" stands for "-" and the 16 hex digits of the keyword's hash
};

std::string WithHash(const std::string& pattern, const std::string& name) {
  const std::size_t at = pattern.find('#');
  if (at == std::string::npos) return pattern;
  // The digits are the keyword's own; the test takes them from the name and checks their form.
  const std::string digits = name.size() >= at + 17 ? name.substr(at + 1, 16) : "";
  return pattern.substr(0, at) + "-" + digits + pattern.substr(at + 1);
}

TEST(BatchFileNameTest, FollowsTheExportsRuleAndNeverSharesAName) {
  const std::string long3(100, 'x');
  const NameCase cases[] = {
      {"a keyword that can stand as it is", "连衣裙 女", "连衣裙 女.txt"},
      {"what a file name cannot hold becomes _", "a/b\\c:d*e?f\"g<h>i|j",
       "a_b_c_d_e_f_g_h_i_j#.txt"},
      {"a control character becomes _", "a\tb", "a_b#.txt"},
      {"a keyword that ends like a changed name is marked too", "a-0123456789abcdef",
       "a-0123456789abcdef#.txt"},
      {"upper-case hex is no such ending", "a-0123456789ABCDEF", "a-0123456789ABCDEF.txt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = BatchFileName(c.keyword);
    EXPECT_EQ(name, WithHash(c.name, name));
    EXPECT_EQ(name, BatchFileName(c.keyword)) << "the name depends on the keyword alone";
  }
  // Keywords whose names would clash get distinct files.
  const std::vector<std::string> clashing = {
      "a/b", "a_b", "a:b", "a\\b", "a|b", "a_b-" + BatchFileName("a/b").substr(4, 16)};
  std::set<std::string> names;
  for (const std::string& keyword : clashing) names.insert(BatchFileName(keyword));
  EXPECT_EQ(names.size(), clashing.size());
}

TEST(BatchFileNameTest, ALongKeywordIsCutOnACharacterAndStillDistinct) {
  std::string a;
  for (int i = 0; i < 100; ++i) a += "裙";  // 300 bytes
  const std::string b = a + "子";
  const std::string nameA = BatchFileName(a);
  const std::string nameB = BatchFileName(b);
  EXPECT_LE(nameA.size(), kMaxFileNameBytes);
  EXPECT_NE(nameA, nameB);
  // 255 - ".txt" - "-" and 16 digits leaves 234 bytes: 78 whole characters.
  EXPECT_EQ(nameA.substr(0, 234), a.substr(0, 234));
  EXPECT_EQ(nameA.size(), 234u + 17 + 4);
}

struct PartCase {
  const char* label;
  std::string_view text;
  std::size_t maxBytes;
  std::string_view part;
};

TEST(FileNamePartTest, ReplacesAndCutsOnCharacters) {
  const PartCase cases[] = {
      {"refused characters",
       "a/b\x7F"
       "c",
       255, "a_b_c"},
      {"cut before a character that would not fit", "连衣裙", 7, "连衣"},
      {"cut exactly at a character's end", "连衣裙", 6, "连衣"},
      {"a four-byte character is whole or gone", "a\xF0\x9F\x98\x80", 4, "a"},
      {"empty", "", 255, ""},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FileNamePart(c.text, c.maxBytes), c.part);
  }
}

SummaryRow Row(std::string keyword, std::string status) {
  SummaryRow row;
  row.keyword = std::move(keyword);
  row.status = std::move(status);
  row.pages = 52;
  row.pagesWalked = 17;
  row.ids = 640;
  row.distinctIds = 612;
  row.file = BatchFileName(row.keyword);
  row.started = "2026-12-12T21:30:05Z";
  row.finished = "2026-12-12T21:31:00Z";
  return row;
}

TEST(SummaryTest, EveryRowStaysOneLineAndReadsBackAsWritten) {
  std::vector<SummaryRow> rows = {Row("连衣裙 女", "ok"), Row("tab\there", "check-page"),
                                  Row("line\nend\r", "interrupted"), Row("back\\slash\\t", "ok")};
  rows[1].message = "未能识别\t页面\n第二行";
  const std::string text = FormatSummary(rows);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\t"
            "finished");
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9) << line;
  }
  EXPECT_EQ(count, 5);
  EXPECT_NE(text.find("\nback\\\\slash\\\\t\tok\t52\t17\t640\t612\t"), std::string::npos);
  std::string error;
  const auto back = ParseSummary(text, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, rows);
  EXPECT_EQ(ParseSummary(FormatSummary({}), &error)->size(), 0u);
}

TEST(SummaryTest, ASummaryThisProgramDidNotWriteIsRefused) {
  const std::string header = FormatSummary({});
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "line 1: no header"},
      {"another header", "a\tb\n", "line 1: not the header of a batch summary"},
      {"a row cut short", header + "a\tok\t1\t1\t1\t1\t\t\t\t\n" + "b\tok\t1",
       "line 3: the last line has no line end"},
      {"too few fields", header + "a\tok\t1\n", "line 2: not ten fields"},
      {"a count that is no number", header + "a\tok\tx\t1\t1\t1\t\t\t\t\n",
       "line 2: a count that is no number"},
      {"a lone backslash", header + "a\\\tok\t1\t1\t1\t1\t\t\t\t\n",
       "line 2: a backslash that escapes nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(ParseSummary(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zorvane
