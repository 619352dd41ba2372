// The ICU converters of this folder (the code-page services and the terminal writer): their
// one owner, and the name under which ICU holds the Windows table of code page 936. Shows no
// ICU header: UConverter is only declared here.
#pragma once

#include <memory>

struct UConverter;  // ICU's converter (unicode/ucnv.h)

namespace zorvane::platform {

struct ConverterCloser {
  void operator()(UConverter* converter) const noexcept;  // ucnv_close
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The ICU name of Windows' own table of code page 936 (the exact table, not one of the short
// aliases, which name other tables: see codepage.cpp).
inline constexpr const char* kIcuCodePage936 = "windows-936-2000";

}  // namespace zorvane::platform
