// The list of sellers: how rows become one line a seller, its order, its CSV and tab-separated
// forms, and a batch folder's sellers.csv made from its files.
#include "app/seller_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

// Sets only the fields the tests vary. Others, such as sellerId and shop, are assigned by the
// caller after the call.
SellerRow Row(std::string keyword, std::int32_t page, std::int32_t position, std::string nick,
              std::string found = "", std::string shopUrl = "", std::string location = "") {
  SellerRow row;
  row.keyword = std::move(keyword);
  row.page = page;
  row.position = position;
  row.nick = std::move(nick);
  row.found = std::move(found);
  row.shopUrl = std::move(shopUrl);
  row.location = std::move(location);
  return row;
}

// Reduces the sellers to their nicks, so a whole order can be compared as one vector.
std::vector<std::string> Nicks(const std::vector<ListedSeller>& sellers) {
  std::vector<std::string> nicks;
  for (const ListedSeller& seller : sellers) nicks.push_back(seller.nick);
  return nicks;
}

// The four rows with nick "a" give items 4. Their places (2,9), (1,30), (1,4) and (3,1) give page
// 1 first, then position 4 on it.
TEST(SellerListTest, EachSellerIsOneLineWithItsCountsKeywordsAndBestPlace) {
  SellerList list;
  SellerRow first = Row("裙", 2, 9, "a", "2026-12-12T02:00:00Z", "", "浙江");
  first.sellerId = "77";
  list.Add(first);
  list.Add(Row("裙", 1, 30, "a", "2026-12-12T01:00:00Z", "//s/77", "上海"));
  list.Add(Row("裤", 1, 4, "a", "2026-12-13T00:00:00Z"));
  list.Add(Row("裙", 3, 1, "a"));
  list.Add(Row("裙", 1, 1, ""));  // an empty pass: no seller
  const std::vector<ListedSeller> sorted = list.Sorted();
  ASSERT_EQ(sorted.size(), 1u);
  const ListedSeller& a = sorted[0];
  EXPECT_EQ(a.items, 4);
  EXPECT_EQ(a.keywords, "裙、裤") << "each keyword once, in the order met";
  // The fourth row's empty found does not count as the earliest; 01:00 beats 02:00 and the next
  // day.
  EXPECT_EQ(a.firstFound, "2026-12-12T01:00:00Z") << "the earliest, not the first added";
  EXPECT_EQ(BestPositionText(a.bestPage, a.bestPosition), "第1页第4位")
      << "the lowest page first, then the lowest place on it";
  EXPECT_EQ(a.sellerId, "77");
  EXPECT_EQ(a.shopUrl, "//s/77") << "the first non-empty one";
  EXPECT_EQ(a.location, "浙江") << "the first non-empty one, not a later other";
  // Page 0 gives an empty text even with a position, so no place is shown.
  EXPECT_EQ(BestPositionText(0, 3), "");
}

TEST(SellerListTest, SortedByItemsThenBestPlaceThenNick) {
  struct Case {
    const char* label;
    std::vector<SellerRow> rows;
    std::vector<std::string> order;
  };
  // Cases: "two" has 2 items and leads despite its worse place. Then (1,3) comes before (1,40),
  // which comes before (2,1). Page 0 sorts after page 9. '=' (0x3D) comes before 'h' and 'z'. The
  // found time never breaks a tie.
  const Case cases[] = {
      {"more items first",
       {Row("k", 1, 1, "one"), Row("k", 5, 5, "two"), Row("j", 5, 6, "two")},
       {"two", "one"}},
      {"then the better place: page before position",
       {Row("k", 2, 1, "p2"), Row("k", 1, 40, "p1"), Row("k", 1, 3, "p1b")},
       {"p1b", "p1", "p2"}},
      {"a known place before none",
       {Row("k", 0, 0, "ids"), Row("k", 9, 9, "placed")},
       {"placed", "ids"}},
      {"then the nick's bytes, whatever the order of the rows",
       {Row("k", 0, 0, "z"), Row("k", 0, 0, "=cmd"), Row("k", 0, 0, "h")},
       {"=cmd", "h", "z"}},
      {"never the time found, which differs between runs",
       {Row("k", 1, 1, "b", "2026-12-12T01:00:00Z"), Row("k", 1, 1, "a", "2026-12-12T02:00:00Z")},
       {"a", "b"}},
  };
  // Each case is added forwards and then reversed, so the order cannot rest on the order of
  // insertion.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SellerList list;
    for (const SellerRow& row : c.rows) list.Add(row);
    EXPECT_EQ(Nicks(list.Sorted()), c.order);
    SellerList reversed;
    for (auto row = c.rows.rbegin(); row != c.rows.rend(); ++row) reversed.Add(*row);
    EXPECT_EQ(Nicks(reversed.Sorted()), c.order) << "the same list in any order of rows";
  }
}

// Both rows share the nick "=1+1", so there is one seller with items 2. Its place (1,2) comes from
// the first row, since the second has page 0.
TEST(SellerListTest, TheCsvAndTheTabbedTextKeepEveryCellAsText) {
  SellerList list;
  SellerRow row = Row("连衣裙", 1, 2, "=1+1", "2026-12-12T01:00:00Z", "javascript:x", "浙江\t杭州");
  row.shop = "a,\"b\"\r\nc";
  list.Add(row);
  list.Add(Row("裤,子", 0, 0, "=1+1"));
  // The CSV has the BOM and CRLF. The nick is defused, and the shop is quoted with its quotes
  // doubled. The keywords are quoted for the comma in "裤,子".
  EXPECT_EQ(FormatSellerList(list.Sorted()),
            "\xEF\xBB\xBFnick,seller_id,shop,shop_url,location,items,keywords,first_found,"
            "best_position\r\n"
            "'=1+1,,\"a,\"\"b\"\"\r\nc\",javascript:x,浙江\t杭州,2,\"连衣裙、裤,子\","
            "2026-12-12T01:00:00Z,第1页第2位\r\n");
  // The tabbed text has no BOM, LF line ends and no quoting. Each tab, CR or LF in a cell becomes
  // one space, so "\r\n" becomes two spaces; the ' mark stays.
  EXPECT_EQ(SellerListAsTabs(list.Sorted()),
            "nick\tseller_id\tshop\tshop_url\tlocation\titems\tkeywords\tfirst_found\t"
            "best_position\n"
            "'=1+1\t\ta,\"b\"  c\tjavascript:x\t浙江 杭州\t2\t连衣裙、裤,子\t"
            "2026-12-12T01:00:00Z\t第1页第2位\n");
  // An empty list still gives the header line.
  EXPECT_EQ(SellerListAsTabs({}),
            "nick\tseller_id\tshop\tshop_url\tlocation\titems\tkeywords\tfirst_found\t"
            "best_position\n");
}

// Each test gets its own fresh temporary folder, removed with all it holds in TearDown.
class SellerListFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "seller_list_test.XXXXXX").string();
    // mkdtemp fills the X's in place, so the pattern then holds the made folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Binary mode keeps CRLF bytes exactly as given, in both directions.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  fs::path root_;
};

SummaryRow Summary(std::string keyword, std::string status, std::string file) {
  SummaryRow row;
  row.keyword = std::move(keyword);
  row.status = std::move(status);
  row.file = std::move(file);
  return row;
}

// "a" is ok and its table is used, with places. "b" lost pages and has only ids, so it gives
// page-0 rows, and its blank line is skipped. "c" was interrupted and is left out; "d" has no
// file.
TEST_F(SellerListFolderTest, AFoldersListIsMadeFromItsTablesOrIdsOfTheKeywordsNotInterrupted) {
  Write("a.csv", FormatSellerTable({Row("a", 1, 1, "x", "t1"), Row("a", 1, 2, "y", "t1")}));
  Write("a.txt", "x\ny\n");
  Write("b.txt", "y\n\nz\n");  // ids alone: no table
  Write("c.csv", FormatSellerTable({Row("c", 1, 1, "only-interrupted")}));
  Write("c.txt", "only-interrupted\n");
  const std::vector<SummaryRow> summary = {
      Summary("a", "ok", "a.txt"), Summary("b", "pages-lost", "b.txt"),
      Summary("c", "interrupted", "c.txt"), Summary("d", "no-result", "")};
  // An empty result means the list was written; otherwise it is the reason.
  ASSERT_EQ(WriteFolderSellerList(root_.string(), summary), "");
  SellerList expected;
  for (const SellerRow& row : {Row("a", 1, 1, "x", "t1"), Row("a", 1, 2, "y", "t1"),
                               Row("b", 0, 0, "y"), Row("b", 0, 0, "z")}) {
    expected.Add(row);
  }
  EXPECT_EQ(Read("sellers.csv"), FormatSellerList(expected.Sorted()));
  // "y" appears under "a" and "b" (2 items). "x" has place (1,1) and "z" none, giving y, x, z.
  EXPECT_EQ(Nicks(expected.Sorted()), (std::vector<std::string>{"y", "x", "z"}));

  // A broken a.csv makes the call fail and name the file.
  Write("a.csv", "not,a,table\r\n");
  const std::string why = WriteFolderSellerList(root_.string(), summary);
  EXPECT_NE(why.find("a.csv is no table of sellers"), std::string::npos) << why;
  EXPECT_EQ(Read("sellers.csv"), FormatSellerList(expected.Sorted()))
      << "a list that cannot be made leaves the last one as it was";
  // a.csv becomes a valid, empty table, so the one fault left is the missing b.txt.
  fs::remove(root_ / "b.txt");
  Write("a.csv", FormatSellerTable({}));
  EXPECT_NE(WriteFolderSellerList(root_.string(), summary).find("b.txt"), std::string::npos)
      << "a file the summary names that is missing";
}

}  // namespace
}  // namespace zorvane
