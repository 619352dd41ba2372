// The marketplace cookies a user brings in from the browser: read from the text the user pastes
// (the value of a Cookie request header, or a cookies.txt file), stored in the HTTP client's
// cookie store so that every later request to the marketplace carries them, and, when the user
// asks for it, remembered in a file only that user can read.
//
// The values of these cookies are the user's login: no function here writes one anywhere but
// into the cookie store and into the remembered file, and no message here holds one. Messages
// are code page 936 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/cookie_line.h"

namespace zorvane {

using platform::CookieRecord;

// The domain whose cookies are taken: taobao.com and every host under it.
inline constexpr std::string_view kMarketplaceDomain = "taobao.com";

// A text longer than this is no cookie text (a browser keeps far less for one site).
inline constexpr std::size_t kMaxCookieTextBytes = 1 << 20;

struct CookieImport {
  // The marketplace's cookies, in the order given; empty when `error` is set.
  std::vector<CookieRecord> cookies;
  std::int32_t otherSites = 0;  // cookies.txt lines for other domains, left out
  std::int32_t expired = 0;     // marketplace lines whose expiry has passed, left out
  // Why nothing is taken, naming the first bad pair or line by its number (and by its name when
  // the name itself is sound), never by its value; empty when the text is taken.
  std::string error;
};

// Reads `text` at the time `now` (seconds since 1970), all or nothing. Two forms are taken:
//  - the value of a Cookie request header: "name=value" pairs separated by ";", an optional
//    leading "Cookie:"; each becomes a cookie of .taobao.com (subdomains too), path "/", for the
//    life of the process;
//  - a cookies.txt file (the Netscape form that curl and browser add-ons write), recognised by a
//    tab or a leading "#": one cookie a line, seven fields separated by tabs (domain, subdomains
//    TRUE/FALSE, path, secure TRUE/FALSE, expiry in seconds since 1970 or 0 for the session,
//    name, value); "#HttpOnly_" before a domain is dropped, other lines beginning with "#" and
//    blank lines are skipped. Lines for other domains are counted in `otherSites`.
// Refused, with `error` set: empty text, text over kMaxCookieTextBytes, a pair without "=", an
// empty name, a name with a space or one of ()<>@,;:\"/[]?={}, a control byte or a byte of 0x80
// or above in a name or value, a line with other than seven fields, a domain, flag, path or
// expiry that cannot be read, a ";" in a cookies.txt value, and a text with no marketplace
// cookie in it.
//   ParseCookieText("Cookie: t=abc; cookie2=xyz", now).cookies.size() == 2
//   ParseCookieText("a=1; b", now).error names the 2nd pair
[[nodiscard]] CookieImport ParseCookieText(std::string_view text, std::int64_t now);

// The cookies as a cookies.txt file that ParseCookieText reads back to the same records (at a
// time before any of them expires).
[[nodiscard]] std::string CookiesFileText(const std::vector<CookieRecord>& cookies);

// Stores each cookie through InternetSetCookieA, for the host of its own domain. False when the
// store refused one (the cookies before it stay stored); ParseCookieText has checked each one
// against the store's own reading, so that does not happen for its cookies.
[[nodiscard]] bool StoreCookies(const std::vector<CookieRecord>& cookies, std::int64_t now);

// The text of a cookies.txt file the user names. Refused, with `error` set and `text` empty: a
// file that cannot be opened or read, that is no regular file, that is larger than
// kMaxCookieTextBytes, or that holds a zero byte (no text file).
struct FileText {
  std::string text;
  std::string error;
};
[[nodiscard]] FileText ReadCookieFile(const std::string& path);

// Reads the cookies.txt at `path` and stores its marketplace cookies: ReadCookieFile, then
// ParseCookieText, then StoreCookies. What was taken, or why nothing was.
[[nodiscard]] CookieImport ImportCookieFile(const std::string& path, std::int64_t now);

// --- The remembered cookies ------------------------------------------------------------------
// The file: $XDG_CONFIG_HOME/zorvane/cookies.txt, where an unset, empty or relative
// XDG_CONFIG_HOME counts as $HOME/.config (HOME unset: the user's home folder from the password
// database). Empty when no home folder is known.
[[nodiscard]] std::string SavedCookiesPath();

// Writes `cookies` to SavedCookiesPath() as a cookies.txt of mode 0600, in a folder of mode 0700
// made where missing: into a new file beside it, flushed to the disk, renamed over it, and the
// folder flushed after. The empty string when written, otherwise why not (the earlier file then
// stays as it was).
[[nodiscard]] std::string SaveCookies(const std::vector<CookieRecord>& cookies);

struct SavedCookies {
  bool found = false;   // false: no remembered file, and nothing else here is set
  CookieImport import;  // its cookies, or in `import.error` why the file is not used
};
// Reads the remembered file without storing anything. Not used, with `import.error` set: a file
// that the group or others may read or write, that another user owns, that is no regular file
// (a symbolic link included), or that ReadCookieFile or ParseCookieText refuses.
[[nodiscard]] SavedCookies LoadSavedCookies(std::int64_t now);

// Removes the remembered file (none is no failure) and every marketplace cookie from the
// store, those the marketplace set itself included. The empty string when done, otherwise why
// the file could not be removed (the store is cleared all the same).
[[nodiscard]] std::string ClearSavedCookies();

}  // namespace zorvane
