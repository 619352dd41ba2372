// The window and process queries: the top-level windows of the desktop and what each one is.
// On X11 these are the display's client windows (any process's); without an X display they are
// our own top-level widgets only. A window's HWND is its X window id, or the widget's winId().
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace zorvane::platform {

using LPARAM = std::intptr_t;
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Calls `callback` once per top-level window, the top of the stack first, on the calling
// thread, until it gives 0. Gives non-zero when every window was handed over, 0 when the
// callback stopped it or the windows could not be listed.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM value);
// Non-zero when the window is shown (mapped).
BOOL IsWindowVisible(HWND hwnd);
// The id of the thread that made the window (our GUI thread for our windows, 0 when unknown);
// the owning process's id (0 when unknown) goes to *processId when that is not nullptr.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// The window's title in code page 936, cut to capacity - 1 bytes and zero-terminated. Gives
// the number of bytes written without the zero.
int GetWindowTextA(HWND hwnd, char* buffer, int capacity);
// The class part of the window's class name, cut and terminated the same way.
int GetClassNameA(HWND hwnd, char* buffer, int capacity);
DWORD GetCurrentProcessId();

}  // namespace zorvane::platform
