#include "platform/codepage/terminal_text.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codepage/icu_converter.h"
#include "text/ascii.h"
#include "text/fatal_error.h"

namespace zorvane::platform {
namespace {

// Both converters are opened ahead, at start-up: the writer is for the last moments of a process
// that is failing, when nothing may be left to open them with. FatalError leaves by _Exit, which
// closes nothing; a normal exit closes them with the other statics.
Converter fromCodePage;  // code page 936, as the rest of the program reads it
Converter toTerminal;
std::atomic<bool> converting{false};

// ASCII as it is, every other byte as \xNN: readable on any terminal and needs no storage.
void WriteEscaped(int fd, std::string_view text) {
  char out[256];
  std::size_t used = 0;
  for (const char c : text) {
    if (used + 4 > sizeof out) {
      WriteAllBytes(fd, std::string_view(out, used));
      used = 0;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out[used++] = c;
    } else {
      out[used++] = '\\';
      out[used++] = 'x';
      out[used++] = kUpperHexDigits[byte >> 4];
      out[used++] = kUpperHexDigits[byte & 0xF];
    }
  }
  WriteAllBytes(fd, std::string_view(out, used));
}

// The codeset part of a locale name: "zh_CN.UTF-8@x" gives "UTF-8"; empty when there is none.
std::string CodesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = name.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

std::string TerminalCodeset() {
  std::string codeset;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{}); locale != locale_t{}) {
    codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
  }
  // "ANSI_X3.4-1968" is glibc's name for the C locale's ASCII, also what a locale that is
  // named but not installed falls back to.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968") {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      name = std::getenv(variable);
      if (name != nullptr && *name != 0) break;
    }
    codeset = CodesetOfName(name != nullptr ? name : "");
  }
  // The C locale, or none: UTF-8, as Qt and today's terminals take it.
  return codeset.empty() ? "UTF-8" : codeset;
}

}  // namespace

void PrepareTerminalText() {
  if (converting.exchange(true)) return;
  toTerminal.reset();
  UErrorCode status = U_ZERO_ERROR;
  if (!fromCodePage) fromCodePage.reset(ucnv_open(kIcuCodePage936, &status));
  const std::string codeset = TerminalCodeset();
  status = U_ZERO_ERROR;
  Converter terminal(ucnv_open(codeset.c_str(), &status));
  if (U_SUCCESS(status)) ucnv_setSubstChars(terminal.get(), "?", 1, &status);
  if (U_SUCCESS(status)) toTerminal = std::move(terminal);
  converting.store(false);
}

void WriteTerminalText(int fd, std::string_view text) {
  if (!fromCodePage || !toTerminal || converting.exchange(true)) {
    WriteEscaped(fd, text);
    return;
  }
  char out[1024];
  UChar pivot[256];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  const char* source = text.data();
  const char* const sourceEnd = text.data() + text.size();
  bool reset = true;
  for (;;) {
    char* target = out;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(toTerminal.get(), fromCodePage.get(), &target, out + sizeof out, &source,
                   sourceEnd, pivot, &pivotSource, &pivotTarget, pivot + std::size(pivot), reset,
                   true, &status);
    reset = false;
    WriteAllBytes(fd, std::string_view(out, static_cast<std::size_t>(target - out)));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    // Whatever could not be converted goes out escaped rather than not at all.
    if (U_FAILURE(status)) WriteEscaped(fd, std::string_view(source, sourceEnd - source));
    break;
  }
  converting.store(false);
}

}  // namespace zorvane::platform
