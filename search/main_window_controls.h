// The controls of the main window that the search reads and writes. The shell fills these in
// when it creates the window, before its message loop starts; they do not change afterwards.
#pragma once

#include "platform/gui.h"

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

}  // namespace zorvane
