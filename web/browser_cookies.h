// The marketplace's login cookies read straight from a browser profile on this machine, so that
// a user who is logged in there need not copy a Cookie header: Firefox's cookies.sqlite, and the
// Cookies database of Chromium and Google Chrome with its values decrypted as those browsers
// encrypt them on Linux. What is read goes through the same checks as a pasted cookies.txt
// (platform/cookie_import.h), all or nothing.
//
// The values are the user's login: no function here writes one anywhere but into the records it
// returns, and no message holds one. The database is read from a copy in a private folder (mode
// 0700) that is removed when the read ends, on every way out: SIGINT, SIGTERM and SIGHUP during
// the read included (where the program leaves them to their default action, a handler removes
// the copy first), and a copy that a process killed outright (SIGKILL) left is removed by the
// next read. Messages are code page 936 text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/browser_choice.h"
#include "web/cookie_import.h"

namespace zorvane {


struct BrowserProfile {
  Browser browser = Browser::kFirefox;
  std::string name;      // as the browser calls it: "default-release", "Default", "Profile 1"
  std::string folder;    // the profile's folder
  std::string database;  // its cookie database: cookies.sqlite, Network/Cookies or Cookies
};

// The profiles under the home folder `home` that hold a cookie database, in this order:
// Firefox's (from the profiles.ini of ~/.mozilla/firefox, of CONFIG/mozilla/firefox, where
// Firefox 147 and later put new installs, and of the snap's and the flatpak's homes; in each, the
// default one first, as the [Install...] section or Default=1 names it), then those of each
// browser of the Chromium family in the order of kBrowsers (from its user-data folder in CONFIG,
// ~/.config/chromium, ~/.config/google-chrome, ~/.config/BraveSoftware/Brave-Browser,
// ~/.config/microsoft-edge, ~/.config/vivaldi, ~/.config/opera, then its snap's and flatpak's;
// "Default" first, then "Profile 1", "Profile 2", ..., then the rest by name; Opera's one
// profile is its user-data folder itself, named "Default"). CONFIG is `configFolder`, or
// ~/.config when it is empty (ConfigFolder gives the user's). Each folder once. Empty when none
// is found.
[[nodiscard]] std::vector<BrowserProfile> FindBrowserProfiles(const std::string& home,
                                                              const std::string& configFolder = {});

// The profile that `choice` names among FindBrowserProfiles(home): by its name or its folder's
// name, or by its folder when the profile holds a "/" (a folder with a cookie database in it,
// found or not); the browser's first one when no profile is given. nullopt with `error` set
// (naming the browser, the profile asked for and those there are) when there is none.
struct ProfileChoice {
  std::optional<BrowserProfile> profile;
  std::string error;
};
[[nodiscard]] ProfileChoice ChooseBrowserProfile(const std::string& home,
                                                 const BrowserChoice& choice,
                                                 const std::string& configFolder = {});

// The password that a browser of the Chromium family keeps in the desktop's keyring to encrypt
// "v11" values ("Chromium Safe Storage", "Chrome Safe Storage", "Brave Safe Storage": its
// KeyringName). `error` names what is missing.
struct KeyringPassword {
  std::string password;
  std::string error;
};
using KeyringLookup = std::function<KeyringPassword(Browser)>;
// Asks the desktop's keyring, as the browser itself picks it (ChooseDesktopKeyring): KWallet on
// KDE, the Secret Service elsewhere.
[[nodiscard]] KeyringPassword DesktopKeyringPassword(Browser browser);
// Asks the Secret Service through libsecret, loaded (libsecret-1.so.0) on the first call.
[[nodiscard]] KeyringPassword SecretServicePassword(Browser browser);
// Asks KWallet through its D-Bus service on the session bus (org.kde.kwalletd6, then
// org.kde.kwalletd5; libgio-2.0.so.0 loaded on the first call): the network wallet's entry
// "<KeyringName> Safe Storage" in its folder "<KeyringName> Keys". Opening the wallet may wait
// while KWallet asks the user to unlock it. `error` names what answered no: no service, a
// wallet switched off or refused (not unlocked, or the user said no), no such entry.
[[nodiscard]] KeyringPassword KWalletPassword(Browser browser);

// Which keyring the browsers of the Chromium family use on this desktop: KWallet when
// XDG_CURRENT_DESKTOP names KDE (or, without it, DESKTOP_SESSION does, or KDE_FULL_SESSION is
// set), otherwise the Secret Service.
enum class DesktopKeyring { kSecretService, kKWallet };
[[nodiscard]] DesktopKeyring ChooseDesktopKeyring();

struct BrowserCookies {
  // The marketplace's cookies (taobao.com and its subdomains), checked as ParseCookieText checks
  // a cookies.txt; `import.otherSites` counts the profile's cookies of other sites, which are
  // never read. `import.error` says why nothing is taken, naming the profile.
  CookieImport import;
  std::int32_t undecryptable = 0;  // marketplace values that did not decrypt, left out
  // Marketplace values of an encryption this reader does not know, left out, and the first few
  // of those formats (their prefixes, "v12", a byte that is no printable letter shown as "?").
  std::int32_t unknownFormat = 0;
  std::vector<std::string> unknownFormats;
};

// What a read left out, for the message after it (code page 936), empty when nothing:
//   "2 个无法解密，1 个的加密格式“v12”无法识别"
[[nodiscard]] std::string SkippedCookies(const BrowserCookies& read);

// Reads the marketplace's cookies of `profile` at the time `now` (seconds since 1970), all or
// nothing. The database (with its -wal and -journal files) is copied into a new private folder
// under $TMPDIR (or /tmp) and opened there read-only. Chromium's encrypted values: "v10" with
// the fixed key of Chromium on Linux, "v11" with the keyring's password (`keyring` is asked at
// the first such value only); a value that does not decrypt with its key is tried with the key
// of an empty password, as Chromium does. With the database's meta version 24 or more the
// decrypted value begins with the SHA-256 of its host, which is checked and dropped. A value that
// does not decrypt (or whose hash does not match) is counted in `undecryptable` and left out; a
// value of an unknown encryption ("v12", "v20") is counted in `unknownFormat` and left out.
// Refused, with `import.error` naming the database: one that cannot be copied or opened, that is
// locked, corrupt or no cookie database of that browser; a v11 value with no keyring password;
// SQLite or libcrypto not installed (both are loaded by name, libsqlite3.so.0 and libcrypto.so.3,
// at the first read); what ParseCookieText
// refuses (the cookies numbered in the database's order), a marketplace with no cookie in it
// included.
[[nodiscard]] BrowserCookies ReadBrowserCookies(const BrowserProfile& profile, std::int64_t now,
                                                const KeyringLookup& keyring);

// --cookies-from-browser BROWSER[:PROFILE]: the profile that `option` names under HomeFolder()
// (ChooseBrowserProfile), read (ReadBrowserCookies, the keyring asked through
// DesktopKeyringPassword) and stored (StoreCookies). What was taken, or why nothing was.
//   ImportCookiesFromBrowser("firefox", now).import.cookies: the default profile's, now stored
[[nodiscard]] BrowserCookies ImportCookiesFromBrowser(std::string_view option, std::int64_t now);

// The home folder: $HOME when it is absolute, otherwise the password database's. Empty when
// neither is known.
[[nodiscard]] std::string HomeFolder();
// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, otherwise
// `home`/.config (empty when `home` is).
[[nodiscard]] std::string ConfigFolder(const std::string& home);

// --- The parts, for the tests and the fuzz targets --------------------------------------------

// The profiles of one profiles.ini (`text`, at most 1 MB is read), their folders made absolute
// against `iniFolder`; the default one first. Sections without a Path are left out.
//   ParseProfilesIni("[Profile0]\nName=a\nIsRelative=1\nPath=x.a\n", "/h") -> {"a", "/h/x.a"}
struct IniProfile {
  std::string name;
  std::string folder;
};
[[nodiscard]] std::vector<IniProfile> ParseProfilesIni(std::string_view text,
                                                       const std::string& iniFolder);

// One encrypted value of Chromium's `cookies` table decrypted with the 16-byte AES key `key`
// (its "v10"/"v11" prefix already taken off); with `hostHash` (meta version 24 or more) the
// plain text must begin with those 32 bytes, which are dropped. nullopt when it does not decrypt.
[[nodiscard]] std::optional<std::string> DecryptChromiumValue(
    std::string_view encrypted, std::string_view key, std::optional<std::string_view> hostHash);

// The AES key Chromium derives from `password`: PBKDF2-HMAC-SHA1, salt "saltysalt", one
// iteration, 16 bytes. ChromiumKey("peanuts") is the key of "v10" values. Empty without
// libcrypto.
[[nodiscard]] std::string ChromiumKey(std::string_view password);

}  // namespace zorvane
