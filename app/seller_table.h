// The table of sellers found: one row a result item, in the order found. A batch folder keeps a
// keyword's rows as KEYWORD.csv beside KEYWORD.txt; `zorvane --merge` joins them into one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/walk.h"

namespace zorvane {

// One result item. Texts are UTF-8.
struct SellerRow {
  std::string keyword;
  std::int32_t page = 0;      // 1-based; 0 where it is not known
  std::int32_t position = 0;  // 1-based place on its page; 0 where it is not known
  std::string nick;           // the seller's Wangwang id
  std::string sellerId;       // empty where the page's format has none
  std::string shop;           // empty where the page's format has none
  std::string found;          // when, in UTC (2026-12-12T21:30:05Z); may be empty
  // The item itself (SellerItem's fields); empty where the page's format has none, and in a
  // table written before these columns were.
  std::string itemId{};
  std::string title{};
  std::string price{};  // as the page wrote it: "128.00"
  std::string sales{};  // as the page wrote it: "1000+人付款"
  std::string location{};
  std::string itemUrl{};
  std::string shopUrl{};
  std::string advertised{};  // "1", "0" or empty
  friend bool operator==(const SellerRow&, const SellerRow&) = default;
};

// A seller's id as the files and tables hold it, UTF-8: the id as the page wrote it where code
// page 936 lacks one of its characters, otherwise the list's id turned into UTF-8.
//   NickUtf8({Text("tb1")}) == "tb1";  NickUtf8({Text("a?"), ..., "a😀"}) == "a😀"
[[nodiscard]] std::string NickUtf8(const SellerItem& item);

// The note of a summary row whose search found `count` ids that code page 936 cannot hold
// (the window's list shows them with "?"); empty for 0.
//   BeyondCodePageNote(2) == "2个旺旺含有代码页936没有的字符（窗口列表中显示为?），文件中按页面原样保存"
[[nodiscard]] std::string BeyondCodePageNote(std::int32_t count);

// One seller as the walk gave it, as a row of `keyword`'s table: the nick (NickUtf8), seller id
// and shop turned from code page 936 into UTF-8, the item's fields (UTF-8 already), its page and place as
// given, and `found` as it is.
//   SellerRowOf("裙", {{Text("tb1"), Text("77"), Text("店"), 5}, 2}, "2026-12-12T21:30:05Z")
//   == {"裙", 2, 5, "tb1", "77", "店", "2026-12-12T21:30:05Z"}
[[nodiscard]] SellerRow SellerRowOf(std::string_view keyword, const FoundSeller& seller,
                                    std::string found);

// The time now as the column `found` and summary.tsv's start and end hold it: UTC to the
// second, as 2026-12-12T21:30:05Z.
[[nodiscard]] std::string UtcNow();

// The table's columns, in order: its header line in a CSV file, its first row in a sheet. A
// table written before the item's columns has the first kSellerColumnsBefore of them only.
inline constexpr std::string_view kSellerColumns[] = {
    "keyword", "page",  "position", "nick",     "seller_id", "shop",     "found",     "item_id",
    "title",   "price", "sales",    "location", "item_url",  "shop_url", "advertised"};
inline constexpr std::size_t kSellerColumnsBefore = 7;

// The byte-order mark that begins every CSV table, so that Excel reads it as UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The file of a keyword's table in a batch folder: its file of ids (BatchFileName) with ".csv"
// in place of ".txt".
//   BatchTableName("连衣裙") == "连衣裙.csv"
[[nodiscard]] std::string BatchTableName(std::string_view keyword);

// A text as a spreadsheet cell that no spreadsheet runs as a formula: a text that begins with
// "=", "+", "-", "@", a tab or a CR gets a "'" before it, and so does one that begins with "'",
// so that RestoreCell gives every text back. Any other text stays as it is.
//   DefuseCell("=1+1") == "'=1+1", DefuseCell("'x") == "''x", DefuseCell("店") == "店"
[[nodiscard]] std::string DefuseCell(std::string_view text);

// The text of a cell that DefuseCell wrote: one leading "'" removed. A cell without it stays.
//   RestoreCell("'=1+1") == "=1+1", RestoreCell("店") == "店"
[[nodiscard]] std::string_view RestoreCell(std::string_view cell);

// One text as a CSV cell: defused (DefuseCell), and put in double quotes, a double quote inside
// doubled, when it holds a comma, a double quote, a CR or an LF.
//   AppendCsvCell(out, "a,b") appends "a,b" with its double quotes
void AppendCsvCell(std::string& out, std::string_view text);

// The CSV table's start: the byte-order mark and the header line (RFC 4180, CRLF).
void AppendCsvHeader(std::string& out);

// One row as a CSV line (RFC 4180): text cells defused (DefuseCell) and put in double quotes when
// they hold a comma, a double quote, a CR or an LF, a double quote inside doubled; an unknown
// page or position as an empty cell; the line ended by CRLF.
//   {"裙", 2, 5, "=x", "", "a,b", "2026-12-12T21:30:05Z"}
//   -> 裙,2,5,'=x,,"a,b",2026-12-12T21:30:05Z,,,,,,,,
void AppendCsvRow(std::string& out, const SellerRow& row);

// A whole CSV table: AppendCsvHeader and then AppendCsvRow for each row (what KEYWORD.csv holds).
[[nodiscard]] std::string FormatSellerTable(const std::vector<SellerRow>& rows);

// Writes a keyword's rows as its KEYWORD.csv (BatchTableName, FormatSellerTable) in a batch
// folder, replaced whole (WriteFileAtomically). Gives the reason of a failure, else "".
//   WriteKeywordTable("found", "连衣裙", rows) writes found/连衣裙.csv
[[nodiscard]] std::string WriteKeywordTable(const std::string& folder, std::string_view keyword,
                                            const std::vector<SellerRow>& rows);

// Reads a CSV table that FormatSellerTable wrote (the byte-order mark may be missing, and lines
// may end with LF alone), handing each row to `row` in order, its cells restored (RestoreCell).
// A table of the first kSellerColumnsBefore columns alone, as written before the item's columns
// came, is read too, its item fields empty. Gives the empty string when the whole table was
// read, else what is wrong and where ("row 7: not 15 cells"); rows before the fault have been
// handed over by then.
//   ReadSellerTable(FormatSellerTable(rows), collect) == "" and collect saw `rows`
[[nodiscard]] std::string ReadSellerTable(std::string_view bytes,
                                          const std::function<void(const SellerRow&)>& row);

// A keyword's rows made from its file of ids alone (KEYWORD.txt, one id a line, as a batch folder
// keeps it): the keyword and the nick of each non-empty line, the rest unknown.
//   ReadIdsAsSellerRows("裙", "a\nb\n", f) calls f({"裙", 0, 0, "a"}), then f({"裙", 0, 0, "b"})
void ReadIdsAsSellerRows(std::string_view keyword, std::string_view ids,
                         const std::function<void(const SellerRow&)>& row);

}  // namespace zorvane
