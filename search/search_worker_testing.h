// Test seams of the search worker, kept apart from its interface: the program never calls them.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvane {

// Takes the place of the pause after each page: the worker calls `pause` on its own thread with
// the number of the page it has just walked, where it would otherwise pause for
// kPagePauseMilliseconds; also with the number of a page that came with no bytes, in the pause
// before it is asked again. A test can look at the window at that moment, or hold the worker
// there. An empty function puts the real pause back. Set it while no search runs.
void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause);

}  // namespace zorvane
