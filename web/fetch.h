// The page fetch routine: one web address fetched over HTTP through the WinInet client, the
// whole response body returned as Bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "text/text.h"

namespace zorvane {

// Fetches `address` and returns the response body; an empty Bytes on every failure it detects
// (a refused argument, no handle, nothing received). What happens, in order:
// - `address` is trimmed and, unless it begins with "http://" or "https://", given "http://";
//   both changes are stored back into the caller's variable (the trim also on refusal). A port
//   written in it is the port used, whatever the scheme; one that is no port (0, or above
//   65535) fails the call before anything is sent.
// - `访问方式`: 0 or left out GET, 1 POST; any other value shows the reminder box
//   "【网页_访问】命令的第二个【访问方式】参数有误,请返回修改" and returns at once.
// - `proxy`: "host:port" of an HTTP proxy; empty or only spaces: a direct connection.
// - `extraHeaders`: the caller's request header lines, each ended by "\r\n". The default Accept,
//   Referer (the address, its control bytes percent-encoded) and Accept-Language lines are appended
//   to this very variable when it has no line of that name (letter case ignored); for a POST with a
//   body, the Content-Type and Content-Length lines too. Left out: a variable of the routine's own.
// - `postData`: the POST body.
// - `conversionType`: 1 converts a UTF-8 body, 2 a Big5 one, to code page 936 text (the body
//   then ends at its first zero byte); any other value leaves the body as received.
// - `responseHeaders` receives the final response's status line and header lines, each ended by
//   "\r\n", then "\r\n"; the empty text when no response came.
// - The response's "Set-Cookie: " lines, the first 50 of them, are handed to the process's
//   cookie store; later ones are ignored, so that no server can grow the store without end.
// The status code is not examined: an error page's body comes back like any other. The body is
// read in pieces of 512 bytes, with the calling thread's window messages handled before each.
[[nodiscard]] Bytes 网页_访问(Text& address, std::optional<std::int32_t> 访问方式 = std::nullopt,
                              const Text& proxy = Text(), Text* extraHeaders = nullptr,
                              const Text& postData = Text(), std::int32_t conversionType = 0,
                              Text* responseHeaders = nullptr);

// The most bytes FetchWhole takes of one answer: the bound the readers of the answers go by.
inline constexpr std::int32_t kMostPageBytes = 16 * 1024 * 1024;

// 网页_访问 of `address` with every other parameter left out, except that an answer that did
// not arrive whole gives an empty Bytes, as no answer would: a body shorter than the
// Content-Length it announced, a chunked body without its last chunk, a connection that broke
// or fell silent in the middle of the body, a request that passed its deadline. A body that
// announced no length ends where the server closes the connection, and is whole. Empty too:
// - a body longer than kMostPageBytes: reading stops there, so an answer that never ends takes
//   no more storage than that;
// - a redirect from https to plain http, which is not followed (the login cookies would go
//   along in clear text);
// - an answer from another site than the one asked (another host than the address's that does
//   not share its last two labels, "taobao.com" of "s.taobao.com") after a redirect: no
//   other site's page is read as the marketplace's.
// For each of those and for a deadline passed, `problem`, when given, receives what happened,
// code page 936 (the empty text otherwise).
//   FetchWhole(address)  // a page cut at 60 KB of 200: empty
[[nodiscard]] Bytes FetchWhole(Text& address, Text* problem = nullptr);

// FetchWhole with the caller's request header lines `extraHeaders`, as 网页_访问 takes them (a
// User-Agent line among them takes the place of the routine's own).
[[nodiscard]] Bytes FetchWhole(Text& address, Text& extraHeaders, Text* problem = nullptr);

}  // namespace zorvane
