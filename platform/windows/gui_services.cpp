// The GUI services that reach the window system only through what it installed.
#include "platform/windows/gui_services.h"

#include <chrono>
#include <thread>

#include "platform/windows/message_box.h"
#include "platform/windows/window_system.h"

namespace zorvane::platform {

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr ? system->messageBox(owner, text, caption, type) : 0;
}

std::int32_t ShowMessage(const Text& text, UINT code, const Text& title) {
  // A style with neither modality flag is made task-modal; a system-modal style is kept as given.
  if ((code & MB_SYSTEMMODAL) == 0) code |= MB_TASKMODAL;
  const int pressed = MessageBoxA(0, text.CStr(), title.CStr(), code);
  // MessageBoxA's 0 (no box shown) becomes kNoAnswer; any button id is shifted so IDOK gives 0,
  // e.g. IDYES 6 gives kAnswerYes 5.
  return pressed == 0 ? kNoAnswer : pressed - IDOK;
}

void ProcessEvents() {
  if (const WindowSystem* system = InstalledWindowSystem()) system->processEvents();
}

void Delay(std::int32_t milliseconds) {
  // Zero and negative delays return at once without sleeping.
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zorvane::platform
