// The GUI services that reach the window system only through what it installed.
#include "platform/gui.h"

#include <chrono>
#include <thread>

#include "platform/message_box.h"
#include "platform/window_system.h"

namespace zorvane::platform {

// Gives 0, the failure value of a message box, when no window system is installed; ShowMessage
// turns that into -1.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr ? system->messageBox(owner, text, caption, type) : 0;
}

// `code` carries the MB_* flags; pressing Yes gives IDYES, 6, returned as 6 - IDOK = 5.
std::int32_t ShowMessage(const Text& text, std::int32_t code, const Text& title) {
  UINT type = static_cast<UINT>(code);
  // Task-modal unless the caller asked for system-modal.
  if ((type & MB_SYSTEMMODAL) == 0) type |= MB_TASKMODAL;
  const int pressed = MessageBoxA(0, text.CStr(), title.CStr(), type);
  return pressed == 0 ? -1 : pressed - IDOK;  // IDOK..IDNO are 1..7, the answers 0..6
}

void ProcessEvents() {
  if (const WindowSystem* system = InstalledWindowSystem()) system->processEvents();
}

// A zero or negative pause returns at once without sleeping.
void Delay(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zorvane::platform
