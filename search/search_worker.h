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
enum class SearchEnd { kComplete, kNoResult, kUnrecognised, kNetworkError, kStopped, kCheckPage };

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
// Reaches the window through the GUI services only.
[[nodiscard]] SearchReport RunSearch();

// RunSearch with its report dropped: the routine of a search thread.
void SearchWorker();

// True from the moment StartSearch starts a worker until that worker has returned.
[[nodiscard]] bool IsSearchRunning();

}  // namespace zorvane
