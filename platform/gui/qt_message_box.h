// MessageBoxA's box over QMessageBox, which the window system's side installs (gui_widgets.cpp).
// Internal to the platform layer.
#pragma once

#include "platform/windows/message_box.h"

namespace zorvane::platform {

// Shows the box of MessageBoxA (message_box.h) on the GUI thread while a caller on another thread
// waits; 0 when none could be shown (no QApplication, or the program is shutting down).
int ShowQtMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace zorvane::platform
