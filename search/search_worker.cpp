#include "search/search_worker.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/http/wininet.h"
#include "platform/windows/gui_services.h"
#include "search/main_window_controls.h"
#include "search/search_address.h"
#include "search/search_worker_testing.h"
#include "text/text.h"
#include "web/fetch.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

// The marketplace's pages and the captions are code page 936 text.
const Text kNoResultHint(
    "\xCA\xCA\xB5\xB1\xC9\xBE\xBC\xF5\xBB\xF2\xB8\xFC\xB8\xC4\xCB\xD1\xCB\xF7\xB9\xD8\xBC\xFC\xB4"
    "\xCA");  // 适当删减或更改搜索关键词
const Text kNoResultMessage(
    "\xBA\xDC\xB1\xA7\xC7\xB8\xA3\xAC\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB7\xFB\xBA\xCF\xCC\xF5\xBC"
    "\xFE\xB5\xC4\xB1\xA6\xB1\xB4 ");  // 很抱歉，没有找到符合条件的宝贝 (ending in a space)
const Text kNoResultTitle("\xB9\xD8\xBC\xFC\xB4\xCA\xB4\xED\xCE\xF3");  // 关键词错误
const Text kNetworkErrorMessage(
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xCB\xD1\xCB\xF7\xB7\xFE\xCE\xF1\xC6\xF7\xA3\xAC\xC7"
    "\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xC2\xE7\xBA\xF3\xD6\xD8\xCA\xD4");  // 无法连接到搜索服务器，请检查网络后重试
const Text kNetworkErrorTitle("\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3");  // 网络错误
const Text kNoHttpLibraryMessage(
    "\xC8\xB1\xC9\xD9\xCD\xF8\xC2\xE7\xD7\xE9\xBC\xFE libcurl\xA3\xAC\xCE\xDE\xB7\xA8"
    "\xB7\xC3\xCE\xCA\xCD\xF8\xD2\xB3\xA1\xA3\xC7\xEB\xB0\xB2\xD7\xB0 Debian \xC8\xED\xBC"
    "\xFE\xB0\xFC libcurl4 \xBA\xF3\xD6\xD8\xCA\xD4");  // 缺少网络组件
                                                        // libcurl，无法访问网页。请安装 Debian
                                                        // 软件包 libcurl4 后重试
const Text kNoHttpLibraryTitle("\xC8\xB1\xC9\xD9\xCD\xF8\xC2\xE7\xD7\xE9\xBC\xFE");  // 缺少网络组件
const Text kUnrecognisedQuestion(
    "\xCE\xB4\xC4\xDC\xCA\xB6\xB1\xF0\xCB\xD1\xCB\xF7\xBD\xE1\xB9\xFB\xD2\xB3\xC3\xE6\xA3\xAC\xBF"
    "\xC9\xC4\xDC\xD0\xE8\xD2\xAA\xB5\xC7\xC2\xBC\xBB\xF2\xD1\xE9\xD6\xA4\xA1\xA3\n\xCA\xC7\xB7\xF1"
    "\xCF\xD6\xD4\xDA\xB5\xBC\xC8\xEB\xE4\xAF\xC0\xC0\xC6\xF7\xD6\xD0\xB5\xC4\xB5\xC7\xC2\xBC"
    "Cookie\xBA\xF3\xD6\xD8\xCA\xD4\xA3\xBF");  // 未能识别搜索结果页面，可能需要登录或验证。\n是否现在导入浏览器中的登录Cookie后重试？
const Text kUnrecognisedTitle("\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xD2\xB3\xC3\xE6");  // 无法识别页面
const Text kInterruptedTitle("\xCB\xD1\xCB\xF7\xD6\xD0\xB6\xCF");                   // 搜索中断
const Text kInterruptedAfterPage(
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xC8\xCE\xBA\xCE\xCD\xFA\xCD\xFA\xA3\xAC\xBF\xC9\xC4"
    "\xDC\xD0\xE8\xD2\xAA\xB5\xC7\xC2\xBC\xA1\xA2\xD1\xE9\xD6\xA4\xA3\xAC\xBB\xF2\xD2\xB3"
    "\xC3\xE6\xB8\xF1\xCA\xBD\xD2\xD1\xB1\xE4\xBB\xAF\xA3\xBB\xCB\xD1\xCB\xF7\xD2\xD1\xCD"
    "\xA3\xD6\xB9\xA3\xAC\xD2\xD1\xD5\xD2\xB5\xBD\xB5\xC4\xCD\xFA\xCD\xFA\xB6\xBC\xB1\xA3"
    "\xC1\xF4\xD4\xDA\xC1\xD0\xB1\xED\xD6\xD0");  // 没有找到任何旺旺，可能需要登录、验证，或页面格式已变化；搜索已停止，已找到的旺旺都保留在列表中
const Text kLostPagesTitle("\xB2\xBF\xB7\xD6\xD2\xB3\xC3\xE6\xC8\xB1\xCA\xA7");  // 部分页面缺失
const Text kLostPagesAfterList(
    "\xCE\xB4\xC4\xDC\xC8\xA1\xB5\xC3\xA3\xA8\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3\xA3\xA9\xA3"
    "\xAC\xC6\xE4\xD3\xE0\xD2\xB3\xC3\xE6\xB5\xC4\xCD\xFA\xCD\xFA\xB6\xBC\xD4\xDA\xC1\xD0"
    "\xB1\xED\xD6\xD0");  // 未能取得（网络错误），其余页面的旺旺都在列表中
const Text kPageOrdinal("\xB5\xDA");                           // 第
const Text kListComma("\xA1\xA2");                             // 、
const Text kTotalWord("\xB9\xB2");                             // 共
const Text kPageWord("\xD2\xB3");                              // 页
const Text kAllTogether("\xD2\xBB\xB9\xB2");                   // 一共
const Text kNowSearching("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2");  // 当前查找
const Text kMarker("J_WangWang");
const Text kLinkClose("</a>");
const Text kLinkOpen(">");

constexpr std::int32_t kTotalWordLength = 2;  // the count begins right after "共"

// Which search may use the program state and the window's controls. One search at a time holds
// its turn: from StartSearch, which disables 按钮1, until the worker steps back, when it enables
// 按钮1 again. It steps back when it has seen the stop, and when all it has left to do is show its
// closing box and end. A click on 按钮1 then starts a new search at once, with a turn of its own;
// a worker that stepped back and finds its turn taken ends without another write.
std::mutex turnMutex;
std::uint64_t currentTurn = 0;          // the turn of the latest search started
bool turnHeld = false;                  // its worker has not stepped back
std::uint64_t startingTurn = 0;         // handed from StartSearch to the worker it starts
thread_local std::uint64_t myTurn = 0;  // 0 on a thread that StartSearch did not start

std::atomic<int> workersRunning{0};
std::atomic<bool (*)()> loginCookieAsker{nullptr};

// The buttons of the box that asks whether to bring in login cookies, and its answer 是.
constexpr platform::UINT kYesNoQuestion = platform::MB_YESNO | platform::MB_ICONQUESTION;
constexpr std::int32_t kYes = platform::kAnswerYes;

// Set by SetPagePauseForTesting; empty in the program.
std::mutex pauseForTestingMutex;
std::function<void(std::int32_t)> pauseForTesting;

Text PageText() { return platform::ReadContent(mainWindow.编辑框2); }

bool StopRequested() { return platform::ReadCaption(mainWindow.按钮2) == kStartCaption; }

// The worker lets a new search begin, and enables 按钮1 for it.
void StepBack() {
  {
    const std::lock_guard lock(turnMutex);
    if (myTurn != 0 && currentTurn == myTurn) turnHeld = false;
  }
  platform::SetDisabled(mainWindow.按钮1, false);
}

// After stepping back: true, with the turn held again, unless a new search has begun meanwhile.
// Always true for a search that StartSearch did not start.
bool TakeTurnBack() {
  const std::lock_guard lock(turnMutex);
  if (myTurn == 0) return true;
  if (currentTurn != myTurn) return false;
  turnHeld = true;
  return true;
}

// Fetches the current search address into 编辑框2; gives the number of bytes that came.
std::int32_t FetchPage() {
  BuildSearchUrl();
  const Bytes body = 网页_访问(searchUrl);
  platform::WriteContent(mainWindow.编辑框2, ToText(body));
  return BytesLength(body);
}

// The ids of one page, from its last seller to its first: the text between the ">" and the
// "</a>" that come last before each "J_WangWang". Exactly 40 passes; a pass that finds no id
// appends an empty item. A stop seen before a pass leaves the passes; the page step still ends as
// every page step does. Gives false when a stop left the passes.
bool CollectIds() {
  std::int32_t marker = FindTextReverse(PageText(), kMarker);
  for (std::int32_t pass = 1; pass <= kResultsPerPage; ++pass) {
    if (StopRequested()) return false;
    const std::int32_t close = FindTextReverse(PageText(), kLinkClose, marker);
    const std::int32_t open = FindTextReverse(PageText(), kLinkOpen, close);
    platform::AppendItem(mainWindow.列表框1, TextMid(PageText(), open + 1, close - open - 1));
    marker = FindTextReverse(PageText(), kMarker, close);
  }
  return true;
}

// The pause after page `page`.
void PauseAfterPage(std::int32_t page) {
  std::function<void(std::int32_t)> pause;
  {
    std::lock_guard lock(pauseForTestingMutex);
    pause = pauseForTesting;
  }
  if (pause) {
    pause(page);
  } else {
    platform::Delay(kPagePauseMilliseconds);
  }
}

// Shows the box that closes a search, and notes it in `report`. The box is all the worker has
// left to do: it steps back first.
SearchReport CloseWithBox(SearchReport report, SearchEnd end, const Text& title,
                          const Text& message) {
  StepBack();
  platform::ShowMessage(message, platform::MB_OK, title);
  report.end = end;
  report.title = title;
  report.message = message;
  return report;
}

// "第6、9页未能取得（网络错误），其余页面的旺旺都在列表中" for pages 6 and 9.
Text LostPagesMessage(const std::vector<std::int32_t>& pages) {
  TextBuilder message;
  message.Append(kPageOrdinal.View());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) message.Append(kListComma.View());
    message.Append(ToText(pages[i]).View());
  }
  message.Append(kPageWord.View()).Append(kLostPagesAfterList.View());
  return message.Finish();
}

// The end of a walk whose worker stepped back at a stop and found a new search begun.
SearchReport Superseded(SearchReport report) {
  report.end = SearchEnd::kStopped;
  return report;
}

// The end of a walk that was not cut short by a page with no sellers: 按钮1 enabled, and the
// pages lost on the way named in a box.
SearchReport EndWalk(SearchReport report, SearchEnd end) {
  if (report.lostPages.empty()) {
    StepBack();
    report.end = end;
    return report;
  }
  const Text message = LostPagesMessage(report.lostPages);
  return CloseWithBox(std::move(report), end, kLostPagesTitle, message);
}

void RunWorker() {
  {
    const std::lock_guard lock(turnMutex);
    myTurn = startingTurn;
  }
  SearchWorker();
  // The worker's writes go to the window without waiting; the search has ended once they are
  // there.
  platform::WaitForWrites();
  --workersRunning;
}

}  // namespace

void StartSearch() {
  platform::WriteCaption(mainWindow.按钮2, kStopCaption);
  {
    const std::lock_guard lock(turnMutex);
    if (turnHeld) return;
    startingTurn = ++currentTurn;
    turnHeld = true;
  }
  platform::SetDisabled(mainWindow.按钮1, true);
  ++workersRunning;
  if (!platform::StartThread(&RunWorker)) {
    --workersRunning;
    {
      const std::lock_guard lock(turnMutex);
      turnHeld = false;
    }
    platform::SetDisabled(mainWindow.按钮1, false);
  }
}

bool IsSearchRunning() { return workersRunning > 0; }

SearchReport RunSearch() {
  encodedKeyword = EncodeKeyword(platform::ReadContent(mainWindow.编辑框1));
  std::int32_t totalAt = -1;
  std::int32_t countEnd = -1;
  for (;;) {
    // Every search starts at its keyword's first result; an offset carried over from an earlier
    // search would skip that many results of this one.
    resultOffset = 0;

    // First page: the no-result hint, or the page count.
    if (FetchPage() == 0) {
      // Without libcurl no fetch can work: the box names what is missing, not the network.
      if (!platform::HttpClientLoaded()) {
        return CloseWithBox({}, SearchEnd::kNetworkError, kNoHttpLibraryTitle,
                            kNoHttpLibraryMessage);
      }
      return CloseWithBox({}, SearchEnd::kNetworkError, kNetworkErrorTitle, kNetworkErrorMessage);
    }
    if (FindText(PageText(), kNoResultHint) != -1) {
      return CloseWithBox({}, SearchEnd::kNoResult, kNoResultTitle, kNoResultMessage);
    }
    // A first page with no "共", or no "页" after it, is no result page: a login wall, a check,
    // an error page or a layout this reading does not know. The box says so and offers to bring
    // in the browser's login cookies, holding 按钮1 meanwhile, since the search may go on; unless
    // they come, the search ends as the no-result path ends, leaving the window as it was.
    totalAt = FindText(PageText(), kTotalWord);
    countEnd = totalAt == -1 ? -1 : FindText(PageText(), kPageWord, totalAt + kTotalWordLength);
    if (countEnd != -1) break;
    const bool yes =
        platform::ShowMessage(kUnrecognisedQuestion, kYesNoQuestion, kUnrecognisedTitle) == kYes;
    bool (*const ask)() = loginCookieAsker.load();
    if (!yes || ask == nullptr || !ask()) {
      StepBack();
      SearchReport report;
      report.end = SearchEnd::kUnrecognised;
      report.title = kUnrecognisedTitle;
      report.message = kUnrecognisedQuestion;
      return report;
    }
  }
  const std::int32_t countStart = totalAt + kTotalWordLength;
  platform::SetDisabled(mainWindow.按钮1, true);
  const std::int32_t pageCount =
      ToInteger(ToNumber(TextMid(PageText(), countStart, countEnd - countStart)));
  SearchReport report;
  report.pageCount = pageCount;
  platform::ClearList(mainWindow.列表框1);
  platform::WriteCaption(mainWindow.标签2, JoinText({kAllTogether, ToText(pageCount), kPageWord}));

  // The page walk. A page that comes with no bytes is asked once more after a pause, and is
  // lost when the second answer is empty too: its passes give empty items and the walk goes
  // on. A page with bytes but no seller at all is a page the marketplace put in place of the
  // results (a login wall, a check, a changed layout): every later page would be the same, so
  // the walk ends there.
  for (std::int32_t page = 1; page <= pageCount; ++page) {
    platform::WriteCaption(mainWindow.标签3, JoinText({kNowSearching, ToText(page), kPageWord}));
    report.pagesWalked = page;
    std::int32_t bytes = FetchPage();
    if (bytes == 0) {
      // A stop seen after this pause ends the walk, as after any page's pause: the page is not
      // asked for again, and is not counted as lost.
      PauseAfterPage(page);
      if (StopRequested()) {
        resultOffset += kResultsPerPage;
        return EndWalk(std::move(report), SearchEnd::kStopped);
      }
      bytes = FetchPage();
      if (bytes == 0) report.lostPages.push_back(page);
    }
    const bool sellerless = bytes > 0 && FindText(PageText(), kMarker) == -1;
    const bool passesDone = CollectIds();
    resultOffset += kResultsPerPage;
    // A stop seen in the passes lets a new search begin at once; the page step still ends as
    // every page step does, unless a new search has begun by then: that one owns the window
    // and the program state, and this one ends without another write. Taken back within the
    // pause, the stop lets the walk go on, holding 按钮1 again.
    if (!passesDone) StepBack();
    if (sellerless) {
      // No pause: no request follows to be paced. A stop seen at a pass or since wins.
      if (!passesDone && !TakeTurnBack()) return Superseded(std::move(report));
      if (!passesDone || StopRequested()) return EndWalk(std::move(report), SearchEnd::kStopped);
      return CloseWithBox(std::move(report), SearchEnd::kCheckPage, kInterruptedTitle,
                          JoinText({kPageOrdinal, ToText(page), kPageWord, kInterruptedAfterPage}));
    }
    PauseAfterPage(page);
    if (!passesDone && !TakeTurnBack()) return Superseded(std::move(report));
    if (StopRequested()) return EndWalk(std::move(report), SearchEnd::kStopped);
    if (!passesDone) platform::SetDisabled(mainWindow.按钮1, true);
  }
  return EndWalk(std::move(report), SearchEnd::kComplete);
}

void SearchWorker() { static_cast<void>(RunSearch()); }

void SetLoginCookieAsker(bool (*ask)()) { loginCookieAsker = ask; }

// --- Test seams (search_worker_testing.h) ------------------------------------------------------

void SetPagePauseForTesting(std::function<void(std::int32_t page)> pause) {
  std::lock_guard lock(pauseForTestingMutex);
  pauseForTesting = std::move(pause);
}

}  // namespace zorvane
