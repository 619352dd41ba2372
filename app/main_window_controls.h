// The controls of the main window that the search reads and writes. The shell makes them with
// the window, before its message loop starts, and attaches their widgets; a run with no window
// makes them alone. Either way they do not change while a search runs.
#pragma once

#include "platform/gui/control.h"
#include "text/text.h"

namespace zorvane {

struct MainWindowControls {
  platform::Control 编辑框1 = nullptr;  // the keyword
  platform::Control 编辑框2 = nullptr;  // the page text, out of sight
  platform::Control 按钮1 = nullptr;    // search
  platform::Control 按钮2 = nullptr;    // stop toggle; its caption is the stop flag
  platform::Control 标签2 = nullptr;    // page count
  platform::Control 标签3 = nullptr;    // page being searched
  platform::Control 列表框1 = nullptr;  // the ids found
};

inline MainWindowControls mainWindow;

// A fresh set of these controls, holding the window's first texts, with no widget attached.
[[nodiscard]] MainWindowControls MakeMainWindowControls();

// 按钮2's two captions: "开始" tells a running search to stop; "停止" lets it go on.
inline const Text kStartCaption("\xBF\xAA\xCA\xBC");  // 开始
inline const Text kStopCaption("\xCD\xA3\xD6\xB9");   // 停止

}  // namespace zorvane
