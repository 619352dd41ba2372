#include "search/walk.h"

#include <memory>
#include <utility>

#include "platform/http/wininet.h"
#include "search/markup_reader.h"
#include "search/page_pause.h"

namespace zorvane {
namespace {

// The boxes' texts are code page 936.
const Text kNoResultMessage(
    "\xBA\xDC\xB1\xA7\xC7\xB8\xA3\xAC\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB7\xFB\xBA\xCF\xCC\xF5\xBC"
    "\xFE\xB5\xC4\xB1\xA6\xB1\xB4 ");  // 很抱歉，没有找到符合条件的宝贝 (ending in a space)
const Text kNoResultTitle("\xB9\xD8\xBC\xFC\xB4\xCA\xB4\xED\xCE\xF3");  // 关键词错误
const Text kNetworkErrorMessage(
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xCB\xD1\xCB\xF7\xB7\xFE\xCE\xF1\xC6\xF7\xA3\xAC\xC7"
    "\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xC2\xE7\xBA\xF3\xD6\xD8\xCA\xD4");  // 无法连接到搜索服务器，请检查网络后重试
const Text kNetworkErrorTitle("\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3");  // 网络错误
// 缺少网络组件 libcurl，无法访问网页。请安装 Debian 软件包 libcurl4 后重试
const Text kNoHttpLibraryMessage(
    "\xC8\xB1\xC9\xD9\xCD\xF8\xC2\xE7\xD7\xE9\xBC\xFE libcurl\xA3\xAC\xCE\xDE\xB7\xA8"
    "\xB7\xC3\xCE\xCA\xCD\xF8\xD2\xB3\xA1\xA3\xC7\xEB\xB0\xB2\xD7\xB0 Debian \xC8\xED\xBC"
    "\xFE\xB0\xFC libcurl4 \xBA\xF3\xD6\xD8\xCA\xD4");
const Text kNoHttpLibraryTitle("\xC8\xB1\xC9\xD9\xCD\xF8\xC2\xE7\xD7\xE9\xBC\xFE");  // 缺少网络组件
// 未能识别搜索结果页面，可能需要登录或验证。\n是否现在导入浏览器中的登录Cookie后重试？
const Text kUnrecognisedQuestion(
    "\xCE\xB4\xC4\xDC\xCA\xB6\xB1\xF0\xCB\xD1\xCB\xF7\xBD\xE1\xB9\xFB\xD2\xB3\xC3\xE6\xA3\xAC\xBF"
    "\xC9\xC4\xDC\xD0\xE8\xD2\xAA\xB5\xC7\xC2\xBC\xBB\xF2\xD1\xE9\xD6\xA4\xA1\xA3\n\xCA\xC7\xB7\xF1"
    "\xCF\xD6\xD4\xDA\xB5\xBC\xC8\xEB\xE4\xAF\xC0\xC0\xC6\xF7\xD6\xD0\xB5\xC4\xB5\xC7\xC2\xBC"
    "Cookie\xBA\xF3\xD6\xD8\xCA\xD4\xA3\xBF");
const Text kCheckTitle("\xCC\xD4\xB1\xA6\xD2\xAA\xC7\xF3\xD1\xE9\xD6\xA4");  // 淘宝要求验证
// 淘宝要求先通过它的验证（滑块等），这是它对程序访问的判断，已登录时也会如此。
// 是否现在导入在浏览器中通过验证后的Cookie再重试？
const Text kCheckQuestion(
    "\xCC\xD4\xB1\xA6\xD2\xAA\xC7\xF3\xCF\xC8\xCD\xA8\xB9\xFD\xCB\xFC\xB5\xC4\xD1\xE9\xD6\xA4"
    "\xA3\xA8\xBB\xAC\xBF\xE9\xB5\xC8\xA3\xA9\xA3\xAC\xD5\xE2\xCA\xC7\xCB\xFC\xB6\xD4\xB3\xCC"
    "\xD0\xF2\xB7\xC3\xCE\xCA\xB5\xC4\xC5\xD0\xB6\xCF\xA3\xAC\xD2\xD1\xB5\xC7\xC2\xBC\xCA\xB1"
    "\xD2\xB2\xBB\xE1\xC8\xE7\xB4\xCB\xA1\xA3\n\xCA\xC7\xB7\xF1\xCF\xD6\xD4\xDA\xB5\xBC\xC8\xEB"
    "\xD4\xDA\xE4\xAF\xC0\xC0\xC6\xF7\xD6\xD0\xCD\xA8\xB9\xFD\xD1\xE9\xD6\xA4\xBA\xF3\xB5\xC4"
    "Cookie\xD4\xD9\xD6\xD8\xCA\xD4\xA3\xBF");
const Text kLoginTitle("\xD0\xE8\xD2\xAA\xB5\xC7\xC2\xBC");  // 需要登录
// 淘宝答复登录已过期，需要重新登录。\n是否现在导入浏览器中的登录Cookie后重试？
const Text kLoginQuestion(
    "\xCC\xD4\xB1\xA6\xB4\xF0\xB8\xB4\xB5\xC7\xC2\xBC\xD2\xD1\xB9\xFD\xC6\xDA\xA3\xAC\xD0\xE8"
    "\xD2\xAA\xD6\xD8\xD0\xC2\xB5\xC7\xC2\xBC\xA1\xA3\n\xCA\xC7\xB7\xF1\xCF\xD6\xD4\xDA\xB5\xBC"
    "\xC8\xEB\xE4\xAF\xC0\xC0\xC6\xF7\xD6\xD0\xB5\xC4\xB5\xC7\xC2\xBC"
    "Cookie\xBA\xF3\xD6\xD8\xCA\xD4\xA3\xBF");
const Text kUnrecognisedTitle("\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xD2\xB3\xC3\xE6");  // 无法识别页面
// 页面格式已变化，本程序读不懂这一页，登录或验证也无济于事；请更新本程序后再试
const Text kFormatAdvice(
    "\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD\xD2\xD1\xB1\xE4\xBB\xAF\xA3\xAC\xB1\xBE\xB3\xCC\xD0\xF2"
    "\xB6\xC1\xB2\xBB\xB6\xAE\xD5\xE2\xD2\xBB\xD2\xB3\xA3\xAC\xB5\xC7\xC2\xBC\xBB\xF2\xD1\xE9"
    "\xD6\xA4\xD2\xB2\xCE\xDE\xBC\xC3\xD3\xDA\xCA\xC2\xA3\xBB\xC7\xEB\xB8\xFC\xD0\xC2\xB1\xBE"
    "\xB3\xCC\xD0\xF2\xBA\xF3\xD4\xD9\xCA\xD4");
const Text kInterruptedTitle("\xCB\xD1\xCB\xF7\xD6\xD0\xB6\xCF");  // 搜索中断
// 没有找到任何旺旺，可能需要登录、验证，或页面格式已变化；搜索已停止，已找到的旺旺都保留在列表中
const Text kInterruptedAfterPage(
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xC8\xCE\xBA\xCE\xCD\xFA\xCD\xFA\xA3\xAC\xBF\xC9\xC4"
    "\xDC\xD0\xE8\xD2\xAA\xB5\xC7\xC2\xBC\xA1\xA2\xD1\xE9\xD6\xA4\xA3\xAC\xBB\xF2\xD2\xB3"
    "\xC3\xE6\xB8\xF1\xCA\xBD\xD2\xD1\xB1\xE4\xBB\xAF\xA3\xBB\xCB\xD1\xCB\xF7\xD2\xD1\xCD"
    "\xA3\xD6\xB9\xA3\xAC\xD2\xD1\xD5\xD2\xB5\xBD\xB5\xC4\xCD\xFA\xCD\xFA\xB6\xBC\xB1\xA3"
    "\xC1\xF4\xD4\xDA\xC1\xD0\xB1\xED\xD6\xD0");
const Text kLostPagesTitle("\xB2\xBF\xB7\xD6\xD2\xB3\xC3\xE6\xC8\xB1\xCA\xA7");  // 部分页面缺失
// 未能取得（网络错误），其余页面的旺旺都在列表中
const Text kLostPagesAfterList(
    "\xCE\xB4\xC4\xDC\xC8\xA1\xB5\xC3\xA3\xA8\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3\xA3\xA9\xA3"
    "\xAC\xC6\xE4\xD3\xE0\xD2\xB3\xC3\xE6\xB5\xC4\xCD\xFA\xCD\xFA\xB6\xBC\xD4\xDA\xC1\xD0"
    "\xB1\xED\xD6\xD0");
const Text kPageOrdinal("\xB5\xDA");  // 第
const Text kListComma("\xA1\xA2");    // 、
const Text kPageWord("\xD2\xB3");     // 页
const Text kLineBreak("\n");

// A box's text with what the reader found lacking put before it.
Text WithProblem(const Text& problem, const Text& message) {
  return problem.IsEmpty() ? message : JoinText({problem, kLineBreak, message});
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

// The walk of one search, its report built on the way.
class Walker {
 public:
  Walker(const Text& keyword, SearchView& view) : keyword_(keyword), view_(view) {}

  SearchReport Run() {
    std::unique_ptr<ResultSource> source;
    std::int32_t pageCount = 0;
    if (!ReadFirstPage(source, pageCount)) return std::move(report_);
    report_.pageCount = pageCount;
    view_.ShowCount(pageCount);
    // Every request but the first comes a pause after the answer before it: the walk's first
    // page too, where it is asked again after the count's answer.
    if (pageCount > 0 && source->Asks(1)) {
      view_.Pause(0);
      if (view_.StopRequested()) return End(SearchEnd::kStopped);
    }
    for (std::int32_t page = 1; page <= pageCount; ++page) {
      view_.ShowPage(page);
      report_.pagesWalked = page;
      FetchedPage fetched = Fetch(*source, page);
      if (BytesLength(fetched.body) == 0) {
        // A stop seen before or after this pause ends the walk, as after any page's pause: the
        // page is not asked for again, and is not counted as lost.
        if (view_.StopRequested()) return End(SearchEnd::kStopped);
        view_.Pause(page);
        if (view_.StopRequested()) return End(SearchEnd::kStopped);
        fetched = Fetch(*source, page);
        if (BytesLength(fetched.body) == 0) {
          report_.lostPages.push_back(page);
          if (!fetched.problem.IsEmpty()) fetchProblem_ = fetched.problem;
        }
      }
      ResultPage sellers = source->ReadSellers(fetched.body);
      if (sellers.busy && !WaitOutBusy(*source, page, fetched, sellers)) {
        return End(SearchEnd::kStopped);
      }
      report_.unreadSellers += sellers.unreadItems;
      const bool passesDone = AddSellers(sellers, page);
      if (BytesLength(fetched.body) > 0 && sellers.kind != PageKind::kResults) {
        // A page the marketplace put in place of the results (a login wall, a check, a changed
        // layout): every later page would be the same. No pause: no request follows to be
        // paced. A stop seen at a seller or since wins.
        if (!passesDone || view_.StopRequested()) return End(SearchEnd::kStopped);
        // Its box alone closes the search; pages lost before it are in the report's lostPages.
        report_.checkAddress = sellers.checkAddress;
        return Close(sellers.kind == PageKind::kLogin ? SearchEnd::kLoginNeeded
                                                      : SearchEnd::kCheckPage,
                     kInterruptedTitle,
                     WithProblem(sellers.problem, JoinText({kPageOrdinal, ToText(page), kPageWord,
                                                            kInterruptedAfterPage})));
      }
      view_.Pause(page);
      // After the last page's pause every page is in: a stop seen there stops nothing.
      if (view_.StopRequested() && page < pageCount) return End(SearchEnd::kStopped);
    }
    return End(SearchEnd::kComplete);
  }

 private:
  FetchedPage Fetch(ResultSource& source, std::int32_t page) {
    FetchedPage fetched = source.Fetch(page);
    view_.PageReceived(page, fetched);
    return fetched;
  }

  // The search page and the first page of its format, until it holds results: false, with the
  // report closed, when the search ends there. A first page with no results asks for login
  // cookies and, once they came, starts again.
  bool ReadFirstPage(std::unique_ptr<ResultSource>& source, std::int32_t& pageCount) {
    for (;;) {
      FetchedPage searchPage = FetchSearchPage(keyword_, 0, kMarkupPageSize);
      view_.PageReceived(0, searchPage);
      if (BytesLength(searchPage.body) == 0) {
        // Asked once more after a pause, as a later page is; a stop seen there ends the walk.
        view_.Pause(0);
        if (view_.StopRequested()) {
          report_.end = SearchEnd::kStopped;
          return false;
        }
        searchPage = FetchSearchPage(keyword_, 0, kMarkupPageSize);
        view_.PageReceived(0, searchPage);
      }
      if (BytesLength(searchPage.body) == 0) return NetworkError(searchPage.problem);
      source = ChooseSource(keyword_, searchPage);
      if (source->FirstAsks()) {
        // Its own request comes a pause after the search page's answer.
        view_.Pause(0);
        if (view_.StopRequested()) {
          report_.end = SearchEnd::kStopped;
          return false;
        }
      }
      const Text searchAddress = searchPage.request.address;
      const FetchedPage first = source->First(std::move(searchPage));
      // A format that asks its first page itself shows that answer too.
      if (first.request.address != searchAddress) view_.PageReceived(0, first);
      if (BytesLength(first.body) == 0) return NetworkError(first.problem);
      ResultPage read = source->ReadFirst(first.body);
      for (std::int32_t seconds : kBusyWaitSeconds) {
        if (!read.busy) break;
        if (!view_.WaitBeforeAskingAgain(0, seconds)) {
          report_.end = SearchEnd::kStopped;
          return false;
        }
        const FetchedPage again = source->Fetch(1);
        view_.PageReceived(0, again);
        if (BytesLength(again.body) == 0) return NetworkError(again.problem);
        read = source->ReadFirst(again.body);
      }
      switch (read.kind) {
        case PageKind::kResults:
          pageCount = read.pageCount;
          report_.announcedPageCount = read.announcedPageCount;
          return true;
        case PageKind::kNoResult:
          Box(SearchEnd::kNoResult, kNoResultTitle, kNoResultMessage);
          return false;
        case PageKind::kLogin:
        case PageKind::kCheck:
        case PageKind::kUnrecognised:
          break;
      }
      if (read.formatChanged) {
        // An answer of a known format that its reader cannot read: no login would change it.
        Box(SearchEnd::kUnrecognised, kUnrecognisedTitle, WithProblem(read.problem, kFormatAdvice));
        return false;
      }
      // A check or a login answer says so; anything else is a page no reader knows.
      const Text& title = read.kind == PageKind::kCheck   ? kCheckTitle
                          : read.kind == PageKind::kLogin ? kLoginTitle
                                                          : kUnrecognisedTitle;
      const Text question = WithProblem(read.problem, read.kind == PageKind::kCheck ? kCheckQuestion
                                                      : read.kind == PageKind::kLogin
                                                          ? kLoginQuestion
                                                          : kUnrecognisedQuestion);
      report_.checkAddress = read.checkAddress;
      if (view_.AskForLogin(title, question)) continue;
      report_.end = read.kind == PageKind::kCheck   ? SearchEnd::kCheckPage
                    : read.kind == PageKind::kLogin ? SearchEnd::kLoginNeeded
                                                    : SearchEnd::kUnrecognised;
      report_.title = title;
      report_.message = question;
      return false;
    }
  }

  // Page `page` was refused for a rate limit: asked again after each wait of kBusyWaitSeconds
  // until it is not; still refused after the last wait, or come with no bytes, it is a lost
  // page with the empty passes of its format. False when a stop ended a wait.
  bool WaitOutBusy(ResultSource& source, std::int32_t page, FetchedPage& fetched,
                   ResultPage& sellers) {
    for (std::int32_t seconds : kBusyWaitSeconds) {
      if (!view_.WaitBeforeAskingAgain(page, seconds)) return false;
      fetched = Fetch(source, page);
      sellers = source.ReadSellers(fetched.body);
      if (!sellers.busy && BytesLength(fetched.body) > 0) return true;
      if (!sellers.busy) break;
    }
    report_.lostPages.push_back(page);
    if (!fetched.problem.IsEmpty()) fetchProblem_ = fetched.problem;
    fetched.body = Bytes();
    sellers = source.ReadSellers(fetched.body);
    return true;
  }

  // Without libcurl no fetch can work: the box names what is missing, not the network. What
  // kept the answer out, when known, comes first.
  bool NetworkError(const Text& problem) {
    if (!platform::HttpClientLoaded()) {
      Box(SearchEnd::kNetworkError, kNoHttpLibraryTitle, kNoHttpLibraryMessage);
    } else {
      Box(SearchEnd::kNetworkError, kNetworkErrorTitle, WithProblem(problem, kNetworkErrorMessage));
    }
    return false;
  }

  // Gives the page's sellers to the view; false when a stop left the page.
  bool AddSellers(const ResultPage& sellers, std::int32_t page) {
    for (const SellerItem& item : sellers.items) {
      if (view_.StopRequested()) return false;
      view_.AddSeller({item, page});
    }
    return true;
  }

  // Notes the closing box in the report and shows it.
  void Box(SearchEnd end, const Text& title, const Text& message) {
    report_.end = end;
    report_.title = title;
    report_.message = message;
    view_.ShowBox(title, message);
  }

  SearchReport Close(SearchEnd end, const Text& title, const Text& message) {
    Box(end, title, message);
    return std::move(report_);
  }

  // The end of a walk not cut short by a page with no sellers: the pages lost on the way are
  // named in a box.
  SearchReport End(SearchEnd end) {
    if (report_.lostPages.empty()) {
      report_.end = end;
      return std::move(report_);
    }
    return Close(end, kLostPagesTitle,
                 WithProblem(fetchProblem_, LostPagesMessage(report_.lostPages)));
  }

  const Text& keyword_;
  SearchView& view_;
  SearchReport report_;
  Text fetchProblem_;  // what kept the latest lost page out, when known
};

}  // namespace

bool SearchView::WaitBeforeAskingAgain(std::int32_t, std::int32_t seconds) {
  return zorvane::WaitBeforeAskingAgain(
      seconds, [this] { return StopRequested(); }, [](std::int32_t) {});
}

SearchReport Walk(const Text& keyword, SearchView& view) { return Walker(keyword, view).Run(); }

}  // namespace zorvane
