// The sellers of the window's latest search as rows of the table (seller_table.h), kept for
// 导出到文件…. The search's thread clears and fills them as it clears and fills 列表框1; the GUI
// thread takes a copy. Every call holds one lock for the whole of its work, so a copy is never
// taken half-way through an append.
#pragma once

#include <vector>

#include "app/seller_table.h"

namespace zorvane {

// Forgets every row: the search that clears 列表框1 begins its own table.
void ClearSearchTable();

// Appends one row, as its nick is appended to 列表框1.
void AddToSearchTable(SellerRow row);

// A copy of the rows, in the order they were added; empty before the first search.
//   ClearSearchTable(); AddToSearchTable(row); SearchTableRows() == {row}
[[nodiscard]] std::vector<SellerRow> SearchTableRows();

}  // namespace zorvane
