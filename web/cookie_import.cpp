/*
 * Turns pasted cookie text, or a cookies.txt file, into marketplace cookie records and hands them
 * to the platform cookie store through InternetSetCookieA; it also saves, loads and clears a
 * per-user remembered copy. ParseCookieText picks the header form or the cookies.txt form, and
 * both parsers stop at the first bad pair or line, so a text is taken whole or not at all. Each
 * record is first checked by reading it back the way the store will. The file paths share
 * ReadOpenFile for type, size and zero-byte checks, and SavedCookiesPath for where the remembered
 * file lives. Messages are code page 936 text that names a pair or line by number and name, never
 * by value.
 */
#include "web/cookie_import.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/http/wininet.h"
#include "text/ascii.h"
#include "text/file_io.h"

namespace zorvane {

using platform::InternetClearCookiesA;
using platform::InternetSetCookieA;
using platform::ParseCookieLine;

namespace {

// Each message is joined after a place built by Numbered or NamedPlace, or stands alone; none is
// ever joined to a cookie value.
const std::string kEmptyText =
    "\xC3\xBB\xD3\xD0\xCA\xE4\xC8\xEB\xC8\xCE\xBA\xCE"
    "Cookie";  // 没有输入任何Cookie
const std::string kTooLong =
    "\xC4\xDA\xC8\xDD\xCC\xAB\xB3\xA4\xA3\xA8\xB3\xAC\xB9\xFD 1 MB\xA3\xA9\xA3\xAC\xB2\xBB\xCA\xC7"
    "Cookie";  // 内容太长（超过 1 MB），不是Cookie
const std::string kNoMarketplaceCookie =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xCC\xD4\xB1\xA6\xA3\xA8taobao.com\xA3\xA9\xB5\xC4"
    "Cookie";                                 // 没有找到淘宝（taobao.com）的Cookie
const std::string kPairPrefix = "\xB5\xDA ";  // 第
const std::string kPairSuffix = " \xCF\xEE";  //  项
const std::string kLineSuffix = " \xD0\xD0";  //  行
const std::string kNameOpen = "\xA3\xA8\xC3\xFB\xB3\xC6 ";          // （名称
const std::string kNameClose = "\xA3\xA9";                          // ）
const std::string kNoEquals = "\xC3\xBB\xD3\xD0\xA1\xB0=\xA1\xB1";  // 没有“=”
const std::string kEmptyName = "\xC3\xFB\xB3\xC6\xCE\xAA\xBF\xD5";  // 名称为空
const std::string kBadName =
    "\xB5\xC4\xC3\xFB\xB3\xC6\xBA\xAC\xD3\xD0\xBF\xD5\xB8\xF1\xA1\xA2\xBF\xD8\xD6\xC6\xD7\xD6\xB7"
    "\xFB\xA1\xA2\xB7\xC7"
    "ASCII\xD7\xD6\xB7\xFB\xBB\xF2 ()<>@,;:\\\"/[]?={} \xD6\xAE\xD2\xBB";  // 的名称含有空格、控制字符、非ASCII字符或
                                                                           // ()<>@,;:\"/[]?={} 之一
const std::string kControlInValue =
    "\xB5\xC4\xD6\xB5\xBA\xAC\xD3\xD0\xBF\xD8\xD6\xC6\xD7\xD6\xB7\xFB";  // 的值含有控制字符
const std::string kNonAsciiInValue =
    "\xB5\xC4\xD6\xB5\xBA\xAC\xD3\xD0\xB7\xC7"
    "ASCII\xD7\xD6\xB7\xFB";  // 的值含有非ASCII字符
const std::string kSemicolonInValue =
    "\xB5\xC4\xD6\xB5\xBA\xAC\xD3\xD0\xA1\xB0;\xA1\xB1";  // 的值含有“;”
const std::string kFieldCount =
    "\xD3\xA6\xD3\xD0 7 "
    "\xB8\xF6\xD2\xD4\xD6\xC6\xB1\xED\xB7\xFB\xB7\xD6\xB8\xF4\xB5\xC4\xD7\xD6\xB6\xCE\xA3\xAC\xCA"
    "\xB5\xD3\xD0 ";  // 应有 7 个以制表符分隔的字段，实有
const std::string kBadDomain =
    "\xB5\xC4\xD3\xF2\xC3\xFB\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0";  // 的域名无法识别
const std::string kBadFlag =
    "\xB5\xC4\xB5\xDA 2 \xBB\xF2\xB5\xDA 4 \xB8\xF6\xD7\xD6\xB6\xCE\xD3\xA6\xCE\xAA TRUE \xBB\xF2 "
    "FALSE";  // 的第 2 或第 4 个字段应为 TRUE 或 FALSE
const std::string kBadPath =
    "\xB5\xC4\xC2\xB7\xBE\xB6\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xA3\xA8\xD3\xA6\xD2\xD4\xA1\xB0/"
    "\xA1\xB1\xBF\xAA\xCD\xB7\xA3\xA9";  // 的路径无法识别（应以“/”开头）
const std::string kBadExpiry =
    "\xB5\xC4\xB9\xFD\xC6\xDA\xCA\xB1\xBC\xE4\xB2\xBB\xCA\xC7\xCA\xFD\xD7\xD6";  // 的过期时间不是数字
const std::string kRefusedByStore =
    "\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6\xB5\xBD"
    "Cookie\xB4\xE6\xB4\xA2";  // 无法保存到Cookie存储
const std::string kCannotOpen =
    "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法打开文件：
const std::string kCannotRead =
    "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法读取文件：
const std::string kNotRegular = "\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE";  // 不是普通文件
const std::string kFileTooLarge =
    "\xCE\xC4\xBC\xFE\xCC\xAB\xB4\xF3\xA3\xA8\xB3\xAC\xB9\xFD 1 MB\xA3\xA9\xA3\xAC\xB2\xBB\xCA\xC7"
    "Cookie\xCE\xC4\xBC\xFE";  // 文件太大（超过 1 MB），不是Cookie文件
const std::string kNotText = "\xB2\xBB\xCA\xC7\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE";  // 不是文本文件
// 找不到用户的主文件夹
const std::string kNoHome =
    "\xD5\xD2\xB2\xBB\xB5\xBD\xD3\xC3\xBB\xA7\xB5\xC4\xD6\xF7\xCE\xC4\xBC\xFE\xBC\xD0";
const std::string kCannotWrite =
    "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB"
    "Cookie\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法写入Cookie文件：
const std::string kCannotRemove =
    "\xCE\xDE\xB7\xA8\xC9\xBE\xB3\xFD"
    "Cookie\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法删除Cookie文件：
const std::string kFolderNotOurs =
    "Cookie\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xCA\xF4\xD3\xDA\xB5\xB1\xC7\xB0\xD3\xC3\xBB\xA7\xBB\xF2"
    "\xB2\xBB\xCA\xC7\xCE\xC4\xBC\xFE\xBC\xD0";  // Cookie文件夹不属于当前用户或不是文件夹
const std::string kOpenToOthers =
    "\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xC4"
    "Cookie\xCE\xC4\xBC\xFE\xBF\xC9\xB1\xBB\xC6\xE4\xCB\xFB\xD3\xC3\xBB\xA7\xB6\xC1\xC8\xA1\xBB"
    "\xF2\xD0\xDE\xB8\xC4\xA3\xAC\xCE\xB4\xCA\xB9\xD3\xC3\xA1\xA3\xC7\xEB\xD6\xB4\xD0\xD0 "
    "chmod 600 ";  // 已保存的Cookie文件可被其他用户读取或修改，未使用。请执行 chmod 600
const std::string kOwnedByOther =
    "\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xC4"
    "Cookie\xCE\xC4\xBC\xFE\xCA\xF4\xD3\xDA\xC1\xED\xD2\xBB\xB8\xF6\xD3\xC3\xBB\xA7\xA3\xAC\xCE\xB4"
    "\xCA\xB9\xD3\xC3\xA3\xBA";  // 已保存的Cookie文件属于另一个用户，未使用：
const std::string kSavedFile =
    "\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xC4"
    "Cookie\xCE\xC4\xBC\xFE\xA3\xBA";  // 已保存的Cookie文件：

constexpr std::string_view kHeaderPrefix = "Cookie:";
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
// IsSoundName rejects a name holding any of these bytes, the space included.
constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} ";
// The fields are, in order: domain, subdomains flag, path, secure flag, expiry, name, value.
constexpr std::size_t kFields = 7;

// Only space, tab, CR and LF are trimmed; any other control byte stays and is caught by the name
// and value checks.
std::string_view TrimAll(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool IsSoundName(std::string_view name) {
  for (char c : name) {
    if (IsControlByte(c) || IsHighByte(c) || kSeparators.find(c) != std::string_view::npos) {
      return false;
    }
  }
  // The callers test for an empty name first, so that it gets its own message; here it is refused
  // as well.
  return !name.empty();
}

// What is wrong with a value, or nullptr. Values may hold spaces (browsers send them as given).
const std::string* ValueFault(std::string_view value) {
  // The first offending byte decides the message: for "a\x01;" the control byte is reported, not
  // the ";".
  for (char c : value) {
    if (IsControlByte(c)) return &kControlInValue;
    if (IsHighByte(c)) return &kNonAsciiInValue;
    if (c == ';') return &kSemicolonInValue;
  }
  return nullptr;
}

// For example, Numbered(2, kPairSuffix) is kPairPrefix, then "2", then kPairSuffix.
std::string Numbered(std::int32_t number, const std::string& unit) {
  return kPairPrefix + std::to_string(number) + unit;
}

std::string NamedPlace(std::int32_t number, const std::string& unit, std::string_view name) {
  return Numbered(number, unit) + kNameOpen + std::string(name) + kNameClose;
}

// The attributes InternetSetCookieA takes for `cookie`, after its value.
std::string CookieData(const CookieRecord& cookie, std::int64_t now) {
  // The expiry goes out as a max-age relative to `now`: with expires 1000 and now 400 this gives
  // "; max-age=600". An expiry already past gives max-age=0, and 0 (a session cookie) adds no
  // max-age. Without "domain=" the cookie belongs only to the host of the URL that StoreCookies
  // builds.
  std::string data = cookie.value + "; path=" + cookie.path;
  if (cookie.subdomains) data += "; domain=" + cookie.domain;
  if (cookie.secure) data += "; secure";
  if (cookie.expires != 0) {
    data += "; max-age=" + std::to_string(cookie.expires > now ? cookie.expires - now : 0);
  }
  return data;
}

// Whether the store, reading `cookie` as InternetSetCookieA hands it over, keeps it unchanged.
bool StoreTakes(const CookieRecord& cookie, std::int64_t now) {
  // The same data that StoreCookies sends is parsed back. Expiry is left out of the comparison
  // because it goes out relative to `now`.
  const std::optional<CookieRecord> read =
      ParseCookieLine(cookie.domain, cookie.name, CookieData(cookie, now), now);
  return read && read->domain == cookie.domain && read->subdomains == cookie.subdomains &&
         read->path == cookie.path && read->secure == cookie.secure && read->name == cookie.name &&
         read->value == cookie.value;
}

bool IsMarketplaceDomain(std::string_view domain) {
  // A plain suffix match is not enough: "a.<domain>" is taken, but "a<domain>" is refused because
  // the byte before the suffix must be a dot.
  return domain == kMarketplaceDomain ||
         (domain.size() > kMarketplaceDomain.size() && domain.ends_with(kMarketplaceDomain) &&
          domain[domain.size() - kMarketplaceDomain.size() - 1] == '.');
}

std::optional<bool> ReadFlag(std::string_view field) {
  if (EqualsIgnoringCase(field, "TRUE")) return true;
  if (EqualsIgnoringCase(field, "FALSE")) return false;
  return std::nullopt;
}

// Decimal digits, saturating at the largest time.
std::optional<std::int64_t> ReadExpiry(std::string_view field) {
  if (field.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // This test keeps value * 10 + digit at or below the int64 maximum. Twenty nines saturate to
    // that maximum, and once it is reached it stays there, because the maximum is always above
    // (max - digit) / 10.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
      value = std::numeric_limits<std::int64_t>::max();
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

// Only lowercase letters are accepted, so the caller lowercases the domain first. The ".." test
// rejects empty labels such as "a..b".
bool IsSoundDomain(std::string_view domain) {
  if (domain.empty() || domain.front() == '.' || domain.back() == '.') return false;
  for (char c : domain) {
    const bool sound = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!sound) return false;
  }
  return domain.find("..") == std::string_view::npos;
}

CookieImport Refused(std::string error) {
  CookieImport result;
  result.error = std::move(error);
  return result;
}

CookieImport ParseHeaderValue(std::string_view text, std::int64_t now) {
  if (StartsWithIgnoringCase(text, kHeaderPrefix))
    text = TrimAll(text.substr(kHeaderPrefix.size()));
  CookieImport result;
  // Only non-empty pairs are counted, so in "a=1;;b" the pair "b" is reported as the 2nd.
  std::int32_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view pair = TrimAll(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty()) continue;
    ++number;
    const std::size_t eq = pair.find('=');
    // The split is at the first "=", so the value may hold more: "t=a=b" gives name "t" and value
    // "a=b".
    if (eq == std::string_view::npos) return Refused(Numbered(number, kPairSuffix) + kNoEquals);
    const std::string_view name = TrimAll(pair.substr(0, eq));
    const std::string_view value = TrimAll(pair.substr(eq + 1));
    if (name.empty()) return Refused(Numbered(number, kPairSuffix) + kEmptyName);
    if (!IsSoundName(name)) return Refused(Numbered(number, kPairSuffix) + kBadName);
    if (const std::string* fault = ValueFault(value)) {
      return Refused(NamedPlace(number, kPairSuffix, name) + *fault);
    }
    CookieRecord cookie;
    cookie.domain = std::string(kMarketplaceDomain);
    cookie.subdomains = true;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    if (!StoreTakes(cookie, now)) {
      return Refused(NamedPlace(number, kPairSuffix, name) + kRefusedByStore);
    }
    result.cookies.push_back(std::move(cookie));
  }
  // Reached when the text held only separators and blanks, such as "Cookie: ;;".
  if (number == 0) return Refused(kEmptyText);
  return result;
}

CookieImport ParseCookiesFile(std::string_view text, std::int64_t now) {
  CookieImport result;
  // Every line is counted, skipped comments and blanks too, so a number in an error matches the
  // line of the file.
  std::int32_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // Lines are not trimmed: a trailing tab before an empty value must stay to make the seventh
    // field. Only the CR of a CRLF ending is removed.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kHttpOnlyPrefix)) {
      // With this prefix removed, the line is read like any other; the HttpOnly mark itself is not
      // kept.
      line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.starts_with('#') || TrimAll(line).empty()) {
      continue;
    }
    std::vector<std::string_view> fields;
    // A trailing tab yields an empty last field: "a\tb\t" splits into "a", "b" and "".
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
      fields.push_back(line.substr(0, tab));
      line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    if (fields.size() != kFields) {
      return Refused(Numbered(number, kLineSuffix) + kFieldCount + std::to_string(fields.size()));
    }
    // The name is checked before the other fields, so that later messages can name it through
    // `place`.
    const std::string_view name = fields[5];
    if (name.empty()) return Refused(Numbered(number, kLineSuffix) + kEmptyName);
    if (!IsSoundName(name)) return Refused(Numbered(number, kLineSuffix) + kBadName);
    const std::string place = NamedPlace(number, kLineSuffix, name);
    if (const std::string* fault = ValueFault(fields[6])) return Refused(place + *fault);

    std::string domain(fields[0]);
    for (char& c : domain) c = AsciiLower(c);
    const bool leadingDot = domain.starts_with('.');
    // A leading dot is removed before the domain check and still counts as subdomains below, even
    // when the flag field says FALSE.
    if (leadingDot) domain.erase(0, 1);
    if (!IsSoundDomain(domain)) return Refused(place + kBadDomain);
    const std::optional<bool> subdomains = ReadFlag(fields[1]);
    const std::optional<bool> secure = ReadFlag(fields[3]);
    if (!subdomains || !secure) return Refused(place + kBadFlag);
    const std::string_view path = fields[2];
    // The path must start with "/" and hold no control byte, ";" or byte of 0x80 or above, since
    // it is passed on inside "; path=".
    if (!path.starts_with('/') || HasControlByte(path) ||
        path.find(';') != std::string_view::npos ||
        std::any_of(path.begin(), path.end(), IsHighByte)) {
      return Refused(place + kBadPath);
    }
    const std::optional<std::int64_t> expires = ReadExpiry(fields[4]);
    if (!expires) return Refused(place + kBadExpiry);

    // Only lines that passed every check get here, so a malformed line for another site still
    // refuses the whole text.
    if (!IsMarketplaceDomain(domain)) {
      ++result.otherSites;
      continue;
    }
    // An expiry of 0 means a session cookie and is kept; any other expiry at or before `now` is
    // counted and left out.
    if (*expires != 0 && *expires <= now) {
      ++result.expired;
      continue;
    }
    CookieRecord cookie;
    cookie.domain = std::move(domain);
    cookie.subdomains = *subdomains || leadingDot;
    cookie.path = std::string(path);
    cookie.secure = *secure;
    cookie.expires = *expires;
    cookie.name = std::string(name);
    cookie.value = std::string(fields[6]);
    if (!StoreTakes(cookie, now)) return Refused(place + kRefusedByStore);
    result.cookies.push_back(std::move(cookie));
  }
  // A file whose lines are all for other sites, all expired, or all comments is refused here.
  if (result.cookies.empty()) return Refused(kNoMarketplaceCookie);
  return result;
}

FileText ReadOpenFile(int fd) {
  struct stat status {};
  // The size is checked before anything is read, and ReadWholeFile is capped as well, in case the
  // file grows after fstat.
  if (::fstat(fd, &status) != 0) return {{}, kCannotRead + SystemReason(errno)};
  if (!S_ISREG(status.st_mode)) return {{}, kNotRegular};
  if (static_cast<std::uint64_t>(status.st_size) > kMaxCookieTextBytes) return {{}, kFileTooLarge};
  FileBytes read = ReadWholeFile(fd, kMaxCookieTextBytes);
  if (read.number == EFBIG) return {{}, kFileTooLarge};  // it grew since fstat
  if (!read.error.empty()) return {{}, kCannotRead + read.error};
  // Zero bytes are refused because text taken as a C string stops at the first one.
  if (read.bytes.find('\0') != std::string::npos) return {{}, kNotText};
  return {std::move(read.bytes), {}};
}

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME is tried, then the password
  // database entry of the effective user.
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.config";
}

// On a path with no "/", rfind gives npos, and both helpers then return the whole path;
// SavedCookiesPath always contains one.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Makes `folder` with `mode` where missing; an existing one must be a folder. False with errno.
bool MakeFolder(const std::string& folder, mode_t mode) {
  // On EEXIST, stat follows a symbolic link, so a link to a folder is accepted here; SaveCookies
  // checks the folder with lstat afterwards.
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

CookieImport ParseCookieText(std::string_view text, std::int64_t now) {
  if (text.size() > kMaxCookieTextBytes) return Refused(kTooLong);
  const std::string_view trimmed = TrimAll(text);
  if (trimmed.empty()) return Refused(kEmptyText);
  // A cookies.txt line may end in the tab before an empty value: its lines are read untrimmed.
  if (trimmed.find('\t') != std::string_view::npos || trimmed.starts_with('#')) {
    return ParseCookiesFile(text, now);
  }
  return ParseHeaderValue(trimmed, now);
}

std::string CookiesFileText(const std::vector<CookieRecord>& cookies) {
  // With subdomains set, the domain is written with a leading dot and TRUE; ParseCookiesFile reads
  // either one back as subdomains.
  std::string text = "# Netscape HTTP Cookie File\n# Zorvane's marketplace cookies.\n";
  for (const CookieRecord& cookie : cookies) {
    text += cookie.subdomains ? "." + cookie.domain + "\tTRUE\t" : cookie.domain + "\tFALSE\t";
    text += cookie.path;
    text += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    text += std::to_string(cookie.expires) + '\t' + cookie.name + '\t' + cookie.value + '\n';
  }
  return text;
}

bool StoreCookies(const std::vector<CookieRecord>& cookies, std::int64_t now) {
  for (const CookieRecord& cookie : cookies) {
    // The URL host is the record's domain, so subdomain cookies are set through the bare domain
    // and carry "domain=" in the data.
    const std::string url = "http://" + cookie.domain;
    if (!InternetSetCookieA(url.c_str(), cookie.name.c_str(), CookieData(cookie, now).c_str())) {
      return false;
    }
  }
  return true;
}

FileText ReadCookieFile(const std::string& path) {
  // Not blocking, so that a named pipe given for a file is refused rather than waited on.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return {{}, kCannotOpen + SystemReason(errno)};
  return ReadOpenFile(fd.Get());
}

CookieImport ImportCookieFile(const std::string& path, std::int64_t now) {
  const FileText file = ReadCookieFile(path);
  if (!file.error.empty()) return Refused(file.error);
  CookieImport import = ParseCookieText(file.text, now);
  // Cookies are stored only when the parse succeeded, and if one store call fails, those stored
  // before it stay.
  if (import.error.empty() && !StoreCookies(import.cookies, now)) return Refused(kRefusedByStore);
  return import;
}

std::string SavedCookiesPath() {
  const std::string config = ConfigFolder();
  return config.empty() ? std::string() : config + "/zorvane/cookies.txt";
}

std::string SaveCookies(const std::vector<CookieRecord>& cookies) {
  const std::string path = SavedCookiesPath();
  if (path.empty()) return kNoHome;
  const std::string folder = FolderOf(path);
  // Only the config folder and the app folder inside it are made; a missing folder above them
  // makes mkdir fail with ENOENT.
  if (!MakeFolder(FolderOf(folder), 0700) || !MakeFolder(folder, 0700)) {
    return kCannotWrite + SystemReason(errno);
  }
  struct stat status {};
  // lstat, unlike the stat in MakeFolder, refuses a symbolic link in place of the folder, as well
  // as a folder that another user owns.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return kFolderNotOurs;
  }
  // Group and other permission bits on an existing folder are cleared before the file is written.
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return kCannotWrite + SystemReason(errno);
  }
  if (const std::string why = WriteFileAtomically(folder, FileNameOf(path),
                                                  CookiesFileText(cookies), FileAccess::kOwnerOnly);
      !why.empty()) {
    return kCannotWrite + why;
  }
  return {};
}

SavedCookies LoadSavedCookies(std::int64_t now) {
  SavedCookies saved;
  const std::string path = SavedCookiesPath();
  if (path.empty()) return saved;
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, which is reported as not a regular file.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // Only a missing file leaves `found` false; any other failure to open is reported to the caller.
  if (!fd.IsOpen() && errno == ENOENT) return saved;
  saved.found = true;
  if (!fd.IsOpen()) {
    saved.import = Refused(kSavedFile + (errno == ELOOP ? kNotRegular : SystemReason(errno)));
    return saved;
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) {
    saved.import = Refused(kSavedFile + SystemReason(errno));
    return saved;
  }
  // Owner and mode are checked on the open descriptor, so they describe the same file that is then
  // read.
  if (status.st_uid != ::geteuid()) {
    saved.import = Refused(kOwnedByOther + path);
    return saved;
  }
  if ((status.st_mode & 077) != 0) {
    saved.import = Refused(kOpenToOthers + path);
    return saved;
  }
  const FileText file = ReadOpenFile(fd.Get());
  saved.import = file.error.empty() ? ParseCookieText(file.text, now) : Refused(file.error);
  // Errors from reading or parsing get the saved-file prefix; the owner and mode messages already
  // include their own.
  if (!saved.import.error.empty()) saved.import.error = kSavedFile + saved.import.error;
  return saved;
}

std::string ClearSavedCookies() {
  // The store is cleared before the file is handled, so it is cleared even when the removal fails.
  InternetClearCookiesA(std::string(kMarketplaceDomain).c_str());
  const std::string path = SavedCookiesPath();
  // When no path can be found, or the file is already gone, this still counts as done.
  if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return kCannotRemove + SystemReason(errno);
}

}  // namespace zorvane
