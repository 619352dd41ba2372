// The cookie that InternetSetCookieA is asked to store, read from its name and data without
// any side effect (text in, a record out), and the line in which libcurl's store takes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::platform {

struct CookieRecord {
  std::string domain;       // the host, or a parent domain of it
  bool subdomains = false;  // sent to the subdomains of `domain` too
  std::string path = "/";
  bool secure = false;
  // Seconds since 1970 after which the cookie is gone: 0 for the life of the process, 1 (a
  // time long past) to delete a stored cookie of this name, domain and path.
  std::int64_t expires = 0;
  std::string name;
  std::string value;
};

// The cookie for `host` (lower case, IPv6 without brackets) that `name` and `data` describe,
// at the time `now` (seconds since 1970). With a name, the value is the text of `data` up to
// its first ";"; without one, `data` begins with "name=value" (or holds no "=": then all of it
// is the name, with an empty value). After the first ";" come attributes, letter case ignored:
// path (must begin with "/"), domain (the host or a parent of it, a leading "." dropped),
// expires (an HTTP date), max-age (seconds; 0 or less deletes), secure; others are ignored, as
// is an attribute whose value cannot be read. Max-Age outranks Expires; of the same attribute
// the last one counts. Any number a server writes is taken without overflow: an expiry beyond
// the range of time saturates at the largest time.
// No record (nullopt) for a host or cookie that no store could hold safely: an empty name, a
// control byte in the host, name or value, "=" or ";" in the name, a domain that is neither
// the host nor a parent of it.
//   ParseCookieLine("a.test", "", "n=v; Max-Age=60", 1000)->expires == 1060
[[nodiscard]] std::optional<CookieRecord> ParseCookieLine(std::string_view host,
                                                          std::string_view name,
                                                          std::string_view data, std::int64_t now);

// libcurl's cookie-file line for the record: seven fields separated by tabs (domain,
// subdomains too, path, secure only, expiry, name, value). No field holds a tab, CR or LF.
[[nodiscard]] std::string CookieFileLine(const CookieRecord& record);

}  // namespace zorvane::platform
