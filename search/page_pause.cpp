/*
 * Pauses between page requests and before a search, and counts down a wait before asking again,
 * each replaceable by a test hook kept under one mutex. PauseAfterPage waits the full page pause,
 * PauseBeforeSearch only what remains of it since the last answer, and WaitBeforeAskingAgain steps
 * in 100 ms delays, checking `stopped` after each.
 */
#include "search/page_pause.h"

#include <mutex>
#include <utility>

#include "platform/windows/gui_services.h"
#include "search/walk.h"

namespace zorvane {
namespace {

std::mutex pauseForTestingMutex;
std::function<void(std::int32_t)> pauseForTesting;  // empty in the program

std::function<void(std::int32_t)> busyWaitForTesting;  // empty in the program

// Returns a copy taken under the lock, so the hook runs without the mutex held while a setter may
// replace it.
std::function<void(std::int32_t)> PauseForTesting() {
  const std::lock_guard lock(pauseForTestingMutex);
  return pauseForTesting;
}

std::function<void(std::int32_t)> BusyWaitForTesting() {
  const std::lock_guard lock(pauseForTestingMutex);
  return busyWaitForTesting;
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

bool WaitBeforeAskingAgain(std::int32_t seconds, const std::function<bool()>& stopped,
                           const std::function<void(std::int32_t left)>& show) {
  constexpr std::int32_t kStep = 100;
  if (stopped()) return false;
  show(seconds);
  if (const std::function<void(std::int32_t)> wait = BusyWaitForTesting()) {
    wait(seconds);
    return !stopped();
  }
  std::int32_t shown = seconds;
  // 64 bits, so seconds times 1000 cannot overflow.
  for (std::int64_t left = std::int64_t{seconds} * 1000; left > 0; left -= kStep) {
    platform::Delay(static_cast<std::int32_t>(left < kStep ? left : kStep));
    if (stopped()) return false;
    // Rounds the time left up to whole seconds: for 3 seconds, at left 2100 it is (2000+999)/1000
    // = 2, so 2 is shown; 0 is never shown.
    const auto whole = static_cast<std::int32_t>((left - kStep + 999) / 1000);
    if (whole != shown && whole > 0) show(shown = whole);
  }
  return true;
}

void SetBusyWaitForTesting(std::function<void(std::int32_t seconds)> wait) {
  const std::lock_guard lock(pauseForTestingMutex);
  busyWaitForTesting = std::move(wait);
}

void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause) {
  const std::lock_guard lock(pauseForTestingMutex);
  pauseForTesting = std::move(pause);
}

}  // namespace zorvane
