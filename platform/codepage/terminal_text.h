// Messages for the terminal: code page 936 text written in the encoding of the user's locale
// (UTF-8 on a UTF-8 terminal), by a writer that needs no storage, so that it still works once
// storage has run out.
#pragma once

#include <string_view>

namespace zorvane::platform {

// Finds the terminal's encoding, the codeset of the locale that the environment names (LC_ALL,
// then LC_CTYPE, then LANG; read from the name itself where that locale is not installed, and
// UTF-8 for the C locale or none), and readies the conversion to it. Call at start-up, before
// other threads run; a later call reads the environment again.
void PrepareTerminalText();

// Writes `text` (code page 936) to the file descriptor `fd` in the encoding PrepareTerminalText
// found; a character that encoding lacks becomes "?". Allocates nothing. Where no conversion
// is ready (PrepareTerminalText not called, or it could not get storage or does not know the
// encoding), or another thread is writing through it at the same moment, ASCII goes out as it
// is and every other byte as a \xNN escape.
void WriteTerminalText(int fd, std::string_view text);

}  // namespace zorvane::platform
