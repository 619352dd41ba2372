// The walk of one search: the search page, the format its answer is written in, the page count,
// and the result pages one by one with a pause after each, every seller given by value to a
// SearchView. The walk keeps its page, offset and address to itself; whoever shows the search
// (the window, the batch run, a test) implements the view.
#pragma once

#include <cstdint>
#include <vector>

#include "search/result_page.h"
#include "search/result_source.h"
#include "text/text.h"

namespace zorvane {

inline constexpr std::int32_t kPagePauseMilliseconds = 1000;

// How a search ended.
enum class SearchEnd {
  kComplete,      // after its last page (also with no page: "共0页")
  kNoResult,      // the first page held the no-result answer: box 关键词错误
  kUnrecognised,  // the first page held no results: box 无法识别页面, with the login question
                  // (or, for an answer of a known format that could not be read, with the
                  // format advice and no question)
  kNetworkError,  // the first page came with no bytes twice: box 网络错误 (or 缺少网络组件)
  kStopped,       // the view asked for a stop where the walk looks at it (a stop seen after
                  // the last page's pause is none: the search is complete)
  kCheckPage,     // a later page had bytes but no seller at all: box 搜索中断, no page after it;
                  // also a first page that holds the marketplace's check, when no cookies came
  kLoginNeeded,   // the marketplace answered that a login is needed (an expired login): on the
                  // first page, when no cookies came; on a later page, box 搜索中断
};

// The waits before a page that the marketplace asked to come back for (a rate limit) is asked
// again, in seconds; still refused after the last, the page is lost.
inline constexpr std::int32_t kBusyWaitSeconds[] = {30, 60, 120};

// What one search did. A search that ran to its last page with pages lost is kComplete with
// lostPages non-empty.
struct SearchReport {
  SearchEnd end = SearchEnd::kComplete;
  std::int32_t pageCount = 0;           // the N of 一共N页 (0 when the count was never read)
  std::int32_t announcedPageCount = 0;  // the page's own count when pageCount was cut to the
                                        // most the marketplace shows; 0 otherwise
  std::int32_t pagesWalked = 0;         // pages whose step was begun
  std::vector<std::int32_t> lostPages;  // pages that came with no bytes twice, in order
  std::int32_t unreadSellers = 0;       // results the walked pages held beyond their passes
  Text title;    // the closing box's title and text (code page 936); empty when no box
  Text message;  // (with lost pages and no other box: the 部分页面缺失 box)
  // Where the marketplace offers its check, when the search ended on one that named it.
  Text checkAddress;
};

// One seller as the walk found it.
struct FoundSeller {
  SellerItem item;        // an empty nick for a pass that found none (the list's empty line)
  std::int32_t page = 0;  // the page of the walk, 1-based
};

// Who shows a search. Every call comes from the walk's thread, in the order listed for a page.
class SearchView {
 public:
  virtual ~SearchView() = default;

  // True when the search is to stop. Asked before each seller is added and after each pause; a
  // view may also take its own steps there (the window lets a new search begin).
  [[nodiscard]] virtual bool StopRequested() = 0;
  // The first page was read: `pageCount` pages follow. Before it, nothing of the view changed.
  virtual void ShowCount(std::int32_t pageCount) = 0;
  // Page `page` of the walk is begun.
  virtual void ShowPage(std::int32_t page) = 0;
  // An answer came: the search page, or page `page` of the walk (0 for the search page, and for
  // the first page of a format that asks it itself, such as the search API's).
  virtual void PageReceived(std::int32_t page, const FetchedPage& fetched) = 0;
  // One seller, in list order.
  virtual void AddSeller(const FoundSeller& seller) = 0;
  // The pause after page `page` (also before a page that came with no bytes is asked again;
  // page 0 for the search page).
  virtual void Pause(std::int32_t page) = 0;
  // The first page held no results. Asks whether to bring in login cookies; true once they
  // came, and the walk then begins again from the search page.
  [[nodiscard]] virtual bool AskForLogin(const Text& title, const Text& question) = 0;
  // The box that closes the search; the walk returns once it was closed.
  virtual void ShowBox(const Text& title, const Text& message) = 0;
  // The marketplace asked to come back later for page `page` (0: the first page of the search):
  // waits `seconds` before it is asked again; false when a stop ended the wait. This one waits
  // with WaitBeforeAskingAgain (page_pause.h), asking StopRequested, and shows nothing; a view
  // that shows the wait does it there.
  [[nodiscard]] virtual bool WaitBeforeAskingAgain(std::int32_t page, std::int32_t seconds);
};

// The whole search for `keyword` (code page 936): fetches the search page and reads it in the
// format it is written in (a search page that comes with no bytes is asked once more after a
// pause, Pause(0), and a stop seen there ends the walk; a format that asks its first page itself
// asks it after a pause, Pause(0), too); on the no-result answer, no results, or nothing at all,
// it shows its box (the login question for no results, the format advice instead for a page of a
// known format that its reader cannot read) and ends. Otherwise ShowCount, then, when the first
// page is to be asked again (the markup's walk from offset 0), Pause(0); then pages 1 to N, each:
// ShowPage, the fetch (page 1 of a format whose first answer is that page is not asked again),
// PageReceived, AddSeller for each seller (a stop seen before one leaves the page), Pause, and a
// stop seen after the pause ends the walk. A page that comes with no bytes is asked once more
// after a pause (a stop seen before or after it ends the walk); one empty twice gives the empty
// passes of its format, is named in lostPages, and the walk goes on. A page with bytes and no
// seller gives its passes and ends the walk with 搜索中断. Lost pages are named in a 部分页面缺失
// box at the end, after what kept the last of them out when it is known. A page the marketplace
// asks to come back for (a rate limit) is asked again after each of the kBusyWaitSeconds waits
// (WaitBeforeAskingAgain; a stop there ends the walk), then is lost. A login answer ends the walk
// as kLoginNeeded, a check as kCheckPage with its address in the report; on the first page, after
// the question whether to bring in cookies. Nothing already given to the view is taken back.
//   SearchReport report = Walk(Text("dress~10~check@4"), view);
//   // report.end == SearchEnd::kCheckPage, report.pagesWalked == 4
[[nodiscard]] SearchReport Walk(const Text& keyword, SearchView& view);

}  // namespace zorvane
