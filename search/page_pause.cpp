#include "search/page_pause.h"

#include <mutex>
#include <utility>

#include "platform/windows/gui_services.h"
#include "search/walk.h"

namespace zorvane {
namespace {

std::mutex pauseForTestingMutex;
std::function<void(std::int32_t)> pauseForTesting;  // empty in the program

std::function<void(std::int32_t)> PauseForTesting() {
  const std::lock_guard lock(pauseForTestingMutex);
  return pauseForTesting;
}

}  // namespace

void PauseAfterPage(std::int32_t page) {
  if (const std::function<void(std::int32_t)> pause = PauseForTesting()) {
    pause(page);
  } else {
    platform::Delay(kPagePauseMilliseconds);
  }
}

void PauseBeforeSearch(std::int64_t sinceAnswer) {
  if (const std::function<void(std::int32_t)> pause = PauseForTesting()) {
    pause(0);
  } else if (sinceAnswer >= 0 && sinceAnswer < kPagePauseMilliseconds) {
    platform::Delay(static_cast<std::int32_t>(kPagePauseMilliseconds - sinceAnswer));
  }
}

void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause) {
  const std::lock_guard lock(pauseForTestingMutex);
  pauseForTesting = std::move(pause);
}

}  // namespace zorvane
