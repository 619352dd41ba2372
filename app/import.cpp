/*
 * Turns files a browser saved into searches, then writes them into a folder the way a batch run
 * does. ReadSavedFiles reads each path as a HAR first, passing each wanted entry into one
 * SavedSearches that spans every file; a file from which the HAR reader took nothing is read whole
 * and tried as one saved page. ImportedRow and ImportMessage turn each search into a summary.tsv
 * row. RunImport holds a flock on the folder for as long as it writes, and merges its rows into
 * the summary already there: per keyword it writes the id file and the table, then summary.tsv,
 * then the folder's seller list.
 */
#include "app/import.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/seller_list.h"
#include "app/seller_table.h"
#include "app/terminal_text.h"
#include "text/fatal_error.h"
#include "text/file_io.h"
#include "web/har.h"
#include "web/saved_page.h"

namespace zorvane {
namespace {

// A saved page or a saved answer is below 16 MB; a larger file that is no HAR is no page.
constexpr std::size_t kMaxPageBytes = 64 << 20;
// Missing pages named in a row's message; the count of a page is what a server announced.
constexpr std::size_t kMissingPagesNamed = 20;

void PrintError(std::string_view message) {
  WriteAllBytes(STDERR_FILENO, "zorvane: " + ShownOnTerminal(message) + "\n");
}

// "第2、4页不在保存的文件中", "1个保存的页面无法读取" and "关键词取自文件名", as they apply.
std::string ImportMessage(const SavedSearch& search, std::int32_t unreadable) {
  std::string message;
  const std::vector<std::int32_t> missing = MissingPages(search, kMissingPagesNamed + 1);
  if (!missing.empty()) {
    message = "第";
    for (std::size_t i = 0; i < missing.size() && i < kMissingPagesNamed; ++i) {
      if (i > 0) message += "、";
      message += std::to_string(missing[i]);
    }
    if (missing.size() > kMissingPagesNamed) message += "等";
    message += "页不在保存的文件中";
  }
  // Parts are joined with "；" only after the first one, so a search with nothing to report gets an
  // empty message.
  if (unreadable > 0) {
    if (!message.empty()) message += "；";
    message += std::to_string(unreadable) + "个保存的页面无法读取";
  }
  if (search.keywordFromFileName) {
    if (!message.empty()) message += "；";
    message += "关键词取自文件名";
  }
  // Counts the sellers whose nickAsGiven is set; the note is added only when BeyondCodePageNote
  // returns text for that count.
  const auto beyond = std::count_if(search.sellers.begin(), search.sellers.end(),
                                    [](const SavedSeller& s) { return !s.item.nickAsGiven.empty(); });
  if (const std::string note = BeyondCodePageNote(static_cast<std::int32_t>(beyond));
      !note.empty()) {
    if (!message.empty()) message += "；";
    message += note;
  }
  return message;
}

}  // namespace

SavedFilesRead ReadSavedFiles(const std::vector<std::string>& paths) {
  SavedFilesRead read;
  SavedSearches found;
  for (const std::string& path : paths) {
    // Whether this file added at least one answer to `found`; it decides whether the file is
    // listed under withoutResults.
    bool any = false;
    // The addresses of the answers whose bytes could not be read.
    std::vector<std::string> unreadable;
    std::int32_t notText = 0;
    const HarRead har = ReadHarFile(path, &SavedSearches::IsWanted, [&](HarEntry&& entry) {
      SavedResponse response;
      response.address = std::move(entry.url);
      response.body = std::move(entry.body);
      // The browser decoded a text body into Unicode (UTF-8 here); base64 is the server's bytes.
      response.charset =
          entry.base64 ? std::string(CharsetOfMimeType(entry.mimeType)) : std::string("utf-8");
      // Only base64 bodies hold the server's raw bytes, so only those are checked as text. One
      // that fails is counted and its address kept, and it is never given to `found`.
      if (entry.base64 && !ReadSavedPage(response.body, response.charset).error.empty()) {
        ++notText;
        unreadable.push_back(std::move(response.address));
        return;
      }
      if (found.Add(response)) any = true;
    });
    // A HAR that cannot be read at all ends the whole reading. The return comes before
    // `read.searches` is filled, so searches from earlier files are not returned either.
    if (har.unreadable) {
      read.error = har.error;
      return read;
    }
    // Entries with broken base64 and entries whose bytes are not text are counted together per
    // keyword. An address that does not parse as a search address is counted under no keyword.
    unreadable.insert(unreadable.end(), har.undecodableUrls.begin(), har.undecodableUrls.end());
    for (const std::string& address : unreadable) {
      if (const std::optional<SearchAddress> search = ReadSearchAddress(address)) {
        ++read.unreadableAnswers[search->keyword];
      }
    }
    if (har.undecodable > 0) {
      read.warnings.push_back(path + ": " + std::to_string(har.undecodable) +
                              " saved answers of search pages could not be read (their base64 "
                              "is broken)");
    }
    if (notText > 0) {
      read.warnings.push_back(path + ": " + std::to_string(notText) +
                              " saved answers of search pages could not be read (their bytes "
                              "are neither UTF-8 nor code page 936 text)");
    }
    // The reader took some entries before the error, so those stand and the file only gets a
    // warning.
    if (!har.error.empty() && har.taken > 0) {
      read.warnings.push_back(path + ": the HAR file is cut short or broken (" + har.error +
                              "); the entries before that point were read, those after it are "
                              "missing");
    }
    // The HAR reader took nothing, so the file is read again as a plain saved page.
    if (!har.error.empty() && har.taken == 0) {
      FileBytes file = ReadWholeFile(path, kMaxPageBytes);
      // EFBIG means larger than kMaxPageBytes. That is not treated as an error: the file just
      // holds no page, and `bytes` stays empty.
      if (!file.error.empty() && file.number != EFBIG) {
        read.error = path + ": " + file.error;
        return read;
      }
      // Larger than any page: no page.
      std::optional<std::string> bytes;
      if (file.error.empty()) bytes = std::move(file.bytes);
      // A file that begins as JSON was meant as a HAR: say what is wrong with it.
      const std::size_t start =
          bytes ? bytes->find_first_not_of(" \t\r\n", bytes->starts_with("\xEF\xBB\xBF") ? 3 : 0)
                : 0;
      const bool json = bytes && start != std::string::npos && (*bytes)[start] == '{';
      if (bytes && !json) {
        // A page whose bytes are no text is named with the reason, never read as garbage.
        if (const std::string why = ReadSavedPage(*bytes).error; !why.empty()) {
          read.withoutResults.push_back(path + " (" + why + ")");
          continue;
        }
      }
      // Bytes that looked like JSON are still offered as a page. The file's stem is given so that
      // the keyword can come from the file name.
      if (bytes) {
        SavedResponse response;
        response.body = std::move(*bytes);
        response.fileStem = std::filesystem::path(path).stem().string();
        any = found.Add(response);
      }
      // Only a JSON-looking file is listed with the HAR error; a page or a file that is too large
      // is listed by its path alone.
      if (!any) read.withoutResults.push_back(json ? path + " (" + har.error + ")" : path);
      continue;
    }
    if (!any)
      read.withoutResults.push_back(har.error.empty() ? path : path + " (" + har.error + ")");
  }
  // Taken once, after every file, so that a keyword spread over several files becomes a single
  // search.
  read.searches = found.Searches();
  return read;
}

SummaryRow ImportedRow(const SavedSearch& search, const std::string& now,
                       std::int32_t unreadable) {
  SummaryRow row;
  row.keyword = search.keyword;
  row.status = search.noResult ? "no-result" : "ok";
  row.pages = search.pageCount;
  row.pagesWalked = static_cast<std::int32_t>(search.pages.size());
  row.ids = static_cast<std::int32_t>(search.sellers.size());
  // Set equal to ids; no repeats are removed here.
  row.distinctIds = row.ids;
  row.file = BatchFileName(search.keyword);
  row.message = ImportMessage(search, unreadable);
  // Both times are the same moment: an import has no run time of its own.
  row.started = now;
  row.finished = now;
  return row;
}

int RunImport(const ImportOptions& options) {
  const SavedFilesRead read = ReadSavedFiles(options.files);
  // A file that could not be read ends the import before any folder is made or written.
  if (!read.error.empty()) {
    PrintError(read.error);
    return kImportUsageError;
  }
  for (const std::string& file : read.withoutResults) PrintError(file + ": no result page in it");
  for (const std::string& warning : read.warnings) PrintError(warning);
  if (read.searches.empty()) {
    PrintError("no result page in any file given; nothing written");
    return kImportNothingFound;
  }

  std::error_code error;
  std::filesystem::create_directories(options.out, error);
  // The same error_code serves both calls. When creating reported nothing but the path is still no
  // folder, the message says that a file is in the way.
  if (error || !std::filesystem::is_directory(options.out, error)) {
    PrintError("cannot make the folder " + options.out + ": " +
               (error ? error.message() : std::string("a file of that name is in the way")));
    return kImportNothingFound;
  }
  // Held like a batch run's folder, so that neither replaces summary.tsv under the other.
  const int lock = ::open(options.out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    PrintError("the folder " + options.out + " cannot be opened or is in use by a batch run");
    if (lock >= 0) ::close(lock);
    return kImportNothingFound;
  }
  // Runs only once the lock is held, so it never removes another run's files while that run is
  // writing them.
  RemoveLeftTemporaryFiles(options.out);
  std::vector<SummaryRow> rows;
  const std::string summaryPath = options.out + "/" + std::string(kSummaryFileName);
  // A missing summary means the import starts from no rows. Any other read error, or a file that
  // fails to parse, stops the import before anything is written.
  if (const FileBytes summary = ReadWholeFile(summaryPath, kMaxPageBytes);
      summary.number != ENOENT) {
    std::string why = summary.error;
    std::optional<std::vector<SummaryRow>> earlier;
    if (why.empty()) earlier = ParseSummary(summary.bytes, &why);
    if (!earlier) {
      PrintError(summaryPath + " is no summary of a batch run (" + why +
                 "); move it away or choose another folder");
      ::close(lock);
      return kImportNothingFound;
    }
    rows = std::move(*earlier);
  }

  // One timestamp serves every row of this import.
  const std::string now = UtcNow();
  std::string why;
  for (const SavedSearch& search : read.searches) {
    const auto unreadable = read.unreadableAnswers.find(search.keyword);
    const SummaryRow row = ImportedRow(
        search, now, unreadable == read.unreadableAnswers.end() ? 0 : unreadable->second);
    std::string ids;
    std::vector<SellerRow> table;
    for (const SavedSeller& seller : search.sellers) {
      // One nick per line, each followed by a newline, in the order of the search's sellers.
      ids += NickUtf8(seller.item) + "\n";
      table.push_back(SellerRowOf(search.keyword, FoundSeller{seller.item, seller.page}, now));
    }
    why = WriteFileAtomically(options.out, row.file, ids);
    if (why.empty()) why = WriteKeywordTable(options.out, search.keyword, table);
    // The first failed write stops the loop. Id files and tables already written for earlier
    // keywords stay, but summary.tsv and the seller list are not written.
    if (!why.empty()) break;
    bool replaced = false;
    // No break here: every earlier row with this keyword is replaced, so duplicate rows all become
    // the new one.
    for (SummaryRow& earlier : rows) {
      if (earlier.keyword == row.keyword) {
        earlier = row;
        replaced = true;
      }
    }
    if (!replaced) rows.push_back(row);
  }
  // Written only after every keyword's files. The seller list is built from all rows, those kept
  // from the earlier summary included.
  if (why.empty()) why = WriteFileAtomically(options.out, kSummaryFileName, FormatSummary(rows));
  if (why.empty()) why = WriteFolderSellerList(options.out, rows);
  ::close(lock);
  if (!why.empty()) {
    PrintError("cannot write in the folder " + options.out + ": " + why);
    return kImportNothingFound;
  }
  // The file count is the number of paths given, not the number that held pages.
  if (!options.quiet) {
    WriteAllBytes(
        STDERR_FILENO,
        ShownOnTerminal("zorvane: " + std::to_string(read.searches.size()) + " searches from " +
                        std::to_string(options.files.size()) + " files written to " + options.out) +
            "\n");
  }
  return kImportDone;
}

}  // namespace zorvane
