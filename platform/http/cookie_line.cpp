#include "platform/http/cookie_line.h"

#include <curl/curl.h>

#include <cstdint>
#include <limits>

#include "text/ascii.h"

namespace zorvane::platform {
namespace {

constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// A host matches a cookie domain when it is that domain or one of its subdomains.
bool DomainMatches(std::string_view host, std::string_view domain) {
  if (EqualsIgnoringCase(host, domain)) return true;
  return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
         EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

// A Max-Age value: "-" and digits, or digits, any number of them; seconds from `now` as an
// expiry (1, a time long past, for 0 or less). Nothing when the value is no such number.
std::optional<std::int64_t> MaxAgeExpiry(std::string_view value, std::int64_t now) {
  const bool negative = !value.empty() && value.front() == '-';
  if (negative) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    seconds = seconds > (kLatest - digit) / 10 ? kLatest : seconds * 10 + digit;
  }
  if (negative || seconds == 0) return 1;
  return now > kLatest - seconds ? kLatest : now + seconds;
}

// An Expires value: an HTTP date, read by libcurl's date parser (a pure function of its text);
// nothing when it is no date. A date at or before 1970 deletes.
std::optional<std::int64_t> ExpiresExpiry(std::string_view value) {
  const std::string text(value);
  const time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return when <= 0 ? 1 : static_cast<std::int64_t>(when);
}

}  // namespace

std::optional<CookieRecord> ParseCookieLine(std::string_view host, std::string_view name,
                                            std::string_view data, std::int64_t now) {
  if (host.empty() || HasControlByte(host) || host.find_first_of(" #") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t semicolon = data.find(';');
  const std::string_view pair = data.substr(0, semicolon);
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : data.substr(semicolon + 1);
  std::string_view cookieName, value;
  if (!name.empty()) {
    cookieName = Trim(name);
    value = Trim(pair);
  } else if (const std::size_t eq = pair.find('='); eq != std::string_view::npos) {
    cookieName = Trim(pair.substr(0, eq));
    value = Trim(pair.substr(eq + 1));
  } else {
    cookieName = Trim(pair);
  }
  if (cookieName.empty() || HasControlByte(cookieName) || HasControlByte(value) ||
      cookieName.find_first_of("=;") != std::string_view::npos) {
    return std::nullopt;
  }

  CookieRecord record;
  record.domain = host;
  record.name = cookieName;
  record.value = value;
  std::optional<std::int64_t> maxAge, expires;
  while (!attributes.empty()) {
    const std::size_t end = attributes.find(';');
    const std::string_view attribute = Trim(attributes.substr(0, end));
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    const std::size_t eq = attribute.find('=');
    const std::string_view key = Trim(attribute.substr(0, eq));
    std::string_view argument =
        eq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(eq + 1));
    if (EqualsIgnoringCase(key, "path")) {
      if (!argument.empty() && argument.front() == '/' && !HasControlByte(argument)) {
        record.path = argument;
      }
    } else if (EqualsIgnoringCase(key, "domain")) {
      while (!argument.empty() && argument.front() == '.') argument.remove_prefix(1);
      if (argument.empty()) continue;
      // A cookie for a domain that is not the host's own or a parent of it is refused.
      if (!DomainMatches(host, argument)) return std::nullopt;
      record.domain = argument;
      record.subdomains = true;
    } else if (EqualsIgnoringCase(key, "expires")) {
      if (auto when = ExpiresExpiry(argument)) expires = when;
    } else if (EqualsIgnoringCase(key, "max-age")) {
      if (auto when = MaxAgeExpiry(argument, now)) maxAge = when;
    } else if (EqualsIgnoringCase(key, "secure")) {
      record.secure = true;
    }
  }
  record.expires = maxAge.value_or(expires.value_or(0));
  return record;
}

std::string CookieFileLine(const CookieRecord& record) {
  return record.domain + "\t" + (record.subdomains ? "TRUE" : "FALSE") + "\t" + record.path + "\t" +
         (record.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(record.expires) + "\t" +
         record.name + "\t" + record.value;
}

}  // namespace zorvane::platform
