// The HTTP client over TLS, against the marketplace simulator's TLS port, with CAs that this
// program makes (scripts/throwaway-ca). ZORVANE_CA_FILE is read once in a process, so each case
// runs in a process of its own: a death test, which runs this program again for the one case,
// its simulator included, and reads what the case wrote on stderr.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/http/wininet.h"
#include "tests/support/local_server.h"
#include "tests/support/throwaway_ca.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/tls_relay.h"

namespace zorvane::platform {
namespace {

using testing_support::ThrowawayCa;

const ThrowawayCa& SimulatorCa() {
  static const ThrowawayCa ca;
  return ca;
}
const ThrowawayCa& OtherCa() {
  static const ThrowawayCa ca;
  return ca;
}

marketplace::Server& Simulator() {
  static const std::unique_ptr<marketplace::Server> server = [] {
    marketplace::Options options;
    options.tlsCertFile = SimulatorCa().CertFile();
    options.tlsKeyFile = SimulatorCa().KeyFile();
    return marketplace::Server::Start(options);
  }();
  return *server;
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Each case's process is this program run anew (its own simulator too), not a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(SimulatorCa().Made() && OtherCa().Made());
    const std::string entries =
        "s.taobao.com:443:127.0.0.1:" + std::to_string(Simulator().TlsPort()) +
        ",s.taobao.com:80:127.0.0.1:" + std::to_string(Simulator().Port());
    ::setenv("ZORVANE_CONNECT_TO", entries.c_str(), 1);
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

struct Closer {
  void operator()(InternetHandle* handle) const { InternetCloseHandle(handle); }
};
using Handle = std::unique_ptr<InternetHandle, Closer>;

// GET /search?q=a from s.taobao.com, https or plain: the send's result and error, whether a
// result page came, and the Cookie line the simulator received (empty: none, or no request).
struct Got {
  bool sent = false;
  DWORD error = 0;
  bool page = false;
  std::string cookies;
};
Got Get(bool secure) {
  const std::size_t before = Simulator().Requests().size();
  Handle internet(InternetOpenA("zorvane", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle connection(InternetConnectA(internet.get(), "s.taobao.com", 0, nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), "GET", "/search?q=a&s=0", nullptr, nullptr,
                                  nullptr, secure ? INTERNET_FLAG_SECURE : 0, 0));
  Got got;
  got.sent = HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0) != 0;
  got.error = got.sent ? 0 : InternetGetLastError();
  std::string body;
  char piece[4096];
  DWORD n = 0;
  while (got.sent && InternetReadFile(request.get(), piece, sizeof piece, &n) && n > 0) {
    body.append(piece, n);
  }
  got.page = body.find("J_WangWang") != std::string::npos;
  const auto requests = Simulator().Requests();
  if (requests.size() > before) {
    for (const auto& [name, value] : requests.back().headers) {
      if (name == "Cookie") got.cookies = value;
    }
  }
  return got;
}

// In the process of one case: sets ZORVANE_CA_FILE (nullptr: unset), fetches once, writes what
// came on stderr, and ends the process.
[[noreturn]] void FetchWith(const char* caFile, bool secure) {
  if (caFile) {
    ::setenv("ZORVANE_CA_FILE", caFile, 1);
  } else {
    ::unsetenv("ZORVANE_CA_FILE");
  }
  const std::size_t before = Simulator().Requests().size();
  const Got got = Get(secure);
  std::fprintf(stderr, "sent=%d error=%lu page=%d requests=%zu\n", got.sent,
               static_cast<unsigned long>(got.error), got.page,
               Simulator().Requests().size() - before);
  std::exit(0);
}

TEST(WinInetTlsDeathTest, ZorvaneCaFileIsTheOnlyTrustAndAFileThatCannotBeUsedStopsEveryRequest) {
  const std::string simulatorCa = SimulatorCa().CaFile();
  const std::string otherCa = OtherCa().CaFile();
  const std::string key = SimulatorCa().KeyFile();
  const std::string refused = "sent=0 error=12157 page=0 requests=0";
  struct Case {
    const char* label;
    const char* caFile;
    bool secure;
    std::string stderrPattern;
  } cases[] = {
      {"the CA that signed the simulator's certificate: the page comes over TLS",
       simulatorCa.c_str(), true, "sent=1 error=0 page=1 requests=1"},
      {"another CA: refused in the handshake, before a byte of the request", otherCa.c_str(), true,
       refused},
      {"no ZORVANE_CA_FILE: the system's CAs, which do not know the test's", nullptr, true,
       refused},
      {"a missing file is said, and nothing is sent", "/nonexistent/zorvane-ca.pem", true,
       "ZORVANE_CA_FILE=/nonexistent/zorvane-ca.pem cannot be used \\(No such file or "
       "directory\\): no request is sent\n" +
           refused},
      {"a missing file stops plain http too", "/nonexistent/zorvane-ca.pem", false, refused},
      {"a folder is no file", "/tmp", true, "Is a directory.*" + refused},
      {"a file without a certificate (a key)", key.c_str(), true,
       "no PEM certificate in it.*" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(FetchWith(c.caFile, c.secure), ::testing::ExitedWithCode(0), c.stderrPattern);
  }
}

// In the process of one case: a Secure cookie and a plain one for s.taobao.com, then one
// request over https and one over plain http, and which of the two each carried on stderr.
[[noreturn]] void SendBothCookies() {
  ::setenv("ZORVANE_CA_FILE", SimulatorCa().CaFile().c_str(), 1);
  if (!InternetSetCookieA("https://s.taobao.com", "sk", "made-up-1; Secure; path=/") ||
      !InternetSetCookieA("https://s.taobao.com", "pk", "made-up-2; path=/")) {
    std::exit(1);
  }
  const Got secure = Get(true);
  const Got plain = Get(false);
  auto carried = [](const Got& got) {
    const std::string line = "; " + got.cookies + ";";
    return "secure=" + std::to_string(line.find(" sk=made-up-1;") != std::string::npos) +
           " plain=" + std::to_string(line.find(" pk=made-up-2;") != std::string::npos);
  };
  std::fprintf(stderr, "https %s, http %s\n", carried(secure).c_str(), carried(plain).c_str());
  std::exit(0);
}

TEST(WinInetTlsDeathTest, ASecureCookieGoesOverHttpsAlone) {
  EXPECT_EXIT(SendBothCookies(), ::testing::ExitedWithCode(0),
              "https secure=1 plain=1, http secure=0 plain=1");
}

// In the process of one case: an https server on 127.0.0.1 (the simulator's CA; TLS in front
// of a local plain server) that answers every request with a redirect to `location`; a cookie
// stored for the plain host it names; one GET over https. On stderr: the send's result and
// error, and how many requests reached the marketplace (s.taobao.com, either port).
[[noreturn]] void FollowRedirectFromHttps(const std::string& location) {
  ::setenv("ZORVANE_CA_FILE", SimulatorCa().CaFile().c_str(), 1);
  if (!InternetSetCookieA("http://s.taobao.com", "cookie2", "made-up-login; path=/")) std::exit(1);
  testing::LocalServer plain;
  plain.SetHandler(
      testing::Answer(testing::Response("302 Found", "Location: " + location + "\r\n", "")));
  std::string error;
  const marketplace::TlsContext context =
      marketplace::MakeTlsContext(SimulatorCa().CertFile(), SimulatorCa().KeyFile(), &error);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (!context || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::exit(1);
  }
  int stop[2];
  if (::pipe(stop) != 0) std::exit(1);
  std::thread front([&] {
    for (int served = 0; served < 2; ++served) {  // the request, and one more if it is followed
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) return;
      const int relayed = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(static_cast<std::uint16_t>(plain.Port()));
      if (::connect(relayed, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
      marketplace::RelayTls(context.get(), client, relayed, stop[0], 2000);
    }
  });
  const std::size_t before = Simulator().Requests().size();
  Handle internet(InternetOpenA("zorvane", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle connection(InternetConnectA(internet.get(), "127.0.0.1", ntohs(address.sin_port), nullptr,
                                     nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), "GET", "/search?q=a", nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_SECURE, 0));
  const bool sent = HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0) != 0;
  const DWORD why = sent ? 0 : InternetGetLastError();
  std::fprintf(stderr, "sent=%d error=%lu marketplace requests=%zu\n", sent,
               static_cast<unsigned long>(why), Simulator().Requests().size() - before);
  std::_Exit(0);  // the relay's thread may still wait: no exit clean-up
}

TEST(WinInetTlsDeathTest, ARedirectFromHttpsToPlainHttpIsNeverFollowed) {
  struct Case {
    const char* label;
    std::string location;
    std::string stderrPattern;
  } cases[] = {
      {"to plain http: refused, and not a byte goes out in clear text",
       "http://s.taobao.com/search?q=b&s=0", "sent=0 error=12040 marketplace requests=0"},
      {"to https on the same host: followed", "https://s.taobao.com/search?q=b&s=0",
       "sent=1 error=0 marketplace requests=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(FollowRedirectFromHttps(c.location), ::testing::ExitedWithCode(0), c.stderrPattern);
  }
}

}  // namespace
}  // namespace zorvane::platform
