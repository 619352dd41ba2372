/*
 * Finds the browser version that a profile's own files record and builds the identity that version
 * sends on Linux. It also checks a User-Agent given by hand. ProfileBrowserVersion picks the
 * record file by browser, and both record readers pass its text through VersionPrefix. IdentityOf
 * checks a version with the same VersionPrefix, takes its major through MajorOf, and forms the
 * User-Agent and, for the Chromium family, the brand list from GreasedBrand and BrandList.
 */
#include "web/profile_identity.h"

#include <array>
#include <charconv>

#include "text/file_io.h"

namespace zorvane {
namespace {

// The size cap handed to ReadWholeFile for either record; any read error from it leaves the
// version unknown.
constexpr std::size_t kMaxRecordBytes = 4096;
constexpr std::size_t kMaxUserAgentBytes = 1000;

// The leading "MAJOR.MINOR..." of `text`: digits and dots, from a major of 1 to 999. Empty when
// there is none.
std::string_view VersionPrefix(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  const std::string_view version = text.substr(0, end);
  // Only the part before the first dot is checked. "147.0.2" passes with major "147", while "0.5"
  // (leading zero), "1234.0" (four digits) and ".5" (empty major) give an empty view. Text after
  // the digits and dots is for callers to judge.
  const std::size_t dot = version.find('.');
  const std::string_view major = version.substr(0, dot);
  if (major.empty() || major.size() > 3 || major.front() == '0') return {};
  return version;
}

int MajorOf(std::string_view version) {
  int major = 0;
  // from_chars leaves major at 0 when no digits can be read; IdentityOf calls this only after
  // VersionPrefix accepted the whole string.
  const std::string_view digits = version.substr(0, version.find('.'));
  std::from_chars(digits.data(), digits.data() + digits.size(), major);
  return major;
}

std::string_view Trimmed(std::string_view text) {
  // Line ends count as blanks, so CRLF lines and a record ending in a newline trim cleanly.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> FirefoxVersion(const std::string& folder) {
  const FileBytes file = ReadWholeFile(folder + "/compatibility.ini", kMaxRecordBytes);
  if (!file.error.empty()) return std::nullopt;
  std::string_view text = file.bytes;
  bool inCompatibility = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Each new heading resets the flag, so a LastVersion line under any other section is passed
      // over.
      inCompatibility = line == "[Compatibility]";
    } else if (inCompatibility && line.starts_with("LastVersion=")) {
      const std::string_view value = line.substr(12);
      const std::string_view version = VersionPrefix(value);
      // The version ends where the build's date begins ("_20260109093025/...").
      if (version.empty() || (version.size() < value.size() && value[version.size()] != '_')) {
        return std::nullopt;
      }
      return std::string(version);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ChromiumVersion(const std::string& userData) {
  const FileBytes file = ReadWholeFile(userData + "/Last Version", kMaxRecordBytes);
  if (!file.error.empty()) return std::nullopt;
  const std::string_view value = Trimmed(file.bytes);
  const std::string_view version = VersionPrefix(value);
  // The whole trimmed file must be the version: "131.0.6778.85\n" passes and "131.0 beta" fails.
  if (version.empty() || version.size() != value.size()) return std::nullopt;
  return std::string(version);
}

// The made-up brand of the client hints, as Chromium makes it from the major number so that no
// server comes to depend on the list's spelling or order (the "create arbitrary brands" step of
// User-Agent Client Hints).
std::string GreasedBrand(int major) {
  // With major 131, 131 % 11 = 10 gives "_" and 132 % 11 = 0 gives " ", while 131 % 3 = 2 gives
  // "24": "Not_A Brand" with v="24".
  static constexpr std::array<std::string_view, 11> kChars = {" ", "(", ":", "-", ".", "/",
                                                              ")", ";", "=", "?", "_"};
  static constexpr std::array<std::string_view, 3> kVersions = {"8", "99", "24"};
  return "\"Not" + std::string(kChars[major % 11]) + "A" + std::string(kChars[(major + 1) % 11]) +
         "Brand\";v=\"" + std::string(kVersions[major % 3]) + "\"";
}

std::string BrandList(std::string_view brand, int major) {
  const std::string greased = GreasedBrand(major);
  const std::string chromium = "\"Chromium\";v=\"" + std::to_string(major) + "\"";
  if (brand.empty()) {
    std::array<std::string, 2> list;
    // Without a named brand there are two entries, ordered by parity; 131 is odd, so Chromium
    // comes first.
    list[major % 2] = greased;
    list[(major + 1) % 2] = chromium;
    return list[0] + ", " + list[1];
  }
  static constexpr std::array<std::array<int, 3>, 6> kOrders = {
      {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
  // 131 % 6 = 5 picks {2, 1, 0}: the named brand first, Chromium second and the greased brand
  // last.
  const std::array<int, 3>& order = kOrders[major % 6];
  std::array<std::string, 3> list;
  list[order[0]] = greased;
  list[order[1]] = chromium;
  list[order[2]] = "\"" + std::string(brand) + "\";v=\"" + std::to_string(major) + "\"";
  return list[0] + ", " + list[1] + ", " + list[2];
}

}  // namespace

std::optional<std::string> ProfileBrowserVersion(const BrowserProfile& profile) {
  if (profile.browser == Browser::kFirefox) return FirefoxVersion(profile.folder);
  if (profile.browser == Browser::kOpera) return ChromiumVersion(profile.folder);
  // A folder with no slash, or whose only slash is its first character, has no parent folder to
  // read.
  const std::size_t slash = profile.folder.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return ChromiumVersion(profile.folder.substr(0, slash));
}

std::optional<BrowserIdentity> IdentityOf(Browser browser, std::string_view version) {
  // The empty check is needed because VersionPrefix("") is empty too, so the sizes would match.
  if (VersionPrefix(version).size() != version.size() || version.empty()) return std::nullopt;
  const std::string major = std::to_string(MajorOf(version));
  BrowserIdentity identity;
  if (browser == Browser::kFirefox) {
    identity.userAgent = "Mozilla/5.0 (X11; Linux x86_64; rv:" + major +
                         ".0) Gecko/20100101 Firefox/" + major + ".0";
    return identity;
  }
  std::string_view brand;
  switch (browser) {
    case Browser::kChrome:
      brand = "Google Chrome";
      break;
    case Browser::kEdge:
      brand = "Microsoft Edge";
      break;
    case Browser::kBrave:
      brand = "Brave";
      break;
    case Browser::kOpera:
      return std::nullopt;
    default:  // Chromium, and Vivaldi, which presents itself as Chromium does
      break;
  }
  identity.userAgent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/" +
      major + ".0.0.0 Safari/537.36";
  if (browser == Browser::kEdge) identity.userAgent += " Edg/" + major + ".0.0.0";
  identity.secChUa = BrandList(brand, MajorOf(version));
  identity.secChUaMobile = "?0";
  identity.secChUaPlatform = "\"Linux\"";
  return identity;
}

std::string UserAgentFault(std::string_view userAgent) {
  // Input of only spaces counts as empty here.
  if (Trimmed(userAgent).empty()) return "the User-Agent is empty";
  if (userAgent.size() > kMaxUserAgentBytes) {
    return "the User-Agent is longer than " + std::to_string(kMaxUserAgentBytes) + " bytes";
  }
  // The first offending byte picks the message: a tab is refused as a control byte, and any UTF-8
  // byte as not ASCII.
  for (const char c : userAgent) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return "the User-Agent holds a line feed or another control character";
    }
    if (byte > 0x7E) return "the User-Agent holds a character that is not ASCII";
  }
  return {};
}

}  // namespace zorvane
