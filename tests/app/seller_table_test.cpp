/*
 * Tests the per-keyword table of sellers. AppendCsvRow writes one RFC 4180 row, with any cell that
 * a spreadsheet could run as a formula marked by a leading '. FormatSellerTable puts the BOM
 * header in front of the rows. ReadSellerTable parses a table back and hands each row to a
 * callback, returning an error text that is empty on success. Most write cases are checked by a
 * round trip: a row written and then read must equal the row given. Further tests cover the
 * ids-only files, the table's file name, and how a seller found in code page 936 text becomes a
 * UTF-8 row.
 */
#include "app/seller_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// Fifteen columns: the seven of the earlier tables, then the item's eight. The BOM and the CRLF
// are bytes of every table written.
constexpr std::string_view kHeader =
    "\xEF\xBB\xBFkeyword,page,position,nick,seller_id,shop,found,item_id,title,price,sales,"
    "location,item_url,shop_url,advertised\r\n";
// The header of a table written before the item's columns came.
constexpr std::string_view kHeaderBefore =
    "\xEF\xBB\xBFkeyword,page,position,nick,seller_id,shop,found\r\n";

// Rows reach the vector through the callback as they are parsed, so rows read before an error
// stay; BadCase's rowsBefore counts them.
std::vector<SellerRow> ReadAll(std::string_view bytes, std::string* error) {
  std::vector<SellerRow> rows;
  *error = ReadSellerTable(bytes, [&rows](const SellerRow& row) { rows.push_back(row); });
  return rows;
}

struct LineCase {
  const char* label;
  SellerRow row;
  std::string_view line;
};

// An unknown page or position (0) becomes an empty cell, and a row without an item ends in eight
// empty cells. A ' first gets a second one, so RestoreCell can strip exactly one mark; "y'" and
// "1000+人付款" stay as they are, because the sign is not first.
TEST(SellerTableTest, WritesEachCellAsRfc4180WithFormulasDefused) {
  const LineCase cases[] = {
      {"plain cells stay as they are",
       {"连衣裙", 2, 17, "小店", "2206823541723", "好店", "2026-12-12T21:30:05Z"},
       "连衣裙,2,17,小店,2206823541723,好店,2026-12-12T21:30:05Z,,,,,,,,\r\n"},
      {"unknown page, position and texts are empty cells",
       {"k", 0, 0, "n", "", "", ""},
       "k,,,n,,,,,,,,,,,\r\n"},
      {"a comma, a quote and line ends are quoted, the quote doubled",
       {"a,b", 1, 1, "say \"hi\"", "x\r\ny", "z\n", "t"},
       "\"a,b\",1,1,\"say \"\"hi\"\"\",\"x\r\ny\",\"z\n\",t,,,,,,,,\r\n"},
      {"=, +, -, @ begin formulas: each gets a ' before it",
       {"=1+1", 1, 1, "+1", "-2", "@SUM(A1)", "t"},
       "'=1+1,1,1,'+1,'-2,'@SUM(A1),t,,,,,,,,\r\n"},
      {"a tab or CR first may be trimmed to a formula, and a ' first is marked too",
       {"\t=1", 1, 1, "'x", "y'", "a", "t"},
       "'\t=1,1,1,''x,y',a,t,,,,,,,,\r\n"},
      {"a defused cell that also needs quotes keeps its mark inside them",
       {"=HYPERLINK(\"http://x\",\"y\")", 1, 1, "n", "", "", ""},
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",1,1,n,,,,,,,,,,,\r\n"},
      {"a formula sign later in a cell is no formula",
       {"a=1", 1, 1, "b-2", "", "", ""},
       "a=1,1,1,b-2,,,,,,,,,,,\r\n"},
      {"the item's cells follow, defused and quoted alike",
       {"k", 1, 2, "n", "", "", "t", "52", "=A1 \"x\"", "-1", "1000+人付款", "浙江 杭州",
        "//item.taobao.com/item.htm?id=52&ns=1", "javascript:x", "1"},
       "k,1,2,n,,,t,52,\"'=A1 \"\"x\"\"\",'-1,1000+人付款,浙江 杭州,"
       "//item.taobao.com/item.htm?id=52&ns=1,javascript:x,1\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string line;
    // AppendCsvRow appends to the string, so it must start empty here for the line to match.
    AppendCsvRow(line, c.row);
    EXPECT_EQ(line, c.line);
    // Each row comes back as it was.
    std::string error;
    // The read-back goes through the full table, header included, so a row that writes but cannot
    // be read back fails here.
    const std::vector<SellerRow> back = ReadAll(FormatSellerTable({c.row}), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], c.row);
  }
  // No rows give the header alone.
  EXPECT_EQ(FormatSellerTable({}), kHeader);
}

// A table written before the item's columns came, as every batch folder of then holds it.
TEST(SellerTableTest, ReadsATableOfTheEarlierColumnsWithoutBomOrWithLfLineEnds) {
  // No BOM and LF line ends, a quoted LF inside a cell, and a last row with no line end. The
  // expected rows give only the seven earlier fields, so the item's fields read back as whatever
  // SellerRow holds when they are not set.
  const std::string table =
      "keyword,page,position,nick,seller_id,shop,found\n"
      "k,3,4,n,,\"a\nb\",t\n"
      "k,,,m,,,";  // no line end at the very end
  std::string error;
  const std::vector<SellerRow> rows = ReadAll(table, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (SellerRow{"k", 3, 4, "n", "", "a\nb", "t"}));
  EXPECT_EQ(rows[1], (SellerRow{"k", 0, 0, "m", "", "", ""}));
}

struct BadCase {
  const char* label;
  std::string bytes;
  std::string error;
  std::size_t rowsBefore;
};

// Errors number the rows with the header as row 1. The width is fixed by the header: 15 cells
// under kHeader and 7 under kHeaderBefore, and a header of 8 columns is refused. In the
// unclosed-quote case row 2 is valid and is delivered before row 3 fails, hence 1. A page of
// 9999999999 exceeds 2^31-1 and is refused, not wrapped.
TEST(SellerTableTest, RefusesWhatNoBatchRunWrote) {
  const std::string header(kHeaderBefore);
  const BadCase cases[] = {
      {"nothing at all", "", "no header", 0},
      {"another table's header", "a,b,c,d,e,f,g\r\n", "row 1: not the header of a table of sellers",
       0},
      {"a row of six cells", std::string(kHeader) + "k,1,1,n,,\r\n", "row 2: not 15 cells", 0},
      {"a row of sixteen cells",
       std::string(kHeader) + "k,1,1,n,,,," + std::string(8, ',') + "\r\n",
       "row 2: more than 15 cells", 0},
      {"a row of eight cells in a table of the earlier columns",
       std::string(kHeaderBefore) + "k,1,1,n,,,,\r\n", "row 2: not 7 cells", 0},
      {"a row of fifteen cells in a table of the earlier columns",
       std::string(kHeaderBefore) + "k,1,1,n,,,t,,,,,,,,\r\n", "row 2: not 7 cells", 0},
      {"a header cut between the two",
       "keyword,page,position,nick,seller_id,shop,found,item_id\r\n",
       "row 1: not the header of a table of sellers", 0},
      {"a quote never closed", header + "k,1,1,n,,,t\r\nk,1,1,\"n,,,t\r\n",
       "row 3: a quoted cell that is never closed", 1},
      {"a quote inside an unquoted cell", header + "k,1,1,n\"m,,,t\r\n",
       "row 2: a double quote in an unquoted cell", 0},
      {"text after a closing quote", header + "k,1,1,\"n\"m,,,t\r\n",
       "row 2: text after a quoted cell", 0},
      {"a bare CR", header + "k,1,1,n,,,t\rk,1,1,n,,,t\r\n", "row 2: a CR that ends no line", 0},
      {"a page that is no number", header + "k,x,1,n,,,t\r\n",
       "row 2: a page or position that is no number", 0},
      {"a negative position", header + "k,1,-1,n,,,t\r\n",
       "row 2: a page or position that is no number", 0},
      {"a page past 32 bits", header + "k,9999999999,1,n,,,t\r\n",
       "row 2: a page or position that is no number", 0},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    const std::vector<SellerRow> rows = ReadAll(c.bytes, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(rows.size(), c.rowsBefore);
  }
}

// The edge cases are an empty text, a lone sign, a lone quote, quotes already doubled before a
// sign, a trailing quote and a CR LF.
TEST(SellerTableTest, DefuseAndRestoreAreInverse) {
  for (const std::string_view text : {"", "=", "'", "''=x", "-", "店", "a'", "@", "\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RestoreCell(DefuseCell(text)), text);
  }
}

// Blank lines are skipped, "\r\n" is trimmed from "b", and the last id with no line end is kept;
// page and position are 0 and only the keyword and nick are set.
TEST(SellerTableTest, IdsAloneGiveRowsWithTheNickOnly) {
  std::vector<SellerRow> rows;
  ReadIdsAsSellerRows("裙", "a\nb\r\n\nc", [&rows](const SellerRow& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (SellerRow{"裙", 0, 0, "a", "", "", ""}));
  EXPECT_EQ(rows[1].nick, "b");
  EXPECT_EQ(rows[2].nick, "c");
}

// A plain keyword gets ".csv", a leading dot included. A "/" becomes "_", and a "-" suffix follows
// before ".csv".
TEST(SellerTableTest, TheTableIsNamedAfterTheFileOfIds) {
  EXPECT_EQ(BatchTableName("连衣裙"), "连衣裙.csv");
  EXPECT_EQ(BatchTableName(".x"), ".x.csv");
  const std::string hashed = BatchTableName("a/b");
  EXPECT_EQ(hashed.substr(0, 4), "a_b-");
  EXPECT_TRUE(hashed.ends_with(".csv"));
}

TEST(SellerTableTest, ASellerAsTheWalkGaveItBecomesAUtf8Row) {
  // 東方 (96 7C: a second byte that is '|') and 店 in code page 936.
  const FoundSeller seller{
      {Text("\x96\x7C\xB7\xBD_01"), Text("2206823541723"), Text("\xB5\xEA"), 7}, 3};
  // The outer 3 of FoundSeller becomes the page and the item's 7 becomes the position. The nick
  // and shop are converted from code page 936 to UTF-8.
  EXPECT_EQ(SellerRowOf("连衣裙", seller, "2026-12-12T21:30:05Z"),
            (SellerRow{"连衣裙", 3, 7, "東方_01", "2206823541723", "店", "2026-12-12T21:30:05Z"}));
  FoundSeller item = seller;
  item.item.itemId = "52";
  item.item.title = "裙 & <b>";
  item.item.price = "128.00";
  item.item.sales = "1000+人付款";
  item.item.location = "浙江";
  item.item.itemUrl = "//i/52";
  item.item.shopUrl = "//s/77";
  item.item.advertised = "1";
  EXPECT_EQ(SellerRowOf("连衣裙", item, "t"),
            (SellerRow{"连衣裙", 3, 7, "東方_01", "2206823541723", "店", "t", "52", "裙 & <b>",
                       "128.00", "1000+人付款", "浙江", "//i/52", "//s/77", "1"}));
  // An id that code page 936 cannot hold: the list shows "?", the row keeps it as written.
  FoundSeller beyond = seller;
  beyond.item.nick = Text("smile?");
  beyond.item.nickAsGiven = "smile😀";
  EXPECT_EQ(SellerRowOf("连衣裙", beyond, "t").nick, "smile😀");
  EXPECT_EQ(NickUtf8(seller.item), "東方_01");
  // Only the shape is checked, since the value is the clock's: twenty characters, 'T' at index 10
  // and a final 'Z', the same form as the found cells above.
  const std::string now = UtcNow();
  EXPECT_EQ(now.size(), 20u) << now;
  EXPECT_EQ(now[10], 'T') << now;
  EXPECT_EQ(now.back(), 'Z') << now;
}

}  // namespace
}  // namespace zorvane
