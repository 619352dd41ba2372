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
#include "app/seller_table.h"
#include "text/file_io.h"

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
  rows[2].lostPages = "6,9";
  rows[3].unreadSellers = 5;
  const std::string text = FormatSummary(rows);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\t"
            "finished\tlost_pages\tunread_sellers");
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11) << line;
  }
  EXPECT_EQ(count, 5);
  EXPECT_NE(text.find("\t6,9\t0\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\t\t5\n")) << "the sellers beyond a page's passes, counted";
  EXPECT_NE(text.find("\nback\\\\slash\\\\t\tok\t52\t17\t640\t612\t"), std::string::npos);
  std::string error;
  const auto back = ParseSummary(text, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, rows);
  EXPECT_EQ(ParseSummary(FormatSummary({}), &error)->size(), 0u);
}

TEST(SummaryTest, ASummaryOfAnEarlierVersionReadsAsWritten) {
  // Ten fields, no quoting: a '"' or a leading "=" was written as it was.
  const std::string text =
      "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\n"
      "=a\"b\tok\t3\t3\t120\t90\t=a\"b.txt\t\t2026-12-12T21:30:05Z\t2026-12-12T21:31:00Z\n"
      "c\tinterrupted\t5\t2\t80\t70\tc.txt\tline\\none\t2026-12-12T21:31:00Z\t"
      "2026-12-12T21:31:09Z\n";
  std::string error;
  const auto rows = ParseSummary(text, &error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].keyword, "=a\"b");
  EXPECT_EQ((*rows)[0].file, "=a\"b.txt");
  EXPECT_EQ((*rows)[0].lostPages, "");
  EXPECT_EQ((*rows)[1].message, "line\none");
  const auto again = ParseSummary(FormatSummary(*rows), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, *rows) << "written again in the new form, read back the same";

  // Eleven fields, before unread_sellers: quoted as today, none unread.
  const std::string eleven =
      "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\t"
      "lost_pages\n"
      "\"'=a\"\"b\"\tpages-lost\t3\t2\t80\t70\ta.txt\t\t2026-12-12T21:30:05Z\t"
      "2026-12-12T21:31:00Z\t2\n";
  const auto elevenRows = ParseSummary(eleven, &error);
  ASSERT_TRUE(elevenRows) << error;
  ASSERT_EQ(elevenRows->size(), 1u);
  EXPECT_EQ((*elevenRows)[0].keyword, "=a\"b");
  EXPECT_EQ((*elevenRows)[0].lostPages, "2");
  EXPECT_EQ((*elevenRows)[0].unreadSellers, 0);
}

// What a spreadsheet or Python's csv module would make of a field: the field is read as one, and
// a formula-looking text keeps a "'" before it.
TEST(SummaryTest, FieldsThatSpreadsheetsWouldMisreadAreQuotedOrGuarded) {
  const struct {
    const char* label;
    std::string text;
    std::string field;  // as written
  } cases[] = {
      {"a formula", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"a plus", "+1", "'+1"},
      {"a minus", "-cmd", "'-cmd"},
      {"an at sign", "@SUM(A1)", "'@SUM(A1)"},
      {"a leading apostrophe is kept", "'quoted", "''quoted"},
      {"a quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a leading quote", "\"x", "\"\"\"x\""},
      {"a plain keyword", "连衣裙 女", "连衣裙 女"},
      {"a minus later on", "a-b", "a-b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SummaryRow row = Row(c.text, "ok");
    row.message = c.text;
    const std::string text = FormatSummary({row});
    const std::string line = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(line.starts_with(c.field + "\tok\t")) << line;
    EXPECT_NE(line.find("\t" + c.field + "\t2026-"), std::string::npos) << line;
    std::string error;
    const auto back = ParseSummary(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->at(0), row);
  }
}

TEST(SummaryTest, ASummaryThisProgramDidNotWriteIsRefused) {
  const std::string header = FormatSummary({});
  const std::string tenFields =
      "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\n";
  const std::string elevenFields =
      "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\t"
      "lost_pages\n";
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "line 1: no header"},
      {"another header", "a\tb\n", "line 1: not the header of a batch summary"},
      {"a row cut short", header + "a\tok\t1\t1\t1\t1\t\t\t\t\t\t0\n" + "b\tok\t1",
       "line 3: the last line has no line end"},
      {"too few fields", header + "a\tok\t1\n", "line 2: not twelve fields"},
      {"too few fields for the eleven-field header", elevenFields + "a\tok\t1\n",
       "line 2: not eleven fields"},
      {"too few fields for the ten-field header", tenFields + "a\tok\t1\n",
       "line 2: not ten fields"},
      {"a count that is no number", header + "a\tok\tx\t1\t1\t1\t\t\t\t\t\t0\n",
       "line 2: a count that is no number"},
      {"a lone backslash", header + "a\\\tok\t1\t1\t1\t1\t\t\t\t\t\t0\n",
       "line 2: a backslash that escapes nothing"},
      {"a quote inside a field not quoted", header + "a\"b\tok\t1\t1\t1\t1\t\t\t\t\t\t0\n",
       "line 2: a quote out of place"},
      {"a quoted field with a lone quote", header + "\"a\"b\"\tok\t1\t1\t1\t1\t\t\t\t\t\t0\n",
       "line 2: a quote out of place"},
      {"a count too long to read back", header + "a\tok\t2000000000\t1\t1\t1\t\t\t\t\t\t0\n",
       "line 2: a count that is no number"},
      {"an unread count that is no number", header + "a\tok\t1\t1\t1\t1\t\t\t\t\t\tx\n",
       "line 2: a count that is no number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(ParseSummary(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvane-atomic.XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
  std::string folder_;
};

TEST_F(AtomicWriteTest, AKeywordsFilesThatBeginLikeATemporaryFileAreKept) {
  const std::string keyword = ".zorvane-partial-abc123";
  ASSERT_EQ(WriteFileAtomically(folder_, BatchFileName(keyword), "id\n"), "");
  ASSERT_EQ(WriteFileAtomically(folder_, BatchTableName(keyword), "table\n"), "");
  ASSERT_EQ(WriteFileAtomically(folder_, ".zorvane-partial-x.tsv", ""), "");
  RemoveLeftTemporaryFiles(folder_);
  EXPECT_EQ(FolderNames(folder_),
            (std::vector<std::string>{".zorvane-partial-abc123.csv", ".zorvane-partial-abc123.txt",
                                      ".zorvane-partial-x.tsv"}));
}

}  // namespace
}  // namespace zorvane
