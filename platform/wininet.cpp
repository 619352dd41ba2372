// The WinInet-shaped HTTP client on libcurl. One curl multi handle per request handle drives the
// transfer on the caller's thread; the body is handed to InternetReadFile as it arrives, with
// the transfer paused while a received piece waits to be read, so no more than one piece (at
// most CURL_MAX_WRITE_SIZE bytes, 16 KB) is held here at a time.
#include "platform/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zorvane::platform {
namespace {

// --- Owners of libcurl resources -------------------------------------------------------------
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFree>;

// Appends to a list that one owner holds; false when libcurl could not grow it.
bool Append(Slist& list, const std::string& entry) {
  curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
  if (!grown) return false;
  (void)list.release();  // the grown list includes the old nodes
  list.reset(grown);
  return true;
}

thread_local DWORD lastError = ERROR_SUCCESS;

BOOL Fail(DWORD error) {
  lastError = error;
  return 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// --- Process-wide state ----------------------------------------------------------------------
// libcurl's global set-up, once, before the first handle. Never undone: a worker thread may still
// be inside a transfer while the process exits.
bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The cookie store: a curl share holding cookies only. Connections are not shared: each request
// keeps its own, so no connection is ever used by two threads.
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  shareLocks[static_cast<std::size_t>(data)].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
  shareLocks[static_cast<std::size_t>(data)].unlock();
}

// Lives as long as the process (see CurlReady); nullptr when libcurl could not make it.
CURLSH* CookieStore() {
  static CURLSH* const store = []() -> CURLSH* {
    if (!CurlReady()) return nullptr;
    CURLSH* share = curl_share_init();
    if (!share) return nullptr;
    if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
      curl_share_cleanup(share);
      return nullptr;
    }
    return share;
  }();
  return store;
}

// ZORVANE_CONNECT_TO, read once.
const std::vector<std::string>& ConnectToEntries() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    const char* value = std::getenv("ZORVANE_CONNECT_TO");
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      std::string_view entry = Trim(rest.substr(0, comma));
      if (!entry.empty()) list.emplace_back(entry);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return list;
  }();
  return entries;
}

// --- Handles ---------------------------------------------------------------------------------
// The time-outs of internet handles opened from now on (InternetSetOptionA without a handle).
std::atomic<long> defaultConnectTimeoutMs{60'000};
std::atomic<long> defaultReceiveTimeoutMs{30'000};

struct Session {
  std::string agent;
  std::string httpProxy;   // "http://host:port", or empty: direct
  std::string httpsProxy;  // likewise, for https addresses (through a CONNECT tunnel)
  long connectTimeoutMs = defaultConnectTimeoutMs.load();
  long receiveTimeoutMs = defaultReceiveTimeoutMs.load();
};

struct Transfer;

enum class Kind { kInternet, kConnection, kRequest };

}  // namespace

struct InternetHandle {
  Kind kind;
  Session session;
  std::string server;  // connection and request handles
  INTERNET_PORT port = 0;
  std::unique_ptr<Transfer> transfer;  // request handles
  ~InternetHandle();
};

namespace {

// Every handle given out and not yet closed, so that a stale or foreign handle is refused
// instead of followed.
std::mutex handlesLock;
std::unordered_set<const InternetHandle*> liveHandles;

HINTERNET Register(std::unique_ptr<InternetHandle> handle) {
  std::lock_guard lock(handlesLock);
  liveHandles.insert(handle.get());
  return handle.release();
}

InternetHandle* Find(HINTERNET handle, Kind kind) {
  std::lock_guard lock(handlesLock);
  if (!handle || !liveHandles.contains(handle) || handle->kind != kind) return nullptr;
  return handle;
}

// One request and its response.
struct Transfer {
  // What HttpOpenRequestA fixed.
  std::string verb;
  std::string target;  // the object, made safe for the request line
  long httpVersion = CURL_HTTP_VERSION_1_1;
  bool secure = false;
  bool followRedirects = true;
  bool cookies = true;

  // The curl side; the multi handle outlives the easy one (see ~Transfer).
  Multi multi;
  Easy easy;
  Slist headerEdits;
  Slist connectTo;
  std::string userAgentField;
  std::string body;
  bool attached = false;

  // The current exchange (one per redirect hop).
  std::string scheme, host;  // host as written in the URL (IPv6 in brackets)
  long port = 0;
  std::string hopTarget;  // what goes into the request line
  bool sent = false;      // HttpSendRequestA succeeded: a final response's headers are here
  bool connected = false;
  bool headersComplete = false;
  bool discarding = false;  // reading a redirect's body to the end, for nothing
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string rawHeaders;  // of the newest response: "status\r\nline\r\n...\r\n"
  std::string location;
  std::uint64_t received = 0;  // header and body bytes taken, for the receive time-out

  // The body piece that waits to be read.
  std::string piece;
  std::size_t pieceRead = 0;

  ~Transfer() {
    if (attached) curl_multi_remove_handle(multi.get(), easy.get());
    easy.reset();
  }
};

}  // namespace

InternetHandle::~InternetHandle() = default;

namespace {

// --- libcurl callbacks -----------------------------------------------------------------------
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  t.received += bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (StartsWithIgnoringCase(line, "HTTP/")) {
    // A new response begins (after a 1xx one, or the next hop): only the newest one counts.
    t.rawHeaders.assign(line).append("\r\n");
    t.location.clear();
    t.headersComplete = false;
    std::size_t space = line.find(' ');
    t.status = space == std::string_view::npos
                   ? 0
                   : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
  } else if (t.headersComplete) {
    // Trailers after a chunked body: not part of the response headers.
  } else if (line.empty()) {
    t.rawHeaders.append("\r\n");
    t.headersComplete = t.status >= 200;
  } else {
    t.rawHeaders.append(line).append("\r\n");
    if (StartsWithIgnoringCase(line, "Location:")) t.location = Trim(line.substr(9));
  }
  return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (t.discarding) {
    t.received += bytes;
    return bytes;
  }
  if (t.pieceRead < t.piece.size()) {
    // The reader has not taken the last piece yet: libcurl keeps this one until unpaused.
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t.received += bytes;
  t.piece.assign(data, bytes);
  t.pieceRead = 0;
  return bytes;
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

DWORD ErrorFor(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SECURITY_ERROR;
    case CURLE_UNSUPPORTED_PROTOCOL:  // only http and https are asked for: the answer was no HTTP
    case CURLE_WEIRD_SERVER_REPLY:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_INTERNET_TOO_MANY_REDIRECTS;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// --- Driving a transfer ----------------------------------------------------------------------
// Runs the transfer on this thread until `ready` holds or it ends. The receive time-out counts
// only time spent here, waiting, after the connection is made and with nothing received; the
// connect time-out is libcurl's.
template <typename Ready>
void Pump(Transfer& t, const Session& session, Ready ready) {
  using Clock = std::chrono::steady_clock;
  auto lastProgress = Clock::now();
  std::uint64_t lastReceived = t.received;
  curl_off_t lastSent = 0;
  while (!t.done) {
    int running = 0;
    CURLMcode code = curl_multi_perform(t.multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(t.multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        t.done = true;
        t.result = message->data.result;
      }
    }
    if (code != CURLM_OK && !t.done) {
      t.done = true;
      t.result = CURLE_OUT_OF_MEMORY;
    }
    if (t.done || ready()) return;
    curl_off_t sent = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    auto now = Clock::now();
    if (t.received != lastReceived || sent != lastSent || !t.connected) {
      lastReceived = t.received;
      lastSent = sent;
      lastProgress = now;
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress);
    long left = session.receiveTimeoutMs - static_cast<long>(waited.count());
    if (left <= 0) {
      t.done = true;
      t.result = CURLE_OPERATION_TIMEDOUT;
      return;
    }
    curl_multi_poll(t.multi.get(), nullptr, 0, static_cast<int>(std::min(left, 1000L)), nullptr);
  }
}

void Detach(Transfer& t) {
  if (t.attached) curl_multi_remove_handle(t.multi.get(), t.easy.get());
  t.attached = false;
}

// Percent-encodes the bytes that would break the request line (controls, space, DEL); every
// other byte, "#" and bytes above 0x7F included, goes out as written.
std::string SafeTarget(std::string_view object) {
  if (object.empty()) return "/";
  std::string target;
  for (unsigned char c : object) {
    if (c <= 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      target += '%';
      target += kHex[c >> 4];
      target += kHex[c & 15];
    } else {
      target += static_cast<char>(c);
    }
  }
  return target;
}

bool IsDefaultPort(std::string_view scheme, long port) {
  return (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
}

std::string Origin(const Transfer& t) {
  std::string origin = t.scheme + "://" + t.host;
  if (!IsDefaultPort(t.scheme, t.port)) origin += ":" + std::to_string(t.port);
  return origin;
}

const std::string& ProxyFor(const Session& session, std::string_view scheme) {
  return scheme == "https" ? session.httpsProxy : session.httpProxy;
}

// Starts the exchange of the current hop (scheme, host, port, hopTarget).
bool StartHop(Transfer& t, const Session& session) {
  CURL* e = t.easy.get();
  const std::string& proxy = ProxyFor(session, t.scheme);
  // Through a plain proxy the request line names the whole address; a tunnel (https) and a
  // direct connection take the object alone.
  std::string requestTarget =
      !proxy.empty() && t.scheme == "http" ? Origin(t) + t.hopTarget : t.hopTarget;
  // libcurl matches and defaults cookie paths by the path of this address, so it carries the
  // object's path and query when libcurl can read them; the request line is the target above.
  std::string base = t.scheme + "://" + t.host + ":" + std::to_string(t.port);
  std::string url = base + t.hopTarget.substr(0, t.hopTarget.find('#'));
  if (Url check(curl_url());
      !check || url.size() <= base.size() || url[base.size()] != '/' ||
      curl_url_set(check.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    url = base + "/";
  }
  t.connected = false;
  t.headersComplete = false;
  t.discarding = false;
  t.status = 0;
  t.location.clear();
  if (curl_easy_setopt(e, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, requestTarget.c_str()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK) {
    return false;
  }
  if (curl_multi_add_handle(t.multi.get(), e) != CURLM_OK) return false;
  t.attached = true;
  return true;
}

// The next hop of a redirect: the Location resolved against the current address.
bool NextHop(Transfer& t) {
  Url url(curl_url());
  if (!url) return false;
  std::string base = t.scheme + "://" + t.host + ":" + std::to_string(t.port);
  std::string current = base + t.hopTarget.substr(0, t.hopTarget.find('#'));
  if (curl_url_set(url.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_URL, (base + "/").c_str(), 0) != CURLUE_OK) {
    return false;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, t.location.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return false;
  }
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return {};
    CurlText owned(value);
    return owned.get();
  };
  std::string scheme = part(CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") return false;
  std::string host = part(CURLUPART_HOST, 0);
  std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::string path = part(CURLUPART_PATH, 0);
  std::string query = part(CURLUPART_QUERY, 0);
  if (host.empty() || port.empty()) return false;
  t.scheme = scheme;
  t.host = host;
  t.port = std::strtol(port.c_str(), nullptr, 10);
  t.hopTarget = SafeTarget(path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query);
  return true;
}

bool IsFollowedRedirect(const Transfer& t) {
  bool redirect =
      t.status == 301 || t.status == 302 || t.status == 303 || t.status == 307 || t.status == 308;
  return redirect && !t.location.empty() && t.followRedirects &&
         (t.verb == "GET" || t.verb == "HEAD");
}

// --- Proxy list ------------------------------------------------------------------------------
// "host:port" or "http://host:port" as a libcurl proxy address; port 80 when none.
std::string ProxyAddress(std::string_view entry) {
  if (StartsWithIgnoringCase(entry, "http://")) entry.remove_prefix(7);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  if (entry.empty()) return {};
  std::size_t close = entry.rfind(']');
  std::size_t colon = entry.rfind(':');
  bool hasPort =
      colon != std::string_view::npos && (close == std::string_view::npos || colon > close);
  return "http://" + std::string(entry) + (hasPort ? "" : ":80");
}

void ParseProxyList(std::string_view list, Session& session) {
  std::string normal;  // spaces right after "=" dropped, so "http= host:port" is one entry
  for (std::size_t i = 0; i < list.size(); ++i) {
    normal += list[i];
    if (list[i] == '=') {
      while (i + 1 < list.size() && (list[i + 1] == ' ' || list[i + 1] == '\t')) ++i;
    }
  }
  std::string_view rest = normal;
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(" \t;");
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      std::string address = ProxyAddress(entry);
      if (session.httpProxy.empty()) session.httpProxy = address;
      if (session.httpsProxy.empty()) session.httpsProxy = address;
    } else if (EqualsIgnoringCase(entry.substr(0, eq), "http")) {
      session.httpProxy = ProxyAddress(entry.substr(eq + 1));
    } else if (EqualsIgnoringCase(entry.substr(0, eq), "https")) {
      session.httpsProxy = ProxyAddress(entry.substr(eq + 1));
    }
  }
}

// The caller's header block as lines without their line ends; empty lines dropped (an empty
// line would end the header section early).
std::vector<std::string_view> HeaderLines(std::string_view block) {
  std::vector<std::string_view> lines;
  while (!block.empty()) {
    std::size_t lf = block.find('\n');
    std::string_view line = block.substr(0, lf);
    block = lf == std::string_view::npos ? std::string_view() : block.substr(lf + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A lone CR would end the line for some servers: no line may carry one.
    if (line.find('\r') != std::string_view::npos) continue;
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool HasHeader(const std::vector<std::string_view>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](std::string_view line) {
    return StartsWithIgnoringCase(line, name) && line.size() > name.size() &&
           line[name.size()] == ':';
  });
}

// --- Cookies ---------------------------------------------------------------------------------
// A host matches a cookie domain when it is that domain or one of its subdomains.
bool DomainMatches(std::string_view host, std::string_view domain) {
  if (EqualsIgnoringCase(host, domain)) return true;
  return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
         EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
DWORD InternetGetLastError() { return lastError; }

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char*,
                        DWORD flags) {
  if (flags != 0 ||
      (accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PROXY &&
       accessType != INTERNET_OPEN_TYPE_PRECONFIG)) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!CurlReady()) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = Kind::kInternet;
  handle->session.agent = agent ? agent : "";
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    ParseProxyList(proxy ? proxy : "", handle->session);
    if (handle->session.httpProxy.empty() && handle->session.httpsProxy.empty()) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  lastError = ERROR_SUCCESS;
  return Register(std::move(handle));
}

BOOL InternetSetOptionA(HINTERNET internet, DWORD option, const void* value, DWORD length) {
  InternetHandle* handle = internet ? Find(internet, Kind::kInternet) : nullptr;
  if (internet && !handle) return Fail(ERROR_INVALID_HANDLE);
  if (!value || length != sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD milliseconds = 0;
  std::memcpy(&milliseconds, value, sizeof milliseconds);
  long ms =
      milliseconds == 0 || milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(milliseconds);
  std::atomic<long>* processDefault = nullptr;
  long* own = nullptr;
  if (option == INTERNET_OPTION_CONNECT_TIMEOUT) {
    processDefault = &defaultConnectTimeoutMs;
    own = handle ? &handle->session.connectTimeoutMs : nullptr;
  } else if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) {
    processDefault = &defaultReceiveTimeoutMs;
    own = handle ? &handle->session.receiveTimeoutMs : nullptr;
  } else {
    return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  if (own) {
    *own = ms;
  } else {
    processDefault->store(ms);
  }
  return 1;
}

HINTERNET InternetConnectA(HINTERNET internet, const char* server, INTERNET_PORT port,
                           const char* user, const char* password, DWORD service, DWORD,
                           std::uintptr_t) {
  InternetHandle* parent = Find(internet, Kind::kInternet);
  if (!parent) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string_view name = server ? server : "";
  bool badName = name.empty() || name.find_first_of(" \t\r\n/?#@") != std::string_view::npos;
  if (badName || service != INTERNET_SERVICE_HTTP || (user && *user) || (password && *password)) {
    Fail(badName ? ERROR_INTERNET_INVALID_URL : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = Kind::kConnection;
  handle->session = parent->session;
  // A bare IPv6 address is written in brackets in the URL and the Host line.
  bool bareIpv6 = name.find(':') != std::string_view::npos && name.front() != '[';
  handle->server = bareIpv6 ? "[" + std::string(name) + "]" : std::string(name);
  handle->port = port;
  lastError = ERROR_SUCCESS;
  return Register(std::move(handle));
}

HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object,
                           const char* version, const char* referrer,
                           const char* const* acceptTypes, DWORD flags, std::uintptr_t) {
  InternetHandle* parent = Find(connection, Kind::kConnection);
  if (!parent) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string_view method = verb && *verb ? verb : "GET";
  std::string_view httpVersion = version && *version ? version : "HTTP/1.1";
  bool badVerb = method.find_first_of(" \t\r\n") != std::string_view::npos;
  if (badVerb || (referrer && *referrer) || (acceptTypes && *acceptTypes) ||
      (httpVersion != "HTTP/1.1" && httpVersion != "HTTP/1.0")) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->verb = method;
  transfer->target = SafeTarget(object ? object : "");
  transfer->httpVersion = httpVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
  transfer->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  transfer->followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  transfer->cookies = (flags & INTERNET_FLAG_NO_COOKIES) == 0;
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = Kind::kRequest;
  handle->session = parent->session;
  handle->server = parent->server;
  handle->port = parent->port;
  handle->transfer = std::move(transfer);
  lastError = ERROR_SUCCESS;
  return Register(std::move(handle));
}

// The request as it goes out, for a GET of object "/s?q=a#top" to "host:8080" with the header
// block "Accept: */*\r\nReferer: http://host:8080/s?q=a#top\r\n" and one stored cookie:
//
//   GET /s?q=a#top HTTP/1.1\r\n
//   Host: host:8080\r\n                          (":port" only when not 80, or 443 for https)
//   User-Agent: <agent of InternetOpenA>\r\n     (no line when the agent is empty)
//   Accept: */*\r\n                              (the caller's block, line by line, as given)
//   Referer: http://host:8080/s?q=a#top\r\n
//   Cookie: name=value; other=value\r\n           (only when the store holds cookies for it)
//   \r\n
//
// and, for a POST with a body, the body right after the empty line; when the caller's block has
// no Content-Length line, "Content-Length: n\r\n" follows the Cookie line. libcurl adds no line
// of its own: its Accept, Expect, Content-Type and Proxy-Connection lines are switched off.
// libcurl writes its Cookie line before its custom header lines, so the caller's block rides on
// the User-Agent line, which libcurl writes before the cookies.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* body,
                      DWORD bodyLength) {
  InternetHandle* handle = Find(request, Kind::kRequest);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  Transfer& t = *handle->transfer;
  const Session& session = handle->session;

  // A second send on the same handle starts afresh.
  Detach(t);
  t.easy.reset();
  t.sent = t.done = t.paused = false;
  t.result = CURLE_OK;
  t.rawHeaders.clear();
  t.piece.clear();
  t.pieceRead = 0;
  if (!t.multi) t.multi.reset(curl_multi_init());
  t.easy.reset(curl_easy_init());
  if (!t.multi || !t.easy) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  std::string_view block;
  if (headers) {
    block = headersLength == static_cast<DWORD>(-1) ? std::string_view(headers)
                                                    : std::string_view(headers, headersLength);
  }
  std::vector<std::string_view> lines = HeaderLines(block);
  t.body.assign(body ? static_cast<const char*>(body) : "", body ? bodyLength : 0);

  t.headerEdits.reset();
  bool ok = Append(t.headerEdits, "Accept:") && Append(t.headerEdits, "Expect:") &&
            Append(t.headerEdits, "Content-Type:") && Append(t.headerEdits, "Proxy-Connection:") &&
            Append(t.headerEdits, "Transfer-Encoding:");
  if (HasHeader(lines, "Host")) ok = ok && Append(t.headerEdits, "Host:");
  if (HasHeader(lines, "Content-Length") || t.body.empty()) {
    ok = ok && Append(t.headerEdits, "Content-Length:");
  }
  // Without an agent there is no User-Agent line to carry the block: it goes out as libcurl's
  // custom lines, after the Cookie line.
  t.userAgentField = session.agent;
  for (std::string_view line : lines) {
    if (session.agent.empty()) {
      ok = ok && Append(t.headerEdits, std::string(line));
    } else {
      t.userAgentField.append("\r\n").append(line);
    }
  }
  t.connectTo.reset();
  for (const std::string& entry : ConnectToEntries()) ok = ok && Append(t.connectTo, entry);
  if (!ok) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  CURL* e = t.easy.get();
  bool set = true;
  auto opt = [&](CURLoption option, auto value) {
    set = set && curl_easy_setopt(e, option, value) == CURLE_OK;
  };
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_HTTP_VERSION, t.httpVersion);
  opt(CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here (see NextHop): libcurl would
                                    // send the first request target again
  opt(CURLOPT_NOPROXY, "");         // no environment proxy setting either
  opt(CURLOPT_CONNECTTIMEOUT_MS, session.connectTimeoutMs);
  opt(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt(CURLOPT_HTTPHEADER, t.headerEdits.get());
  if (!t.userAgentField.empty()) opt(CURLOPT_USERAGENT, t.userAgentField.c_str());
  if (t.connectTo) opt(CURLOPT_CONNECT_TO, t.connectTo.get());
  if (t.cookies) {
    CURLSH* store = CookieStore();
    if (!store) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    opt(CURLOPT_SHARE, store);
    opt(CURLOPT_COOKIEFILE, "");  // switches the cookie engine on, reading no file
  }
  opt(CURLOPT_HEADERFUNCTION, OnHeader);
  opt(CURLOPT_HEADERDATA, &t);
  opt(CURLOPT_WRITEFUNCTION, OnBody);
  opt(CURLOPT_WRITEDATA, &t);
  opt(CURLOPT_PREREQFUNCTION, OnConnected);
  opt(CURLOPT_PREREQDATA, &t);
  if (t.verb == "GET" && t.body.empty()) {
    opt(CURLOPT_HTTPGET, 1L);
  } else if (t.verb == "HEAD" && t.body.empty()) {
    opt(CURLOPT_NOBODY, 1L);
  } else if (t.verb == "POST" || !t.body.empty()) {
    opt(CURLOPT_POST, 1L);
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    opt(CURLOPT_POSTFIELDS, t.body.data());
    if (t.verb != "POST") opt(CURLOPT_CUSTOMREQUEST, t.verb.c_str());
  } else {
    opt(CURLOPT_CUSTOMREQUEST, t.verb.c_str());
  }
  if (!set) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  t.scheme = t.secure ? "https" : "http";
  t.host = handle->server;
  t.port = handle->port != INTERNET_INVALID_PORT_NUMBER
               ? handle->port
               : (t.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  t.hopTarget = t.target;
  for (int hop = 0;; ++hop) {
    if (!StartHop(t, session)) return Fail(ERROR_INTERNET_INVALID_URL);
    Pump(t, session, [&] { return t.headersComplete; });
    if (!t.headersComplete) {
      Detach(t);
      t.done = true;
      return Fail(ErrorFor(t.result == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : t.result));
    }
    if (!IsFollowedRedirect(t)) break;
    if (hop == 10) {
      Detach(t);
      t.done = true;
      return Fail(ERROR_INTERNET_TOO_MANY_REDIRECTS);
    }
    t.discarding = true;
    if (t.paused) {
      t.paused = false;
      curl_easy_pause(e, CURLPAUSE_CONT);
    }
    t.piece.clear();
    t.pieceRead = 0;
    Pump(t, session, [] { return false; });
    Detach(t);
    t.done = false;
    t.result = CURLE_OK;
    if (!NextHop(t)) {
      // An address that cannot be followed: the redirect itself is the answer.
      t.done = true;
      break;
    }
  }
  t.sent = true;
  lastError = ERROR_SUCCESS;
  return 1;
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  InternetHandle* handle = Find(request, Kind::kRequest);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  if (!read || (!buffer && size)) return Fail(ERROR_INVALID_PARAMETER);
  Transfer& t = *handle->transfer;
  if (!t.sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (size == 0) return 1;
  for (;;) {
    if (t.pieceRead < t.piece.size()) {
      std::size_t n = std::min<std::size_t>(size, t.piece.size() - t.pieceRead);
      std::memcpy(buffer, t.piece.data() + t.pieceRead, n);
      t.pieceRead += n;
      *read = static_cast<DWORD>(n);
      return 1;
    }
    if (t.paused) {
      t.paused = false;
      // Hands over the piece that libcurl kept back, through OnBody, at once.
      curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
      continue;
    }
    if (t.done) {
      if (t.result == CURLE_OK) return 1;
      return Fail(ErrorFor(t.result));
    }
    Pump(t, handle->session, [&] { return t.pieceRead < t.piece.size() || t.paused; });
    if (t.done) Detach(t);
  }
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index) {
  InternetHandle* handle = Find(request, Kind::kRequest);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  if (!length || index) return Fail(ERROR_INVALID_PARAMETER);
  const Transfer& t = *handle->transfer;
  if (!t.sent) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  DWORD level = infoLevel & ~HTTP_QUERY_FLAG_NUMBER;
  std::string answer;
  if (level == HTTP_QUERY_STATUS_CODE) {
    answer = std::to_string(t.status);
  } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
    // The value of the final response's Content-Length line, when it has one.
    std::string_view rest = t.rawHeaders;
    bool found = false;
    while (!rest.empty() && !found) {
      std::size_t end = rest.find("\r\n");
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
      if (StartsWithIgnoringCase(line, "Content-Length:")) {
        answer = Trim(line.substr(15));
        found = true;
      }
    }
    if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  } else if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
    answer = t.rawHeaders;
  } else {
    return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(answer.c_str(), &end, 10);
    if (answer.empty() || *end != '\0' || value > 0xFFFFFFFFull) {
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
    if (*length < sizeof(DWORD) || !buffer) {
      *length = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto number = static_cast<DWORD>(value);
    std::memcpy(buffer, &number, sizeof number);
    *length = sizeof number;
    return 1;
  }
  if (!buffer || *length < answer.size() + 1) {
    *length = static_cast<DWORD>(answer.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  *length = static_cast<DWORD>(answer.size());
  return 1;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  {
    std::lock_guard lock(handlesLock);
    if (!handle || liveHandles.erase(handle) == 0) return Fail(ERROR_INVALID_HANDLE);
  }
  delete handle;  // NOLINT(cppcoreguidelines-owning-memory): the handle's one owner is the caller
  return 1;
}

BOOL InternetSetCookieA(const char* url, const char* name, const char* data) {
  if (!url || !data) return Fail(ERROR_INVALID_PARAMETER);
  if (!CurlReady()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  Url parsed(curl_url());
  if (!parsed) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  char* rawHost = nullptr;
  char* rawScheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  CurlText hostText(rawHost);
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &rawScheme, 0) != CURLUE_OK) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  CurlText schemeText(rawScheme);
  std::string_view scheme = schemeText.get();
  if (scheme != "http" && scheme != "https") return Fail(ERROR_INTERNET_INVALID_URL);
  std::string host = hostText.get();
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);

  std::string_view text = data;
  std::size_t semicolon = text.find(';');
  std::string_view pair = text.substr(0, semicolon);
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
  std::string_view cookieName, value;
  if (name && *name) {
    cookieName = Trim(name);
    value = Trim(pair);
  } else if (std::size_t eq = pair.find('='); eq != std::string_view::npos) {
    cookieName = Trim(pair.substr(0, eq));
    value = Trim(pair.substr(eq + 1));
  } else {
    cookieName = Trim(pair);
  }
  auto unsafe = [](std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  };
  if (cookieName.empty() || unsafe(cookieName) || unsafe(value) ||
      cookieName.find_first_of("=;") != std::string_view::npos) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  std::string domain = host;
  bool subdomains = false;
  std::string path = "/";
  curl_off_t expires = 0;  // 0: for the life of the process
  bool secure = false;
  bool maxAgeSeen = false;
  while (!attributes.empty()) {
    std::size_t end = attributes.find(';');
    std::string_view attribute = Trim(attributes.substr(0, end));
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    std::size_t eq = attribute.find('=');
    std::string_view key = Trim(attribute.substr(0, eq));
    std::string_view argument =
        eq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(eq + 1));
    if (EqualsIgnoringCase(key, "path")) {
      if (!argument.empty() && argument.front() == '/' && !unsafe(argument)) path = argument;
    } else if (EqualsIgnoringCase(key, "domain")) {
      while (!argument.empty() && argument.front() == '.') argument.remove_prefix(1);
      if (argument.empty()) continue;
      // A cookie for a domain that is not the host's own or a parent of it is refused.
      if (!DomainMatches(host, argument)) return Fail(ERROR_INVALID_PARAMETER);
      domain = argument;
      subdomains = true;
    } else if (EqualsIgnoringCase(key, "expires") && !maxAgeSeen) {
      time_t when = curl_getdate(std::string(argument).c_str(), nullptr);
      if (when != -1) expires = when <= 0 ? 1 : when;
    } else if (EqualsIgnoringCase(key, "max-age")) {
      char* end2 = nullptr;
      std::string digits(argument);
      long long seconds = std::strtoll(digits.c_str(), &end2, 10);
      if (digits.empty() || *end2 != '\0') continue;
      maxAgeSeen = true;
      expires = seconds <= 0 ? 1 : static_cast<curl_off_t>(std::time(nullptr)) + seconds;
    } else if (EqualsIgnoringCase(key, "secure")) {
      secure = true;
    }
  }

  // libcurl's cookie-file line: domain, subdomains too, path, secure only, expiry (0: session;
  // a time past removes a stored cookie of that name, domain and path), name, value.
  std::string line = domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + path + "\t" +
                     (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" +
                     std::string(cookieName) + "\t" + std::string(value);
  Easy easy(curl_easy_init());
  CURLSH* store = CookieStore();
  if (!easy || !store) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (curl_easy_setopt(easy.get(), CURLOPT_SHARE, store) != CURLE_OK ||
      curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  lastError = ERROR_SUCCESS;
  return 1;
}

}  // namespace zorvane::platform
