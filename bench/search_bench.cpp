// A whole search through the real main window (offscreen) against the marketplace simulator,
// which runs as a process of its own so that its work is not counted: 10 pages of about 300 KB,
// with the real one-second pause after each. Prints the CPU time (user plus system) of this
// process per page, the wall time per page beyond the pause, and the peak resident memory.
//
// usage: search_bench HOST:PORT KEYWORD PAGES
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/shell.h"
#include "platform/codepage.h"
#include "search/search_worker.h"

namespace {

constexpr int kSettleMilliseconds = 500;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: search_bench HOST:PORT KEYWORD PAGES\n");
    return 2;
  }
  const std::string connectTo = std::string("s.taobao.com:80:") + argv[1];
  setenv("ZORVANE_CONNECT_TO", connectTo.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int pages = std::atoi(argv[3]);
  zorvane::PrepareStorageHeap();
  QApplication application(argc, argv);
  const auto window = zorvane::CreateMainWindow();
  if (!window) return 1;
  window->findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))->setText(QString::fromUtf8(argv[2]));

  auto* search = window->findChild<QPushButton*>(QString::fromUtf8("按钮1"));
  // The search begins once the window has been shown and painted: start-up has a benchmark of
  // its own. Its last step enables 按钮1 again, and the figures are taken right then, on the
  // GUI thread, so that no polling of ours adds to them.
  double cpuStart = 0, wall = 0, cpu = 0;
  std::chrono::steady_clock::time_point wallStart;
  SearchEnd end([&] {
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpu = CpuSeconds() - cpuStart;
  });
  search->installEventFilter(&end);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (!zorvane::IsSearchRunning()) QApplication::quit();
  });
  QTimer::singleShot(kSettleMilliseconds, [&] {
    cpuStart = CpuSeconds();
    wallStart = std::chrono::steady_clock::now();
    search->click();
    poll.start(kSettleMilliseconds);
  });
  QApplication::exec();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("zorvane:       pages=%d cpu_ms_per_page=%.2f wall_overhead_ms_per_page=%.2f peak_mb=%.1f\n",
              pages, 1000 * cpu / pages,
              1000 * (wall - zorvane::kPagePauseMilliseconds / 1000.0 * pages) / pages,
              usage.ru_maxrss / 1024.0);
  return 0;
}
