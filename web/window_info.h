// WindowInfo: what the window census records of one visible top-level window.
#pragma once

#include "platform/win32_types.h"
#include "text/text.h"

namespace zorvane {

struct WindowInfo {
  platform::HWND hwnd = 0;
  platform::DWORD processId = 0;
  platform::DWORD threadId = 0;
  Text title;      // at most 255 bytes
  Text className;  // at most 49 bytes
};

}  // namespace zorvane
