// The code-page services: UTF-16 to and from the code pages that Zorvane meets (936, 950,
// 65001, and 0 for the ANSI code page, which is 936), and the simplified-Chinese mapping.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32_types.h"

namespace zorvane::platform {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_GBK = 936;
inline constexpr UINT CP_BIG5 = 950;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD LCMAP_SIMPLIFIED_CHINESE = 0x02000000;
inline constexpr DWORD LOCALE_ZH_CN = 2052;

// Convenience for the rest of the platform layer (the GUI edge): whole-string conversions
// with the same tables and the same handling of bad input as the two calls below.
[[nodiscard]] std::u16string DecodeCodePage(UINT codePage, std::string_view bytes);
[[nodiscard]] std::string EncodeCodePage(UINT codePage, std::u16string_view units);

// The Windows-shaped calls. `sourceLength` -1 means up to and including the terminating zero.
// A `capacity` of 0 (no destination) measures. Give the number of units (or bytes) written or
// needed, 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                        char16_t* destination, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source, int sourceLength,
                        char* destination, int capacity, const char* defaultChar,
                        BOOL* usedDefaultChar);
int LCMapStringA(DWORD locale, DWORD flags, const char* source, int sourceLength, char* destination,
                 int capacity);

}  // namespace zorvane::platform
