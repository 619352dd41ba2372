#include "app/table_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "text/fatal_error.h"

namespace zorvane {
namespace {

constexpr std::size_t kCsvBufferBytes = 1 << 20;
constexpr std::size_t kSheetBufferBytes = 1 << 20;
constexpr std::size_t kMaxCellBytes = 32767;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kSummaryColumns[] = {"keyword", "status",       "pages", "pages_walked",
                                                "ids",     "distinct_ids", "file",  "message",
                                                "started", "finished",     "lost_pages",
                                                "unread_sellers"};

std::string Reason(int error) { return std::strerror(error); }

// A price or sales text that is a plain number ("128.00", "1000": digits, at most one ".", no
// sign, no exponent, few enough digits to stay exact), as that number; nothing otherwise.
std::optional<double> PlainNumber(std::string_view text) {
  constexpr std::size_t kMostDigits = 15;
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && part.empty()) ||
      whole.size() + part.size() > kMostDigits) {
    return std::nullopt;
  }
  const auto digits = [](std::string_view run) {
    return run.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || !digits(part)) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it begins with a bad
// byte (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF or cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// `text` as a sheet cell may hold it: valid UTF-8, no control character that XML 1.0 forbids
// (each bad byte and each such character becomes U+FFFD) and at most kMaxCellBytes, cut on a
// character. Gives `text` itself when it is fine as it is, else the text made in `scratch`.
std::string_view CellText(std::string_view text, std::string& scratch) {
  bool fine = text.size() <= kMaxCellBytes;
  for (std::size_t i = 0; fine && i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    const auto c = static_cast<unsigned char>(text[i]);
    if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) fine = false;
    i += length == 0 ? 1 : length;
  }
  if (fine) return text;
  scratch.clear();
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    const auto c = static_cast<unsigned char>(text[i]);
    const bool bad = length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
    const std::string_view piece = bad ? kReplacement : text.substr(i, length);
    if (scratch.size() + piece.size() > kMaxCellBytes) break;
    scratch += piece;
    i += bad ? 1 : length;
  }
  return scratch;
}

// The table's file while it is written: a temporary file beside `target`, renamed to it by
// Commit, removed when dropped before.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  }

  // Makes the temporary file. Gives the reason of a failure, else "".
  std::string Open(const std::string& target, ExistingFile existing) {
    target_ = target;
    existing_ = existing;
    const std::size_t slash = target.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // Locked while it has the temporary name, so that no clean-up takes it for a killed
    // process's (RemoveLeftTemporaryFiles); one taken away before the lock is made anew.
    for (int attempt = 0; attempt < 8 && temporary_.empty(); ++attempt) {
      if (fd_ >= 0) ::close(fd_);
      std::string temporary = folder_ + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
      fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
      if (fd_ < 0) return Reason(errno);
      struct stat status {};
      if (LockFile(fd_, FileLock::kExclusive) == 0 && ::fstat(fd_, &status) == 0 && status.st_nlink > 0) {
        temporary_ = temporary;
      }
    }
    if (temporary_.empty()) return Reason(ENOENT);
    // mkstemp makes its file 0600; a table is shared as a file normally is.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) return Reason(errno);
    return {};
  }

  const std::string& Temporary() const { return temporary_; }
  const std::string& Folder() const { return folder_; }
  int Fd() const { return fd_; }

  // Flushes the file to the disk and gives it the target's name (NameFinishedFile).
  std::string Commit() {
    if (::fsync(fd_) != 0) return Reason(errno);
    std::string why = NameFinishedFile(temporary_, target_, folder_, existing_);
    committed_ = why.empty();
    return why;
  }

 private:
  std::string target_;
  std::string folder_;
  std::string temporary_;
  ExistingFile existing_ = ExistingFile::kKeep;
  int fd_ = -1;
  bool committed_ = false;
};

class CsvTableFile final : public TableFile {
 public:
  // A table of rows begins with its header; a file of other bytes (Append) with nothing.
  std::string Open(const std::string& path, ExistingFile existing, bool rows = true) {
    buffer_.reserve(kCsvBufferBytes + 4096);
    if (rows) AppendCsvHeader(buffer_);
    return file_.Open(path, existing);
  }

  // The list of sellers as the whole file (WriteSellerListFile), written in pieces.
  std::string WriteSellerList(const SellerList& sellers) {
    buffer_ += kUtf8Bom;
    AppendSellerListHeader(buffer_);
    std::string why;
    sellers.ForEachSorted([&](const ListedSeller& seller) {
      if (!why.empty()) return;
      AppendSellerListLine(buffer_, seller);
      if (buffer_.size() >= kCsvBufferBytes) why = Flush();
    });
    return why;
  }

  std::string AddSellerList(const SellerList&) override { return {}; }

  std::string Add(const SellerRow& row) override {
    AppendCsvRow(buffer_, row);
    return buffer_.size() >= kCsvBufferBytes ? Flush() : std::string();
  }

  std::string Finish(const std::vector<SummaryRow>&) override {
    if (std::string why = Flush(); !why.empty()) return why;
    return file_.Commit();
  }

 private:
  std::string Flush() {
    for (std::size_t done = 0; done < buffer_.size();) {
      const ssize_t written = ::write(file_.Fd(), buffer_.data() + done, buffer_.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return Reason(errno);
      if (written == 0) return Reason(ENOSPC);
      done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return {};
  }

  PendingFile file_;
  std::string buffer_;
};

class XlsxTableFile final : public TableFile {
 public:
  ~XlsxTableFile() override {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }

  // A table of rows begins with its first sheet of rows; a workbook of the list of sellers
  // alone (AddSellerList) with no sheet.
  std::string Open(const std::string& path, ExistingFile existing, bool rows = true) {
    if (std::string why = file_.Open(path, existing); !why.empty()) return why;
    // The sheets' rows wait in temporary files until the workbook is closed: beside the table,
    // where there is room for the table itself, rather than in /tmp, which may be memory.
    temporaryFolder_ = file_.Folder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temporaryFolder_.data();
    workbook_ = workbook_new_opt(file_.Temporary().c_str(), &options);
    if (workbook_ == nullptr) return "the workbook cannot be made";
    return rows ? NewSellerSheet() : std::string();
  }

  std::string AddSellerList(const SellerList& sellers) override {
    lxw_worksheet* sheet = nullptr;
    lxw_row_t at = LXW_ROW_MAX;
    int sheets = 0;
    std::string why;
    lxw_error error = LXW_NO_ERROR;
    const auto newSheet = [&] {
      ++sheets;
      const std::string name = sheets == 1 ? "卖家" : "卖家 " + std::to_string(sheets);
      sheet = workbook_add_worksheet(workbook_, name.c_str());
      if (sheet == nullptr) {
        why = "the sheet " + name + " cannot be made";
        return;
      }
      error = WriteHeader(sheet, kSellerListColumns);
      at = 1;
    };
    newSheet();
    sellers.ForEachSorted([&](const ListedSeller& seller) {
      if (!why.empty() || error != LXW_NO_ERROR) return;
      if (at == LXW_ROW_MAX) {
        newSheet();
        if (!why.empty() || error != LXW_NO_ERROR) return;
      }
      const std::string best = BestPositionText(seller.bestPage, seller.bestPosition);
      const std::string_view texts[] = {
          seller.nick,     seller.sellerId, seller.shop,       seller.shopUrl,
          seller.location, seller.keywords, seller.firstFound, best};
      const lxw_col_t textColumns[] = {0, 1, 2, 3, 4, 6, 7, 8};
      for (std::size_t k = 0; k < std::size(texts) && error == LXW_NO_ERROR; ++k) {
        if (!texts[k].empty()) error = WriteText(sheet, at, textColumns[k], texts[k]);
      }
      if (error == LXW_NO_ERROR) {
        error = worksheet_write_number(sheet, at, 5, static_cast<double>(seller.items), nullptr);
      }
      ++at;
    });
    if (!why.empty()) return why;
    return error == LXW_NO_ERROR ? std::string() : lxw_strerror(error);
  }

  std::string Add(const SellerRow& row) override {
    if (row_ == LXW_ROW_MAX) {
      if (std::string why = NewSellerSheet(); !why.empty()) return why;
    }
    lxw_error error = LXW_NO_ERROR;
    const auto text = [&](lxw_col_t column, std::string_view value) {
      if (error == LXW_NO_ERROR && !value.empty()) {
        error = WriteText(sheet_, row_, column, value);
      }
    };
    const auto count = [&](lxw_col_t column, std::int32_t value) {
      if (error == LXW_NO_ERROR && value > 0) {
        error = worksheet_write_number(sheet_, row_, column, value, nullptr);
      }
    };
    text(0, row.keyword);
    count(1, row.page);
    count(2, row.position);
    text(3, row.nick);
    text(4, row.sellerId);
    text(5, row.shop);
    text(6, row.found);
    text(7, row.itemId);
    text(8, row.title);
    // A price or sales count that is a plain number is a number cell, so that it sorts and sums;
    // any other text ("1000+人付款") stays text.
    const auto amount = [&](lxw_col_t column, std::string_view value) {
      if (error != LXW_NO_ERROR || value.empty()) return;
      if (const std::optional<double> number = PlainNumber(value)) {
        error = worksheet_write_number(sheet_, row_, column, *number, nullptr);
      } else {
        error = WriteText(sheet_, row_, column, value);
      }
    };
    amount(9, row.price);
    amount(10, row.sales);
    text(11, row.location);
    text(12, row.itemUrl);
    text(13, row.shopUrl);
    text(14, row.advertised);
    ++row_;
    return error == LXW_NO_ERROR ? std::string() : lxw_strerror(error);
  }

  std::string Finish(const std::vector<SummaryRow>& summary) override {
    if (!summary.empty()) {
      if (std::string why = AddSummarySheet(summary); !why.empty()) return why;
    }
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // workbook_close frees it, whatever it gives
    if (const lxw_error closed = workbook_close(workbook); closed != LXW_NO_ERROR) {
      return lxw_strerror(closed);
    }
    return file_.Commit();
  }

 private:
  std::string AddSummarySheet(const std::vector<SummaryRow>& summary) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "summary");
    if (sheet == nullptr) return "the summary sheet cannot be made";
    lxw_error error = WriteHeader(sheet, kSummaryColumns);
    lxw_row_t at = 1;
    for (const SummaryRow& row : summary) {
      if (at == LXW_ROW_MAX) break;
      const std::string_view texts[] = {row.keyword, row.status,   row.file,     row.message,
                                        row.started, row.finished, row.lostPages};
      const lxw_col_t textColumns[] = {0, 1, 6, 7, 8, 9, 10};
      for (std::size_t k = 0; k < std::size(texts) && error == LXW_NO_ERROR; ++k) {
        if (!texts[k].empty()) error = WriteText(sheet, at, textColumns[k], texts[k]);
      }
      const std::int32_t counts[] = {row.pages, row.pagesWalked, row.ids, row.distinctIds};
      for (std::size_t k = 0; k < std::size(counts) && error == LXW_NO_ERROR; ++k) {
        error =
            worksheet_write_number(sheet, at, static_cast<lxw_col_t>(2 + k), counts[k], nullptr);
      }
      if (error == LXW_NO_ERROR) {
        error = worksheet_write_number(sheet, at, 11, row.unreadSellers, nullptr);
      }
      ++at;
    }
    return error == LXW_NO_ERROR ? std::string() : lxw_strerror(error);
  }

  template <std::size_t N>
  lxw_error WriteHeader(lxw_worksheet* sheet, const std::string_view (&columns)[N]) {
    worksheet_freeze_panes(sheet, 1, 0);
    for (std::size_t i = 0; i < N; ++i) {
      const lxw_error error = WriteText(sheet, 0, static_cast<lxw_col_t>(i), columns[i]);
      if (error != LXW_NO_ERROR) return error;
    }
    return LXW_NO_ERROR;
  }

  // Every text goes in as a string cell: a sheet never takes one for a formula or a number.
  lxw_error WriteText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                      std::string_view text) {
    const std::string_view cell = CellText(text, scratch_);
    cstring_.assign(cell);
    return worksheet_write_string(sheet, row, column, cstring_.c_str(), nullptr);
  }

  std::string NewSellerSheet() {
    ++sheets_;
    const std::string name = sheets_ == 1 ? "sellers" : "sellers " + std::to_string(sheets_);
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet_ == nullptr) return "the sheet " + name + " cannot be made";
    // The sheet's rows wait in a temporary file that libxlsxwriter writes through stdio in
    // 4 KB pieces; a buffer of 1 MB, given before its first write, saves most of those calls.
    // glibc takes the size only with a buffer of the caller's.
    if (sheet_->optimize_tmpfile != nullptr) {
      buffers_.emplace_back(kSheetBufferBytes);
      std::setvbuf(sheet_->optimize_tmpfile, buffers_.back().data(), _IOFBF, kSheetBufferBytes);
    }
    row_ = 1;
    const lxw_error error = WriteHeader(sheet_, kSellerColumns);
    return error == LXW_NO_ERROR ? std::string() : lxw_strerror(error);
  }

  PendingFile file_;
  std::string temporaryFolder_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t row_ = 0;
  int sheets_ = 0;
  std::string scratch_;
  std::string cstring_;
  std::vector<std::vector<char>> buffers_;  // each sheet's, until the workbook is freed
};

}  // namespace

std::optional<TableFormat> TableFormatOf(std::string_view path) {
  if (EndsWithNoCase(path, ".csv")) return TableFormat::kCsv;
  if (EndsWithNoCase(path, ".xlsx")) return TableFormat::kXlsx;
  return std::nullopt;
}

std::string WriteSellerListFile(const std::string& path, TableFormat format,
                                const SellerList& sellers, ExistingFile existing) {
  std::string why;
  if (format == TableFormat::kCsv) {
    CsvTableFile csv;
    why = csv.Open(path, existing, false);
    if (why.empty()) why = csv.WriteSellerList(sellers);
    if (why.empty()) why = csv.Finish({});
    return why;
  }
  XlsxTableFile xlsx;
  why = xlsx.Open(path, existing, false);
  if (why.empty()) why = xlsx.AddSellerList(sellers);
  if (why.empty()) why = xlsx.Finish({});
  return why;
}

std::unique_ptr<TableFile> CreateTableFile(const std::string& path, TableFormat format,
                                           std::string* error, ExistingFile existing) {
  std::string why;
  std::unique_ptr<TableFile> table;
  if (format == TableFormat::kCsv) {
    auto csv = std::make_unique<CsvTableFile>();
    why = csv->Open(path, existing);
    table = std::move(csv);
  } else {
    auto xlsx = std::make_unique<XlsxTableFile>();
    why = xlsx->Open(path, existing);
    table = std::move(xlsx);
  }
  if (why.empty()) return table;
  if (error != nullptr) *error = why;
  return nullptr;
}

}  // namespace zorvane

// libxlsxwriter packs the workbook with minizip at zlib's default level, which spends more than
// half the time of a large table on compression. This program's own definition of the minizip
// call that opens each member of the package comes first in the dynamic linker's search, so
// libxlsxwriter's call lands here; it passes everything on to minizip's own unchanged but the
// level, Z_BEST_SPEED (1): 1.7 times the rows a second for a file 30% larger (bench/run, the
// --merge rows). Should a build of libxlsxwriter carry minizip inside, this is never
// called, and the workbook is the same, only slower to make.
extern "C" int zipOpenNewFileInZip4_64(
    void* file, const char* name, const void* info, const void* localExtra, unsigned localSize,
    const void* globalExtra, unsigned globalSize, const char* comment, int method, int /*level*/,
    int raw, int windowBits, int memLevel, int strategy, const char* password,
    unsigned long crcForCrypting, unsigned long versionMadeBy, unsigned long flagBase, int zip64) {
  using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*,
                       unsigned, const char*, int, int, int, int, int, int, const char*,
                       unsigned long, unsigned long, unsigned long, int);
  static const auto minizip = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
  if (minizip == nullptr) zorvane::FatalError("minizip's zipOpenNewFileInZip4_64 is not loaded");
  constexpr int kBestSpeed = 1;
  return minizip(file, name, info, localExtra, localSize, globalExtra, globalSize, comment, method,
                 kBestSpeed, raw, windowBits, memLevel, strategy, password, crcForCrypting,
                 versionMadeBy, flagBase, zip64);
}
