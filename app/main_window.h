// The main window with its nine controls, and the handlers that belong to the shell.
#pragma once

#include <QWidget>
#include <memory>

#include "app/main_window_controls.h"
#include "text/text.h"

namespace zorvane {

// Texts of the window, in code page 936.
inline const Text kWindowCaption(
    "Zorvane \xC3\xE2\xB7\xD1\xB0\xE6- byKelvaro\xB9\xA4\xD7\xF7\xCA\xD2");  // Zorvane 免费版-
                                                                             // byKelvaro工作室
inline const Text kDownloadPage("http://www.kelvaro.com/");

// The window's outer size, frame and title bar included, and the client area left inside it.
inline constexpr int kOuterWidth = 445;
inline constexpr int kOuterHeight = 342;
// The frame is taken as a standard fixed frame with a title bar at 96 dpi without themes: a
// 3-pixel border on every side and a 19-pixel title bar, so the client area is 439 x 317. The
// window manager draws its own frame around this client area.
inline constexpr int kFrameBorder = 3;
inline constexpr int kTitleBar = 19;
inline constexpr int kClientWidth = kOuterWidth - 2 * kFrameBorder;
inline constexpr int kClientHeight = kOuterHeight - kTitleBar - 2 * kFrameBorder;

// Makes the main window with its nine controls, centred on the primary screen, fills
// zorvane::mainWindow and shows the window. Nothing (and mainWindow left empty) when any part
// of it cannot be made. Call on the GUI thread, with the QApplication made.
[[nodiscard]] std::unique_ptr<QWidget> CreateMainWindow();

// 按钮2: a caption of "开始" becomes "停止", any other caption becomes "开始".
void ToggleStopFlag();
// 按钮3: opens the maker's download page in the browser.
void OpenDownloadPage();
// 列表框1's double-click: nothing.
void IgnoreListDoubleClick();

}  // namespace zorvane
