// The WinInet-shaped HTTP client, built on libcurl: an internet handle (user agent, proxy,
// time-outs), a connection handle (server and port), a request handle (verb and object) that
// sends one request, streams the response body and answers queries on its headers, and a cookie
// store shared by the whole process.
//
// Handles are ours: a HINTERNET is valid from the call that made it until InternetCloseHandle.
// A handle is used by one thread at a time; different handles may be used on different threads
// at once, and the cookie store is safe to use from every thread.
//
// Calls that return BOOL give TRUE on success; on failure FALSE, with the reason in
// GetLastError. Calls that return a handle give nullptr on failure.
//
// Environment, each variable read once, at the first request:
// - ZORVANE_CONNECT_TO, a comma-separated list of "host:port:address:port" entries (libcurl's
//   CURLOPT_CONNECT_TO form). A connection to a listed host and port goes to the address and
//   port given instead, while the request itself (request line, Host line, every header, and for
//   https the name the certificate must carry) stays as built. It stands where the hosts file
//   stands: "s.taobao.com:443:127.0.0.1:8443".
// - ZORVANE_CA_FILE, a PEM file of CA certificates that TLS connections are verified against
//   instead of the system's (a company proxy's own CA; a test's). When it is set and cannot be
//   read or holds no certificate, stderr says so once and every request fails with
//   ERROR_INTERNET_SECURITY_ERROR: the system's certificates are never used in its place.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace zorvane::platform {

struct InternetHandle;
using HINTERNET = InternetHandle*;
using INTERNET_PORT = std::uint16_t;

// InternetOpenA access types.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // treated as DIRECT: no system settings
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// InternetConnectA.
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the service's default port
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// HttpOpenRequestA flags.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;  // never from a cache (there is none)
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;  // TLS, certificate verified
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;  // neither send nor store cookies

// HttpQueryInfoA levels and modifier.
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// InternetSetOptionA options (values: a DWORD of milliseconds).
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_URL = 34;
// This client's own: the time from the send to the body's last byte that a request may take in
// all, however steadily its bytes come (WinInet has none such; its value lies outside WinInet's
// range of options).
inline constexpr DWORD INTERNET_OPTION_TRANSFER_DEADLINE = 0x5A01;

// GetLastError codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
inline constexpr DWORD ERROR_INTERNET_SECURITY_ERROR = 12157;  // TLS handshake or certificate
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_INTERNET_TOO_MANY_REDIRECTS = 12156;

// The reason for the calling thread's last failed call of this client.
[[nodiscard]] DWORD InternetGetLastError();

// Whether this client can work at all: false when libcurl, which it loads on its first call,
// could not be loaded (every call above then fails, as a fetch with no network fails).
//   HttpClientLoaded() == true   on a machine with libcurl4
//   HttpClientLoaded() == false  without it: InternetOpenA gives nullptr
[[nodiscard]] bool HttpClientLoaded();

// A session. `agent` becomes the User-Agent line of every request (none when empty). With
// INTERNET_OPEN_TYPE_PROXY, `proxy` lists proxies separated by spaces or ";", each "host:port"
// for every scheme or "http=host:port" / "https=host:port" for one (spaces after "=" are
// skipped; port 80 when none); `bypass` is accepted and ignored. No system or environment proxy
// setting is ever used. Flags must be 0. Default time-outs: connect 60 s, receive 30 s, and
// 60 s for the whole of a request (INTERNET_OPTION_TRANSFER_DEADLINE).
[[nodiscard]] HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy,
                                      const char* bypass, DWORD flags);
// A connection to `server` (a host name or address; IPv6 in brackets) at `port` (0: 80, or 443
// for a request opened with INTERNET_FLAG_SECURE). Opens no socket: that happens at the send.
// Only INTERNET_SERVICE_HTTP; user name and password must be empty.
[[nodiscard]] HINTERNET InternetConnectA(HINTERNET internet, const char* server, INTERNET_PORT port,
                                         const char* user, const char* password, DWORD service,
                                         DWORD flags, std::uintptr_t context);
// A request. `verb` defaults to "GET"; `object` is the request target, sent verbatim (a
// fragment stays; only control bytes and spaces are percent-encoded, so the request line cannot
// be split); empty means "/". `version` "HTTP/1.0" or "HTTP/1.1" (the default). Referrer and
// accept types must be absent (the caller puts such lines in its header block).
[[nodiscard]] HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object,
                                         const char* version, const char* referrer,
                                         const char* const* acceptTypes, DWORD flags,
                                         std::uintptr_t context);
// Sends the request once and waits for the response headers. `headers` is the caller's block of
// lines (each ended by "\r\n"; a missing last line end is supplied; a line holding a control
// byte other than tab is dropped; `headersLength` -1: up to the NUL); `body` the request body.
// See wininet.cpp for the exact bytes sent. A GET or HEAD answered by a redirect (301, 302,
// 303, 307, 308 with a Location) is followed, up to 10 times, with the same header block, but
// for its Authorization, Cookie and Host lines, which go only to the scheme, host and port the
// caller named. A redirect from https to plain http is never followed (every line of the
// request, its cookies included, would go out in clear text): FALSE with
// ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, and that redirect is the response, its body gone.
// TRUE once a final response's headers have arrived. Past the tenth redirect, FALSE with
// ERROR_INTERNET_TOO_MANY_REDIRECTS, and that last redirect is the response whose headers and
// body can be read.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* body,
                      DWORD bodyLength);
// Copies up to `size` bytes of the body as they arrive, waiting only while none are ready.
// *read 0 with TRUE: the end of the body. A broken connection or a receive time-out ends the
// body too (FALSE, *read 0), after every byte received before it was handed out.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* read);
// HTTP_QUERY_RAW_HEADERS_CRLF: the final response's status line and header lines, each ended by
// "\r\n", then "\r\n", then a NUL. *length in: the buffer size in bytes; out: the bytes written
// without the NUL, or, when the buffer is too small (FALSE, ERROR_INSUFFICIENT_BUFFER), the size
// needed with the NUL. HTTP_QUERY_STATUS_CODE and HTTP_QUERY_CONTENT_LENGTH (the length that
// the response announced and libcurl goes by; FALSE with ERROR_HTTP_HEADER_NOT_FOUND when
// there is none): the value as text, or as a DWORD with HTTP_QUERY_FLAG_NUMBER. `index` must
// be absent.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
// Only the three time-outs above: on an internet handle, for handles made from it afterwards;
// without a handle (nullptr), for internet handles opened afterwards in the whole process. A
// request past its receive time-out or its transfer deadline ends as a broken connection does,
// with ERROR_INTERNET_TIMEOUT.
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, const void* value, DWORD length);
// INTERNET_OPTION_URL on a request handle that was sent: the address of the final response,
// the one that answered after every redirect followed ("http://ads.example/land"; ":port" only
// when not the scheme's own), then a NUL. *length as for HttpQueryInfoA. Any other option, or
// a request not yet sent: FALSE with ERROR_INTERNET_INVALID_OPTION or
// ERROR_INTERNET_INCORRECT_HANDLE_STATE.
BOOL InternetQueryOptionA(HINTERNET request, DWORD option, void* buffer, DWORD* length);
BOOL InternetCloseHandle(HINTERNET handle);

// For a process that is stopping: every request ends within a quarter of a second, whatever its
// server does, as a broken connection ends it (FALSE with ERROR_INTERNET_OPERATION_CANCELLED),
// and every later send fails so. Never undone. Safe from any thread, but not from a signal
// handler.
//   AbandonAllRequests();  // a fetch waiting on a silent server returns empty
void AbandonAllRequests();

// Stores a cookie for the host of `url` ("http://host" or a longer address): the one that `name`
// and `data` describe, read as ParseCookieLine (cookie_line.h) reads them, where the whole
// contract stands (name and value, attributes, expiry). Without expires and max-age the cookie
// lives as long as the process; an expiry already past deletes the stored cookie of that name,
// domain and path. Every later request to a matching host and path carries it in its Cookie
// line. FALSE with ERROR_INVALID_PARAMETER for a cookie that ParseCookieLine refuses
// (no name, a control byte, a domain that is not the host's own or a parent of it), and with
// ERROR_INTERNET_INVALID_URL for a `url` that is no http or https address.
BOOL InternetSetCookieA(const char* url, const char* name, const char* data);

// The value of the stored cookie `name` that a request to `host` would carry: one stored for
// `host` itself or, when stored for its subdomains, for a parent domain of it; when several
// match (the host's own and a parent domain's), the one stored last through InternetSetCookieA.
// FALSE with ERROR_NO_MORE_ITEMS when there is none, ERROR_INVALID_PARAMETER for an empty host or
// name.
//   std::string token;  InternetGetCookieA("h5api.m.taobao.com", "_m_h5_tk", &token);
BOOL InternetGetCookieA(const char* host, const char* name, std::string* value);

// Removes from the store every cookie whose domain is `domain` or lies under it (for
// "taobao.com": those of taobao.com, .taobao.com, s.taobao.com and so on), whoever stored it.
// FALSE with ERROR_INVALID_PARAMETER for an empty `domain`.
//   InternetClearCookiesA("taobao.com");  // the next request to s.taobao.com carries no Cookie
BOOL InternetClearCookiesA(const char* domain);

}  // namespace zorvane::platform
