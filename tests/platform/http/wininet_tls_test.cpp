// The HTTP client over TLS, against the marketplace simulator's TLS port, with CAs that this
// program makes (scripts/throwaway-ca). ZORVANE_CA_FILE is read once in a process, so each case
// runs in a process of its own: a death test, which runs this program again for the one case,
// its simulator included, and reads what the case wrote on stderr.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http/wininet.h"
#include "tests/support/throwaway_ca.h"
#include "tools/marketplace/marketplace.h"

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

}  // namespace
}  // namespace zorvane::platform
