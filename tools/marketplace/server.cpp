// The simulator's HTTP/1.1 server: one thread accepts, one thread serves each connection.
// Every blocking wait polls the stop pipe too, so Stop() ends every thread promptly, also one
// that waits on a client that neither sends nor reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <simdjson.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"
#include "tools/marketplace/tls_relay.h"

namespace zorvane::marketplace {
namespace {

// A request head longer than this gets a 431 answer, whether or not its blank line has already
// arrived.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A declared Content-Length above this gets a 413 answer before any of the body is read.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// The longest a connection waits for a client to send the next bytes or to take the next part of
// an answer before it gives up.
constexpr int kIdleMs = 30000;

// Closes the descriptor it holds when it goes out of scope, so every return path out of Serve
// closes the connection. Copying is deleted so that one descriptor is never closed twice.
struct FdCloser {
  int fd = -1;
  explicit FdCloser(int f) : fd(f) {}
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
};

// Folds only ASCII A-Z, so bytes of other scripts must match exactly. Strings of different lengths
// never compare equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// True when the comma-separated header value holds `token`, letter case ignored.
bool HasToken(std::string_view value, std::string_view token) {
  // Each item is trimmed of spaces and tabs before the comparison, so "keep-alive, Upgrade" holds
  // "upgrade". The text after the last comma is checked once before the loop ends.
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (EqualsIgnoringCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// Returns -1 for a non-hex character, so callers can test both digits before they decode anything.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes only complete %XX triples; a lone or malformed '%' is copied as it is, so "%4" and "%zz"
// pass through unchanged. Query values decode with plusIsSpace set, and the API's own fields
// decode with it clear.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be in range and valid hex, so "%41" becomes 'A', and a '%' with fewer than
    // two characters after it stays literal.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// The keyword and page of an API call, from `params` inside its `data`: a search when both
// are there (a page below 1 counts as 1, one above 100000 as 100000).
void ReadApiData(SearchQuery& query) {
  // `data` is a JSON object whose "params" member is itself a JSON text held in a string, so it is
  // parsed twice. Any failure returns early and leaves isApi false, which AnswerApi then answers
  // as illegal access.
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  std::string_view paramsText;
  if (parser.parse(query.api.data).get(data) != simdjson::SUCCESS ||
      data["params"].get_string().get(paramsText) != simdjson::SUCCESS) {
    return;
  }
  const std::string params(paramsText);
  simdjson::dom::parser paramsParser;
  simdjson::dom::element read;
  std::string_view q;
  if (paramsParser.parse(params).get(read) != simdjson::SUCCESS ||
      read["q"].get_string().get(q) != simdjson::SUCCESS) {
    return;
  }
  std::int64_t page = 0;
  // The page may arrive as a JSON integer or as a string made only of digits. "3" gives 3, while
  // "3a" or "" ends the read with nothing set.
  if (read["page"].get_int64().get(page) != simdjson::SUCCESS) {
    std::string_view digits;
    if (read["page"].get_string().get(digits) != simdjson::SUCCESS) return;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
    if (error != std::errc() || end != digits.data() + digits.size()) return;
  }
  page = std::clamp<std::int64_t>(page, 1, 100000);
  // A paging field that is absent becomes nullopt, a string is kept, and an integer becomes its
  // decimal text. Any other JSON type gives an empty string, which still counts as present.
  const auto field = [&read](std::string_view name) -> std::optional<std::string> {
    simdjson::dom::element value;
    if (read[name].get(value) != simdjson::SUCCESS) return std::nullopt;
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
    std::int64_t number = 0;
    if (value.get_int64().get(number) == simdjson::SUCCESS) return std::to_string(number);
    return std::string();
  };
  query.api.totalResults = field("totalResults");
  query.api.sourceS = field("sourceS");
  query.api.bcoffset = field("bcoffset");
  query.api.ntoffset = field("ntoffset");
  query.api.page = static_cast<int>(page);
  // The keyword counts as URL-encoded only when every byte is alphanumeric, one of "-_.~" or '%'.
  // A keyword holding any other byte is taken raw, with no decoding.
  query.api.qEncoded = std::all_of(q.begin(), q.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
           c == '~' || c == '%';
  });
  query.isApi = true;
  query.isSearch = true;
  // The API's `q` replaces any keyword from the query string and is converted from UTF-8 to GBK,
  // so it matches the keys the page lookups use.
  query.keyword = GbkFromUtf8(query.api.qEncoded ? PercentDecode(q, false) : std::string(q));
  // The offset comes from the page, not from `s`. For example, page 3 at 20 results per page gives
  // offset 40.
  query.offset = static_cast<int>((page - 1) * ResultsPerPage(Format::kApi));
}

}  // namespace

// Splits a request target into its path, the search keyword and offset, and, for the API path, the
// call's fields. Only the "q" and "s" keys count outside the API.
SearchQuery ReadSearchTarget(std::string_view target) {
  SearchQuery query;
  if (std::size_t hash = target.find('#'); hash != std::string_view::npos) {
    target = target.substr(0, hash);
  }
  if (target.size() >= 7 && EqualsIgnoringCase(target.substr(0, 7), "http://")) {
    std::size_t slash = target.find('/', 7);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  std::size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  query.path = path;
  query.isSearch = path == "/search";
  const bool api = path == kApiPath;
  if (question == std::string_view::npos) return query;
  std::string_view rest = target.substr(question + 1);
  // Pairs are split on '&' and then on the first '='. A key without '=' gets an empty value, and a
  // key that appears again overwrites the earlier one.
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (key == "q") {
      query.keyword = PercentDecode(value, true);
    } else if (key == "s") {
      // A valid integer offset is clamped to 0..2000000000, so "-5" gives 0. A value that is not a
      // whole integer, such as "12x", leaves the offset at its default.
      std::string digits = PercentDecode(value, true);
      long long offset = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
      if (error == std::errc() && end == digits.data() + digits.size()) {
        query.offset = static_cast<int>(offset < 0              ? 0
                                        : offset > 2000000000LL ? 2000000000LL
                                                                : offset);
      }
    }
    // The API's fields decode with '+' kept, because signed values must reach the sign check byte
    // for byte.
    if (api && key == "jsv") query.api.jsv = PercentDecode(value, false);
    if (api && key == "t") query.api.t = PercentDecode(value, false);
    if (api && key == "sign") query.api.sign = PercentDecode(value, false);
    if (api && key == "appKey") query.api.appKey = PercentDecode(value, false);
    if (api && key == "callback") query.api.callback = PercentDecode(value, false);
    if (api && key == "data") query.api.data = PercentDecode(value, false);
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // Runs only after every pair is read, because it needs `data` and it overwrites the keyword and
  // offset taken from "q" and "s".
  if (api) ReadApiData(query);
  return query;
}

// Writes one JSON object per request for the log: method, target, version, the headers as [name,
// value] pairs in the order they came, the body's length and the body.
std::string ToJsonLine(const LoggedRequest& request) {
  std::string out;
  auto string = [&out](std::string_view text) {
    out += '"';
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
          } else {
            out += c;
          }
      }
    }
    out += '"';
  };
  out += "{\"method\":";
  string(request.method);
  out += ",\"target\":";
  string(request.target);
  out += ",\"version\":";
  string(request.version);
  out += ",\"headers\":[";
  for (std::size_t i = 0; i < request.headers.size(); ++i) {
    if (i) out += ',';
    out += '[';
    string(request.headers[i].first);
    out += ',';
    string(request.headers[i].second);
    out += ']';
  }
  // The length counts bytes of the raw body, before escaping, so it can be smaller than the
  // escaped string that follows.
  out += "],\"body_length\":";
  out += std::to_string(request.body.size());
  out += ",\"body\":";
  string(request.body);
  out += '}';
  return out;
}

// The API's answer to a call (see api.cpp), its status and the cookies it sets.
struct ApiReply {
  int status = 200;
  std::string body;
  // Whole cookie strings without the "Set-Cookie: " prefix, which Answer adds when it places them
  // in the response head.
  std::vector<std::string> setCookies;
};

// Everything that the acceptor threads, the connection threads and the public Server methods
// share. The descriptors and options are set before any thread starts; the fields after `mutex`
// change while the server runs.
struct Server::State {
  Options options;
  int listenFd = -1;
  // The read end of the stop pipe. Stop writes one byte that is never read, so from then on every
  // poll on it reports readable.
  int stopRead = -1;
  int stopWrite = -1;
  std::uint16_t port = 0;
  std::thread acceptor;
  // The TLS port, when a certificate was given: its connections are relayed to plain ones.
  TlsContext tls;
  int tlsListenFd = -1;
  std::uint16_t tlsPort = 0;
  std::thread tlsAcceptor;
  // Read without the mutex by the loops, and under it by the held-answer wait, which also watches
  // heldChanged.
  std::atomic<bool> stopped{false};
  std::once_flag stopOnce;

  mutable std::mutex mutex;  // guards everything below
  Faults faults;
  // Whole pages that replace the normal search answer for a keyword. The transparent comparator
  // allows lookups without building a key string.
  std::map<std::string, std::string, std::less<>> servedPages;
  // Requests so far for each page that a "~cut@K" rule cuts, by keyword and offset.
  std::map<std::pair<std::string, int>, std::uint64_t> cutPageRequests;
  // The search API's calls so far for each page (by keyword and page), the time of the newest
  // answer past the token check, and whether the newest answer was a token's.
  std::map<std::pair<std::string, int>, int> apiPageCalls;
  std::optional<std::chrono::steady_clock::time_point> apiLastAnswer;
  bool apiTokenJustGiven = false;
  int holdOffset = -1;         // answers to searches at this offset wait; -1: none
  std::uint64_t releases = 0;  // how often held answers were let go
  // How many connection threads are now blocked in WaitWhileHeld. HeldAnswers reports this count.
  int heldAnswers = 0;
  std::condition_variable heldChanged;  // on a release and on Stop()
  std::vector<LoggedRequest> requests;
  // Each recorded request is appended as one JSON line and flushed at once, so the file stays
  // current while the server runs.
  std::FILE* log = nullptr;
  // Counts every answer that gets past the hold. The count numbers cookies and API tokens.
  std::uint64_t answers = 0;
  struct Connection {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  // A list, so the reference that each thread keeps to its own entry stays valid while the
  // acceptor adds or erases other entries.
  std::list<Connection> connections;

  // Also closes descriptors left set by a Start that failed partway, since Listen stores the
  // socket before it can fail.
  ~State() {
    for (int fd : {listenFd, tlsListenFd, stopRead, stopWrite}) {
      if (fd >= 0) ::close(fd);
    }
    if (log) std::fclose(log);
  }

  // Waits until `fd` is ready for `events`; false on stop, time-out or error.
  bool Wait(int fd, short events, int timeoutMs) const {
    while (true) {
      // Polls the stop pipe together with `fd`, so a stop wakes the wait at once instead of after
      // the time-out.
      pollfd fds[2] = {{fd, events, 0}, {stopRead, POLLIN, 0}};
      int n = ::poll(fds, 2, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      // A time-out gives n == 0, and stop makes the second revents non-zero; either gives false.
      // An error event on `fd` alone still gives true, and the following recv or send then fails.
      return n > 0 && fds[1].revents == 0;
    }
  }
  // Sleeps, waking early on stop.
  void Sleep(int ms) const {
    // A poll on the stop pipe alone doubles as the sleep: it returns after `ms` or as soon as Stop
    // has written its byte.
    pollfd stop{stopRead, POLLIN, 0};
    while (::poll(&stop, 1, ms) < 0 && errno == EINTR) {
    }
  }

  // Sends in as many pieces as the socket accepts and waits for room before each one. A stop, a
  // 30-second stall or a send error gives false.
  bool SendAll(int fd, std::string_view data) const {
    while (!data.empty()) {
      if (!Wait(fd, POLLOUT, kIdleMs)) return false;
      // MSG_NOSIGNAL makes a peer that has gone away give an error here instead of raising SIGPIPE
      // in the process.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The time is taken before the lock, so contention does not shift it. The log line and the
  // stored copy are written under the same lock, which keeps the file and Requests() in the same
  // order.
  void Record(LoggedRequest request) {
    request.received = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (log) {
      std::string line = ToJsonLine(request);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), log);
      std::fflush(log);
    }
    requests.push_back(std::move(request));
  }

  // Waits while the answer to `query` is held; false when the server stops meanwhile.
  bool WaitWhileHeld(const SearchQuery& query);
  // The search API's answer to a call (see api.cpp and Options::strict).
  ApiReply AnswerApi(const LoggedRequest& request, const SearchQuery& query, bool checkPage,
                     std::uint64_t number);
  void Serve(int fd);
  void ServeRequests(int fd);
  void Answer(int fd, const LoggedRequest& request, bool keepAlive, bool& closeNow);
  void AcceptLoop(int listener, bool relayTls);
  // Runs `work` on a thread of its own, joined by the acceptor once done and by Stop().
  void StartConnection(std::function<void()> work);
};

namespace {

// Status codes missing from the switch get the generic "Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// An RFC 7231 date in UTC. The reentrant gmtime_r keeps concurrent connection threads from sharing
// a buffer.
std::string HttpDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buffer;
}

// Every byte but the unreserved ones of RFC 3986 as %XX.
std::string PercentEncode(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // For example, "a b/" becomes "a%20b%2F". The snprintf buffer holds the three characters and
    // the terminator.
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      out += escape;
    }
  }
  return out;
}

// Builds the full response head, ending in the blank line. Content-Length is the size of the whole
// body, even when the body is later cut short or left out for HEAD.
std::string ResponseHead(int status, std::size_t contentLength, bool keepAlive,
                         std::uint64_t answerNumber, bool cookies, bool sessionCookie,
                         bool hugeHeaders, std::string_view contentType,
                         std::string_view location = {}) {
  std::string head = "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += Reason(status);
  head += "\r\nServer: Tengine\r\nDate: ";
  head += HttpDate();
  head += "\r\nContent-Type: ";
  head += contentType;
  head += "\r\nContent-Length: ";
  head += std::to_string(contentLength);
  head += keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close";
  head += "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (!location.empty()) {
    head += "Location: ";
    head += location;
    head += "\r\n";
  }
  // The session value is two 16-digit hex halves computed from the answer number alone, so the
  // same number always gives the same cookie2.
  if (cookies) {
    char session[40];
    std::snprintf(session, sizeof session, "%016llx%016llx",
                  static_cast<unsigned long long>(answerNumber * 0x9E3779B97F4A7C15ULL),
                  static_cast<unsigned long long>(~answerNumber * 0xBF58476D1CE4E5B9ULL));
    if (sessionCookie) {
      head += "Set-Cookie: cookie2=";
      head += session;
      head += "\r\n";
    }
    head += "Set-Cookie: thw=cn; Path=/; Max-Age=31536000; HttpOnly\r\n";
  }
  // Adds 64 trace lines with 240 letters each, about 16 KB of extra head, to test clients that
  // limit header size.
  if (hugeHeaders) {
    for (int i = 0; i < 64; ++i) {
      head += "X-Tb-Trace-";
      head += std::to_string(i);
      head += ": ";
      head.append(240, static_cast<char>('a' + i % 26));
      head += "\r\n";
    }
  }
  // This final CRLF must stay last: Answer inserts the API's cookie lines just before it.
  head += "\r\n";
  return head;
}

// Calls `each` with the name and value of every cookie of the request's Cookie lines.
template <typename Each>
void ForEachCookie(const LoggedRequest& request, Each each) {
  for (const auto& [field, line] : request.headers) {
    // Header names match "Cookie" in any case, and each matching line is read on its own, so
    // cookies spread over several Cookie lines are all seen.
    if (field.size() != 6 || strncasecmp(field.c_str(), "Cookie", 6) != 0) continue;
    std::string_view rest = line;
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
      const std::size_t eq = pair.find('=');
      // Surrounding spaces are trimmed, pairs without '=' are skipped, and values are passed on as
      // they are, with no unquoting or decoding.
      if (eq != std::string_view::npos) each(pair.substr(0, eq), pair.substr(eq + 1));
    }
  }
}

// The value of the first cookie named `name`; empty when none.
std::string CookieValue(const LoggedRequest& request, std::string_view name) {
  // Takes the first match in header order. A cookie that is present but empty gives the same
  // result as a missing one.
  std::string value;
  bool found = false;
  ForEachCookie(request, [&](std::string_view n, std::string_view v) {
    if (!found && n == name) {
      value = v;
      found = true;
    }
  });
  return value;
}


// 哎哟喂,被挤爆啦
constexpr std::string_view kRobotRet =
    "RGV587_ERROR::SM::\xE5\x93\x8E\xE5\x93\x9F\xE5\x96\x82,\xE8\xA2\xAB\xE6\x8C\xA4\xE7\x88"
    "\x86\xE5\x95\xA6";
constexpr std::string_view kPunishAddress =
    "https://h5api.m.taobao.com:443//h5/mtop.relationrecommend.wirelessrecommend.recommend/"
    "2.0/_____tmd_____/punish?x5secdata=made-up";

// The value of the first header line named `name` (letter case ignored); empty when none.
std::string HeaderValue(const LoggedRequest& request, std::string_view name) {
  // Only the first line with that name counts; later duplicates are ignored.
  for (const auto& [field, value] : request.headers) {
    if (field.size() == name.size() && strncasecmp(field.c_str(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return {};
}

// The major version after `product` ("Chrome/") in `agent`; 0 when none.
int MajorVersion(std::string_view agent, std::string_view product) {
  // Reads up to four digits right after the product name. "Chrome/131.0.0" gives 131, and
  // "Chrome/x" gives 0.
  const std::size_t at = agent.find(product);
  if (at == std::string_view::npos) return 0;
  int major = 0;
  for (char c : agent.substr(at + product.size(), 4)) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
  }
  return major;
}

// A current browser's User-Agent: Mozilla/5.0 with Chrome, Edge or Firefox 120 or later.
bool IsCurrentBrowser(std::string_view agent) {
  constexpr int kOldest = 120;
  // The agent must begin "Mozilla/5.0 (" and must not mention MSIE. One of the three products must
  // be at version 120 or later, so "Firefox/115.0" alone fails.
  return agent.substr(0, 13) == "Mozilla/5.0 (" && agent.find("MSIE") == std::string_view::npos &&
         (MajorVersion(agent, "Chrome/") >= kOldest || MajorVersion(agent, "Edg/") >= kOldest ||
          MajorVersion(agent, "Firefox/") >= kOldest);
}

// Whether the dotted version `jsv` is 2.7.4 or later.
bool IsCurrentJsv(std::string_view jsv) {
  // Reads up to three dot-separated numbers; text after a third dot is ignored. "2.7.4" and "2.10"
  // pass, "2.6.10" fails, and an empty string gives 0.0.0 and fails.
  int parts[3] = {0, 0, 0};
  std::size_t i = 0;
  for (char c : jsv) {
    if (c == '.') {
      if (++i == 3) break;
    } else if (c >= '0' && c <= '9' && parts[i] < 10000) {
      parts[i] = parts[i] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  static constexpr int kOldest[3] = {2, 7, 4};
  // Passes unless the parts sort before 2.7.4, so an equal version passes.
  return !std::lexicographical_compare(parts, parts + 3, kOldest, kOldest + 3);
}

// Page lists in the walk rules are short, so a linear search is enough.
bool HasPage(const std::vector<int>& pages, int page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

}  // namespace

ApiReply Server::State::AnswerApi(const LoggedRequest& request, const SearchQuery& query,
                                  bool checkPage, std::uint64_t number) {
  ApiReply reply;
  // A callback name is used only when it has 1 to 64 characters, each a letter, a digit or '_'.
  // Otherwise the reply is wrapped in the default name.
  std::string callback = "mtopjsonp1";
  if (!query.api.callback.empty() && query.api.callback.size() <= 64 &&
      std::all_of(query.api.callback.begin(), query.api.callback.end(),
                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; })) {
    callback = query.api.callback;
  }
  // Every failure keeps the status of 200 and any token cookies already pushed; only the body
  // carries the failure code.
  const auto fail = [&](std::string_view ret, std::string_view url = {}) {
    reply.body = RenderApiFailure(callback, ret, url);
    return reply;
  };
  const int page = query.api.page;
  const ApiCall& call = query.api;
  // The marketplace's firewall looks at the request before the API does.
  if (options.strict) {
    const std::string referer = HeaderValue(request, "Referer");
    // From page 2 on, a call parsed from `data` must carry all four paging fields.
    const bool lacksPaging = page >= 2 && query.isApi &&
                             (!call.totalResults || !call.sourceS || !call.bcoffset || !call.ntoffset);
    // In strict mode, a browser agent, a search-site referer, jsv 2.7.4 or later and an encoded
    // keyword are all required. Failing any of them gets the robot answer before the token is even
    // looked at.
    if (!IsCurrentBrowser(HeaderValue(request, "User-Agent")) ||
        referer.rfind("https://s.taobao.com/", 0) != 0 || !IsCurrentJsv(call.jsv) ||
        (query.isApi && !call.qEncoded) || lacksPaging) {
      return fail(kRobotRet, kPunishAddress);
    }
  }
  // The token is the part of the cookie before the first '_', because the cookie set below has the
  // form "<token>_<expiry>".
  const std::string cookie = CookieValue(request, "_m_h5_tk");
  const std::string token = cookie.substr(0, cookie.find('_'));
  const bool loggedIn = !CookieValue(request, "cookie2").empty();
  // An unknown or missing token is answered with fresh token cookies and a failure. The client is
  // expected to repeat the call with the new cookie.
  if (!IsIssuedToken(token)) {
    const std::string fresh = ApiToken(number, !loggedIn);
    // The expiry is in milliseconds, one day from now, and it matches the Max-Age of 86400
    // seconds.
    const long long expiry = static_cast<long long>(std::time(nullptr)) * 1000 + 86400000LL;
    reply.setCookies.push_back("_m_h5_tk=" + fresh + "_" + std::to_string(expiry) +
                               "; Domain=.taobao.com; Path=/; Max-Age=86400");
    reply.setCookies.push_back("_m_h5_tk_enc=" + ApiToken(~number) +
                               "; Domain=.taobao.com; Path=/; Max-Age=86400; HttpOnly");
    {
      const std::lock_guard lock(mutex);
      // Marks the next call as coming right after a token was handed out, so the pacing rule below
      // lets it through.
      apiTokenJustGiven = true;
    }
    // 令牌为空, 令牌过期
    return fail(token.empty() ? "FAIL_SYS_TOKEN_EMPTY::\xE4\xBB\xA4\xE7\x89\x8C\xE4\xB8\xBA\xE7\xA9\xBA"
                              : "FAIL_SYS_TOKEN_EXOIRED::\xE4\xBB\xA4\xE7\x89\x8C\xE8\xBF\x87\xE6\x9C\x9F");
  }
  const WalkRules rules = WalkRulesFor(query.keyword);
  int calls = 0;
  bool tooSoon = false;
  {
    const std::lock_guard lock(mutex);
    // Counted before any of the checks below, so calls that are then refused still count toward
    // limitTwice and flowOnce.
    calls = ++apiPageCalls[{query.keyword, page}];
    const auto now = std::chrono::steady_clock::now();
    // A call at or past paceFrom that comes less than a second after the last answer is too soon,
    // unless it follows a new token. The flag is cleared either way, so only one call gets that
    // exception.
    tooSoon = rules.paceFrom > 0 && page >= rules.paceFrom && !apiTokenJustGiven &&
              apiLastAnswer && now - *apiLastAnswer < std::chrono::seconds(1);
    apiTokenJustGiven = false;
  }
  const auto noteAnswer = [this] {
    const std::lock_guard lock(mutex);
    apiLastAnswer = std::chrono::steady_clock::now();
  };
  // Stamped for every call past the token check, even one refused below, so a quick retry after a
  // refusal is still too soon.
  noteAnswer();
  constexpr std::string_view kIllegal =
      "FAIL_SYS_ILLEGAL_ACCESS::\xE9\x9D\x9E\xE6\xB3\x95\xE8\xAF\xB7\xE6\xB1\x82";  // 非法请求
  // The call must come from valid `data`, use the expected app key and carry a sign equal to
  // ApiSign over the token and the call. Pages listed as illegal always fail here.
  if (!query.isApi || call.appKey != kApiAppKey || call.sign != ApiSign(token, call) ||
      (options.strict && loggedIn && IsAnonymousToken(token)) || HasPage(rules.illegal, page)) {
    return fail(kIllegal);
  }
  // Session过期
  constexpr std::string_view kExpired = "FAIL_SYS_SESSION_EXPIRED::Session\xE8\xBF\x87\xE6\x9C\x9F";
  // A configured stale login cookie, or a page at or past expiredFrom, gets the session-expired
  // answer.
  if ((!options.expiredLoginToken.empty() &&
       CarriesCookie(request, "cookie2", options.expiredLoginToken)) ||
      (rules.expiredFrom > 0 && page >= rules.expiredFrom)) {
    return fail(kExpired);
  }
  // 被挤爆啦,请稍后重试
  constexpr std::string_view kTrafficLimit =
      "FAIL_SYS_TRAFFIC_LIMIT::\xE8\xA2\xAB\xE6\x8C\xA4\xE7\x88\x86\xE5\x95\xA6,\xE8\xAF\xB7\xE7"
      "\xA8\x8D\xE5\x90\x8E\xE9\x87\x8D\xE8\xAF\x95";
  // With limitTwice, the first two calls to a page are refused and the third passes. limitAlways
  // refuses every call.
  if (tooSoon || HasPage(rules.limitAlways, page) || (HasPage(rules.limitTwice, page) && calls <= 2)) {
    return fail(kTrafficLimit);
  }
  // The first call to a page listed in flowOnce is refused; every call after it passes.
  if (HasPage(rules.flowOnce, page) && calls <= 1) {
    return fail("FAIL_SYS_SERVICE_FLOW_LIMIT::\xE8\xA2\xAB\xE6\x8C\xA4\xE7\x88\x86\xE5\x95\xA6");
  }
  const bool loggedOut =
      !options.loginToken.empty() && !CarriesCookie(request, "cookie2", options.loginToken);
  // When a login cookie is configured and missing, that outranks the keyword's own barrier, and
  // the API answers it as an expired session.
  const Barrier barrier = loggedOut ? Barrier::kLoginWall : BarrierFor(query.keyword);
  if (barrier == Barrier::kLoginWall) {
    return fail(kExpired);
  } else if (barrier == Barrier::kSliderCheck || checkPage) {
    // 请验证
    return fail("FAIL_SYS_USER_VALIDATE::\xE8\xAF\xB7\xE9\xAA\x8C\xE8\xAF\x81", kPunishAddress);
  } else if (barrier == Barrier::kBusy) {
    reply.status = 503;
    reply.body = RenderErrorPage(503);
    return reply;
  }
  // A paging field that is there but not the one the answer before gave shifts the results.
  int offset = query.offset;
  // Each paging field that is present but differs from what the previous page's answer gave moves
  // the results by 5. Two wrong fields on page 3 shift them by 10 items, while a missing field
  // shifts nothing.
  if (page >= 2) {
    const ApiPaging before =
        ApiPagingOf(query.keyword, page - 1, ResultCount(query.keyword, options.pages));
    for (const auto& [given, wanted] :
         {std::pair{&call.totalResults, &before.totalResults}, {&call.sourceS, &before.sourceS},
          {&call.bcoffset, &before.bcoffset}, {&call.ntoffset, &before.ntoffset}}) {
      if (*given && **given != *wanted) offset += 5;
    }
  }
  // Pages at or past adsFrom get two ads mixed into the results.
  const int ads = rules.adsFrom > 0 && page >= rules.adsFrom ? 2 : 0;
  reply.body = RenderApiResults(PageItems(query.keyword, offset, options.pages), callback, ads);
  return reply;
}

namespace {

}  // namespace

// A search at the held offset blocks until a release or a stop. Any other request passes at once.
bool Server::State::WaitWhileHeld(const SearchQuery& query) {
  std::unique_lock lock(mutex);
  if (!query.isSearch || query.offset != holdOffset) return true;
  ++heldAnswers;
  // The release count at entry, not holdOffset, decides the wake-up. A release followed at once by
  // a new hold on the same offset still frees this waiter, while changing the held offset frees
  // nobody.
  const std::uint64_t release = releases;
  heldChanged.wait(lock, [&] { return releases != release || stopped; });
  --heldAnswers;
  return !stopped;
}

void Server::State::Answer(int fd, const LoggedRequest& request, bool keepAlive, bool& closeNow) {
  // Answers one request: it waits out any hold, copies the faults and any served page under the
  // lock, applies the walk rules, then chooses the status and body and sends head and body
  // together.
  const SearchQuery query = ReadSearchTarget(request.target);
  if (!WaitWhileHeld(query)) {
    closeNow = true;
    return;
  }
  Faults fault;
  std::uint64_t number = 0;
  std::optional<std::string> servedPage;
  {
    std::lock_guard lock(mutex);
    number = ++answers;
    // An onlyOffset below 0 applies the faults to every request; otherwise only searches at that
    // exact offset get them. The copy lets SetFaults change them while this answer is in progress.
    if (faults.onlyOffset < 0 || (query.isSearch && query.offset == faults.onlyOffset)) {
      fault = faults;
    }
    // A page stored with ServePage replaces the normal search answer, and it is also exempt from
    // the cut rules below.
    if (const auto page = servedPages.find(query.keyword);
        query.isSearch && page != servedPages.end()) {
      servedPage = page->second;
    }
  }
  const WalkRules walk = query.isSearch ? WalkRulesFor(query.keyword) : WalkRules{};
  // Loading the search page starts the keyword's API counts again, so limitTwice and flowOnce
  // apply anew on each visit.
  if (query.isSearch && !query.isApi) {
    // A search begins: the API rules that count calls count them afresh.
    const std::lock_guard lock(mutex);
    std::erase_if(apiPageCalls, [&](const auto& entry) { return entry.first.first == query.keyword; });
  }
  // Pages count from 1. For example, at 20 results per page, offset 40 is page 3, and a negative
  // offset counts as page 1.
  const int page = std::max(query.offset, 0) / ResultsPerPage(options.pages.format) + 1;
  const auto hasPage = [page](const std::vector<int>& pages) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
  };
  if (!servedPage && hasPage(walk.cutOnce)) {
    std::lock_guard lock(mutex);
    // The counter for the keyword and offset is read before it grows, so the first, third and
    // fifth requests are cut and the ones between are answered.
    if (cutPageRequests[{query.keyword, query.offset}]++ % 2 == 0) fault.closeWithoutAnswer = true;
  }
  if (!servedPage && hasPage(walk.cutAlways)) fault.closeWithoutAnswer = true;
  if (fault.closeWithoutAnswer) {
    closeNow = true;
    return;
  }
  // The delay comes after the cut rules and before any body is built. A stop during the sleep
  // closes the connection without an answer.
  if (fault.delayMs > 0) {
    Sleep(fault.delayMs);
    if (stopped) {
      closeNow = true;
      return;
    }
  }
  int status = 200;
  std::string body;
  std::string location;
  std::string_view contentType = "text/html; charset=gbk";
  std::vector<std::string> apiCookies;
  const bool head = request.method == "HEAD";
  // The first matching case decides the answer: a wrong method gets 405, then an injected status,
  // the login page, the API, 404 for other paths, a served page, and last the barriers and the
  // results page.
  if (request.method != "GET" && request.method != "POST" && !head) {
    status = 405;
    body = RenderErrorPage(status);
  } else if (fault.status > 0) {
    status = fault.status;
    body = RenderErrorPage(status);
  } else if (query.path == kLoginPath) {
    body = RenderLoginPage();
  } else if (query.path == kApiPath) {
    // Pages at or past checkFrom pass true, which turns a call that would succeed into the
    // verification failure.
    ApiReply reply =
        AnswerApi(request, query, walk.checkFrom > 0 && page >= walk.checkFrom, number);
    status = reply.status;
    body = std::move(reply.body);
    apiCookies = std::move(reply.setCookies);
    contentType = "application/javascript; charset=utf-8";
  } else if (!query.isSearch) {
    status = 404;
    body = RenderErrorPage(status);
  } else if (servedPage) {
    body = std::move(*servedPage);
  } else {
    const bool loggedOut =
        !options.loginToken.empty() && !CarriesCookie(request, "cookie2", options.loginToken);
    // The script-only page stands in front of every search; the API meets the barriers.
    const Barrier barrier = options.pages.format == Format::kApi ? Barrier::kNone
                            : loggedOut                          ? Barrier::kLoginWall
                                                                 : BarrierFor(query.keyword);
    switch (barrier) {
      case Barrier::kLoginWall:
        // To the login page, which would bring the browser back here once logged in.
        status = 302;
        // The fragment is dropped and the rest of the target is fully encoded. "/search?q=a"
        // becomes "?redirectURL=%2Fsearch%3Fq%3Da" after the login path.
        location = std::string(kLoginPath) + "?redirectURL=" +
                   PercentEncode(request.target.substr(0, request.target.find('#')));
        body = "<html><body><a href=\"" + location + "\">login</a></body></html>\n";
        break;
      case Barrier::kSliderCheck:
        body = RenderSliderCheckPage();
        break;
      case Barrier::kBusy:
        status = 503;
        body = RenderErrorPage(status);
        break;
      case Barrier::kNone:
        // checkFrom shows the slider page to the HTML formats only; for the API format it is
        // applied in AnswerApi instead.
        if (walk.checkFrom > 0 && page >= walk.checkFrom && options.pages.format != Format::kApi) {
          body = RenderSliderCheckPage();
        } else {
          body = RenderPage(query.keyword, query.offset, options.pages);
          if (options.pages.format != Format::kMarkup) contentType = "text/html; charset=utf-8";
        }
        break;
    }
  }
  // The session cookie goes only on search pages, and only when no login cookie is configured, so
  // a configured login is not replaced by a new session.
  std::string out =
      // The API's answers set only its token cookies: the session cookie is the search page's.
      ResponseHead(status, body.size(), keepAlive, number, query.isSearch && !query.isApi,
                   options.loginToken.empty(), fault.hugeHeaders, contentType, location);
  for (const std::string& cookie : apiCookies) {
    // Inserted just before the head's closing CRLF, so the cookie lines stay inside the head.
    out.insert(out.size() - 2, "Set-Cookie: " + cookie + "\r\n");
  }
  if (!head) {
    // The head still announces the full length, so the client gets fewer bytes than it was
    // promised before the connection closes. A cut at or past the body's size changes nothing.
    if (fault.cutAfter >= 0 && static_cast<std::size_t>(fault.cutAfter) < body.size()) {
      body.resize(static_cast<std::size_t>(fault.cutAfter));
      closeNow = true;
    }
    out += body;
  }
  // A failed send closes the connection, since the client may have part of an answer and can no
  // longer find where the next one begins.
  if (!SendAll(fd, out)) closeNow = true;
}

// Owns the connection's descriptor: it serves requests until one side ends, then closes with a
// lingering close.
void Server::State::Serve(int fd) {
  FdCloser closer(fd);
  ServeRequests(fd);
  // A lingering close: the end of the answer goes out first, and whatever the client still
  // sends is read and dropped, so that closing on unread bytes does not reset the connection
  // and destroy the answer in flight.
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  // Draining is capped at 256 reads of up to 4 KB each, and it stops after a second of silence, at
  // EOF or on stop.
  for (int budget = 256; budget > 0 && Wait(fd, POLLIN, 1000); --budget) {
    if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
}

// Reads requests one after another from one buffer, so pipelined requests are answered in order.
// It returns on stop, on a time-out, on malformed input after an error answer, or when an answer
// closes the connection.
void Server::State::ServeRequests(int fd) {
  std::string buffer;
  char chunk[16384];
  // Appends whatever one recv gives. A stop, 30 idle seconds, EOF or an error all give false, and
  // the caller then drops the connection.
  auto receive = [&]() {
    if (!Wait(fd, POLLIN, kIdleMs)) return false;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR) n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  // Error answers always close: after a bad head, there is no way to find where the next request
  // would start.
  auto refuse = [&](int status) {
    std::string body = RenderErrorPage(status);
    (void)SendAll(fd, ResponseHead(status, body.size(), false, 0, false, false, false,
                                   "text/html; charset=gbk") +
                          body);
  };
  while (!stopped) {
    std::size_t end;
    // The blank line may arrive across several reads, so the search repeats over the whole buffer
    // after each read.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadBytes) return refuse(431);
      if (!receive()) return;
    }
    // A single read can bring in a blank line that lies past the limit, so the head is checked
    // again once it is found.
    if (end > kMaxHeadBytes) return refuse(431);
    LoggedRequest request;
    std::string_view head(buffer.data(), end);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    std::size_t sp1 = line.find(' ');
    // The target lies between the first and the last space, so "GET / HTTP/1.1" gives "/". A line
    // with a single space fails the check.
    std::size_t sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return refuse(400);
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = line.substr(sp2 + 1);
    // Only HTTP/1.x is accepted; a version such as "HTTP/2" or "FOO" gets 400.
    if (request.version.rfind("HTTP/1.", 0) != 0) return refuse(400);
    std::size_t contentLength = 0;
    bool chunked = false;
    bool expectContinue = false;
    bool closeAsked = false;
    bool keepAliveAsked = false;
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
      std::size_t next = rest.find("\r\n");
      std::string_view field = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
      std::size_t colon = field.find(':');
      if (colon == std::string_view::npos || colon == 0) return refuse(400);
      std::string_view name = field.substr(0, colon);
      std::string_view value = field.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      if (EqualsIgnoringCase(name, "Content-Length")) {
        // The value must be all digits; "12 " after trimming, or "-1", gets 400. When the header
        // is repeated, the last value wins.
        auto [p, error] = std::from_chars(value.data(), value.data() + value.size(), contentLength);
        if (error != std::errc() || p != value.data() + value.size()) return refuse(400);
      } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
        // A Transfer-Encoding of any value is refused with 411 below, since bodies are read only
        // by Content-Length.
        chunked = true;
      } else if (EqualsIgnoringCase(name, "Expect")) {
        expectContinue = EqualsIgnoringCase(value, "100-continue");
      } else if (EqualsIgnoringCase(name, "Connection")) {
        // The tokens accumulate over every Connection line, so close on any one of them counts.
        closeAsked = closeAsked || HasToken(value, "close");
        keepAliveAsked = keepAliveAsked || HasToken(value, "keep-alive");
      }
      // Names and values are stored as they were sent, trimmed only, in order, for the log and the
      // cookie and header lookups.
      request.headers.emplace_back(name, value);
    }
    if (chunked) return refuse(411);
    if (contentLength > kMaxBodyBytes) return refuse(413);
    // The head and its blank line are removed; what follows is the body and possibly the next
    // request.
    buffer.erase(0, end + 4);
    // A client that waits for leave to send its body (libcurl does for larger bodies) gets it.
    if (expectContinue && buffer.size() < contentLength &&
        !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
      return;
    }
    // Bytes past the body stay in the buffer and start the next request.
    while (buffer.size() < contentLength) {
      if (!receive()) return;
    }
    request.body = buffer.substr(0, contentLength);
    buffer.erase(0, contentLength);
    // HTTP/1.0 keeps the connection only when asked and not told to close; HTTP/1.1 keeps it
    // unless told to close.
    const bool keepAlive =
        request.version == "HTTP/1.0" ? keepAliveAsked && !closeAsked : !closeAsked;
    // Recorded before the answer, so Requests() already shows a request whose answer is being held
    // or delayed.
    Record(request);
    bool closeNow = !keepAlive;
    Answer(fd, request, keepAlive, closeNow);
    if (closeNow) return;
  }
}

// The new entry and its thread are made under the lock, so the acceptor's reaping never sees an
// entry whose thread is not yet set.
void Server::State::StartConnection(std::function<void()> work) {
  std::lock_guard lock(mutex);
  Connection& connection = connections.emplace_back();
  connection.thread = std::thread([work = std::move(work), &connection] {
    work();
    connection.finished = true;
  });
}

void Server::State::AcceptLoop(int listener, bool relayTls) {
  while (!stopped) {
    {
      std::lock_guard lock(mutex);
      // Finished threads are joined and dropped on every pass, at least once a second, so the list
      // holds only live connections.
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->finished) {
          it->thread.join();
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Waits at most a second, so the reaping above runs again even when no client connects.
    if (!Wait(listener, POLLIN, 1000)) continue;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!relayTls) {
      StartConnection([this, fd] { Serve(fd); });
      continue;
    }
    // A TLS connection is served through a local socket pair. Serve speaks plain HTTP on one end,
    // while RelayTls joins the other end to the TLS socket, with the stop pipe and the idle limit.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ::close(fd);
      continue;
    }
    StartConnection([this, plain = pair[0]] { Serve(plain); });
    StartConnection(
        [this, fd, relayed = pair[1]] { RelayTls(tls.get(), fd, relayed, stopRead, kIdleMs); });
  }
}

namespace {

// A socket listening on 127.0.0.1:`port` (0: a free port) in `fd`, the port in `bound`.
bool Listen(std::uint16_t port, int& fd, std::uint16_t& bound, std::string* reason) {
  // The socket is stored in `fd` before each step that can fail, so the caller's State closes it
  // on failure.
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return *reason = "cannot make a socket", false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return *reason = "cannot listen on 127.0.0.1:" + std::to_string(port), false;
  }
  if (::listen(fd, 128) != 0) return *reason = "cannot listen", false;
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return *reason = "cannot read the port", false;
  }
  bound = ntohs(address.sin_port);
  return true;
}

}  // namespace

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { Stop(); }

// Opens the log, the stop pipe and the listening sockets before any thread starts, so an early
// failure only needs the State destructor to clean up. The TLS listener is made only when a
// certificate or key file is given.
std::unique_ptr<Server> Server::Start(const Options& options, std::string* error) {
  auto fail = [error](std::string reason) -> std::unique_ptr<Server> {
    if (error) *error = std::move(reason) + (errno ? std::string(": ") + std::strerror(errno) : "");
    return nullptr;
  };
  std::string reason;
  auto state = std::make_unique<State>();
  state->options = options;
  state->faults = options.faults;
  // Cleared first, so the error text gets strerror only when a failing call has set errno.
  errno = 0;
  if (!options.logPath.empty()) {
    // "w" truncates any earlier log, and the glibc "e" flag opens it close-on-exec.
    state->log = std::fopen(options.logPath.c_str(), "we");
    if (!state->log) return fail("cannot open the log " + options.logPath);
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("cannot make a pipe");
  state->stopRead = pipeFds[0];
  state->stopWrite = pipeFds[1];
  if (!Listen(options.port, state->listenFd, state->port, &reason)) return fail(reason);
  if (!options.tlsCertFile.empty() || !options.tlsKeyFile.empty()) {
    state->tls = MakeTlsContext(options.tlsCertFile, options.tlsKeyFile, &reason);
    if (!state->tls) return fail(reason);
    if (!Listen(options.tlsPort, state->tlsListenFd, state->tlsPort, &reason)) return fail(reason);
  }
  // The threads get the raw State pointer; the Server owns the State and joins them in Stop before
  // it is destroyed.
  State* raw = state.get();
  state->acceptor = std::thread([raw] { raw->AcceptLoop(raw->listenFd, false); });
  if (state->tls) {
    state->tlsAcceptor = std::thread([raw] { raw->AcceptLoop(raw->tlsListenFd, true); });
  }
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

std::uint16_t Server::Port() const noexcept { return state_->port; }

std::uint16_t Server::TlsPort() const noexcept { return state_->tlsPort; }

// Answers already in progress keep their own copy; the new faults apply from the next answer on.
void Server::SetFaults(const Faults& faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults = faults;
}

// Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
std::vector<LoggedRequest> Server::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Runs once, even when called both by hand and from the destructor. It raises the flag, wakes held
// answers, makes the stop pipe readable and then joins every thread.
void Server::Stop() {
  std::call_once(state_->stopOnce, [this] {
    state_->stopped = true;
    {
      // Taken so that no held answer can miss the news between its test and its wait.
      std::lock_guard lock(state_->mutex);
    }
    state_->heldChanged.notify_all();
    // The byte is never read, so every later poll on the pipe returns at once and no thread can
    // block again.
    const char byte = 1;
    while (::write(state_->stopWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    state_->acceptor.join();
    if (state_->tlsAcceptor.joinable()) state_->tlsAcceptor.join();
    // The acceptor has ended, so the list no longer grows.
    for (auto& connection : state_->connections) connection.thread.join();
    state_->connections.clear();
  });
}

// A later call for the same keyword replaces the stored page.
void Server::ServePage(std::string keyword, std::string page) {
  std::lock_guard lock(state_->mutex);
  state_->servedPages.insert_or_assign(std::move(keyword), std::move(page));
}

// Only one offset can be held at a time. Answers already waiting stay held until
// ReleaseHeldAnswers, even if the offset changes.
void Server::HoldAnswers(int offset) {
  std::lock_guard lock(state_->mutex);
  state_->holdOffset = offset;
}

// The count rises under the lock and the notify comes after it, so a waiter always sees the new
// count when it wakes.
void Server::ReleaseHeldAnswers() {
  {
    std::lock_guard lock(state_->mutex);
    state_->holdOffset = -1;
    ++state_->releases;
  }
  state_->heldChanged.notify_all();
}

// Answers that are blocked right now; the count drops as each one wakes.
int Server::HeldAnswers() const {
  std::lock_guard lock(state_->mutex);
  return state_->heldAnswers;
}

// True when any Cookie line carries this exact name and value. A duplicate name with another value
// does not hide a match.
bool CarriesCookie(const LoggedRequest& request, std::string_view name, std::string_view value) {
  bool found = false;
  ForEachCookie(request, [&](std::string_view n, std::string_view v) {
    found = found || (n == name && v == value);
  });
  return found;
}

}  // namespace zorvane::marketplace
