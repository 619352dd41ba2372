// The window's search: StartSearch, bound to 按钮1's click, runs SearchWorker on a thread of its
// own. The worker walks the result pages (search/walk.h) for the keyword in 编辑框1 and shows
// them on the window: every seller's Wangwang id appended to 列表框1 (and its row to the search's
// table, search_table.h), the page count in 标签2, the page being searched in 标签3; 按钮2's
// caption is its stop flag.
#pragma once

#include "search/walk.h"

namespace zorvane {

// Sets 按钮2's caption to "停止" and starts a worker, unless one is running already: two
// workers would share the program state and the page text in 编辑框2, so a click meanwhile
// only sets the caption (which resumes a walk that was told to stop).
void StartSearch();

// One whole search on the calling thread, exactly as SearchWorker runs it; gives how it ended.
// Reads 编辑框1 once, and shows the walk on the window's controls: 按钮1 disabled from the first
// page read (or from StartSearch), 列表框1 cleared then, 标签2 and 标签3 as the walk goes, each
// page's text in 编辑框2, and the program state (encodedKeyword, searchUrl, resultOffset) as
// each request leaves it. Returns once its closing box, if any, has been closed.
//   SearchReport report = RunSearch();  // "dress", page 4 a slider check of 10:
//   // report.end == SearchEnd::kCheckPage, report.pagesWalked == 4; 列表框1: pages 1-3, 40 empty
[[nodiscard]] SearchReport RunSearch();

// RunSearch with its report dropped: the routine of a search thread.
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
