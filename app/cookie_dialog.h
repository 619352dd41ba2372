// The dialog "登录Cookie": the user brings in the marketplace cookies of a browser session that
// is logged in (the Cookie request header's value, or a cookies.txt file), so that the searches
// go past the login wall. Reached from 列表框1's context menu and from the search worker's
// question when a first page is no result page. Also the start-up's share of the cookies: the
// remembered file and `--cookies FILE`.
#pragma once

#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace zorvane {

// Makes the dialog, not yet shown, owned by `parent` (none: a window of its own). On 确定 it
// reads the field (web/cookie_import.h), stores the cookies, writes the remembered file when
// 记住 is ticked, closes with Accepted and shows, in a box that does not wait, what it did:
// "已导入 12 个Cookie，忽略 3 个其他网站的". Bad input, all of it refused, is named in the dialog,
// which stays open. 从文件导入… puts a cookies.txt file's text into the field; 从浏览器读取…
// lists the browser profiles found under the home folder (web/browser_cookies.h) and takes the
// marketplace's cookies of the one chosen as 确定 takes a pasted text; 清除 removes the
// remembered file and the marketplace's cookies from the store.
[[nodiscard]] QDialog* CreateLoginCookieDialog(QWidget* parent);

// What the dialog's box says after 确定: "已导入 N 个Cookie，忽略 M 个其他网站的", and
// "，另有 K 个已过期" after it when there were expired ones.
[[nodiscard]] std::string ImportSummary(int imported, int otherSites, int expired);

// From the search worker's thread: opens the dialog on the GUI thread and waits until it is
// closed. True when cookies were brought in (确定). False when it was cancelled, and at once on
// the GUI thread itself or once the program is shutting down.
bool AskForLoginCookies();

// The GUI's command line: only `--cookies FILE` and `--cookies-from-browser BROWSER[:PROFILE]`
// (or `--cookies=FILE`, ...) are read; every other argument is left alone. `error` (UTF-8) when
// one comes without its value.
struct GuiArguments {
  std::optional<std::string> cookiesFile;
  std::optional<std::string> cookiesFromBrowser;
  std::string error;
};
[[nodiscard]] GuiArguments ReadGuiArguments(int argc, char** argv);

// At start-up, on the GUI thread before the main window is made: the remembered cookies, then
// those of `cookiesFile`, then those of the browser profile `cookiesFromBrowser` names, each into
// the cookie store. A remembered file that is refused (others may read it, another user owns it,
// bad content), a cookies file and a browser's cookies that are refused are each named in a box
// that says why; none of them is then used.
void LoadStartupCookies(const GuiArguments& arguments);

}  // namespace zorvane
