#include "app/merge.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/batch_output.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "app/table_file.h"
#include "app/terminal_text.h"
#include "text/fatal_error.h"
#include "text/file_io.h"

namespace zorvane {
namespace {

// A file of a batch folder larger than this is none that a batch run wrote (a keyword's walk
// ends after 100 pages of 40 ids); it is refused before it fills the memory.
constexpr std::size_t kMaxFileBytes = 64 << 20;

// Keywords, folder and file names in `message` come from the command line and from files:
// their control characters are not sent to the terminal.
void PrintError(std::string_view message) {
  WriteAllBytes(STDERR_FILENO, "zorvane: " + ShownOnTerminal(message) + "\n");
}

std::string Reason(int error) { return std::strerror(error); }

// Where `path` goes: the folder that holds it ("." when none is named).
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One input folder and its summary.
struct Source {
  std::string folder;
  std::vector<SummaryRow> rows;
  FileDescriptor lock;  // the folder, held shared while the merge reads it
};

// Reads and checks a folder's summary.tsv: nothing after telling why.
std::optional<Source> ReadSource(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    PrintError("cannot read the folder " + folder + ": " + Reason(errno));
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    PrintError(folder + " is no batch folder: it is no folder");
    return std::nullopt;
  }
  // A batch run (or an import) holds its folder's lock while it writes there; the merge holds
  // it shared, so that no run begins to write meanwhile. A file system without locks (ENOLCK)
  // is read as it is.
  FileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.IsOpen() && LockFile(lock.Get(), FileLock::kSharedNoWait) == EWOULDBLOCK) {
    PrintError("the folder " + folder +
               " is in use by a batch run that is writing it; merge it once that run has ended");
    return std::nullopt;
  }
  const std::string summaryPath = folder + "/" + std::string(kSummaryFileName);
  const FileBytes summary = ReadWholeFile(summaryPath, kMaxFileBytes);
  if (!summary.error.empty()) {
    PrintError(summary.number == ENOENT
                   ? folder + " is no batch folder: it has no " + std::string(kSummaryFileName)
                   : "cannot read " + summaryPath + ": " + summary.error);
    return std::nullopt;
  }
  std::string why;
  std::optional<std::vector<SummaryRow>> rows = ParseSummary(summary.bytes, &why);
  if (!rows) {
    PrintError(folder + " is no batch folder: " + summaryPath + " is no summary of a batch run (" +
               why + ")");
    return std::nullopt;
  }
  std::unordered_map<std::string_view, bool> seen;
  for (const SummaryRow& row : *rows) {
    // The file name comes from the keyword alone, which also keeps it inside the folder.
    if (!row.file.empty() && row.file != BatchFileName(row.keyword)) {
      PrintError(folder + " is no batch folder: the row of \"" + row.keyword + "\" in " +
                 summaryPath + " names the file \"" + row.file + "\", not the keyword's own");
      return std::nullopt;
    }
    if (!seen.emplace(row.keyword, true).second) {
      PrintError(folder + " is no batch folder: " + summaryPath + " has two rows for \"" +
                 row.keyword + "\"");
      return std::nullopt;
    }
  }
  return Source{folder, std::move(*rows), std::move(lock)};
}

// A keyword's files in one folder: its ids, and its table where the folder has one.
struct KeywordFiles {
  std::string ids;
  std::optional<std::string> table;
};

// Reads (and checks) the files of `row` in `folder`: nothing after telling why.
std::optional<KeywordFiles> ReadKeywordFiles(const std::string& folder, const SummaryRow& row) {
  KeywordFiles files;
  if (row.file.empty()) return files;
  const std::string idsPath = folder + "/" + row.file;
  FileBytes ids = ReadWholeFile(idsPath, kMaxFileBytes);
  if (!ids.error.empty()) {
    PrintError(ids.number == ENOENT
                   ? folder + " is no batch folder: " + std::string(kSummaryFileName) + " names " +
                         row.file + ", which is missing"
                   : "cannot read " + idsPath + ": " + ids.error);
    return std::nullopt;
  }
  files.ids = std::move(ids.bytes);
  const std::string tablePath = folder + "/" + BatchTableName(row.keyword);
  FileBytes table = ReadWholeFile(tablePath, kMaxFileBytes);
  if (table.error.empty()) {
    if (const std::string why = ReadSellerTable(table.bytes, [](const SellerRow&) {});
        !why.empty()) {
      PrintError(tablePath + " is no table of sellers that a batch run wrote (" + why + ")");
      return std::nullopt;
    }
    files.table = std::move(table.bytes);
  } else if (table.number != ENOENT) {
    PrintError("cannot read " + tablePath + ": " + table.error);
    return std::nullopt;
  }
  return files;
}

// The row taken for a keyword.
struct Taken {
  std::size_t source;
  std::size_t row;
};

// How far a row's search got: found (ok, no-result) over ended otherwise over interrupted.
int Rank(const SummaryRow& row) {
  if (row.status == "ok" || row.status == "no-result") return 2;
  return row.status == "interrupted" ? 0 : 1;
}

// True when `a` wins over `b`: a search that found its pages (or that there are none) beats
// any that failed, whatever their times, and a failed one beats an interrupted one; between two
// of the same rank the later finish wins.
bool Newer(const SummaryRow& a, const SummaryRow& b) {
  if (Rank(a) != Rank(b)) return Rank(a) > Rank(b);
  return a.finished > b.finished;
}

// Each keyword's row, in the order the keywords are first met; nothing after telling of a
// conflict.
std::optional<std::vector<Taken>> TakeRows(const std::vector<Source>& sources) {
  std::vector<Taken> taken;
  std::unordered_map<std::string_view, std::size_t> indexOf;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    for (std::size_t r = 0; r < sources[s].rows.size(); ++r) {
      const SummaryRow& row = sources[s].rows[r];
      const auto [at, added] = indexOf.try_emplace(row.keyword, taken.size());
      if (added) {
        taken.push_back({s, r});
        continue;
      }
      Taken& held = taken[at->second];
      const SummaryRow& heldRow = sources[held.source].rows[held.row];
      if (Newer(row, heldRow)) {
        held = {s, r};
      } else if (!Newer(heldRow, row)) {
        // The same finish: one result copied twice is fine, two different ones are a conflict.
        const std::optional<KeywordFiles> a =
            ReadKeywordFiles(sources[held.source].folder, heldRow);
        const std::optional<KeywordFiles> b = ReadKeywordFiles(sources[s].folder, row);
        if (!a || !b) return std::nullopt;
        if (heldRow.file != row.file || a->ids != b->ids || a->table != b->table) {
          PrintError("\"" + row.keyword + "\" finished at " + row.finished + " in both " +
                     sources[held.source].folder + " and " + sources[s].folder +
                     " with different files; remove it from the summary.tsv of the one that is "
                     "wrong");
          return std::nullopt;
        }
      }
    }
  }
  return taken;
}

class FolderRemover {
 public:
  explicit FolderRemover(std::string path) : path_(std::move(path)) {}
  ~FolderRemover() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

std::string SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  return synced == 0 ? std::string() : Reason(error);
}

int MergeIntoFolder(const std::vector<Source>& sources, const std::vector<Taken>& taken,
                    const std::string& out) {
  const std::string parent = ParentOf(out);
  std::string aside = parent + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
  if (::mkdtemp(aside.data()) == nullptr) {
    PrintError("cannot make a folder beside " + out + ": " + Reason(errno));
    return kMergeWriteFailed;
  }
  FolderRemover remover(aside);
  // mkdtemp makes its folder 0700; the results are the user's, shared as a folder normally is.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(aside.c_str(), 0777 & ~mask);
  std::vector<SummaryRow> rows;
  rows.reserve(taken.size());
  for (const Taken& t : taken) {
    const Source& source = sources[t.source];
    const SummaryRow& row = source.rows[t.row];
    const std::optional<KeywordFiles> files = ReadKeywordFiles(source.folder, row);
    if (!files) return kMergeUsageError;
    std::string why;
    if (!row.file.empty()) why = WriteFileAtomically(aside, row.file, files->ids);
    if (why.empty() && files->table) {
      why = WriteFileAtomically(aside, BatchTableName(row.keyword), *files->table);
    }
    if (!why.empty()) {
      PrintError("cannot write beside " + out + ": " + why);
      return kMergeWriteFailed;
    }
    rows.push_back(row);
  }
  if (const std::string why = WriteFileAtomically(aside, kSummaryFileName, FormatSummary(rows));
      !why.empty()) {
    PrintError("cannot write beside " + out + ": " + why);
    return kMergeWriteFailed;
  }
  // Made from the files just written, as the batch run makes its own.
  if (const std::string why = WriteFolderSellerList(aside, rows); !why.empty()) {
    PrintError("cannot write beside " + out + ": " + why);
    return kMergeWriteFailed;
  }
  // RENAME_NOREPLACE: an OUT made meanwhile, even an empty folder, is never replaced.
  if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE) != 0) {
    PrintError(errno == EEXIST ? out + " exists now; nothing was written"
                               : "cannot make " + out + ": " + Reason(errno));
    return errno == EEXIST ? kMergeUsageError : kMergeWriteFailed;
  }
  remover.Keep();
  if (const std::string why = SyncFolder(parent); !why.empty()) {
    PrintError("cannot flush " + parent + ": " + why);
    return kMergeWriteFailed;
  }
  return kMergeDone;
}

int MergeIntoTable(const std::vector<Source>& sources, const std::vector<Taken>& taken,
                   const std::string& out, TableFormat format, std::int64_t& rowCount) {
  std::string why;
  const std::unique_ptr<TableFile> table = CreateTableFile(out, format, &why);
  if (!table) {
    PrintError("cannot write beside " + out + ": " + why);
    return kMergeWriteFailed;
  }
  std::vector<SummaryRow> rows;
  rows.reserve(taken.size());
  // The XLSX's sheet 卖家; a CSV holds the rows alone.
  SellerList sellers;
  const bool listSellers = format == TableFormat::kXlsx;
  const auto add = [&](const SellerRow& row) {
    if (!why.empty()) return;
    why = table->Add(row);
    if (listSellers) sellers.Add(row);
    ++rowCount;
  };
  for (const Taken& t : taken) {
    const Source& source = sources[t.source];
    const SummaryRow& row = source.rows[t.row];
    rows.push_back(row);
    if (row.status == "interrupted" || row.file.empty()) continue;
    const std::optional<KeywordFiles> files = ReadKeywordFiles(source.folder, row);
    if (!files) return kMergeUsageError;
    if (files->table) {
      static_cast<void>(ReadSellerTable(*files->table, add));  // checked as it was read
    } else {
      ReadIdsAsSellerRows(row.keyword, files->ids, add);
    }
    if (!why.empty()) {
      PrintError("cannot write " + out + ": " + why);
      return kMergeWriteFailed;
    }
  }
  if (listSellers) why = table->AddSellerList(sellers);
  if (why.empty()) why = table->Finish(rows);
  if (!why.empty()) {
    if (why == Reason(EEXIST)) {
      PrintError(out + " exists now; nothing was written");
      return kMergeUsageError;
    }
    PrintError("cannot write " + out + ": " + why);
    return kMergeWriteFailed;
  }
  return kMergeDone;
}

}  // namespace

int RunMerge(const MergeOptions& options) {
  const std::string& out = options.out;
  if (struct stat info{}; ::lstat(out.c_str(), &info) == 0) {
    PrintError(out + " exists; --out needs a name that is not taken yet");
    return kMergeUsageError;
  }
  const std::string parent = ParentOf(out);
  if (struct stat info{}; ::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    PrintError("cannot make " + out + ": there is no folder " + parent);
    return kMergeUsageError;
  }
  std::vector<Source> sources;
  for (const std::string& folder : options.folders) {
    std::optional<Source> source = ReadSource(folder);
    if (!source) return kMergeUsageError;
    sources.push_back(std::move(*source));
  }
  const std::optional<std::vector<Taken>> taken = TakeRows(sources);
  if (!taken) return kMergeUsageError;

  const std::optional<TableFormat> format = TableFormatOf(out);
  std::int64_t rowCount = 0;
  const int result = format ? MergeIntoTable(sources, *taken, out, *format, rowCount)
                            : MergeIntoFolder(sources, *taken, out);
  if (result == kMergeDone && !options.quiet) {
    std::string line = "zorvane: merged " + std::to_string(taken->size()) + " keywords from " +
                       std::to_string(sources.size()) + " folders into " + out;
    if (format) line += " (" + std::to_string(rowCount) + " rows)";
    WriteAllBytes(STDERR_FILENO, ShownOnTerminal(line) + "\n");
  }
  return result;
}

}  // namespace zorvane
