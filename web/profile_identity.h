// The identity (web/browser_identity.h) that a browser of this machine presents, built from its
// profile's own record of its version, and a User-Agent the user gives by hand, checked. The
// marketplace holds a passed check to the identity that earned it, so the requests that carry a
// browser's cookies are to carry that browser's identity as it sends it on Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/browser_choice.h"
#include "web/browser_cookies.h"
#include "web/browser_identity.h"

namespace zorvane {

// The browser's version as its profile records it: Firefox's compatibility.ini
// ([Compatibility] LastVersion=147.0.2_20260109093025/20260109093025, the part before "_"), the
// Chromium family's "Last Version" file in the user-data folder (the profile folder's parent;
// Opera's own folder). nullopt when the record is missing, empty, longer than 4 KB, or holds no
// version (digits and dots, beginning with a major number of 1 to 999).
//   ProfileBrowserVersion(firefoxProfile) == "147.0.2"
[[nodiscard]] std::optional<std::string> ProfileBrowserVersion(const BrowserProfile& profile);

// The identity `browser` of version `version` presents on Linux (x86_64): the User-Agent with
// the minor numbers zeroed as the browsers send it (Firefox: "rv:147.0 ... Firefox/147.0";
// Chromium, Chrome, Brave, Vivaldi: "Chrome/131.0.0.0"; Edge adds "Edg/131.0.0.0"), and for the
// Chromium family the client hints sec-ch-ua (the brand list with its made-up "Not A Brand"
// entry, ordered and spelled from the major number as Chromium does), sec-ch-ua-mobile "?0" and
// sec-ch-ua-platform "\"Linux\"". nullopt for a version that is none, and for Opera, whose
// version is its own and does not tell the Chromium it is built on.
//   IdentityOf(Browser::kChrome, "131.0.6778.85")->secChUa ==
//       "\"Google Chrome\";v=\"131\", \"Chromium\";v=\"131\", \"Not_A Brand\";v=\"24\""
[[nodiscard]] std::optional<BrowserIdentity> IdentityOf(Browser browser, std::string_view version);

// Why a User-Agent typed or given (--user-agent, the login dialog) is refused, in UTF-8; empty
// when it is taken: an empty one, one longer than 1,000 bytes, one with a line feed, another
// control byte or a byte above 0x7E.
//   UserAgentFault("Mozilla/5.0 (X11; Linux x86_64; rv:147.0) ...") == ""
//   UserAgentFault("Mozilla/5.0\nX-Evil: 1")
//       == "the User-Agent holds a line feed or another control character"
[[nodiscard]] std::string UserAgentFault(std::string_view userAgent);

}  // namespace zorvane
