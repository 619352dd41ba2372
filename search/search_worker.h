// The seller search: StartSearch, bound to 按钮1's click, runs SearchWorker on a thread of its
// own. The worker walks the marketplace's result pages for the keyword in 编辑框1 and appends
// the Wangwang id of every seller it meets to 列表框1; 按钮2's caption is its stop flag.
#pragma once

#include <cstdint>

namespace zorvane {

inline constexpr std::int32_t kResultsPerPage = 40;
inline constexpr std::int32_t kPagePauseMilliseconds = 1000;

// Sets 按钮2's caption to "停止" and starts a worker, unless one is running already: two
// workers would share the program state and the page text in 编辑框2, so a click meanwhile
// only sets the caption (which resumes a walk that was told to stop).
void StartSearch();

// One whole search, on the calling thread. Reaches the window through the GUI services only.
void SearchWorker();

// True from the moment StartSearch starts a worker until that worker has returned.
[[nodiscard]] bool IsSearchRunning();

// When the first page is no result page (a login wall, a check, an error page), the worker asks
// in a 是/否 box whether to bring in the browser's login cookies. On 是 it calls `ask` on its own
// thread; `ask` gives true once cookies have been brought in (the user pressed 确定), and the
// worker then searches the same keyword again from its first page. False, 否, or no `ask` set
// (nullptr, the default): the search ends there. Set it while no search runs.
void SetLoginCookieAsker(bool (*ask)());

}  // namespace zorvane
