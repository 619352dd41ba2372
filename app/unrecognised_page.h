// The bytes of a page that no reader recognised, kept in a file of their own so that a user can
// report a format of the marketplace's that Zorvane does not know yet.
#pragma once

#include <string>

#include "text/text.h"

namespace zorvane {

// Writes `body` (the answer's body alone: no request, no header, so no cookie of the user's)
// atomically as "unrecognised-page-YYYYMMDD-HHMMSS.html" (UTC) in $XDG_STATE_HOME/zorvane, by
// default ~/.local/state/zorvane, made 0700 where missing. Gives the file's path in `path` and
// the empty string; or the reason it could not ("No space left on device").
//   std::string path;  SaveUnrecognisedPage(body, path);  // path: ".../unrecognised-page-...html"
[[nodiscard]] std::string SaveUnrecognisedPage(const Bytes& body, std::string& path);

}  // namespace zorvane
