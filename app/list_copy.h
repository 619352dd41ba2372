// Taking the ids out of 列表框1: its context menu copies every id to the clipboard or saves them
// to a file, or saves the search's table of sellers; Ctrl+C copies the selected one.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "app/seller_table.h"

class QLineEdit;
class QListWidget;

namespace zorvane {

// What "复制全部旺旺" copies and "导出到文件…" saves: every non-empty item, one per line in list
// order, each id once (the first time it appears), with a line feed after each.
[[nodiscard]] QString AllIdsForCopy(const QListWidget& list);

// The file name that "导出到文件…" proposes: 旺旺-<keyword>-<yyyy-mm-dd>.txt, for example
// 旺旺-连衣裙-2026-12-12.txt. Characters that cannot stand in a file name here or on a Windows
// share (control characters and / \ : * ? " < > |) become "_", and the keyword is shortened so
// that the name fits in 255 bytes of UTF-8; an empty keyword leaves its part out
// (旺旺-2026-12-12.txt).
[[nodiscard]] QString ExportFileName(const QString& keyword, QDate day);

// Writes AllIdsForCopy(list) to `path` as UTF-8 through WriteFileAtomically (text/file_io.h):
// a failure leaves neither a partial file nor a changed earlier one. Gives the empty string when
// the file is written, otherwise the reason the system gave (for example "Permission denied").
[[nodiscard]] QString SaveIds(const QListWidget& list, const QString& path);

// Writes `rows` to `path` as a table of sellers (table_file.h): CSV or XLSX by the path's ending
// (TableFormatOf; any other ending is taken as CSV), replacing an earlier file only once the new
// one is whole on the disk. Gives the empty string when the file is written, otherwise the
// reason.
//   SaveSellers(SearchTableRows(), "/home/u/旺旺-裙-2026-12-12.xlsx") == ""
[[nodiscard]] QString SaveSellers(const std::vector<SellerRow>& rows, const QString& path);

// What "复制卖家表格" copies: the list of sellers (seller_list.h) of `rows` as tab-separated text
// (SellerListAsTabs), its header line first, which pastes into a spreadsheet as a table.
[[nodiscard]] QString SellerListForCopy(const std::vector<SellerRow>& rows);

// Writes the list of sellers of `rows` to `path` (WriteSellerListFile): XLSX for a name ending
// in .xlsx, CSV for any other, replacing an earlier file only once the new one is whole on the
// disk. Gives the empty string when the file is written, otherwise the reason.
[[nodiscard]] QString SaveSellerList(const std::vector<SellerRow>& rows, const QString& path);

// Gives `list` its context menu, "复制全部旺旺" (to the clipboard), "复制卖家表格" (the search's
// list of sellers to the clipboard, SellerListForCopy) and below them "导出到文件…" (a save
// dialog in the documents folder proposing ExportFileName of what `keyword` holds and today's
// date, with the types 文本文件 (*.txt), CSV 表格 (*.csv), Excel 工作簿 (*.xlsx) and 卖家列表
// (*.csv *.xlsx): with 卖家列表 chosen, the search's list of sellers (SaveSellerList); otherwise
// a name ending in .csv or .xlsx saves the search's table (search_table.h, SaveSellers), any
// other the ids (SaveIds); choosing a type gives the proposed name its ending, and a name typed
// without an ending gets the chosen type's (.csv for 卖家列表). A failure is shown in a box that
// names the file and the reason). The export is disabled while the list is empty. Below them
// "登录Cookie…" opens the dialog "登录Cookie" (app/cookie_dialog.h). Ctrl+C copies the selected
// item.
void AddListCommands(QListWidget* list, const QLineEdit* keyword);

}  // namespace zorvane
