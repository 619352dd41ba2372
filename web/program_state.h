// The program state: four variables, one instance each per process, shared by the shell, the
// search and the web code. No lock guards them; one search runs at a time (the shell's guard).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/text.h"
#include "web/window_info.h"

namespace zorvane {

inline Text encodedKeyword;        // set at the start of every search
inline Text searchUrl;             // rebuilt before every fetch
inline std::int32_t resultOffset;  // offset of the first result wanted
// No array until CreateWindowCensus makes it an empty one; filled only while a census runs.
inline std::optional<std::vector<WindowInfo>> windowCensus;

}  // namespace zorvane
