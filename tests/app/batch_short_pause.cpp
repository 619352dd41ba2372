// zorvane-batch as the tests and benchmarks run it: the same program, with the pause after each
// page shortened to ZORVANE_TEST_PAGE_PAUSE_MS milliseconds (0 when unset) through the search
// worker's test seam, and the waits the marketplace asks for (30 s and more) passed at once. The
// installed program always pauses the full second and waits the full time.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/batch.h"
#include "search/page_pause.h"

int main(int argc, char** argv) {
  const char* setting = std::getenv("ZORVANE_TEST_PAGE_PAUSE_MS");
  const std::chrono::milliseconds pause(setting != nullptr ? std::atoi(setting) : 0);
  zorvane::SetPagePauseForTesting([pause](std::int32_t) { std::this_thread::sleep_for(pause); });
  zorvane::SetBusyWaitForTesting([](std::int32_t) {});
  return zorvane::BatchMain(argc, argv);
}
