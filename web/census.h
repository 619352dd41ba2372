// The window census: one WindowInfo per visible top-level window of the desktop, in the order
// the window system presents them. A census fills the shared windowCensus of the program state
// while it runs and leaves it empty again; two censuses must never run at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_types.h"
#include "text/text.h"
#include "web/window_info.h"

namespace zorvane {

// The first visible top-level window of process `processId`, or 0 when it shows none.
[[nodiscard]] platform::HWND FindProcessWindow(platform::DWORD processId);

// Replaces `list` with the records of one census and gives their number.
std::int32_t CensusWindows(std::vector<WindowInfo>& list);

// The enumeration callback: records `hwnd` in windowCensus when it is visible. Always gives
// non-zero, so the enumeration goes on; the second value is not used.
platform::BOOL CensusCallback(platform::HWND hwnd, std::intptr_t unused);

// Per-window queries.
[[nodiscard]] platform::DWORD WindowProcessId(platform::HWND hwnd);
[[nodiscard]] platform::DWORD WindowThreadId(platform::HWND hwnd);
[[nodiscard]] Text WindowTitle(platform::HWND hwnd);      // at most 255 bytes
[[nodiscard]] Text WindowClassName(platform::HWND hwnd);  // at most 49 bytes

}  // namespace zorvane
