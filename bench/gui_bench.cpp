// The GUI services as the search worker uses them, on the real main window (offscreen): from a
// worker thread while the GUI thread runs its loop. Each figure is the CPU time of the whole
// process (both threads) per operation, and the worker's wall time beside it; a write counts
// until it has reached its widget.
//
// The last figures are one page's 40 appends to 列表框1 while it already holds 0, 1,000 and
// 4,000 ids, counted until the list has been laid out and painted again: everything the appends
// cost, on either thread.
//
// Prints one line per figure: "gui: NAME cpu_us=... wall_us=...".
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/shell.h"
#include "bench/clocks.h"
#include "app/main_window_controls.h"
#include "platform/gui/gui_handover.h"
#include "platform/windows/gui_services.h"

namespace {

using zorvane::mainWindow;
using zorvane::Text;
namespace platform = zorvane::platform;

struct Cost {
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

void Print(const char* name, const Cost& cost, int operations) {
  std::printf("gui: %-28s cpu_us=%.2f wall_us=%.2f\n", name, 1e6 * cost.cpuSeconds / operations,
              1e6 * cost.wallSeconds / operations);
  std::fflush(stdout);
}

// Runs `operation` `count` times on this (worker) thread, then waits until the writes have
// reached the widgets; gives the cost per operation.
void Measure(const char* name, int count, const std::function<void()>& operation) {
  const double cpu = ProcessCpuSeconds();
  const double wall = WallSeconds();
  for (int i = 0; i < count; ++i) operation();
  platform::WaitForWrites();
  Print(name, {ProcessCpuSeconds() - cpu, WallSeconds() - wall}, count);
}

Text Page() {
  std::string page;
  while (page.size() < 300 * 1024) page += "<a class=\"J_WangWang\">\xB5\xEA\xD6\xF7</a>\n";
  return Text(std::string_view(page));
}

// Tells the worker when 列表框1 has been painted: counts the paints of its viewport, each
// counted once the paint is over (the count is raised by a call queued behind the paint).
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* viewport) : QObject(viewport) {
    viewport->installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      QMetaObject::invokeMethod(
          this,
          [this] {
            const std::lock_guard lock(mutex_);
            ++paints_;
            painted_.notify_all();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

  int Paints() {
    const std::lock_guard lock(mutex_);
    return paints_;
  }

  // Waits until the list has been painted more than `seen` times.
  void WaitBeyond(int seen) {
    std::unique_lock lock(mutex_);
    painted_.wait(lock, [&] { return paints_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable painted_;
  int paints_ = 0;
};

// One page's 40 appends to a list that holds `held` ids, until laid out and painted, on a list
// refilled beforehand (not counted).
Cost AppendOnce(QListWidget* list, PaintCounter* paints, const QStringList& ids) {
  int seen = paints->Paints();
  platform::RunOnGuiThread([&] {
    list->clear();
    list->addItems(ids);
  });
  paints->WaitBeyond(seen);
  seen = paints->Paints();
  const double cpu = ProcessCpuSeconds();
  const double wall = WallSeconds();
  for (int i = 0; i < 40; ++i) {
    platform::AppendItem(mainWindow.列表框1, Text("\xB5\xEA\xD6\xF7tb123456"));  // 店主tb123456
  }
  platform::WaitForWrites();
  paints->WaitBeyond(seen);
  return {ProcessCpuSeconds() - cpu, WallSeconds() - wall};
}

// The appends to lists of each size in `helds`, the median of `rounds` rounds each. The sizes
// take turns round by round, so that whatever else the machine does falls on all of them alike.
void MeasureAppends(QListWidget* list, PaintCounter* paints, const std::vector<int>& helds,
                    int rounds) {
  std::vector<QStringList> ids(helds.size());
  for (std::size_t size = 0; size < helds.size(); ++size) {
    // Ids like those appended, so that the rows in sight cost the same to paint either way.
    for (int i = 0; i < helds[size]; ++i) {
      ids[size].push_back(QString::fromUtf8("店主tb%1").arg(100000 + i));
    }
  }
  std::vector<std::vector<Cost>> costs(helds.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t size = 0; size < helds.size(); ++size) {
      costs[size].push_back(AppendOnce(list, paints, ids[size]));
    }
  }
  for (std::size_t size = 0; size < helds.size(); ++size) {
    std::sort(costs[size].begin(), costs[size].end(),
              [](const Cost& a, const Cost& b) { return a.cpuSeconds < b.cpuSeconds; });
    const std::string name = "append_40_to_" + std::to_string(helds[size]);
    Print(name.c_str(), costs[size][costs[size].size() / 2], 1);
  }
}

void RunFigures(QListWidget* list, PaintCounter* paints) {
  const Text page = Page();
  const Text caption("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2\x31\xD2\xB3");  // 当前查找1页
  Measure("read_caption", 100000, [] { (void)platform::ReadCaption(mainWindow.按钮2); });
  platform::WriteContent(mainWindow.编辑框2, page);
  Measure("read_kept_page", 100000, [] { (void)platform::ReadContent(mainWindow.编辑框2); });
  Measure("hand_over", 2000, [] { platform::RunOnGuiThread([] {}); });
  Measure("write_label_caption", 2000, [&] { platform::WriteCaption(mainWindow.标签3, caption); });
  Measure("write_page", 200, [&] { platform::WriteContent(mainWindow.编辑框2, page); });
  MeasureAppends(list, paints, {0, 1000, 4000}, 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zorvane::PrepareStorageHeap();
  QApplication app(argc, argv);
  const std::unique_ptr<QWidget> window = zorvane::CreateMainWindow();
  if (!window) return 1;
  auto* list = window->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
  auto* paints = new PaintCounter(list->viewport());
  // The figures play the worker; this thread stays the GUI thread running its loop.
  std::thread worker([&] {
    RunFigures(list, paints);
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  worker.join();
  return 0;
}
