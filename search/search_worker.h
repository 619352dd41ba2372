// The seller search: StartSearch, bound to 按钮1's click, runs SearchWorker on a thread of its
// own. The worker walks the marketplace's result pages for the keyword in 编辑框1 and appends
// the Wangwang id of every seller it meets to 列表框1; 按钮2's caption is its stop flag.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace zorvane {

inline constexpr std::int32_t kResultsPerPage = 40;
inline constexpr std::int32_t kPagePauseMilliseconds = 1000;

// Sets 按钮2's caption to "停止" and starts a worker, unless one is running already: two
// workers would share the program state and the page text in 编辑框2, so a click meanwhile
// only sets the caption (which resumes a walk that was told to stop).
void StartSearch();

// How a search ended.
enum class SearchEnd {
  kComplete,      // after its last page (also with no page: "共0页")
  kNoResult,      // the first page held the no-result hint: box 关键词错误
  kUnrecognised,  // the first page held no page count: box 无法识别页面
  kNetworkError,  // the first page came with no bytes: box 网络错误
  kStopped,       // 按钮2 read "开始" where the walk looks at it
  kCheckPage,     // a later page had bytes but no seller at all: box 搜索中断, no page after it
};

// What one search did, for a caller that runs searches without a person watching the window.
// A search that ran to its last page with pages lost is kComplete with lostPages non-empty.
struct SearchReport {
  SearchEnd end = SearchEnd::kComplete;
  std::int32_t pageCount = 0;           // the N of 一共N页 (0 when the count was never read)
  std::int32_t pagesWalked = 0;         // pages whose step was begun
  std::vector<std::int32_t> lostPages;  // pages that came with no bytes twice, in order
  Text title;    // the closing box's title and text (code page 936); empty when no box
  Text message;  // (with lost pages and no other box: the 部分页面缺失 box)
};

// One whole search on the calling thread, exactly as SearchWorker runs it; gives how it ended.
// Reaches the window through the GUI services only, and returns once its closing box, if any,
// has been closed. On the way, a page that comes with no bytes is asked once more after the
// page pause (unless a stop is seen after that pause, which ends the walk); one that comes
// empty twice gives its 40 empty items, is named in lostPages and the walk goes on. A page
// with bytes but no "J_WangWang" in it gives its 40 passes and ends the walk. Every id already
// in 列表框1 stays whatever the end.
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
