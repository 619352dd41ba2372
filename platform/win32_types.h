// The plain types that the platform stand-ins share with their callers.
#pragma once

#include <cstdint>

namespace zorvane::platform {

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
// A top-level window: an X11 window id on the xcb platform, an id of our own elsewhere. 0 is
// no window.
using HWND = std::uintptr_t;

}  // namespace zorvane::platform
