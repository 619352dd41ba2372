#include "search/page_pause.h"

#include <mutex>
#include <utility>

#include "platform/windows/gui_services.h"
#include "search/walk.h"

namespace zorvane {
namespace {

std::mutex pauseForTestingMutex;
std::function<void(std::int32_t)> pauseForTesting;  // empty in the program

}  // namespace

void PauseAfterPage(std::int32_t page) {
  std::function<void(std::int32_t)> pause;
  {
    const std::lock_guard lock(pauseForTestingMutex);
    pause = pauseForTesting;
  }
  if (pause) {
    pause(page);
  } else {
    platform::Delay(kPagePauseMilliseconds);
  }
}

void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause) {
  const std::lock_guard lock(pauseForTestingMutex);
  pauseForTesting = std::move(pause);
}

}  // namespace zorvane
