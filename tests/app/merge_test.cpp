/*
 * Tests RunMerge by building batch folders in a fresh temporary root, running a merge with stderr
 * captured, and checking the files, summary and message it leaves. The fixture makes a unique root
 * per test and removes it afterwards. Folder lays out each row's file of ids, any seller table and
 * summary.tsv, and Merge turns a list of folders and an OUT path into MergeOptions and returns the
 * result code and what was printed. The cases cover choosing one row per keyword across folders,
 * writing a single table when OUT names a .csv, identical results counting as no conflict, and bad
 * inputs that must fail and leave the root unchanged.
 */
#include "app/merge.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_output.h"
#include "app/seller_list.h"
#include "app/seller_table.h"

namespace zorvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as written, so comparisons against expected contents are
// byte for byte.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before anything reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in `folder`, sorted.
std::set<std::string> Names(const fs::path& folder) {
  // A set both sorts and drops duplicates, so two listings compare equal whatever order the
  // directory returns.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

SummaryRow Row(const std::string& keyword, const std::string& status, const std::string& finished,
               bool withFile = true) {
  SummaryRow row;
  row.keyword = keyword;
  row.status = status;
  row.pages = 1;
  row.pagesWalked = 1;
  // The file name comes from BatchFileName, so it matches the name the merge expects for that
  // keyword; withFile false leaves it empty, as for a no-result row.
  row.file = withFile ? BatchFileName(keyword) : "";
  row.started = "2026-12-12T00:00:00Z";
  row.finished = finished;
  return row;
}

class MergeTest : public testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "merge_test.XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern afterwards holds the created directory's
    // name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The held lock is closed before the root is removed; resetting to -1 matters because the
    // bad-input test calls TearDown itself and then gtest calls it again.
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    fs::remove_all(root_);
  }

  // A batch folder as a run leaves it: each row's file of ids, and a table where given.
  fs::path Folder(const std::string& name, const std::vector<SummaryRow>& rows,
                  const std::vector<std::string>& ids,
                  const std::vector<std::vector<SellerRow>>& tables = {}) {
    const fs::path folder = root_ / name;
    fs::create_directory(folder);
    // ids is indexed in step with rows, so it needs at least as many entries as rows even where a
    // row has no file; tables may be shorter, and an empty entry means no table.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].file.empty()) WriteFile(folder / rows[i].file, ids[i]);
      if (i < tables.size() && !tables[i].empty()) {
        // WriteKeywordTable reports success with an empty string, so any other result fails the
        // test here.
        EXPECT_EQ(WriteKeywordTable(folder.string(), rows[i].keyword, tables[i]), "");
      }
    }
    WriteFile(folder / std::string(kSummaryFileName), FormatSummary(rows));
    return folder;
  }

  int Merge(const std::vector<fs::path>& folders, const fs::path& out, std::string* said) {
    MergeOptions options;
    for (const fs::path& folder : folders) options.folders.push_back(folder.string());
    options.out = out.string();
    // Capturing stderr around RunMerge lets tests compare the exact message; GetCapturedStderr
    // ends the capture.
    testing::internal::CaptureStderr();
    const int result = RunMerge(options);
    *said = testing::internal::GetCapturedStderr();
    return result;
  }

  fs::path root_;
  int held_ = -1;  // a folder's lock, held as a batch run holds it
};

TEST_F(MergeTest, AFolderTakesTheNewestFinishedRowOfEachKeywordAndKeepsDotNames) {
  // Only .hidden gets a table (the second entry of tables), which must reach OUT as .hidden.csv
  // with its leading dot kept.
  const SellerRow hidden{".hidden", 1, 1, "h", "7", "店", "2026-12-12T01:00:00Z"};
  const fs::path a =
      Folder("a",
             {Row("裙", "ok", "2026-12-12T01:00:00Z"), Row(".hidden", "ok", "2026-12-12T01:00:00Z"),
              Row("shoe", "ok", "2026-12-12T01:00:00Z"), Row("bag", "ok", "2026-12-12T01:00:00Z"),
              Row("cap", "no-result", "2026-12-12T01:00:00Z", false),
              Row("hat", "pages-lost", "2026-12-12T01:00:00Z")},
             {"old\n", "h\n", "done\n", "found\n", "", "early\n"}, {{}, {hidden}, {}});
  const fs::path b = Folder(
      "b",
      {Row("裙", "ok", "2026-12-13T01:00:00Z"), Row("shoe", "interrupted", "2026-12-14T01:00:00Z"),
       Row("bag", "pages-lost", "2026-12-15T01:00:00Z"),
       Row("cap", "network-error", "2026-12-15T01:00:00Z", false),
       Row("hat", "check-page", "2026-12-13T01:00:00Z")},
      {"new\n", "half\n", "fewer\n", "", "later\n"});
  const fs::path out = root_ / "all";
  std::string said;
  ASSERT_EQ(Merge({a, b}, out, &said), kMergeDone) << said;
  // OUT has no extension, so the result is a folder: a file for each taken keyword plus
  // summary.tsv and sellers.csv. There is no cap.txt because the winning cap row is a no-result
  // row without a file.
  EXPECT_EQ(Names(out), (std::set<std::string>{"summary.tsv", "sellers.csv", "裙.txt",
                                               ".hidden.txt", ".hidden.csv", "shoe.txt",
                                               "bag.txt", "hat.txt"}));
  EXPECT_EQ(ReadFile(out / "裙.txt"), "new\n") << "the later finish wins";
  EXPECT_EQ(ReadFile(out / "shoe.txt"), "done\n")
      << "an interrupted row never wins over a done one";
  EXPECT_EQ(ReadFile(out / ".hidden.csv"), FormatSellerTable({hidden}));
  // The sellers of the keywords taken, as a batch run would list them from these files.
  SellerList sellers;
  // A keyword without a table adds one seller per id line, with zero page and position and empty
  // fields, while .hidden adds its own table row.
  sellers.Add({"裙", 0, 0, "new", "", "", ""});
  sellers.Add(hidden);
  sellers.Add({"shoe", 0, 0, "done", "", "", ""});
  sellers.Add({"bag", 0, 0, "found", "", "", ""});
  sellers.Add({"hat", 0, 0, "later", "", "", ""});
  EXPECT_EQ(ReadFile(out / "sellers.csv"), FormatSellerList(sellers.Sorted()));
  std::string why;
  const auto rows = ParseSummary(ReadFile(out / "summary.tsv"), &why);
  ASSERT_TRUE(rows) << why;
  // Six rows, one per keyword, including cap even though it has no file.
  ASSERT_EQ(rows->size(), 6u);
  EXPECT_EQ((*rows)[0], Row("裙", "ok", "2026-12-13T01:00:00Z")) << "in the order first met";
  EXPECT_EQ((*rows)[1].keyword, ".hidden");
  EXPECT_EQ((*rows)[2], Row("shoe", "ok", "2026-12-12T01:00:00Z"));
  // bag was found in a and lost pages in b at a later finish; the found row still wins, so bag.txt
  // keeps a's ids.
  EXPECT_EQ((*rows)[3], Row("bag", "ok", "2026-12-12T01:00:00Z"))
      << "a found row wins over a later failed one";
  EXPECT_EQ(ReadFile(out / "bag.txt"), "found\n");
  EXPECT_EQ((*rows)[4].status, "no-result") << "so does a no-result row";
  EXPECT_EQ((*rows)[5], Row("hat", "check-page", "2026-12-13T01:00:00Z"))
      << "between failed rows the later finish wins";
  EXPECT_EQ(ReadFile(out / "hat.txt"), "later\n");
  // Only the two inputs and OUT remain in the root, so the merge leaves no temporary files beside
  // OUT.
  EXPECT_EQ(Names(root_), (std::set<std::string>{"a", "b", "all"})) << "nothing left aside";
}

TEST_F(MergeTest, ATableHoldsTheRowsOfDoneKeywordsFromTheirCsvOrTheirIds) {
  // The values "=1+1" and "a,b" test that the table is reproduced exactly as FormatSellerTable
  // writes it.
  const std::vector<SellerRow> table = {{"裙", 1, 1, "=1+1", "12", "a,b", "2026-12-12T01:00:00Z"},
                                        {"裙", 1, 2, "x", "", "", "2026-12-12T01:00:00Z"}};
  const fs::path a = Folder(
      "a",
      {Row("裙", "ok", "2026-12-12T01:00:00Z"), Row("shoe", "pages-lost", "2026-12-12T01:00:00Z"),
       Row("hat", "interrupted", "2026-12-12T01:00:00Z")},
      {"=1+1\nx\n", "p\nq\n", "not taken\n"}, {table});
  // An OUT ending in .csv makes the merge write one table instead of a folder.
  const fs::path out = root_ / "all.csv";
  std::string said;
  ASSERT_EQ(Merge({a}, out, &said), kMergeDone) << said;
  // Three keywords are counted although hat, being interrupted, adds no rows; the four rows are
  // two from 裙's table and two from shoe's ids.
  EXPECT_EQ(said, "zorvane: merged 3 keywords from 1 folders into " + out.string() + " (4 rows)\n");
  // 裙 takes its rows from its CSV rather than its ids, and shoe, having no table, turns each id
  // line into a row.
  std::vector<SellerRow> expected = table;
  expected.push_back({"shoe", 0, 0, "p", "", "", ""});
  expected.push_back({"shoe", 0, 0, "q", "", "", ""});
  EXPECT_EQ(ReadFile(out), FormatSellerTable(expected));
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  // The lambda reads the umask by setting it and restoring it; with a umask of 022 the expected
  // mode is 0644.
  EXPECT_EQ(
      info.st_mode & 0777, 0666 &
                               ~[] {
                                 const mode_t mask = ::umask(0);
                                 ::umask(mask);
                                 return mask;
                               }())
      << "made as a file normally is";
}

TEST_F(MergeTest, TheSameResultInTwoFoldersIsNoConflict) {
  // The same row with the same ids in both folders is accepted, unlike the case further down where
  // the ids differ.
  const fs::path a = Folder("a", {Row("裙", "ok", "2026-12-12T01:00:00Z")}, {"x\n"});
  const fs::path b = Folder("b", {Row("裙", "ok", "2026-12-12T01:00:00Z")}, {"x\n"});
  std::string said;
  EXPECT_EQ(Merge({a, b}, root_ / "all", &said), kMergeDone) << said;
  EXPECT_EQ(ReadFile(root_ / "all" / "裙.txt"), "x\n");
}

struct BadInput {
  const char* label;
  // make builds the folders for a case from the fixture and the fresh root; out is taken relative
  // to that root.
  std::function<std::vector<fs::path>(MergeTest&, const fs::path& root)> make;
  std::string out;
  std::string said;  // a part of the message
};

TEST_F(MergeTest, BadInputIsToldAndNothingIsWritten) {
  // Several cases pair this valid folder with a broken one, so the failure is blamed on the broken
  // input, not on the folder list.
  const auto good = [](MergeTest& t) { return t.Folder("good", {Row("k", "ok", "T1")}, {"x\n"}); };
  const BadInput cases[] = {
      {"a folder without summary.tsv",
       [&](MergeTest& t, const fs::path& root) {
         fs::create_directory(root / "plain");
         return std::vector<fs::path>{good(t), root / "plain"};
       },
       "all", "plain is no batch folder: it has no summary.tsv"},
      {"a summary.tsv no batch run wrote",
       [&](MergeTest& t, const fs::path& root) {
         fs::create_directory(root / "odd");
         WriteFile(root / "odd" / "summary.tsv", "name\tvalue\n");
         return std::vector<fs::path>{good(t), root / "odd"};
       },
       "all.csv", "is no summary of a batch run (line 1: not the header of a batch summary)"},
      {"a file instead of a folder",
       [&](MergeTest& t, const fs::path& root) {
         WriteFile(root / "file", "x");
         return std::vector<fs::path>{good(t), root / "file"};
       },
       "all", "file is no batch folder: it is no folder"},
      {"a row that names a file outside the keyword's own",
       [](MergeTest& t, const fs::path&) {
         SummaryRow row = Row("k", "ok", "T1");
         // Writing this row's ids also creates outside.txt in the root, but it exists before the
         // snapshot is taken, so only the merge's own writes are judged.
         row.file = "../outside.txt";
         return std::vector<fs::path>{t.Folder("sly", {row}, {""})};
       },
       "all", "names the file \"../outside.txt\", not the keyword's own"},
      {"a file of ids that is missing",
       [&](MergeTest& t, const fs::path& root) {
         const fs::path folder = good(t);
         // summary.tsv still names k.txt after the file is deleted.
         fs::remove(root / "good" / "k.txt");
         return std::vector<fs::path>{folder};
       },
       "all.xlsx", "names k.txt, which is missing"},
      {"a KEYWORD.csv that is no table of sellers",
       [&](MergeTest& t, const fs::path& root) {
         const fs::path folder = good(t);
         // The header is wrong, so k.csv is refused even though k.txt is valid.
         WriteFile(root / "good" / "k.csv", "a,b\n");
         return std::vector<fs::path>{folder};
       },
       "all.csv",
       "k.csv is no table of sellers that a batch run wrote (row 1: not the header of a table of "
       "sellers)"},
      {"two folders with different files for the same finish",
       [&](MergeTest& t, const fs::path&) {
         // Same keyword, same finish and different ids ("x" against "y") are a conflict the merge
         // cannot settle.
         return std::vector<fs::path>{good(t), t.Folder("other", {Row("k", "ok", "T1")}, {"y\n"})};
       },
       "all", "\"k\" finished at T1 in both"},
      {"a keyword's control characters never reach the terminal",
       [](MergeTest& t, const fs::path&) {
         const std::string keyword = "k\x1B]0;x\x07";
         return std::vector<fs::path>{t.Folder("one", {Row(keyword, "ok", "T1")}, {"x\n"}),
                                      t.Folder("two", {Row(keyword, "ok", "T1")}, {"y\n"})};
       },
       "all", "\"k?]0;x?\" finished at T1 in both"},
      {"a folder a batch run is writing",
       [&](MergeTest& t, const fs::path&) {
         const fs::path folder = good(t);
         // An exclusive flock on the folder's descriptor stands in for a running batch; TearDown
         // closes it.
         t.held_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         EXPECT_EQ(::flock(t.held_, LOCK_EX), 0);
         return std::vector<fs::path>{folder};
       },
       "all", "is in use by a batch run that is writing it"},
      {"an OUT that exists as a file",
       [&](MergeTest& t, const fs::path& root) {
         // An existing file must be refused rather than overwritten, so "mine" stays as it is.
         WriteFile(root / "taken.csv", "mine");
         return std::vector<fs::path>{good(t)};
       },
       "taken.csv", "taken.csv exists; --out needs a name that is not taken yet"},
      {"an OUT that exists as an empty folder",
       [&](MergeTest& t, const fs::path& root) {
         // Even an empty folder counts as a name that is already taken.
         fs::create_directory(root / "taken");
         return std::vector<fs::path>{good(t)};
       },
       "taken", "taken exists"},
      {"an OUT in a folder that does not exist",
       [&](MergeTest& t, const fs::path&) { return std::vector<fs::path>{good(t)}; }, "missing/all",
       "there is no folder"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh root, so folders left by earlier cases cannot affect it.
    TearDown();
    SetUp();
    const std::vector<fs::path> folders = c.make(*this, root_);
    // This listing is taken after the case is built, so the later check sees only what the merge
    // itself wrote or left aside.
    const std::set<std::string> before = Names(root_);
    std::string said;
    EXPECT_EQ(Merge(folders, root_ / c.out, &said), kMergeUsageError);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1B'), std::string::npos);
    EXPECT_EQ(Names(root_), before) << "nothing written, nothing left aside";
  }
}

}  // namespace
}  // namespace zorvane
