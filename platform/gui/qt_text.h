// Code page 936 text to and from Qt's strings: the one place where the platform layer's Qt code
// (the GUI services, the message box) turns a Text into what a widget shows and back. Internal
// to the platform layer; the headers that the other layers include show no Qt type.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "text/text.h"

namespace zorvane::platform {

// Bytes that code page 936 cannot carry come out as the conversion replaces them.
[[nodiscard]] inline QString ToQString(std::string_view gbk) {
  return QString::fromStdU16String(DecodeCodePage(CP_GBK, gbk));
}

[[nodiscard]] inline Text FromQString(const QString& string) {
  const std::string bytes =
      EncodeCodePage(CP_GBK, std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                                                 static_cast<std::size_t>(string.size())));
  return Text(std::string_view(bytes));
}

}  // namespace zorvane::platform
