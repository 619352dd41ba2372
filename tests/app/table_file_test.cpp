/*
 * Tests for writing seller tables to files. CreateTableFile hands back a table that takes rows
 * through Add, and only Finish gives the file its name. A table that is dropped unfinished leaves
 * no file behind. Finish reports EEXIST and keeps a file that took the name first.
 * WriteSellerListFile writes a whole list in one call and replaces an existing file only when
 * asked. TableFormatOf picks the format from the name's ending.
 */
#include "app/table_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the bytes can be compared exactly with what the formatters return.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Lists every entry in the folder, so a test can show that no temporary or partial file was left
// beside the expected ones.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class TableFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so each test gets a fresh, empty
    // folder that TearDown removes as a whole.
    std::string pattern = (fs::temp_directory_path() / "table_file_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// One row has a cell starting with "=" and one with a comma, and the other row has zero counts and
// empty cells.
const std::vector<SellerRow> kRows = {{"裙", 1, 1, "=1+1", "12", "a,b", "2026-12-12T01:00:00Z"},
                                      {"裙", 0, 0, "x", "", "", ""}};

TEST_F(TableFileTest, ACsvTableHoldsExactlyItsRowsOnceFinished) {
  std::string error;
  const fs::path path = root_ / "all.csv";
  auto table = CreateTableFile(path.string(), TableFormat::kCsv, &error);
  ASSERT_TRUE(table) << error;
  for (const SellerRow& row : kRows) ASSERT_EQ(table->Add(row), "");
  // Added rows stay out of sight under the final name until Finish.
  EXPECT_FALSE(fs::exists(path)) << "no name before Finish";
  ASSERT_EQ(table->Finish({}), "");
  EXPECT_EQ(ReadFile(path), FormatSellerTable(kRows));
  EXPECT_EQ(Names(root_), (std::set<std::string>{"all.csv"}));
}

TEST_F(TableFileTest, ATableDroppedOrBeatenToItsNameLeavesNothing) {
  for (const TableFormat format : {TableFormat::kCsv, TableFormat::kXlsx}) {
    SCOPED_TRACE(format == TableFormat::kCsv ? "csv" : "xlsx");
    const fs::path path = root_ / (format == TableFormat::kCsv ? "t.csv" : "t.xlsx");
    std::string error;
    {
      auto dropped = CreateTableFile(path.string(), format, &error);
      ASSERT_TRUE(dropped) << error;
      ASSERT_EQ(dropped->Add(kRows[0]), "");
    }
    EXPECT_TRUE(Names(root_).empty()) << "a table dropped unfinished leaves no file";

    auto table = CreateTableFile(path.string(), format, &error);
    ASSERT_TRUE(table) << error;
    ASSERT_EQ(table->Add(kRows[0]), "");
    // Another writer takes the name between Add and Finish.
    std::ofstream(path) << "someone else's";
    EXPECT_EQ(table->Finish({}), std::strerror(EEXIST));
    EXPECT_EQ(ReadFile(path), "someone else's") << "a file that took the name is never replaced";
    table.reset();
    // Once the table is reset, the other writer's file is the only entry left, so nothing of the
    // table's remains.
    EXPECT_EQ(Names(root_), (std::set<std::string>{path.filename().string()}));
    fs::remove(path);
  }
}

TEST_F(TableFileTest, NoTableWhereNoFileCanBeMade) {
  std::string error;
  // The failure comes at creation, before any row, with errno's text for the missing folder.
  EXPECT_FALSE(CreateTableFile((root_ / "missing" / "t.csv").string(), TableFormat::kCsv, &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

TEST_F(TableFileTest, AListOfSellersAloneIsWrittenWholeOrNotAtAll) {
  SellerList list;
  for (const SellerRow& row : kRows) list.Add(row);
  const SellerList none;
  const fs::path csv = root_ / "list.csv";
  ASSERT_EQ(WriteSellerListFile(csv.string(), TableFormat::kCsv, list), "");
  EXPECT_EQ(ReadFile(csv), FormatSellerList(list.Sorted()));
  const fs::path xlsx = root_ / "list.xlsx";
  ASSERT_EQ(WriteSellerListFile(xlsx.string(), TableFormat::kXlsx, list), "");
  // A zip package begins with the bytes "PK".
  EXPECT_EQ(ReadFile(xlsx).substr(0, 2), "PK") << "a workbook: a zip package";
  EXPECT_EQ(WriteSellerListFile(csv.string(), TableFormat::kCsv, none), std::strerror(EEXIST))
      << "a name taken is kept unless replacing is asked for";
  EXPECT_EQ(ReadFile(csv), FormatSellerList(list.Sorted()));
  // Even an empty list replaces the file when kReplace is given.
  ASSERT_EQ(WriteSellerListFile(csv.string(), TableFormat::kCsv, none, ExistingFile::kReplace), "");
  EXPECT_EQ(ReadFile(csv), FormatSellerList({}));
  EXPECT_EQ(WriteSellerListFile((root_ / "missing" / "l.xlsx").string(), TableFormat::kXlsx, list),
            std::strerror(ENOENT));
  EXPECT_EQ(Names(root_), (std::set<std::string>{"list.csv", "list.xlsx"})) << "nothing left aside";
}

TEST(TableFormatTest, TheNameEndingChoosesTheFormat) {
  EXPECT_EQ(TableFormatOf("all.csv"), TableFormat::kCsv);
  EXPECT_EQ(TableFormatOf("a/b/ALL.Csv"), TableFormat::kCsv);
  EXPECT_EQ(TableFormatOf("all.xlsx"), TableFormat::kXlsx);
  EXPECT_EQ(TableFormatOf("all.XLSX"), TableFormat::kXlsx);
  EXPECT_EQ(TableFormatOf("found"), std::nullopt);
  // A trailing slash leaves the name with no ending, so no format is chosen.
  EXPECT_EQ(TableFormatOf("found.csv/"), std::nullopt);
  EXPECT_EQ(TableFormatOf("xlsx"), std::nullopt);
}

}  // namespace
}  // namespace zorvane
