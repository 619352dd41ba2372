// Where the services that work without a window system (message boxes, the event pump and the
// window queries, as calls) meet the window system's side, which platform_gui installs once the
// application object is made (StartWindowSystem). Until then, and in a program that never
// installs it, no box is shown, no event is handled and the process has no windows of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32_types.h"

namespace zorvane::platform {

// What one of our own windows is.
struct OwnWindowFacts {
  bool visible = false;
  std::u16string title;
  std::u16string className;  // the application's name, as Qt gives it to X11 windows
};

struct WindowSystem {
  // MessageBoxA's box (message_box.h), shown on the GUI thread while the caller waits.
  int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type) = nullptr;
  // Handles the events waiting in the calling thread's own queue.
  void (*processEvents)() = nullptr;
  // True when our windows are not on any X display (Qt runs offscreen, or on Wayland).
  bool (*offX11)() = nullptr;
  // Our top-level windows that have a native window, the active one first.
  std::vector<HWND> (*ownTopLevelWindows)() = nullptr;
  // What one of our windows is; nothing when `hwnd` is not one of them.
  std::optional<OwnWindowFacts> (*ownWindowFacts)(HWND hwnd) = nullptr;
  // The kernel's id of the GUI thread, the one that made our windows.
  DWORD (*guiThreadId)() = nullptr;
};

// Installs the window system's side; the first call counts and later ones are ignored.
void InstallWindowSystem(const WindowSystem& system);
// The installed side, or nullptr.
[[nodiscard]] const WindowSystem* InstalledWindowSystem();

}  // namespace zorvane::platform
