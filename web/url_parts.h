// Address parts: the server name, the request object and the port of an address, as the page
// fetch routine hands them to the HTTP client. Plain text work; nothing is validated and every
// text gives some result. The fetch routine puts a scheme in front before it calls these.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace zorvane {

// The host name in lower case, without scheme, port or path. Every "https://" and "http://"
// in the address is removed first, also one inside a query.
//   UrlHost("http://S.Taobao.com:81/search?q=1") == "s.taobao.com"
[[nodiscard]] Text UrlHost(const Text& address);

// Everything from the first "/" after the host to the end of the address, query and fragment
// included, cut from the address itself; "/" when there is none.
//   UrlPath("http://h/?u=http://g/") == "/?u=http://g/";  UrlPath("http://h") == "/"
[[nodiscard]] Text UrlPath(const Text& address);

// The number after the ":" of the host part, 80 when there is none. Only "http://" counts as
// a scheme here, so an "https://" address gives the empty text after "https:", that is 0.
//   UrlPort("http://h:808/a") == 808;  UrlPort("https://h:843/a") == 0
[[nodiscard]] std::int32_t UrlPort(const Text& address);

}  // namespace zorvane
