#include "app/search_worker.h"

#include <atomic>
#include <mutex>

#include "app/main_window_controls.h"
#include "app/search_table.h"
#include "app/unrecognised_page.h"
#include "platform/codepage/codepage.h"
#include "platform/windows/gui_services.h"
#include "platform/windows/message_box.h"
#include "search/page_pause.h"
#include "text/text.h"
#include "web/charset.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

const Text kAllTogether("\xD2\xBB\xB9\xB2");                   // 一共
const Text kNowSearching("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2");  // 当前查找
const Text kPageWord("\xD2\xB3");                              // 页
const Text kBusy("\xCC\xD4\xB1\xA6\xCF\xDE\xC1\xF7\xA3\xAC");      // 淘宝限流，
const Text kSecondsThenPage("\xC3\xEB\xBA\xF3\xD6\xD8\xCA\xD4\xB5\xDA");  // 秒后重试第

// 是否将收到的页面保存到文件，以便报告新的页面格式？（只保存页面本身，不含Cookie）
const Text kSaveQuestion(
    "\xCA\xC7\xB7\xF1\xBD\xAB\xCA\xD5\xB5\xBD\xB5\xC4\xD2\xB3\xC3\xE6\xB1\xA3\xB4\xE6\xB5"
    "\xBD\xCE\xC4\xBC\xFE\xA3\xAC\xD2\xD4\xB1\xE3\xB1\xA8\xB8\xE6\xD0\xC2\xB5\xC4\xD2\xB3"
    "\xC3\xE6\xB8\xF1\xCA\xBD\xA3\xBF\xA3\xA8\xD6\xBB\xB1\xA3\xB4\xE6\xD2\xB3\xC3\xE6\xB1"
    "\xBE\xC9\xED\xA3\xAC\xB2\xBB\xBA\xAC"
    "Cookie\xA3\xA9");
const Text kSavedTo("\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xBD ");          // 已保存到
const Text kNotSaved("\xCE\xB4\xC4\xDC\xB1\xA3\xB4\xE6\xA3\xBA");  // 未能保存：

// The buttons of the box that asks whether to bring in login cookies, and its answer 是.
constexpr platform::UINT kYesNoQuestion = platform::MB_YESNO | platform::MB_ICONQUESTION;
constexpr std::int32_t kYes = platform::kAnswerYes;

// Which search may use the program state and the window's controls. One search at a time holds
// its turn: from StartSearch, which disables 按钮1, until the worker steps back, when it enables
// 按钮1 again. It steps back when it has seen the stop, and when all it has left to do is show its
// closing box and end. A click on 按钮1 then starts a new search at once, with a turn of its own;
// a worker that stepped back and finds its turn taken ends without another write.
std::mutex turnMutex;
std::uint64_t currentTurn = 0;   // the turn of the latest search started
bool turnHeld = false;           // its worker has not stepped back
std::uint64_t startingTurn = 0;  // handed from StartSearch to the worker it starts

std::atomic<int> workersRunning{0};
std::atomic<bool (*)()> loginCookieAsker{nullptr};

// The window as one search shows it. All of the turn's rules live here: the walk only asks
// whether to stop, and every write of a search whose turn was taken is dropped.
class WindowView final : public SearchView {
 public:
  // `turn` 0: a search that StartSearch did not start, which owns the window throughout.
  // `keyword`: the search's, in code page 936, for the rows of the search's table.
  WindowView(std::uint64_t turn, const Text& keyword)
      : turn_(turn),
        keyword_(platform::EncodeCodePage(
            platform::CP_UTF8, platform::DecodeCodePage(platform::CP_GBK, keyword.View()))) {}

  bool StopRequested() override {
    if (Superseded()) return true;
    if (steppedBack_) {
      // Stepped back at a stop: taken back within the pause, the stop lets the walk go on,
      // holding 按钮1 again.
      TakeTurnBack();
      if (!StopCaption()) {
        platform::SetDisabled(mainWindow.按钮1, true);
        return false;
      }
    } else if (!StopCaption()) {
      return false;
    }
    StepBack();
    return true;
  }

  void ShowCount(std::int32_t pageCount) override {
    if (Superseded()) return;
    platform::SetDisabled(mainWindow.按钮1, true);
    platform::ClearList(mainWindow.列表框1);
    ClearSearchTable();
    platform::WriteCaption(mainWindow.标签2,
                           JoinText({kAllTogether, ToText(pageCount), kPageWord}));
  }

  void ShowPage(std::int32_t page) override {
    if (Superseded()) return;
    platform::WriteCaption(mainWindow.标签3, JoinText({kNowSearching, ToText(page), kPageWord}));
  }

  void PageReceived(std::int32_t page, const FetchedPage& fetched) override {
    if (Superseded()) return;
    encodedKeyword = fetched.request.encodedKeyword;
    searchUrl = fetched.request.address;
    // Raised for every page begun, as soon as it came: a search started after this one's stop
    // finds it raised.
    resultOffset = page == 0 ? fetched.request.offset : fetched.request.nextOffset;
    platform::WriteContent(mainWindow.编辑框2, ToText(fetched.body));
    lastBody_ = fetched.body;
  }

  void AddSeller(const FoundSeller& seller) override {
    if (Superseded()) return;
    platform::AppendItem(mainWindow.列表框1, seller.item.nick);
    if (!seller.item.nick.IsEmpty()) {
      AddToSearchTable(SellerRowOf(keyword_, seller, UtcNow()));
    }
  }

  void Pause(std::int32_t page) override { PauseAfterPage(page); }

  // 标签3 counts the wait down: "淘宝限流，30秒后重试第4页"; then names the page again (a wait for
  // the first page, before the count, names page 1 and leaves the label as it ends).
  bool WaitBeforeAskingAgain(std::int32_t page, std::int32_t seconds) override {
    const std::int32_t shown = page > 0 ? page : 1;
    const bool waited = zorvane::WaitBeforeAskingAgain(
        seconds, [this] { return StopRequested(); },
        [this, shown](std::int32_t left) {
          if (Superseded()) return;
          platform::WriteCaption(mainWindow.标签3, JoinText({kBusy, ToText(left), kSecondsThenPage,
                                                            ToText(shown), kPageWord}));
        });
    if (waited && page > 0) ShowPage(page);
    return waited;
  }

  bool AskForLogin(const Text& title, const Text& question) override {
    if (Superseded()) return false;
    // 按钮1 stays held while the box is open, since the search may go on.
    const bool yes = platform::ShowMessage(question, kYesNoQuestion, title) == kYes;
    if (!yes) {
      OfferToSave(title);
      return false;
    }
    bool (*const ask)() = loginCookieAsker.load();
    return ask != nullptr && ask();
  }

  // The box is all the search has left to do: it steps back first.
  void ShowBox(const Text& title, const Text& message) override {
    if (Superseded()) return;
    StepBack();
    platform::ShowMessage(message, platform::MB_OK, title);
  }

  // Lets a new search begin, and enables 按钮1 for it, unless one has begun already.
  void StepBack() {
    if (Superseded()) return;
    {
      const std::lock_guard lock(turnMutex);
      if (turn_ != 0 && currentTurn == turn_) turnHeld = false;
    }
    steppedBack_ = true;
    platform::SetDisabled(mainWindow.按钮1, false);
  }

 private:
  static bool StopCaption() { return platform::ReadCaption(mainWindow.按钮2) == kStartCaption; }

  // True once a new search began after this one stepped back: that one owns the window and the
  // program state from then on.
  bool Superseded() {
    if (superseded_ || !steppedBack_ || turn_ == 0) return superseded_;
    const std::lock_guard lock(turnMutex);
    superseded_ = currentTurn != turn_;
    return superseded_;
  }

  // Holds the turn again after stepping back; Superseded() has found it still ours.
  void TakeTurnBack() {
    if (turn_ != 0) {
      const std::lock_guard lock(turnMutex);
      turnHeld = true;
    }
    steppedBack_ = false;
  }

  // Once the user declined to bring in cookies: whether to keep the page that was not
  // recognised, for a report of a new format; a box says where it went, or why it did not.
  void OfferToSave(const Text& title) {
    if (BytesLength(lastBody_) == 0 ||
        platform::ShowMessage(kSaveQuestion, kYesNoQuestion, title) != kYes) {
      return;
    }
    std::string path;
    const std::string reason = SaveUnrecognisedPage(lastBody_, path);
    platform::ShowMessage(reason.empty() ? JoinText({kSavedTo, Utf8ToAnsi(Text(path))})
                                         : JoinText({kNotSaved, Utf8ToAnsi(Text(reason))}),
                          0, title);
  }

  const std::uint64_t turn_;
  Bytes lastBody_;             // the last answer received
  const std::string keyword_;  // UTF-8
  bool steppedBack_ = false;
  bool superseded_ = false;
};

// The search of the turn `turn`.
SearchReport RunSearchOfTurn(std::uint64_t turn) {
  const Text keyword = platform::ReadContent(mainWindow.编辑框1);
  WindowView view(turn, keyword);
  SearchReport report = Walk(keyword, view);
  view.StepBack();
  return report;
}

void RunWorker() {
  std::uint64_t turn = 0;
  {
    const std::lock_guard lock(turnMutex);
    turn = startingTurn;
  }
  static_cast<void>(RunSearchOfTurn(turn));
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

SearchReport RunSearch() { return RunSearchOfTurn(0); }

void SearchWorker() { static_cast<void>(RunSearch()); }

void SetLoginCookieAsker(bool (*ask)()) { loginCookieAsker = ask; }

}  // namespace zorvane
