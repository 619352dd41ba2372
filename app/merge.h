// zorvane --merge: the folders of several batch runs (the parts of one list run on several
// machines, or runs of different days) joined into one folder or into one table.
#pragma once

#include <string>
#include <vector>

namespace zorvane {

inline constexpr int kMergeDone = 0;
inline constexpr int kMergeWriteFailed = 1;  // the input was good, the output could not be written
inline constexpr int kMergeUsageError = 2;   // found before anything was written

struct MergeOptions {
  std::vector<std::string> folders;  // batch folders, each with its summary.tsv
  std::string out;                   // a folder, or a table: a name ending in .csv or .xlsx
  bool quiet = false;
};

// Joins the folders. Each keyword is taken from a row of summary.tsv that says ok or no-result
// where any folder has one, whatever the times of the others, and among those from the one that
// finished last; where none has, from the failed row that finished last, and a row that says
// interrupted only where no other is there. Two folders whose rows for a keyword finished at the
// same second and with the same standing must hold the same files for it.
// OUT a folder: every taken keyword's KEYWORD.txt and KEYWORD.csv (names beginning with "."
// too) and one summary.tsv of the taken rows, in the order the keywords are first met.
// OUT a table (table_file.h): the rows of every taken keyword that is done (any status but
// interrupted), in the same order, from its KEYWORD.csv, or from its KEYWORD.txt (nick alone)
// where the folder has no KEYWORD.csv; the XLSX has the list of sellers (seller_list.h) on the
// sheet 卖家 after the rows and the summary on a sheet of its own. OUT a folder also gets the
// sellers.csv of its keywords, made as a batch run makes it.
// OUT is made aside and given its name at the end, so it appears whole or not at all. A folder
// that a batch run or an import is writing (it holds the folder's lock), a folder that is no
// batch folder (no summary.tsv, or one no batch run wrote, or a file that it names
// missing or unreadable), two folders in conflict as above, or an OUT that exists: told on
// standard error, nothing written, kMergeUsageError. Unless quiet, ends with a line that says
// what was merged.
[[nodiscard]] int RunMerge(const MergeOptions& options);

}  // namespace zorvane
