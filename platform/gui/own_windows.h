// Our own top-level widgets as windows, which StartWindowSystem installs for the window queries
// (window_system.h). Internal to platform_gui. Every call may be made from any thread: the
// widgets are read on the GUI thread, and a caller on another thread waits for that.
#pragma once

#include <optional>
#include <vector>

#include "platform/win32_types.h"
#include "platform/windows/window_system.h"

namespace zorvane::platform::own {

// True when a Qt GUI application runs on a platform other than X11 (offscreen, Wayland), so
// that our windows are not on any X display.
[[nodiscard]] bool OffX11();

// Our top-level widgets that have a native window, the active one first; their HWND is winId().
[[nodiscard]] std::vector<HWND> TopLevelWindows();

// What one of our windows is; nothing when `hwnd` is not one of them.
[[nodiscard]] std::optional<OwnWindowFacts> Facts(HWND hwnd);

// The kernel's id of the GUI thread (the thread that made our windows); 0 without a GUI.
[[nodiscard]] DWORD GuiThreadId();

}  // namespace zorvane::platform::own
