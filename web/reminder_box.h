// The reminder box: a message box owned, unless told otherwise, by the first visible top-level
// window of our own process. The page fetch routine refuses a bad argument through it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win32_types.h"
#include "text/text.h"

namespace zorvane {

inline const Text kReminderCaption("\xD3\xD1\xC7\xE9\xCC\xE1\xD0\xD1");  // 友情提醒

// Shows `message` with the buttons and icon of the style code `buttons` (0: an OK button) and
// blocks until the box is closed. A left-out owner is FindProcessWindow of our own process (no
// owner when we show no window); a given caption is passed unchanged. Gives the platform's
// button id minus 1: OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4, Yes 5, No 6; -1 when no box
// could be shown.
std::int32_t ReminderBox(const Text& message, std::int32_t buttons = 0,
                         const Text& caption = kReminderCaption,
                         std::optional<platform::HWND> owner = std::nullopt);

}  // namespace zorvane
