#include "app/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/batch_list.h"
#include "app/batch_output.h"
#include "app/command_line.h"
#include "app/import.h"
#include "app/merge.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "app/terminal_text.h"
#include "platform/codepage/codepage.h"
#include "platform/http/wininet.h"
#include "search/page_pause.h"
#include "search/search_address.h"
#include "search/walk.h"
#include "text/fatal_error.h"
#include "text/file_io.h"
#include "web/browser_cookies.h"
#include "web/cookie_import.h"

namespace zorvane {
namespace {

using Clock = std::chrono::steady_clock;

// A list larger than this is no keyword list; it is refused before it fills the memory.
constexpr std::size_t kMaxListBytes = 64 << 20;
// An earlier run's summary.tsv larger than this is refused: a row a keyword of the largest list
// takes a few hundred bytes.
constexpr std::size_t kMaxSummaryBytes = std::size_t{1} << 30;
// How often the progress line on a terminal is drawn again.
constexpr int kProgressMilliseconds = 250;

void PrintError(std::string_view message) {
  WriteAllBytes(STDERR_FILENO, "zorvane: " + std::string(message) + "\n");
}

std::string Reason(int error) { return std::strerror(error); }

// The whole of LIST, or nothing after telling why on standard error.
std::optional<std::string> ReadList(const std::string& path) {
  FileBytes list =
      path == "-" ? ReadWholeFile(STDIN_FILENO, kMaxListBytes) : ReadWholeFile(path, kMaxListBytes);
  if (!list.error.empty()) {
    PrintError("cannot read the keyword list " + path + ": " + list.error);
    return std::nullopt;
  }
  return std::move(list.bytes);
}

std::string Utf8Of(const Text& text) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, text.View()));
}

// A box's text as a row of summary.tsv gives it: the window's question whether to bring in
// login cookies now becomes what to give a rerun instead.
std::string ForABatchRun(std::string message) {
  static constexpr std::pair<std::string_view, std::string_view> kQuestions[] = {
      {"是否现在导入浏览器中的登录Cookie后重试？",
       "请用 --cookies FILE 或 --cookies-from-browser 带上浏览器中的登录Cookie后再次运行"},
      {"是否现在导入在浏览器中通过验证后的Cookie再重试？",
       "请在浏览器中打开淘宝通过验证，再用 --cookies-from-browser 带上该浏览器的Cookie后再次运行"},
  };
  for (const auto& [question, instead] : kQuestions) {
    if (const std::size_t at = message.find(question); at != std::string::npos) {
      message.replace(at, question.size(), instead);
    }
  }
  return message;
}

// Why the cookies of --cookies FILE were refused. An argument that may be cookie text itself
// (a Cookie header's value given in place of a file's name) is never shown: its value is a login.
std::string CookiesFileProblem(const std::string& argument, const std::string& why) {
  if (!MayBeCookieText(argument)) return "the cookies file " + argument + ": " + why;
  if (::access(argument.c_str(), R_OK) != 0) {
    return "--cookies takes the name of a file, and what was given is no readable file (it "
           "looks like cookie text, which is not shown): put the cookie text into a file only "
           "you can read (chmod 600) and give that file's name";
  }
  return "the cookies file given to --cookies: " + why;
}

std::string Duration(double seconds) {
  const long total = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

// Keywords in a row that end like this mean that the marketplace is down or refusing: the run
// stops rather than mark the rest of the list as failed.
constexpr int kMostFailuresInARow = 5;
bool MeansMarketplaceDown(std::string_view status) {
  return status == "network-error" || status == "unrecognised";
}

std::string_view StatusOf(const SearchReport& report) {
  switch (report.end) {
    case SearchEnd::kComplete:
      return report.lostPages.empty() ? "ok" : "pages-lost";
    case SearchEnd::kNoResult:
      return "no-result";
    case SearchEnd::kUnrecognised:
      return "unrecognised";
    case SearchEnd::kNetworkError:
      return "network-error";
    case SearchEnd::kStopped:
      return "interrupted";
    case SearchEnd::kCheckPage:
      return "check-page";
    case SearchEnd::kLoginNeeded:
      return "login-needed";
  }
  return "unrecognised";
}

// A write that failed because the disk (or the user's quota on it) is full: every later write
// would fail too.
bool IsDiskFull(const std::string& why) {
  return !why.empty() && (why == Reason(ENOSPC) || why == Reason(EDQUOT));
}

bool Succeeded(std::string_view status) { return status == "ok" || status == "no-result"; }

// A search that reached its page walk leaves ids to keep, none or not.
bool WalkBegan(const SearchReport& report) {
  return report.end == SearchEnd::kComplete || report.end == SearchEnd::kStopped ||
         ((report.end == SearchEnd::kCheckPage || report.end == SearchEnd::kLoginNeeded) &&
          report.pagesWalked > 0);
}

// The ids found as the export saves them: each non-empty one once, in list order, UTF-8, one a
// line.
struct FoundIds {
  std::int32_t ids = 0;
  std::int32_t distinct = 0;
  std::int32_t beyondCodePage = 0;  // ids with a character that code page 936 lacks
  std::string file;
};

FoundIds CollectIds(const std::vector<FoundSeller>& sellers) {
  FoundIds found;
  std::unordered_set<std::string> seen;
  for (const FoundSeller& seller : sellers) {
    if (seller.item.nick.IsEmpty()) continue;
    ++found.ids;
    if (!seller.item.nickAsGiven.empty()) ++found.beyondCodePage;
    std::string nick = NickUtf8(seller.item);
    if (!seen.insert(nick).second) continue;
    ++found.distinct;
    found.file += nick;
    found.file += '\n';
  }
  return found;
}

// What the run and its watcher thread share.
struct RunState {
  // Set by the watcher on a signal, never cleared: the search stops at its next stop test, and
  // no keyword begins after it.
  std::atomic<bool> stopRequested{false};
  // The search's progress, as its view is told it: the page count, the page being searched
  // and the ids found so far.
  std::atomic<std::int32_t> pages{0};
  std::atomic<std::int32_t> page{0};
  std::atomic<std::int32_t> ids{0};
  // The seconds left of a wait the marketplace asked for (a rate limit); 0 when none runs.
  std::atomic<std::int32_t> waitLeft{0};
  // The newest answer, and whether a pause has followed it; only the run's thread uses them.
  std::optional<Clock::time_point> lastAnswer;
  bool pausedSinceAnswer = false;
  // Held while files of the folder are replaced; a second signal ends the process only between
  // those replacements, so that a keyword's file and its row go in together or not at all.
  std::mutex filesMutex;

  // The progress line's facts, under their own lock.
  std::mutex progressMutex;
  bool searching = false;
  std::size_t position = 0;  // 1-based place of the keyword in the list
  std::size_t listSize = 0;
  std::size_t keywordsAfter = 0;  // still to search after this one
  std::string keyword;
  Clock::time_point runStarted;
  Clock::time_point keywordStarted;
  double finishedSeconds = 0;       // spent on the keywords finished in this run
  std::int64_t finishedPages = 0;   // page steps begun (plus each first page) in those
  std::int64_t finishedCounts = 0;  // the sum of their page counts
  std::int64_t finishedKeywords = 0;
};

std::string ProgressLine(RunState& state) {
  const std::int32_t pages = state.pages;
  const std::int32_t page = state.page;
  const std::int32_t ids = state.ids;
  const std::lock_guard lock(state.progressMutex);
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - state.runStarted).count();
  const double keywordSeconds = std::chrono::duration<double>(now - state.keywordStarted).count();
  // Seconds a page, as measured so far: the pause plus the fetch and the rest.
  const std::int64_t pagesSeen = state.finishedPages + page + 1;
  const double perPage = (state.finishedSeconds + keywordSeconds) / static_cast<double>(pagesSeen);
  const double pagesPerKeyword =
      state.finishedKeywords > 0
          ? static_cast<double>(state.finishedCounts) / static_cast<double>(state.finishedKeywords)
          : pages;
  const double pagesLeft =
      std::max(0, pages - page) + pagesPerKeyword * static_cast<double>(state.keywordsAfter);
  std::string line = "[" + std::to_string(state.position) + "/" + std::to_string(state.listSize) +
                     "] " + ShownOnTerminal(state.keyword) + "  page ";
  line += pages > 0 ? std::to_string(page) + "/" + std::to_string(pages) : std::string("-");
  line += "  ids " + std::to_string(ids) + "  elapsed " + Duration(elapsed) + "  left ~" +
          Duration(pagesLeft * std::max(perPage, 1.0));
  if (const std::int32_t wait = state.waitLeft; wait > 0) {
    line += "  busy: asked to wait, again in " + std::to_string(wait) + " s";
  }
  return line;
}

void DrawProgress(RunState& state) {
  {
    const std::lock_guard lock(state.progressMutex);
    if (!state.searching) return;
  }
  WriteAllBytes(STDERR_FILENO, "\r" + ProgressLine(state) + "\x1B[K");
}

// The watcher thread: turns SIGINT and SIGTERM into 停止 (and a second one into the end), and
// on a terminal draws the progress line a few times a second. Ends when `wake` becomes readable.
void Watch(RunState& state, int signals, int wake, bool progress, bool quiet) {
  int received = 0;
  for (;;) {
    pollfd fds[2] = {{signals, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, progress ? kProgressMilliseconds : -1);
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == sizeof info && ++received > 1) {
        const std::lock_guard files(state.filesMutex);
        if (!quiet) WriteAllBytes(STDERR_FILENO, "\n");
        std::_Exit(kBatchInterrupted);
      }
      // The request in flight ends too, whatever its server does: the run ends within a
      // second or two, with every id found before it kept.
      state.stopRequested = true;
      platform::AbandonAllRequests();
      if (!quiet) {
        WriteAllBytes(STDERR_FILENO,
                      "\nzorvane: stopping; the ids found so far are kept (press Ctrl+C again to "
                      "stop at once)\n");
      }
    }
    if (progress) DrawProgress(state);
  }
}

class Watcher {
 public:
  Watcher(RunState& state, int signals, bool progress, bool quiet) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) FatalError("no pipe for the watcher thread");
    thread_ = std::thread(&Watch, std::ref(state), signals, wake_[0], progress, quiet);
  }
  ~Watcher() {
    ::close(wake_[1]);
    thread_.join();
    ::close(wake_[0]);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

// A search as the batch run shows it: the sellers kept in order, the progress in the run's
// state, the stop taken from it. It asks no question and shows no box: the report holds the
// box's text for the row.
class BatchView final : public SearchView {
 public:
  explicit BatchView(RunState& state) : state_(state) {
    state_.pages = 0;
    state_.page = 0;
    state_.ids = 0;
  }

  bool StopRequested() override { return state_.stopRequested; }
  void ShowCount(std::int32_t pageCount) override { state_.pages = pageCount; }
  void ShowPage(std::int32_t page) override { state_.page = page; }
  void PageReceived(std::int32_t, const FetchedPage&) override {
    state_.lastAnswer = Clock::now();
    state_.pausedSinceAnswer = false;
  }
  void AddSeller(const FoundSeller& seller) override {
    if (!seller.item.nick.IsEmpty()) ++state_.ids;
    sellers_.push_back(seller);
    foundTimes_.push_back(UtcNow());
  }
  void Pause(std::int32_t page) override {
    if (!state_.stopRequested) PauseAfterPage(page);  // no request follows a stop
    state_.pausedSinceAnswer = true;
  }
  bool AskForLogin(const Text&, const Text&) override { return false; }
  void ShowBox(const Text&, const Text&) override {}
  bool WaitBeforeAskingAgain(std::int32_t, std::int32_t seconds) override {
    const bool waited = zorvane::WaitBeforeAskingAgain(
        seconds, [this] { return StopRequested(); },
        [this](std::int32_t left) { state_.waitLeft = left; });
    state_.waitLeft = 0;
    return waited;
  }

  [[nodiscard]] const std::vector<FoundSeller>& Sellers() const { return sellers_; }

  // The rows of KEYWORD.csv: one a seller with a nick, in the order given, each with the time
  // it was given.
  [[nodiscard]] std::vector<SellerRow> Rows(std::string_view keyword) const {
    std::vector<SellerRow> rows;
    for (std::size_t i = 0; i < sellers_.size(); ++i) {
      if (!sellers_[i].item.nick.IsEmpty()) {
        rows.push_back(SellerRowOf(keyword, sellers_[i], foundTimes_[i]));
      }
    }
    return rows;
  }

 private:
  RunState& state_;
  std::vector<FoundSeller> sellers_;
  std::vector<std::string> foundTimes_;  // beside each seller: when it was given (UTC)
};

// The folder, made and checked, with summary.tsv read back: nothing after telling why.
struct Folder {
  std::vector<SummaryRow> rows;
  int lock = -1;  // the folder, held with flock while the run lasts
};

std::optional<Folder> OpenFolder(const std::string& path, bool lock) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || !std::filesystem::is_directory(path, error)) {
    PrintError("cannot make the folder " + path + ": " +
               (error ? error.message() : std::string("a file of that name is in the way")));
    return std::nullopt;
  }
  Folder folder;
  folder.lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.lock < 0) {
    PrintError("cannot open the folder " + path + ": " + Reason(errno));
    return std::nullopt;
  }
  if (lock && ::flock(folder.lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      PrintError("the folder " + path + " is in use by another batch run");
    } else {
      // A network file system often has no locks at all (ENOLCK).
      PrintError("the folder " + path + " cannot be locked (" + Reason(errno) +
                 "), as on some network file systems; --no-lock runs without the lock, if no "
                 "other batch run writes to that folder meanwhile");
    }
    return std::nullopt;
  }
  RemoveLeftTemporaryFiles(path);
  const std::string summaryPath = path + "/" + std::string(kSummaryFileName);
  const FileBytes summary = ReadWholeFile(summaryPath, kMaxSummaryBytes);
  if (summary.error.empty()) {
    std::string why;
    std::optional<std::vector<SummaryRow>> rows = ParseSummary(summary.bytes, &why);
    if (!rows) {
      PrintError(summaryPath + " is no summary of a batch run (" + why +
                 "); move it away or choose another folder");
      return std::nullopt;
    }
    // A row names the file its keyword's own name gives, or none: a rerun replaces and removes
    // only that file, so a summary.tsv that names any other (another folder's, summary.tsv
    // itself) is refused as --merge refuses it.
    std::unordered_set<std::string_view> keywords;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const SummaryRow& row = (*rows)[i];
      const std::string line = "line " + std::to_string(i + 2);
      if (!row.file.empty() && row.file != BatchFileName(row.keyword)) {
        PrintError(summaryPath + " is no summary of a batch run (" + line +
                   " names a file that is not its keyword's own); move it away or choose "
                   "another folder");
        return std::nullopt;
      }
      if (!keywords.insert(row.keyword).second) {
        PrintError(summaryPath + " is no summary of a batch run (" + line +
                   " repeats a keyword of an earlier line); move it away or choose another "
                   "folder");
        return std::nullopt;
      }
    }
    folder.rows = std::move(*rows);
  } else if (summary.number != ENOENT) {
    PrintError("cannot read " + summaryPath + ": " + summary.error);
    return std::nullopt;
  }
  // Written at once: a folder that takes no file is found now, before any request.
  if (const std::string why =
          WriteFileAtomically(path, kSummaryFileName, FormatSummary(folder.rows));
      !why.empty()) {
    PrintError("cannot write in the folder " + path + ": " + why);
    return std::nullopt;
  }
  return folder;
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  // Everything that can be wrong with the input is found here, before the first request.
  const std::optional<std::string> listBytes = ReadList(options.list);
  if (!listBytes) return kBatchUsageError;
  const KeywordList list = ReadKeywordList(*listBytes);
  if (!list.error.empty()) {
    PrintError("the keyword list " + options.list + ": " + list.error);
    return kBatchUsageError;
  }
  // The cookies, as the window takes them at start-up: the remembered ones (one refused is
  // told, and the run goes on without them, as the window goes on after its box), then those of
  // --cookies FILE and --cookies-from-browser (one refused is an input error, found before the
  // folder is made). Their values are never shown.
  const std::int64_t now = std::time(nullptr);
  const SavedCookies saved = LoadSavedCookies(now);
  if (saved.found && saved.import.error.empty()) {
    static_cast<void>(StoreCookies(saved.import.cookies, now));
  } else if (saved.found) {
    PrintError("the remembered cookies are not used: " + Utf8Of(Text(saved.import.error)));
  }
  if (!options.cookies.empty()) {
    const CookieImport import = ImportCookieFile(options.cookies, now);
    if (!import.error.empty()) {
      PrintError(CookiesFileProblem(options.cookies, Utf8Of(Text(import.error))));
      return kBatchUsageError;
    }
    if (const std::int32_t httpsOnly = HttpsOnlyCount(import.cookies);
        httpsOnly > 0 && SearchIsPlainHttp()) {
      PrintError(std::to_string(httpsOnly) + " of the " + std::to_string(import.cookies.size()) +
                 " cookies given to --cookies are marked secure (https only) and go with no "
                 "search, which goes over plain http");
    }
  }
  if (!options.cookiesFromBrowser.empty()) {
    const BrowserCookies read = ImportCookiesFromBrowser(options.cookiesFromBrowser, now);
    if (!read.import.error.empty()) {
      PrintError("the cookies of " + options.cookiesFromBrowser + ": " +
                 Utf8Of(Text(read.import.error)));
      return kBatchUsageError;
    }
    if (const std::string skipped = SkippedCookies(read); !skipped.empty()) {
      PrintError("the cookies of " + options.cookiesFromBrowser + ": left out " +
                 Utf8Of(Text(skipped)));
    }
  }
  std::optional<Folder> folder = OpenFolder(options.out, !options.noLock);
  if (!folder) return kBatchUsageError;

  // SIGINT and SIGTERM reach the watcher thread through a signalfd; blocked here, before any
  // thread starts, every later thread inherits the block.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) FatalError("no signalfd for SIGINT and SIGTERM");

  std::unordered_map<std::string, std::size_t> rowOf;
  for (std::size_t i = 0; i < folder->rows.size(); ++i) rowOf[folder->rows[i].keyword] = i;
  // Only a keyword that found its pages, or found that there are none, is done; every other
  // end (an outage, a login that expired, a check page, pages lost) is searched again.
  const auto isDone = [&](const BatchKeyword& keyword) {
    const auto row = rowOf.find(keyword.utf8);
    return row != rowOf.end() && Succeeded(folder->rows[row->second].status);
  };
  std::size_t toSearch = 0;
  for (const BatchKeyword& keyword : list.keywords) toSearch += isDone(keyword) ? 0 : 1;

  RunState state;
  state.runStarted = Clock::now();
  state.listSize = list.keywords.size();
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  bool writeFailed = false;
  int failuresInARow = 0;
  bool marketplaceDown = false;
  {
    const Watcher watcher(state, signals, terminal && !options.quiet, options.quiet);
    for (std::size_t i = 0; i < list.keywords.size() && !writeFailed && !marketplaceDown; ++i) {
      const BatchKeyword& keyword = list.keywords[i];
      if (isDone(keyword)) continue;
      if (state.stopRequested) break;
      if (state.lastAnswer && !state.pausedSinceAnswer) {
        PauseBeforeSearch(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *state.lastAnswer)
                .count());
        if (state.stopRequested) break;
      }
      BatchView view(state);
      {
        const std::lock_guard lock(state.progressMutex);
        state.searching = true;
        state.position = i + 1;
        state.keyword = keyword.utf8;
        state.keywordsAfter = --toSearch;
        state.keywordStarted = Clock::now();
      }
      SummaryRow row;
      row.keyword = keyword.utf8;
      row.started = UtcNow();
      const SearchReport report = Walk(keyword.text, view);
      row.finished = UtcNow();
      row.status = std::string(StatusOf(report));
      row.pages = report.pageCount;
      row.pagesWalked = report.pagesWalked;
      for (const std::int32_t page : report.lostPages) {
        row.lostPages += (row.lostPages.empty() ? "" : ",") + std::to_string(page);
      }
      row.message = ForABatchRun(Utf8Of(report.message));
      if (report.announcedPageCount > 0) {
        const std::string note = "页面显示共" + std::to_string(report.announcedPageCount) +
                                 "页，多于市场显示的" + std::to_string(report.pageCount) +
                                 "页，只搜索了前" + std::to_string(report.pageCount) + "页";
        row.message = row.message.empty() ? note : note + "\n" + row.message;
      }
      row.unreadSellers = report.unreadSellers;
      if (report.unreadSellers > 0) {
        const std::string note = "页面上另有" + std::to_string(report.unreadSellers) +
                                 "个旺旺在每页读取的40个之外，未读取";
        row.message = row.message.empty() ? note : note + "\n" + row.message;
      }
      const FoundIds found = CollectIds(view.Sellers());
      row.ids = found.ids;
      row.distinctIds = found.distinct;
      if (const std::string note = BeyondCodePageNote(found.beyondCodePage); !note.empty()) {
        row.message = row.message.empty() ? note : note + "\n" + row.message;
      }
      const auto earlier = rowOf.find(keyword.utf8);
      const SummaryRow* before = earlier == rowOf.end() ? nullptr : &folder->rows[earlier->second];
      // The files an earlier search left stay until this one has more to put in their place: a
      // search that did not finish and found fewer ids (none, in an outage) keeps them, and its
      // row keeps their counts, its own status and a note.
      const bool keepEarlier = before != nullptr && !before->file.empty() &&
                               !Succeeded(row.status) &&
                               (!WalkBegan(report) || found.ids < before->ids);
      if (keepEarlier) {
        const std::string note = "本次搜索（" + row.status + "）找到" + std::to_string(found.ids) +
                                 "个旺旺号，少于上次（" + before->status + "，" +
                                 before->finished + "）的" + std::to_string(before->ids) +
                                 "个，保留了上次的文件";
        row.message = row.message.empty() ? note : note + "\n" + row.message;
        row.file = before->file;
        row.pages = before->pages;
        row.pagesWalked = before->pagesWalked;
        row.ids = before->ids;
        row.distinctIds = before->distinctIds;
        row.lostPages = before->lostPages;
        row.unreadSellers = before->unreadSellers;
      }
      {
        const std::lock_guard files(state.filesMutex);
        if (WalkBegan(report) && !keepEarlier) {
          row.file = BatchFileName(keyword.utf8);
          std::string why = WriteFileAtomically(options.out, row.file, found.file);
          if (why.empty()) {
            why = WriteKeywordTable(options.out, keyword.utf8, view.Rows(keyword.utf8));
          }
          if (IsDiskFull(why)) {
            PrintError("the disk of the folder " + options.out + " is full (" + why +
                       "): the run stopped before " + ShownOnTerminal(keyword.utf8) +
                       " was written; make room and run the same command again");
            writeFailed = true;
          } else if (!why.empty()) {
            // This keyword's files alone cannot be: its row says why, and the run goes on.
            row.status = "write-error";
            row.message = "cannot write the files of " + row.file + ": " + why;
            row.file.clear();
          }
        }
        if (!writeFailed) {
          std::vector<SummaryRow> rows = folder->rows;
          if (before == nullptr) {
            rows.push_back(row);
          } else {
            rows[earlier->second] = row;
          }
          const std::string why =
              WriteFileAtomically(options.out, kSummaryFileName, FormatSummary(rows));
          if (why.empty()) {
            // A file an earlier search left, which the new row no longer names, goes with it:
            // only ever the keyword's own files (OpenFolder saw to the name of the row's file).
            if (before != nullptr && !before->file.empty() && row.file.empty()) {
              ::unlink((options.out + "/" + BatchFileName(keyword.utf8)).c_str());
              ::unlink((options.out + "/" + BatchTableName(keyword.utf8)).c_str());
            }
            rowOf.try_emplace(keyword.utf8, folder->rows.size());
            folder->rows = std::move(rows);
            if (const std::string listWhy = WriteFolderSellerList(options.out, folder->rows);
                !listWhy.empty()) {
              PrintError("cannot write " + std::string(kSellerListFileName) + " in the folder " +
                         options.out + ": " + listWhy);
              writeFailed = IsDiskFull(listWhy);
            }
          } else {
            PrintError((IsDiskFull(why)
                            ? "the disk of the folder " + options.out + " is full ("
                            : "cannot write summary.tsv in the folder " + options.out + " (") +
                       why + "): the run stopped before " + ShownOnTerminal(keyword.utf8) +
                       " was recorded; run the same command again once it can be written");
            writeFailed = true;
          }
        }
      }
      if (writeFailed) break;
      failuresInARow = MeansMarketplaceDown(row.status) ? failuresInARow + 1 : 0;
      marketplaceDown = failuresInARow >= kMostFailuresInARow;
      const std::lock_guard lock(state.progressMutex);
      state.searching = false;
      state.finishedSeconds +=
          std::chrono::duration<double>(Clock::now() - state.keywordStarted).count();
      state.finishedPages += report.pagesWalked + 1;
      state.finishedCounts += report.pageCount;
      ++state.finishedKeywords;
      if (options.quiet) continue;
      std::string line =
          "[" + std::to_string(i + 1) + "/" + std::to_string(list.keywords.size()) + "] " +
          ShownOnTerminal(keyword.utf8) + "  " + row.status + "  pages " +
          std::to_string(row.pagesWalked) + "/" + std::to_string(row.pages) + "  ids " +
          std::to_string(row.ids) + " (" + std::to_string(row.distinctIds) + " distinct)  " +
          Duration(std::chrono::duration<double>(Clock::now() - state.keywordStarted).count());
      // On a terminal the progress line is replaced; elsewhere each keyword has its own line.
      WriteAllBytes(STDERR_FILENO, (terminal ? "\r" + line + "\x1B[K\n" : line + "\n"));
    }
  }
  // Made again at the end too, so that a rerun after a kill between a keyword's row and its
  // list, which finds every keyword done, still leaves the list of every row.
  if (!writeFailed) {
    if (const std::string why = WriteFolderSellerList(options.out, folder->rows); !why.empty()) {
      PrintError("cannot write " + std::string(kSellerListFileName) + " in the folder " +
                 options.out + ": " + why);
    }
  }
  if (marketplaceDown) {
    PrintError(std::to_string(kMostFailuresInARow) +
               " keywords in a row ended in network-error or unrecognised: the marketplace is "
               "down or refusing the searches, so the run stopped; run the same command again "
               "later to search the rest");
  }
  ::close(signals);
  ::close(folder->lock);

  bool allFound = true;
  for (const BatchKeyword& keyword : list.keywords) {
    const auto row = rowOf.find(keyword.utf8);
    if (row == rowOf.end() || !Succeeded(folder->rows[row->second].status)) allFound = false;
  }
  if (state.stopRequested) return kBatchInterrupted;
  if (writeFailed) return kBatchWriteError;
  return allFound ? kBatchAllFound : kBatchSomeFailed;
}

int BatchMain(int argc, char** argv) {
  KeepCookiesOutOfCoreDumps();
  EndUncaughtExceptionsThroughFatalError();
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine command = ParseCommandLine(arguments);
  switch (command.mode) {
    case CommandLine::Mode::kHelp:
      WriteAllBytes(STDOUT_FILENO, CommandLineHelp());
      return 0;
    case CommandLine::Mode::kVersion:
      WriteAllBytes(STDOUT_FILENO, CommandLineVersion());
      return 0;
    case CommandLine::Mode::kWindow:
      PrintError("--batch LIST and --out DIR are needed (see --help)");
      return kBatchUsageError;
    case CommandLine::Mode::kMerge:
      return RunMerge({command.folders, command.out, command.quiet});
    case CommandLine::Mode::kImport:
      return RunImport({command.files, command.out, command.quiet});
    case CommandLine::Mode::kError:
      PrintError(command.error + " (see --help)");
      return kBatchUsageError;
    case CommandLine::Mode::kBatch:
      break;
  }
  return RunBatch({command.list, command.out, command.cookies, command.quiet,
                   command.cookiesFromBrowser, command.noLock});
}

}  // namespace zorvane
