// The browsers whose profiles Zorvane reads login cookies from, and the value of
// --cookies-from-browser that names one. Standard C++ only: the command line reads it too.
#pragma once

#include <string>
#include <string_view>

namespace zorvane {

enum class Browser { kFirefox, kChromium, kChrome };

// "firefox", "chromium", "chrome": the names --cookies-from-browser takes.
[[nodiscard]] std::string_view BrowserName(Browser browser);
// "Firefox", "Chromium", "Chrome": the names a user reads.
[[nodiscard]] std::string_view BrowserTitle(Browser browser);

// --cookies-from-browser BROWSER[:PROFILE]: the browser, letter case ignored, and the profile as
// given (a name, or a folder when it holds a "/"; empty: the browser's default). `error` (UTF-8,
// one line) when the browser is none of the three.
//   ParseBrowserChoice("firefox:work") -> kFirefox, profile "work"
//   ParseBrowserChoice("edge").error == "unknown browser \"edge\" (firefox, chromium, chrome)"
struct BrowserChoice {
  Browser browser = Browser::kFirefox;
  std::string profile;
  std::string error;
};
[[nodiscard]] BrowserChoice ParseBrowserChoice(std::string_view text);

}  // namespace zorvane
