// The GUI services as the search worker uses them: from a worker thread while the GUI thread
// runs its loop. A caption read and a read of a kept 300 KB page cost no hand-over; a caption
// write, a list append and a bare hand-over each make one round trip to the GUI thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <thread>

#include "platform/gui.h"
#include "platform/gui_handover.h"

namespace zorvane::platform {
namespace {

struct Window {
  QWidget window;
  QPushButton* button = new QPushButton(&window);
  QLabel* label = new QLabel(&window);
  QPlainTextEdit* page = new QPlainTextEdit(&window);
  QListWidget* list = new QListWidget(&window);
};
Window* window = nullptr;

Control AsControl(QWidget* widget) { return reinterpret_cast<Control>(widget); }

Text Page() {
  std::string page;
  while (page.size() < 300 * 1024) page += "<a class=\"J_WangWang\">\xB5\xEA\xD6\xF7</a>\n";
  return Text(std::string_view(page));
}

void BM_ReadCaption(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadCaption(AsControl(window->button)));
}
BENCHMARK(BM_ReadCaption)->Unit(benchmark::kMicrosecond);

void BM_ReadKeptPage(benchmark::State& state) {
  WriteContent(AsControl(window->page), Page());
  for (auto _ : state) benchmark::DoNotOptimize(ReadContent(AsControl(window->page)));
}
BENCHMARK(BM_ReadKeptPage)->Unit(benchmark::kMicrosecond);

void BM_HandOver(benchmark::State& state) {
  for (auto _ : state) RunOnGuiThread([] {});
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond);

void BM_WriteLabelCaption(benchmark::State& state) {
  const Text caption("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2\x31\xD2\xB3");  // 当前查找1页
  for (auto _ : state) WriteCaption(AsControl(window->label), caption);
}
BENCHMARK(BM_WriteLabelCaption)->Unit(benchmark::kMicrosecond);

// One page's 40 appends to a list that already holds range(0) ids.
void BM_AppendPage(benchmark::State& state) {
  const Control list = AsControl(window->list);
  const auto held = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RunOnGuiThread([held] {
      window->list->setUniformItemSizes(true);  // as the main window's list
      window->list->clear();
      for (int i = 0; i < held; ++i) window->list->addItem(QStringLiteral("tb%1").arg(i));
    });
    state.ResumeTiming();
    for (int i = 0; i < 40; ++i) AppendItem(list, Text("tb123456"));
  }
  ClearList(list);
}
BENCHMARK(BM_AppendPage)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_WritePage(benchmark::State& state) {
  const Text page = Page();
  for (auto _ : state) WriteContent(AsControl(window->page), page);
}
BENCHMARK(BM_WritePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane::platform

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zorvane::platform::Window window;
  window.window.show();
  zorvane::platform::window = &window;
  // The benchmarks play the worker; this thread stays the GUI thread running its loop.
  std::thread worker([&app] {
    benchmark::RunSpecifiedBenchmarks();
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  worker.join();
  benchmark::Shutdown();
  return 0;
}
