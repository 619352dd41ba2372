// A whole search through the real main window (offscreen) against the marketplace simulator,
// which runs as a process of its own so that its work is not counted.
//
// usage: ZORVANE_CA_FILE=CA.pem search_bench HOST:PORT KEYWORD PAGES [PAUSE_MS]
//
// HOST:PORT is the simulator's TLS port (the marketplace is asked over https); CA.pem the CA
// that signed its certificate.
//
// Without PAUSE_MS: the real one-second pause after each page. Prints the CPU time (user plus
// system) of this process per page, the wall time per page beyond the pause and the peak
// resident memory, from the click on 按钮1 until the search has ended.
//
// With PAUSE_MS: the pause after each page is shortened to that (through the worker's test
// seam), and the figures are taken page by page, each page running from the end of the pause
// before it to the end of its own: the CPU time and wall time beyond the pause of pages 2-11
// and of the last ten pages, and the resident memory after page 11 and after the last page.
// Page 1 is left out of the first ten, as it also carries the request for the page count.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/search_worker.h"
#include "app/shell.h"
#include "bench/clocks.h"
#include "search/page_pause.h"

namespace {

constexpr int kSettleMilliseconds = 500;
constexpr int kFailurePollMilliseconds = 5000;
constexpr int kEndPollMilliseconds = 10;

double UserAndSystemSeconds(double& user) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  user = seconds(usage.ru_utime);
  return seconds(usage.ru_stime);
}

// Resident memory now, in megabytes.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Calls `ended` when the button it watches is enabled after having been disabled.
class SearchEnd : public QObject {
 public:
  explicit SearchEnd(std::function<void()> ended) : ended_(std::move(ended)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) {
      const bool enabled = static_cast<QWidget*>(watched)->isEnabled();
      if (!enabled) wasDisabled_ = true;
      if (enabled && wasDisabled_ && ended_) std::exchange(ended_, nullptr)();
    }
    return false;
  }

 private:
  std::function<void()> ended_;
  bool wasDisabled_ = false;
};

// What the shortened pause notes at the end of each page.
struct PageEnd {
  double cpu = 0;
  double wall = 0;
  double residentMb = 0;
};

std::mutex pageEndsMutex;
std::vector<PageEnd> pageEnds;  // [0] is the click, [i] the end of page i's pause

// Mean CPU and wall time beyond the pause of pages first..last (1-based).
// Prints the figures of pages `first` to `last` and gives their CPU milliseconds a page.
double PrintPages(const char* label, int first, int last, int pauseMs) {
  const std::lock_guard lock(pageEndsMutex);
  const auto count = static_cast<double>(last - first + 1);
  const PageEnd& before = pageEnds.at(static_cast<std::size_t>(first - 1));
  const PageEnd& after = pageEnds.at(static_cast<std::size_t>(last));
  std::printf(
      "zorvane %s: pages=%d-%d cpu_ms_per_page=%.3f wall_overhead_ms_per_page=%.3f "
      "resident_mb_after=%.1f\n",
      label, first, last, 1000 * (after.cpu - before.cpu) / count,
      1000 * (after.wall - before.wall) / count - pauseMs, after.residentMb);
  return 1000 * (after.cpu - before.cpu) / count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: search_bench HOST:PORT KEYWORD PAGES [PAUSE_MS]\n");
    return 2;
  }
  const std::string connectTo =
      std::string("s.taobao.com:443:") + argv[1] + ",h5api.m.taobao.com:443:" + argv[1];
  setenv("ZORVANE_CONNECT_TO", connectTo.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int pages = std::atoi(argv[3]);
  const int pauseMs = argc == 5 ? std::atoi(argv[4]) : -1;
  if (pauseMs >= 0) {
    // Page 0: the pause that paces a request after another answer (before the search API's
    // calls), which the pause after each page already covers in the program: no page ends.
    zorvane::SetPagePauseForTesting([pauseMs](std::int32_t page) {
      if (page == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      const std::lock_guard lock(pageEndsMutex);
      pageEnds.push_back({ProcessCpuSeconds(), WallSeconds(), ResidentMegabytes()});
    });
  }
  zorvane::PrepareStorageHeap();
  QApplication application(argc, argv);
  const auto window = zorvane::CreateMainWindow();
  if (!window) return 1;
  window->findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))->setText(QString::fromUtf8(argv[2]));

  auto* search = window->findChild<QPushButton*>(QString::fromUtf8("按钮1"));
  // The search begins once the window has been shown and painted: start-up has a benchmark of
  // its own. Its last step enables 按钮1 again, and the figures are taken right then, on the
  // GUI thread. Only then is the end of the worker polled for, so that no polling of ours adds
  // to them (the slow poll before is for a search that fails and never disables 按钮1).
  double cpuStart = 0, wallStart = 0, userStart = 0, systemStart = 0;
  double wall = 0, cpu = 0, user = 0, system = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (!zorvane::IsSearchRunning()) QApplication::quit();
  });
  SearchEnd end([&] {
    wall = WallSeconds() - wallStart;
    cpu = ProcessCpuSeconds() - cpuStart;
    system = UserAndSystemSeconds(user) - systemStart;
    user -= userStart;
    poll.start(kEndPollMilliseconds);
  });
  search->installEventFilter(&end);
  QTimer::singleShot(kSettleMilliseconds, [&] {
    {
      const std::lock_guard lock(pageEndsMutex);
      pageEnds.push_back({ProcessCpuSeconds(), WallSeconds(), ResidentMegabytes()});
    }
    systemStart = UserAndSystemSeconds(userStart);
    cpuStart = ProcessCpuSeconds();
    wallStart = WallSeconds();
    search->setFocus(Qt::MouseFocusReason);  // as the user's click on it does
    search->click();
    poll.start(kFailurePollMilliseconds);
  });
  QApplication::exec();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (pauseMs < 0) {
    std::printf(
        "zorvane:       pages=%d cpu_ms_per_page=%.2f wall_overhead_ms_per_page=%.2f "
        "peak_mb=%.1f user_ms_per_page=%.2f system_ms_per_page=%.2f\n",
        pages, 1000 * cpu / pages,
        1000 * (wall - zorvane::kPagePauseMilliseconds / 1000.0 * pages) / pages,
        usage.ru_maxrss / 1024.0, 1000 * user / pages, 1000 * system / pages);
    return 0;
  }
  if (pages < 20 || pageEnds.size() != static_cast<std::size_t>(pages) + 1) {
    std::fprintf(stderr, "search_bench: %zu of %d pages were walked\n", pageEnds.size() - 1, pages);
    return 1;
  }
  const double first = PrintPages("first", 2, 11, pauseMs);
  const double last = PrintPages("last", pages - 9, pages, pauseMs);
  std::printf("zorvane flat: last_vs_first_cpu=%.2f\n", last / first);
  std::printf("zorvane whole: pages=%d peak_mb=%.1f\n", pages, usage.ru_maxrss / 1024.0);
  return 0;
}
