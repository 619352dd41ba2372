// zorvane --import and the window's 从保存的页面导入…: the sellers in what the user's own
// browser received, read from the files it saved (a HAR file, a result page saved as HTML, or a
// page's source pasted into a file), one search per keyword found in them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/batch_output.h"
#include "search/saved_results.h"

namespace zorvane {

inline constexpr int kImportDone = 0;
// No file held a result page (nothing written), or the folder could not be written.
inline constexpr int kImportNothingFound = 1;
inline constexpr int kImportUsageError = 2;  // a file could not be read; nothing written

// What the files hold.
struct SavedFilesRead {
  std::vector<SavedSearch> searches;  // in the order their keywords were first met
  // The files that hold no result page, each with what the browser's HAR said was wrong with
  // it where it is a broken one: "saved.har (no HAR file: a string does not end at byte 47)".
  std::vector<std::string> withoutResults;
  // What was read only in part, one line each: a HAR cut short after some of its entries, the
  // answers in a HAR whose bytes could not be read.
  //   "saved.har: 1 saved answer of a search page could not be read (its base64 is broken)"
  std::vector<std::string> warnings;
  // Per keyword (UTF-8), the saved answers of its pages that could not be read.
  std::map<std::string, std::int32_t> unreadableAnswers;
  std::string error;  // the first file that could not be read, and why; then nothing else
};

// Reads each file at `paths` in turn, never changing one: a HAR (JSON that begins with "{")
// entry by entry, taking the answers of search pages and of the search API (a HAR's memory is
// its own size and one body); any other file, or one that is no HAR, of up to 64 MB, as a saved
// page (saved_results.h: its keyword from its address, else the file's name without its
// extension). A file that cannot be opened or read stops the reading with `error` set.
//   ReadSavedFiles({"walk.har"}).searches[0].keyword == "dress"
[[nodiscard]] SavedFilesRead ReadSavedFiles(const std::vector<std::string>& paths);

// The row of summary.tsv a search found in saved files gives: status ok (no-result for the
// marketplace's no-result answer), pages the count its pages gave, pages walked the pages
// found, its file of ids, and a message that names the pages that are missing, the saved
// answers of its pages that could not be read (`unreadable`) and a keyword that was taken from
// a file's name; both times `now`.
[[nodiscard]] SummaryRow ImportedRow(const SavedSearch& search, const std::string& now,
                                     std::int32_t unreadable = 0);

struct ImportOptions {
  std::vector<std::string> files;
  std::string out;  // the folder; made when missing
  bool quiet = false;
};

// zorvane --import: reads the files (ReadSavedFiles), and for each search writes KEYWORD.txt
// (each id once, pages in page order, UTF-8), KEYWORD.csv and its row of summary.tsv into the
// folder, as a batch run writes them, replacing the row of a keyword the folder already has.
// Each file with no result page, and each warning, is told on standard error. A file that cannot be read:
// kImportUsageError; no result page in any file: kImportNothingFound; both with nothing
// written. Unless quiet, ends with a line that says what was written.
[[nodiscard]] int RunImport(const ImportOptions& options);

}  // namespace zorvane
