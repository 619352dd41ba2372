// The WinInet-shaped HTTP client on libcurl: the handles, the session options, the cookie store,
// and the request as it goes out hop by hop. One request and the loop that drives it are
// transfer.cpp's.
#include "platform/http/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/http/cookie_line.h"
#include "platform/http/curl_library.h"
#include "platform/http/request_lines.h"
#include "platform/http/transfer.h"
#include "text/ascii.h"

namespace zorvane::platform {

struct InternetHandle {
  enum class Kind { kInternet, kConnection, kRequest };
  // What an internet handle fixes for every handle made from it.
  struct Session {
    std::string agent;
    ProxySettings proxies;  // both empty: direct
    long connectTimeoutMs = 0;
    long receiveTimeoutMs = 0;
    long transferDeadlineMs = 0;
  };

  Kind kind;
  Session session;
  std::string server;  // connection and request handles
  INTERNET_PORT port = 0;
  std::unique_ptr<http::Transfer> transfer;  // request handles
};

namespace {

using http::Append;
using http::CurlText;
using http::Detach;
using http::Easy;
using http::Hop;
using http::Pump;
using http::Slist;
using http::Transfer;
using http::Until;
using http::Url;
using Kind = InternetHandle::Kind;
using Session = InternetHandle::Session;

thread_local DWORD lastError = ERROR_SUCCESS;

BOOL Fail(DWORD error) {
  lastError = error;
  return 0;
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

// ZORVANE_CA_FILE, read once, whole: the certificates that every TLS connection is verified
// against instead of the system's. Unset or empty: the system's. A file that cannot be read is
// said once on stderr, and then every request fails (ERROR_INTERNET_SECURITY_ERROR) rather than
// trust the system's certificates behind the user's back.
struct CaBundle {
  bool given = false;
  bool readable = false;
  std::string pem;
};

constexpr long kMostCaFileBytes = 64L * 1024 * 1024;  // a full system bundle is some 200 KB

const CaBundle& CaFile() {
  static const CaBundle bundle = [] {
    CaBundle read;
    const char* path = std::getenv("ZORVANE_CA_FILE");
    if (!path || !*path) return read;
    read.given = true;
    std::string problem;
    if (std::FILE* file = std::fopen(path, "rbe")) {
      char chunk[65536];
      std::size_t got = 0;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
             read.pem.size() <= static_cast<std::size_t>(kMostCaFileBytes)) {
        read.pem.append(chunk, got);
      }
      if (std::ferror(file)) {
        problem = std::strerror(errno);
      } else if (read.pem.size() > static_cast<std::size_t>(kMostCaFileBytes)) {
        problem = "larger than 64 MB, no certificate bundle";
      } else if (read.pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        problem = "no PEM certificate in it";
      }
      std::fclose(file);
    } else {
      problem = std::strerror(errno);
    }
    read.readable = problem.empty();
    if (!read.readable) {
      read.pem.clear();
      std::fprintf(stderr, "zorvane: ZORVANE_CA_FILE=%s cannot be used (%s): no request is sent\n",
                   path, problem.c_str());
    }
    return read;
  }();
  return bundle;
}

// --- Handles ---------------------------------------------------------------------------------
// The time-outs of internet handles opened from now on (InternetSetOptionA without a handle).
std::atomic<long> defaultConnectTimeoutMs{60'000};
std::atomic<long> defaultReceiveTimeoutMs{30'000};
std::atomic<long> defaultTransferDeadlineMs{60'000};

constexpr int kMostRedirects = 10;  // followed for one send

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
    case CURLE_ABORTED_BY_CALLBACK:  // AbandonAllRequests
      return ERROR_INTERNET_OPERATION_CANCELLED;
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

// Percent-encodes the bytes that would break the request line (controls, space, DEL); every
// other byte, "#" and bytes above 0x7F included, goes out as written.
std::string SafeTarget(std::string_view object) {
  return object.empty() ? "/" : PercentEncodeControls(object, /*spaceToo=*/true);
}

bool IsDefaultPort(std::string_view scheme, long port) {
  return (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
}

std::string Origin(const Hop& hop) {
  std::string origin = hop.scheme + "://" + hop.host;
  if (!IsDefaultPort(hop.scheme, hop.port)) origin.append(":").append(std::to_string(hop.port));
  return origin;
}

const std::string& ProxyFor(const Session& session, std::string_view scheme) {
  return scheme == "https" ? session.proxies.https : session.proxies.http;
}

// A fresh easy handle for the next hop, with every option that stays the same from hop to hop.
// Each hop has one of its own: libcurl keeps some state of a handle from one transfer to the
// next, among it the host name of the last custom Host line, by which it goes on picking the
// cookies it sends even for a request that has no Host line (libcurl 7.88). The connections
// live in the multi handle and are reused all the same.
bool NewEasy(Transfer& t, const Session& session) {
  Detach(t);
  t.easy.reset(curl_easy_init());
  CURL* e = t.easy.get();
  if (!e) return false;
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
  opt(CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);  // the header list goes to the server alone
  if (!session.agent.empty()) opt(CURLOPT_USERAGENT, session.agent.c_str());
  if (t.connectTo) opt(CURLOPT_CONNECT_TO, t.connectTo.get());
  if (const CaBundle& ca = CaFile(); ca.given) {
    // The bundle alone: neither the built-in file nor the built-in folder of libcurl.
    curl_blob blob{const_cast<char*>(ca.pem.data()), ca.pem.size(), CURL_BLOB_NOCOPY};
    opt(CURLOPT_CAINFO_BLOB, &blob);
    opt(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (t.cookies) {
    CURLSH* store = CookieStore();
    if (!store) return false;
    opt(CURLOPT_SHARE, store);
    opt(CURLOPT_COOKIEFILE, "");  // switches the cookie engine on, reading no file
  }
  set = set && http::WatchTransfer(t);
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
  return set;
}

// The header list of the current hop: libcurl's own lines that the request must not carry
// switched off, then the caller's lines, without Authorization, Cookie and Host on a hop to
// another server than the caller named (libcurl's own rule for the redirects it follows: scheme,
// host and port must all be the same; libcurl drops a custom Host line on a redirect to another
// host too).
bool SetHopHeaders(Transfer& t) {
  Slist list;
  bool ok = Append(list, "Accept:") && Append(list, "Expect:") && Append(list, "Content-Type:") &&
            Append(list, "Proxy-Connection:") && Append(list, "Transfer-Encoding:");
  if (t.body.empty()) ok = ok && Append(list, "Content-Length:");
  const bool sameServer = t.hop.scheme == t.firstScheme && t.hop.port == t.firstPort &&
                          EqualsIgnoringCase(t.hop.host, t.firstHost);
  for (const std::string& line : t.lines) {
    if (sameServer || !StaysWithTheFirstServer(line)) ok = ok && Append(list, line);
  }
  if (!ok || curl_easy_setopt(t.easy.get(), CURLOPT_HTTPHEADER, list.get()) != CURLE_OK) {
    return false;
  }
  t.headers = std::move(list);
  return true;
}

// Starts the exchange of a new hop, to where `next` names, on the easy handle NewEasy has just
// made: the one place where the state of a hop is reset.
bool StartHop(Transfer& t, const Session& session, Hop next) {
  t.hop = std::move(next);
  const Hop& hop = t.hop;
  CURL* e = t.easy.get();
  const std::string& proxy = ProxyFor(session, hop.scheme);
  // Through a plain proxy the request line names the whole address; a tunnel (https) and a
  // direct connection take the object alone.
  std::string requestTarget =
      !proxy.empty() && hop.scheme == "http" ? Origin(hop) + hop.target : hop.target;
  // libcurl matches and defaults cookie paths by the path of this address, and resolves a
  // redirect's Location against it, so it carries the object's path and query when libcurl can
  // read them; the request line is the target above.
  std::string base = hop.scheme + "://" + hop.host + ":" + std::to_string(hop.port);
  std::string url = base + hop.target.substr(0, hop.target.find('#'));
  if (Url check(curl_url());
      !check || url.size() <= base.size() || url[base.size()] != '/' ||
      curl_url_set(check.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    url = base + "/";
  }
  if (!SetHopHeaders(t) || curl_easy_setopt(e, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, requestTarget.c_str()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK) {
    return false;
  }
  if (curl_multi_add_handle(t.multi.get(), e) != CURLM_OK) return false;
  t.attached = true;
  return true;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the response that has just arrived is a redirect to follow: a GET or HEAD, a
// redirect status and a Location line (libcurl's own reading of the headers).
bool IsFollowedRedirect(const Transfer& t) {
  curl_header* location = nullptr;
  return t.followRedirects && (t.verb == "GET" || t.verb == "HEAD") && IsRedirect(t.hop.status) &&
         curl_easy_header(t.easy.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
}

// The next hop of a redirect, once its response has ended: the address that libcurl resolved
// from the Location line against the current one (CURLINFO_REDIRECT_URL). Nothing when there is
// none to follow (another scheme than http and https, or no address libcurl could read).
std::optional<Hop> NextHop(const Transfer& t) {
  char* next = nullptr;
  if (curl_easy_getinfo(t.easy.get(), CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
    return std::nullopt;
  }
  Url url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, next, 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return {};
    CurlText owned(value);
    return owned.get();
  };
  std::string scheme = part(CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string host = part(CURLUPART_HOST, 0);
  std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::string path = part(CURLUPART_PATH, 0);
  std::string query = part(CURLUPART_QUERY, 0);
  if (host.empty() || port.empty()) return std::nullopt;
  Hop hop;
  hop.scheme = scheme;
  hop.host = host;
  hop.port = std::strtol(port.c_str(), nullptr, 10);
  hop.target = SafeTarget(path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query);
  return hop;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
DWORD InternetGetLastError() { return lastError; }

bool HttpClientLoaded() { return CurlLibraryLoaded(); }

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
  handle->session.connectTimeoutMs = defaultConnectTimeoutMs.load();
  handle->session.receiveTimeoutMs = defaultReceiveTimeoutMs.load();
  handle->session.transferDeadlineMs = defaultTransferDeadlineMs.load();
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    handle->session.proxies = ParseProxyList(proxy ? proxy : "");
    if (handle->session.proxies.http.empty() && handle->session.proxies.https.empty()) {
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
  } else if (option == INTERNET_OPTION_TRANSFER_DEADLINE) {
    processDefault = &defaultTransferDeadlineMs;
    own = handle ? &handle->session.transferDeadlineMs : nullptr;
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
  handle->server = bareIpv6 ? std::string("[").append(name).append("]") : std::string(name);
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
//   Cookie: name=value; other=value\r\n          (only when the store holds cookies for it)
//   Accept: */*\r\n                              (the caller's block, line by line, as given)
//   Referer: http://host:8080/s?q=a#top\r\n
//   \r\n
//
// and, for a POST with a body, the body right after the empty line; when the caller's block has
// no Content-Length line, "Content-Length: n\r\n" follows the caller's lines. The caller's
// lines are libcurl's custom header lines (CURLOPT_HTTPHEADER); a caller's Host line takes the
// place of libcurl's. libcurl adds no line of its own: its Accept, Expect, Content-Type,
// Transfer-Encoding and Proxy-Connection lines are switched off, and its Content-Length line
// when there is no body.
// Through a proxy, an http request goes to the proxy whole, as above with the whole address in
// the request line. An https request goes through a CONNECT tunnel, and the proxy sees only
// the CONNECT request: its Host, User-Agent and Proxy-Connection lines, never a line of the
// caller's (libcurl's separate proxy headers, CURLHEADER_SEPARATE, with none of ours).
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* body,
                      DWORD bodyLength) {
  InternetHandle* handle = Find(request, Kind::kRequest);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  Transfer& t = *handle->transfer;
  const Session& session = handle->session;

  // A second send on the same handle starts afresh.
  Detach(t);
  t.easy.reset();
  t.headers.reset();
  t.sent = false;
  if (!t.multi) t.multi.reset(curl_multi_init());
  if (!t.multi) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  std::string_view block;
  if (headers) {
    block = headersLength == static_cast<DWORD>(-1) ? std::string_view(headers)
                                                    : std::string_view(headers, headersLength);
  }
  t.lines = HeaderLines(block);
  t.body.assign(body ? static_cast<const char*>(body) : "", body ? bodyLength : 0);
  if (CaFile().given && !CaFile().readable) return Fail(ERROR_INTERNET_SECURITY_ERROR);
  if (http::abandoned.load()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  t.deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(session.transferDeadlineMs);
  t.connectTo.reset();
  bool ok = true;
  for (const std::string& entry : ConnectToEntries()) ok = ok && Append(t.connectTo, entry);
  if (!ok) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  Hop next;
  next.scheme = t.firstScheme = t.secure ? "https" : "http";
  next.host = t.firstHost = handle->server;
  next.port = t.firstPort =
      handle->port != INTERNET_INVALID_PORT_NUMBER
          ? handle->port
          : (t.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  next.target = t.target;
  for (int hop = 0;; ++hop) {
    if (!NewEasy(t, session)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!StartHop(t, session, std::move(next))) return Fail(ERROR_INTERNET_INVALID_URL);
    Pump(t, session.receiveTimeoutMs, Until::kHeaders);
    if (!t.hop.headersComplete) {
      Detach(t);
      t.hop.done = true;
      return Fail(ErrorFor(t.hop.result == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : t.hop.result));
    }
    if (!IsFollowedRedirect(t)) break;
    if (hop == kMostRedirects) {
      // The last redirect is the answer: its headers and body can be read.
      t.sent = true;
      return Fail(ERROR_INTERNET_TOO_MANY_REDIRECTS);
    }
    // The redirect's body is read to its end and thrown away.
    t.hop.discarding = true;
    http::Resume(t);
    t.hop.piece.clear();
    t.hop.pieceRead = 0;
    Pump(t, session.receiveTimeoutMs, Until::kEnd);
    Detach(t);
    std::optional<Hop> followed;
    if (t.hop.result == CURLE_OK) followed = NextHop(t);
    if (!followed) {
      // A redirect that cannot be followed: it is itself the answer (its body is gone).
      t.hop.result = CURLE_OK;
      t.hop.done = true;
      break;
    }
    if (t.hop.scheme == "https" && followed->scheme != "https") {
      // What went out over TLS never goes again in clear text: the redirect is the answer.
      t.hop.result = CURLE_OK;
      t.hop.done = true;
      t.sent = true;
      return Fail(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
    }
    next = std::move(*followed);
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
    Hop& hop = t.hop;
    if (hop.pieceRead < hop.piece.size()) {
      std::size_t n = std::min<std::size_t>(size, hop.piece.size() - hop.pieceRead);
      std::memcpy(buffer, hop.piece.data() + hop.pieceRead, n);
      hop.pieceRead += n;
      *read = static_cast<DWORD>(n);
      return 1;
    }
    if (hop.paused) {
      http::Resume(t);  // the kept piece arrives at once
      continue;
    }
    if (hop.done) {
      if (hop.result == CURLE_OK) return 1;
      return Fail(ErrorFor(hop.result));
    }
    Pump(t, handle->session.receiveTimeoutMs, Until::kBodyPiece);
    if (hop.done) Detach(t);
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
    answer = std::to_string(t.hop.status);
  } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
    // The length the response announced, as libcurl read it; -1 when it announced none (or
    // one that libcurl does not go by: beside chunked transfer coding, for one).
    curl_off_t announced = -1;
    curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    answer = std::to_string(announced);
  } else if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
    answer = t.hop.rawHeaders;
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

BOOL InternetQueryOptionA(HINTERNET request, DWORD option, void* buffer, DWORD* length) {
  InternetHandle* handle = Find(request, Kind::kRequest);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  if (option != INTERNET_OPTION_URL) return Fail(ERROR_INTERNET_INVALID_OPTION);
  const Transfer& t = *handle->transfer;
  if (!t.sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  const std::string answer = Origin(t.hop) + t.hop.target;
  if (!buffer || *length < answer.size() + 1) {
    *length = static_cast<DWORD>(answer.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  *length = static_cast<DWORD>(answer.size());
  lastError = ERROR_SUCCESS;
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

void AbandonAllRequests() { http::abandoned = true; }

namespace {

// When each cookie was last stored through InternetSetCookieA (every cookie of a response the
// fetch routine reads goes through it), by the identity a store keeps a cookie under: so that of
// two cookies of one name that both reach a host (the host's own and a parent domain's) the
// newer can be told. libcurl's list keeps neither order nor time of storing.
std::mutex storedOrderLock;
std::unordered_map<std::string, std::uint64_t> storedOrder;
std::uint64_t lastStored = 0;

// A cookie's identity from its cookie-file line's fields: domain (lower case, without libcurl's
// "#HttpOnly_" and a leading "."), for subdomains, path, name.
std::string CookieKey(const std::vector<std::string>& fields) {
  std::string_view domain = fields[0];
  if (domain.starts_with("#HttpOnly_")) domain.remove_prefix(10);
  if (domain.starts_with('.')) domain.remove_prefix(1);
  std::string key(domain);
  std::transform(key.begin(), key.end(), key.begin(), [](char c) { return AsciiLower(c); });
  return key + '\t' + fields[1] + '\t' + fields[2] + '\t' + fields[5];
}

std::vector<std::string> TabFields(std::string_view line) {
  std::vector<std::string> fields;
  for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
    fields.emplace_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.emplace_back(line);
  return fields;
}

}  // namespace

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

  const std::optional<CookieRecord> cookie =
      ParseCookieLine(host, name ? name : "", data, static_cast<std::int64_t>(std::time(nullptr)));
  if (!cookie) return Fail(ERROR_INVALID_PARAMETER);
  const std::string line = CookieFileLine(*cookie);
  Easy easy(curl_easy_init());
  CURLSH* store = CookieStore();
  if (!easy || !store) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (curl_easy_setopt(easy.get(), CURLOPT_SHARE, store) != CURLE_OK ||
      curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (const std::vector<std::string> fields = TabFields(line); fields.size() == 7) {
    const std::lock_guard lock(storedOrderLock);
    storedOrder[CookieKey(fields)] = ++lastStored;
  }
  lastError = ERROR_SUCCESS;
  return 1;
}

namespace {

std::string Lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
  return lower;
}

// The stored cookies as libcurl's cookie-file lines, each split at its tabs into its seven
// fields (domain, for subdomains, path, secure, expiry, name, value), through `easy`, which
// gets the store; nullopt when libcurl cannot give them.
std::optional<std::vector<std::vector<std::string>>> StoredCookies(CURL* easy) {
  CURLSH* store = CookieStore();
  if (!easy || !store || curl_easy_setopt(easy, CURLOPT_SHARE, store) != CURLE_OK) {
    return std::nullopt;
  }
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return std::nullopt;
  const Slist lines(raw);
  std::vector<std::vector<std::string>> cookies;
  for (const curl_slist* line = lines.get(); line != nullptr; line = line->next) {
    std::vector<std::string> fields = TabFields(line->data);
    if (fields.size() == 7) cookies.push_back(std::move(fields));
  }
  return cookies;
}

}  // namespace

BOOL InternetGetCookieA(const char* host, const char* name, std::string* value) {
  if (!host || !*host || !name || !*name || !value) return Fail(ERROR_INVALID_PARAMETER);
  if (!CurlReady()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const std::string wanted = Lowered(host);
  Easy easy(curl_easy_init());
  const auto cookies = StoredCookies(easy.get());
  if (!cookies) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  bool found = false;
  std::uint64_t newest = 0;
  for (const std::vector<std::string>& fields : *cookies) {
    std::string_view domain = fields[0];
    if (domain.starts_with("#HttpOnly_")) domain.remove_prefix(10);
    if (domain.starts_with('.')) domain.remove_prefix(1);
    const std::string lower = Lowered(domain);
    const bool forSubdomains = fields[1] == "TRUE";
    const bool matches = lower == wanted || (forSubdomains && wanted.size() > lower.size() &&
                                             wanted.ends_with(lower) &&
                                             wanted[wanted.size() - lower.size() - 1] == '.');
    if (!matches || fields[5] != name) continue;
    std::uint64_t order = 0;
    {
      const std::lock_guard lock(storedOrderLock);
      const auto stored = storedOrder.find(CookieKey(fields));
      if (stored != storedOrder.end()) order = stored->second;
    }
    if (!found || order > newest) {
      *value = fields[6];
      newest = order;
      found = true;
    }
  }
  if (!found) return Fail(ERROR_NO_MORE_ITEMS);
  lastError = ERROR_SUCCESS;
  return 1;
}

BOOL InternetClearCookiesA(const char* domain) {
  if (!domain || !*domain) return Fail(ERROR_INVALID_PARAMETER);
  if (!CurlReady()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::string suffix = Lowered(domain);
  if (suffix.front() == '.') suffix.erase(0, 1);
  Easy easy(curl_easy_init());
  auto cookies = StoredCookies(easy.get());
  if (!cookies) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // The same line with an expiry long past takes the stored cookie of that name, domain and
  // path out of the store.
  for (std::vector<std::string>& fields : *cookies) {
    std::string_view host = fields[0];
    if (host.starts_with("#HttpOnly_")) host.remove_prefix(10);
    if (host.starts_with('.')) host.remove_prefix(1);
    const std::string lower = Lowered(host);
    const bool under =
        lower == suffix || (lower.size() > suffix.size() && lower.ends_with(suffix) &&
                            lower[lower.size() - suffix.size() - 1] == '.');
    if (!under) continue;
    fields[4] = "1";
    std::string expired = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i) expired += '\t' + fields[i];
    if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, expired.c_str()) != CURLE_OK) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  lastError = ERROR_SUCCESS;
  return 1;
}

}  // namespace zorvane::platform
