// MessageBoxA: a message box shown on the GUI thread while the calling thread waits.
#pragma once

#include "platform/win32_types.h"

namespace zorvane::platform {

// Style codes: the low four bits pick the buttons, the next four the icon.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
// Button ids that MessageBoxA gives back.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7;

// Shows `text` (code page 936, zero-terminated; nullptr is the empty text) titled `caption`
// with the buttons and icon of `type`, modal over `owner` when that is one of our own windows
// (its HWND is the QWidget's winId()), owned by no window otherwise. Runs on the GUI thread; a
// caller on another thread waits until the box is closed. Gives the id of the button pressed,
// 0 when no box could be shown (no window system started, or the program is shutting down).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace zorvane::platform
