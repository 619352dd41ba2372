// The parts of a request that a caller writes as text: the proxy list of InternetOpenA and the
// header block of HttpSendRequestA, read without any side effect (text in, values out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvane::platform {

// libcurl proxy addresses ("http://host:port"), one per scheme of the request; empty: direct.
struct ProxySettings {
  std::string http;
  std::string https;  // through a CONNECT tunnel
};

// A proxy list: proxies separated by spaces or ";", each "host:port" for every scheme or
// "http=host:port" / "https=host:port" for one; spaces right after "=" are skipped, a leading
// "http://" and trailing "/" are dropped, port 80 when none is given. The first entry for
// every scheme counts until an entry for that one scheme comes; a later one of those wins. An
// entry holding a control byte is no proxy. Nothing usable: both empty.
//   ParseProxyList("http= 10.0.0.1:8080") == {"http://10.0.0.1:8080", ""}
[[nodiscard]] ProxySettings ParseProxyList(std::string_view list);

// A caller's header block as its lines, without their line ends: a line ends at LF, with or
// without CR before it, and the last one may lack its end. Empty lines are dropped (one would
// end the header section early), and so is a line that still holds a CR or any other control
// byte but tab: no line given out can split into two or smuggle in one of its own.
//   HeaderLines("A: 1\r\n\r\nB: 2\rC: 3\r\nD: 4") == {"A: 1", "D: 4"}
[[nodiscard]] std::vector<std::string> HeaderLines(std::string_view block);

// Whether a header line goes only to the server the caller named, never on to another one that
// a redirect leads to: the Authorization and Cookie lines, which libcurl too keeps for that
// server alone, and the Host line, which would name the first server to the next one (and
// libcurl picks the stored cookies it sends by the name in it, so they would be the first
// server's). The name is read letter case ignored, blanks around it too ("cookie :").
//   StaysWithTheFirstServer("cookie : a=1") == true;  StaysWithTheFirstServer("X-Host: h") == false
[[nodiscard]] bool StaysWithTheFirstServer(std::string_view line);

}  // namespace zorvane::platform
