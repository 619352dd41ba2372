/*
 * Shows a blocking message box and returns the pressed button as a zero-based code.
 */
#include "web/reminder_box.h"

#include "platform/windows/message_box.h"
#include "platform/windows/user32.h"
#include "web/census.h"

namespace zorvane {

std::int32_t ReminderBox(const Text& message, std::int32_t buttons, const Text& caption,
                         std::optional<platform::HWND> owner) {
  const platform::HWND window = owner ? *owner : FindProcessWindow(platform::GetCurrentProcessId());
  const int pressed = platform::MessageBoxA(window, message.CStr(), caption.CStr(),
                                            static_cast<platform::UINT>(buttons));
  // IDOK is 1, so OK maps to 0 and MessageBoxA's failure result 0 maps to -1.
  return pressed - platform::IDOK;
}

}  // namespace zorvane
