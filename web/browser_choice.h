// The browsers whose profiles Zorvane reads login cookies from, and the value of
// --cookies-from-browser that names one. Standard C++ only: the command line reads it too.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zorvane {

// Firefox, and the browsers built on Chromium, which keep their cookies as Chromium does.
enum class Browser { kFirefox, kChromium, kChrome, kBrave, kEdge, kVivaldi, kOpera };

// Every browser, in the order the profiles are listed.
inline constexpr std::array<Browser, 7> kBrowsers = {
    Browser::kFirefox, Browser::kChromium, Browser::kChrome, Browser::kBrave,
    Browser::kEdge,    Browser::kVivaldi,  Browser::kOpera};

// "firefox", "chromium", "chrome", "brave", "edge", "vivaldi", "opera": the names
// --cookies-from-browser takes.
[[nodiscard]] std::string_view BrowserName(Browser browser);
// "Firefox", "Chromium", "Chrome", "Brave", "Edge", "Vivaldi", "Opera": the names a user reads.
[[nodiscard]] std::string_view BrowserTitle(Browser browser);

// The name the browser keeps its cookie password under in the desktop's keyring on Linux
// ("<name> Safe Storage" in the Secret Service and in KWallet's folder "<name> Keys"): "Chromium"
// for Chromium, Edge and Opera, "Chrome" for Chrome and Vivaldi, "Brave" for Brave. Empty for
// Firefox, which encrypts nothing.
//   KeyringName(Browser::kVivaldi) == "Chrome"
[[nodiscard]] std::string_view KeyringName(Browser browser);

// --cookies-from-browser BROWSER[:PROFILE]: the browser, letter case ignored, and the profile as
// given (a name, or a folder when it holds a "/"; empty: the browser's default). `error` (UTF-8,
// one line) when the browser is none of them.
//   ParseBrowserChoice("firefox:work") -> kFirefox, profile "work"
//   ParseBrowserChoice("safari").error ==
//       "unknown browser \"safari\" (firefox, chromium, chrome, brave, edge, vivaldi, opera)"
struct BrowserChoice {
  Browser browser = Browser::kFirefox;
  std::string profile;
  std::string error;
};
[[nodiscard]] BrowserChoice ParseBrowserChoice(std::string_view text);

}  // namespace zorvane
