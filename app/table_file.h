// A table of sellers in a file of its own, CSV or XLSX, written row by row in constant memory
// and given its name only once it is whole and on the disk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_output.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "text/file_io.h"

namespace zorvane {

enum class TableFormat { kCsv, kXlsx };

// The format a path's ending asks for: ".csv" or ".xlsx", in any case; nothing for any other.
//   TableFormatOf("all.XLSX") == kXlsx, TableFormatOf("found/") == nullopt
[[nodiscard]] std::optional<TableFormat> TableFormatOf(std::string_view path);

class TableFile {
 public:
  virtual ~TableFile() = default;

  // Appends one row. Gives the reason of a failure ("No space left on device"), else "".
  [[nodiscard]] virtual std::string Add(const SellerRow& row) = 0;

  // Adds the list of sellers: the XLSX as its sheet 卖家 (continued on "卖家 2", ... past a
  // sheet's rows) after the rows' sheets, with the columns of kSellerListColumns (items as a
  // number, every other cell as text); the CSV, which holds one table only, leaves it out. Call
  // it once, before Finish. Gives the reason of a failure, else "".
  [[nodiscard]] virtual std::string AddSellerList(const SellerList& sellers) = 0;

  // Ends the table, the XLSX with `summary` on a second sheet (the CSV leaves it out, and so does
  // an XLSX when `summary` is empty), flushes it to the disk and gives it its name, which must
  // still be free unless it was made with ExistingFile::kReplace (text/file_io.h). Gives the reason
  // of a failure, else "". A table dropped without Finish, or whose Finish failed, leaves no file
  // behind and an earlier file of that name as it was.
  [[nodiscard]] virtual std::string Finish(const std::vector<SummaryRow>& summary) = 0;
};

// Begins the table `path` in a temporary file beside it (text/file_io.h's kTemporaryPrefix).
// CSV: RFC 4180 with a byte-order mark, cells that look like formulas defused (seller_table.h).
// XLSX: through libxlsxwriter in its constant-memory mode; sheet "sellers" with the columns of
// kSellerColumns (page and position as numbers, every other cell as text, so that nothing is
// run as a formula), continued on "sellers 2", "sellers 3", ... past a sheet's 1,048,576 rows;
// then sheet "summary" with the columns of summary.tsv. A text that is no valid UTF-8 is
// written with U+FFFD in place of each bad byte, and a cell is cut at 32,767 bytes (a sheet
// cell's limit). Gives nothing, with the reason in `error`, when the temporary file cannot be
// made.
//   auto table = CreateTableFile("all.csv", TableFormat::kCsv, &error);
//   table->Add(row); table->Finish({});
[[nodiscard]] std::unique_ptr<TableFile> CreateTableFile(
    const std::string& path, TableFormat format, std::string* error,
    ExistingFile existing = ExistingFile::kKeep);

// Writes the list of sellers alone as the file `path`: a CSV as FormatSellerList, an XLSX with
// the sheet 卖家 alone (as AddSellerList), made aside and given its name once whole on the disk,
// as CreateTableFile's tables. Gives the reason of a failure, else "".
// The list is written as it is sorted, seller by seller, with no second copy of it in memory.
//   WriteSellerListFile("卖家.xlsx", TableFormat::kXlsx, list, ExistingFile::kReplace)
[[nodiscard]] std::string WriteSellerListFile(const std::string& path, TableFormat format,
                                              const SellerList& sellers,
                                              ExistingFile existing = ExistingFile::kKeep);

}  // namespace zorvane
