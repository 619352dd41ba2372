// own_windows.h for a program that never makes a window (zorvane-batch): it has no windows of
// its own, so the window queries see only the X display's windows, or none. Linked into such a
// program in place of own_windows.cpp, which would bring Qt in with it; a program that links
// both fails to link, by their duplicate definitions.
#include "platform/own_windows.h"

namespace zorvane::platform::own {

bool OffX11() { return false; }

std::vector<HWND> TopLevelWindows() { return {}; }

std::optional<WindowFacts> Facts(HWND) { return std::nullopt; }

DWORD GuiThreadId() { return 0; }

}  // namespace zorvane::platform::own
