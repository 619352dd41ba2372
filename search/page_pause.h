// The pause after each result page, which paces the requests to the marketplace.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvane {

// Pauses kPagePauseMilliseconds (walk.h) after page `page`, handling the calling thread's window
// messages meanwhile; or calls the function set by SetPagePauseForTesting instead.
void PauseAfterPage(std::int32_t page);

// Paces the first request of a search that follows another request: returns once
// kPagePauseMilliseconds have passed since that request's answer came, `sinceAnswer`
// milliseconds ago (at once when they have), so that keywords are asked no faster than pages.
// Calls the function set by SetPagePauseForTesting with page 0 instead, when one is set.
//   PauseBeforeSearch(200);  // waits 800 ms
void PauseBeforeSearch(std::int64_t sinceAnswer);

// Waits `seconds` before a page that the marketplace asked to come back for (a rate limit) is
// asked again, handling the calling thread's window messages meanwhile: calls `stopped` every
// tenth of a second and returns false at once when it says true; calls `show` with the whole
// seconds left, `seconds` first, each time that number changes. True once the wait is over. Calls
// the function set by SetBusyWaitForTesting instead of waiting, when one is set (`show` with
// `seconds` and `stopped` are still called, once each).
//   WaitBeforeAskingAgain(30, [&] { return stop; }, [&](int left) { Show(left); });
[[nodiscard]] bool WaitBeforeAskingAgain(std::int32_t seconds, const std::function<bool()>& stopped,
                                         const std::function<void(std::int32_t left)>& show);

// Test seam, never called by the program: takes the place of the waits of WaitBeforeAskingAgain,
// called on the waiting thread with the wait's length in seconds. An empty function puts the
// real wait back. Set it while no search runs.
void SetBusyWaitForTesting(std::function<void(std::int32_t seconds)> wait);

// Test seam, never called by the program: takes the place of the pause after each page. The
// pause's caller calls `pause` on its own thread with the number of the page it has just walked
// (also with the number of a page that came with no bytes, in the pause before it is asked
// again; with 0 in the pause before a search). A test can look at the window at that moment, or
// hold the walk there. An empty function puts the real pause back. Set it while no search runs.
void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause);

}  // namespace zorvane
