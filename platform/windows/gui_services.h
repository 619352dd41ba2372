// The GUI services as calls, from any thread: message boxes, the event pump, pauses, and the
// threads (threads.h). No Qt type shows here, and none of them needs the window system: without
// it (a run with no window) a box is not shown and no event is handled. The window system's side
// (platform_gui) installs itself once the application object is made (window_system.h).
//
// Texts cross this boundary in code page 936; the widgets hold Unicode, and the conversion
// happens at the widget's edge (platform_gui).
#pragma once

#include <cstdint>

#include "platform/windows/message_box.h"
#include "platform/windows/threads.h"
#include "text/text.h"

namespace zorvane::platform {

// What ShowMessage gives: the button pressed, counted from OK (MessageBoxA's id minus IDOK), or
// kNoAnswer when no box could be shown.
inline constexpr std::int32_t kNoAnswer = -1;
inline constexpr std::int32_t kAnswerOk = IDOK - IDOK;
inline constexpr std::int32_t kAnswerCancel = IDCANCEL - IDOK;
inline constexpr std::int32_t kAnswerAbort = IDABORT - IDOK;
inline constexpr std::int32_t kAnswerRetry = IDRETRY - IDOK;
inline constexpr std::int32_t kAnswerIgnore = IDIGNORE - IDOK;
inline constexpr std::int32_t kAnswerYes = IDYES - IDOK;
inline constexpr std::int32_t kAnswerNo = IDNO - IDOK;

// A message box with no owner window, with the buttons and icon of the style code `code`
// (message_box.h: MB_YESNO | MB_ICONQUESTION); blocks the caller until it is closed. The box
// opens after every write the caller made before. Gives the button pressed (kAnswerOk ..
// kAnswerNo); kNoAnswer when none could be shown (no window system, or the program is shutting
// down).
//   ShowMessage(Text("?"), MB_YESNO | MB_ICONQUESTION, title) == kAnswerYes  // 是 pressed
std::int32_t ShowMessage(const Text& text, UINT code, const Text& title);
// Handles the window messages waiting in the calling thread's own queue; never waits. A worker
// has no queue of its own, so there it returns at once.
void ProcessEvents();
// Suspends the calling thread; a negative number counts as 0. Handles no messages meanwhile.
void Delay(std::int32_t milliseconds);

}  // namespace zorvane::platform
