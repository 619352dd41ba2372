// The HTTP client against real servers on 127.0.0.1 (and a real tinyproxy). Host names of the
// marketplace kind are sent to the local server through ZORVANE_CONNECT_TO, set before the
// first request.
#include "platform/http/wininet.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/local_server.h"
#include "tests/support/tiny_proxy.h"

namespace zorvane::platform {
namespace {

using zorvane::testing::Answer;
using zorvane::testing::ConnectEntries;
using zorvane::testing::LocalServer;
using zorvane::testing::Response;
using zorvane::testing::SendAll;
using zorvane::testing::Signal;

// Sent as the User-Agent line; several tests compare the raw request to it byte for byte.
constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// A function-local static, built on first call and shared by every test. The connect entries set
// in Environment carry its port, so all tests must reach it through here.
LocalServer& Server() {
  static LocalServer server;
  return server;
}

// Registered as a global environment, so SetUp runs once before any test body.
class Environment : public ::testing::Environment {
 public:
  // The entry added by hand follows the form host:port:address:port, sending other.test:8080 to
  // the same local port. setenv's last argument 1 overwrites any value already in the environment.
  void SetUp() override {
    // Each test that leaves cookies in the process's store has hosts of its own, so that the
    // tests run again in the same process see the same requests.
    std::string entries = ConnectEntries({"s.taobao.com", "cookies.test", "www.cookies.test",
                                          "other.test", "hops.test", "threads.test", "secure.test"},
                                         Server().Port());
    // The same server under another port.
    entries += ",other.test:8080:127.0.0.1:" + std::to_string(Server().Port());
    ::setenv("ZORVANE_CONNECT_TO", entries.c_str(), 1);
  }
};
// gtest takes ownership of the Environment; the variable exists only to make the registration run
// during static initialization.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Deleter for unique_ptr, which never calls it on a null pointer, so a failed open is not closed.
struct Closer {
  void operator()(InternetHandle* handle) const { InternetCloseHandle(handle); }
};
using Handle = std::unique_ptr<InternetHandle, Closer>;

// One exchange through the three handles, the body read in pieces of 512 bytes.
struct Exchange {
  // Members are destroyed in reverse order, so request closes before connection, and connection
  // before internet.
  Handle internet, connection, request;
  BOOL sent = 0;
  // Set only when the send failed, read at once so no later call can replace the error.
  DWORD sendError = 0;
  std::string body;
  // Starts TRUE so a test that never calls ReadAll sees no read failure.
  BOOL lastRead = 1;
  DWORD readError = 0;

  // All the work happens here: by the time the constructor returns the request has been sent, so
  // the server's record of requests can be checked at once. With a proxy list the open uses the
  // proxy type and an empty bypass list; without one it opens direct with both null.
  Exchange(const char* server, INTERNET_PORT port, const char* verb, const char* object,
           std::string_view headers = {}, std::string_view payload = {}, DWORD flags = 0,
           DWORD receiveTimeoutMs = 0, const char* proxy = nullptr) {
    internet.reset(InternetOpenA(kAgent,
                                 proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
                                 proxy, proxy ? "" : nullptr, 0));
    // Zero leaves the library's own receive timeout in place.
    if (receiveTimeoutMs) {
      EXPECT_TRUE(InternetSetOptionA(internet.get(), INTERNET_OPTION_RECEIVE_TIMEOUT,
                                     &receiveTimeoutMs, sizeof receiveTimeoutMs));
    }
    connection.reset(InternetConnectA(internet.get(), server, port, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0));
    request.reset(HttpOpenRequestA(connection.get(), verb, object, "HTTP/1.1", nullptr, nullptr,
                                   INTERNET_FLAG_RELOAD | flags, 0));
    EXPECT_NE(request, nullptr);
    // An empty string_view goes as its data pointer with length 0.
    sent = HttpSendRequestA(request.get(), headers.data(), static_cast<DWORD>(headers.size()),
                            payload.data(), static_cast<DWORD>(payload.size()));
    sendError = sent ? 0 : InternetGetLastError();
  }

  // Reads until a call yields zero bytes, which ends the loop both at the end of the body and on a
  // failed read that returns nothing. A failing read's error is kept in readError. lastRead holds
  // the result of the final call, so it is TRUE only if the body ended cleanly.
  void ReadAll() {
    char piece[512];
    for (;;) {
      DWORD n = 0;
      lastRead = InternetReadFile(request.get(), piece, sizeof piece, &n);
      if (!lastRead) readError = InternetGetLastError();
      if (n == 0) return;
      body.append(piece, n);
    }
  }

  // Uses the two-call pattern. The first call with no buffer must fail and report the length
  // needed, counting a terminating NUL. The second call reports the length without it. For
  // "HTTP/1.1 200 OK\r\n\r\n", 19 characters, the first call gives 20 and the second 19.
  std::string RawHeaders() {
    DWORD length = 0;
    EXPECT_FALSE(
        HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr));
    std::string buffer(length, ' ');
    DWORD size = length;
    EXPECT_TRUE(
        HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr));
    EXPECT_EQ(size + 1, length);
    // Drops the slot that held the NUL.
    buffer.resize(size);
    return buffer;
  }
};

// The raw request must hold nothing but the request line, Host (with its port, since the port is
// not 80), User-Agent, the caller's lines verbatim, the blank line and the body.
TEST(WinInetRequest, SendsAPostWithItsBodyAndNoLineOfLibcurls) {
  const std::string headers =
      "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n";
  Server().SetHandler(Answer(Response("200 OK", "", "done")));
  const int port = Server().Port();
  Exchange exchange("127.0.0.1", static_cast<INTERNET_PORT>(port), "POST", "/form", headers,
                    "a=1&b=2");
  ASSERT_TRUE(exchange.sent);
  exchange.ReadAll();
  EXPECT_EQ(exchange.body, "done");
  EXPECT_EQ(Server().Raw(),
            "POST /form HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(port) +
                "\r\n"
                "User-Agent: " +
                std::string(kAgent) + "\r\n" + headers + "\r\na=1&b=2");
}

// In the object the space becomes %20 and CR LF becomes %0D%0A, while ':' stays. In the block "A:
// 1" is kept, the empty line is dropped, "B: 2\rC: 3" is dropped for its bare CR, and "D: 4" is
// kept despite lacking a line end. Host carries no port at 80.
TEST(WinInetRequest, MendsTheCallersBlockAndTheObjectSoNothingCanBeSmuggled) {
  Server().SetHandler(Answer(Response("200 OK", "", "")));
  // A missing last line end, an empty line and a bare CR inside a line; a space and a CR LF in
  // the object.
  Exchange exchange("other.test", 80, "GET", "/a b\r\nX: y", "A: 1\r\n\r\nB: 2\rC: 3\r\nD: 4");
  ASSERT_TRUE(exchange.sent);
  EXPECT_EQ(Server().Raw(), "GET /a%20b%0D%0AX:%20y HTTP/1.1\r\nHost: other.test\r\nUser-Agent: " +
                                std::string(kAgent) + "\r\nA: 1\r\nD: 4\r\n\r\n");
}

TEST(WinInetRedirect, FollowsAGetAndKeepsOnlyTheLastResponsesHeaders) {
  Server().SetHandler([](int fd, const std::string& request) {
    if (request.starts_with("GET /old#")) {
      SendAll(fd, Response("302 Found",
                           "Location: http://hops.test/new?x=1\r\n"
                           "Set-Cookie: hop=1; path=/\r\n",
                           "moved"));
    } else {
      SendAll(fd, Response("200 OK", "X-Final: yes\r\n", "arrived"));
    }
    return false;
  });
  Exchange exchange("hops.test", 80, "GET", "/old#frag", "Referer: r\r\n");
  ASSERT_TRUE(exchange.sent);
  exchange.ReadAll();
  EXPECT_EQ(exchange.body, "arrived");
  // Exactly two requests: the 302 was followed once and the fragment was not sent again.
  auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("GET /old#frag HTTP/1.1\r\n")) << requests[0];
  // The caller's block goes again; the cookie set by the redirect comes along.
  EXPECT_EQ(requests[1], "GET /new?x=1 HTTP/1.1\r\nHost: hops.test\r\nUser-Agent: " +
                             std::string(kAgent) + "\r\nCookie: hop=1\r\nReferer: r\r\n\r\n");
  // Only the final response's lines are returned; the 302's Location and Set-Cookie lines are
  // gone.
  EXPECT_EQ(exchange.RawHeaders(),
            "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 7\r\n"
            "Connection: close\r\n\r\n");
}

// A POST answered with 302 is not followed: the 302's own body is what the caller reads, and the
// server sees one request.
TEST(WinInetRedirect, DoesNotFollowAPost) {
  Server().SetHandler(Answer(Response("302 Found", "Location: /elsewhere\r\n", "moved")));
  Exchange exchange("other.test", 80, "POST", "/form", "", "x=1");
  ASSERT_TRUE(exchange.sent);
  exchange.ReadAll();
  EXPECT_EQ(exchange.body, "moved");
  EXPECT_EQ(Server().Requests().size(), 1u);
}

// The caller's Authorization, Cookie and Host lines go to the server the caller named alone: a
// redirect to another scheme, host or port loses them (libcurl's own rule); every other line
// of the block goes on. A Host line that went on would name the first server to the next one,
// and libcurl would pick the cookies it sends by that name: the first server's.
TEST(WinInetRedirect, AuthorizationAndCookieLinesStayWithTheServerTheCallerNamed) {
  // The three lines that must stay with the server the caller named, plus two lines that go on
  // after every redirect.
  const std::string block =
      "Authorization: Basic dTpw\r\nCookie: caller=1\r\nHost: other.test\r\nReferer: r\r\n"
      "X-Keep: 1\r\n";
  // Its path keeps it out of the other tests' requests to other.test.
  ASSERT_TRUE(InternetSetCookieA("http://other.test", "secret", "s; path=/next"));
  struct Case {
    const char* label;
    std::string location;
    bool kept;          // the caller's Authorization, Cookie and Host lines
    bool secretCookie;  // other.test's stored cookie, which goes by host name, not port
  } cases[] = {
      {"a path on the same server", "/next", true, true},
      {"the same server written in full, in capitals", "http://OTHER.test/next", true, true},
      {"another host", "http://cookies.test/next", false, false},
      {"the same host under another port", "http://other.test:8080/next", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Server().SetHandler([&](int fd, const std::string& request) {
      SendAll(fd, request.starts_with("GET /start ")
                      ? Response("302 Found", "Location: " + c.location + "\r\n", "")
                      : Response("200 OK", "", "arrived"));
      return false;
    });
    Exchange exchange("other.test", 80, "GET", "/start", block);
    ASSERT_TRUE(exchange.sent);
    exchange.ReadAll();
    EXPECT_EQ(exchange.body, "arrived");
    auto requests = Server().Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const char* line :
         {"Authorization: Basic dTpw\r\n", "Cookie: caller=1\r\n", "\r\nHost: other.test\r\n"}) {
      EXPECT_NE(requests[0].find(line), std::string::npos) << requests[0];
      EXPECT_EQ(requests[1].find(line) != std::string::npos, c.kept) << requests[1];
    }
    EXPECT_EQ(requests[1].find("secret=s") != std::string::npos, c.secretCookie) << requests[1];
    // Referer and X-Keep must go on in every case, still adjacent and in the caller's order.
    EXPECT_NE(requests[1].find("\r\nReferer: r\r\nX-Keep: 1\r\n"), std::string::npos)
        << requests[1];
  }
}

// A loop of redirects: ten are followed, and the eleventh response, itself a redirect, is the
// answer: the send reports the limit, and its headers and body can still be read.
TEST(WinInetRedirect, ALoopEndsAtTheHopLimitWithTheLastResponse) {
  // The asserts below expect the handler to answer /loop?n=K with a 302 to n=K+1 and a body of
  // "hop K". Eleven requests are sent, n=0 through n=10, and the answer to n=10 is the one left
  // readable.
  Server().SetHandler(zorvane::testing::AnswerWithRedirectLoop);
  Exchange exchange("other.test", 80, "GET", "/loop?n=0");
  EXPECT_FALSE(exchange.sent);
  EXPECT_EQ(exchange.sendError, ERROR_INTERNET_TOO_MANY_REDIRECTS);
  EXPECT_EQ(Server().Requests().size(), 11u);
  exchange.ReadAll();
  EXPECT_EQ(exchange.body, "hop 10");
  // Reading the body of a failed send still ends cleanly.
  EXPECT_TRUE(exchange.lastRead);
  EXPECT_TRUE(exchange.RawHeaders().starts_with("HTTP/1.1 302 Found\r\nLocation: /loop?n=11\r\n"));
}

// The filler grows until it reaches 60 KiB; "X-Fill-0: " plus 100 letters plus CR LF is 112 bytes
// a line. That is far past the 2048-byte buffer. The failed query must report the full length, NUL
// included, and leave every byte of the buffer untouched.
TEST(WinInetHeaders, ATooSmallBufferFailsWithTheLengthNeeded) {
  std::string fill;
  for (int i = 0; fill.size() < 60 * 1024; ++i) {
    fill += "X-Fill-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
  }
  Server().SetHandler(Answer(Response("200 OK", fill, "body")));
  Exchange exchange("other.test", 80, "GET", "/");
  ASSERT_TRUE(exchange.sent);
  char small[2048];
  std::memset(small, ' ', sizeof small);
  DWORD length = sizeof small;
  EXPECT_FALSE(
      HttpQueryInfoA(exchange.request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, small, &length, nullptr));
  EXPECT_EQ(InternetGetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const std::string expected =
      "HTTP/1.1 200 OK\r\n" + fill + "Content-Length: 4\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(length, expected.size() + 1);
  // The buffer is still all spaces, so a failed query wrote nothing into it.
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, ' '));
  EXPECT_EQ(exchange.RawHeaders(), expected);
  DWORD contentLength = 0;
  DWORD size = sizeof contentLength;
  // With HTTP_QUERY_FLAG_NUMBER the value comes back as a DWORD, and size is given in bytes.
  EXPECT_TRUE(HttpQueryInfoA(exchange.request.get(),
                             HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                             &size, nullptr));
  EXPECT_EQ(contentLength, 4u);
  exchange.ReadAll();
  EXPECT_EQ(exchange.body, "body");
}

// The server sends the headers and "first", 5 of the 10 bytes, then waits for firstPieceRead. A
// read that held out for a full buffer would stall here, because the rest only comes after Set.
TEST(WinInetBody, IsHandedOutAsItArrives) {
  Signal firstPieceRead;
  Server().SetHandler([&](int fd, const std::string&) {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfirst");
    firstPieceRead.Wait();  // the rest only once the client has read the first piece
    SendAll(fd, "-rest");
    return false;
  });
  Exchange exchange("other.test", 80, "GET", "/");
  ASSERT_TRUE(exchange.sent);
  char piece[512];
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(exchange.request.get(), piece, sizeof piece, &n));
  EXPECT_EQ(std::string(piece, n), "first");
  firstPieceRead.Set();
  exchange.ReadAll();
  // body starts empty, so only what came after the first read lands in it.
  EXPECT_EQ(exchange.body, "-rest");
  EXPECT_TRUE(exchange.lastRead);
}

TEST(WinInetBody, ALargeBodyArrivesWholeInSmallReads) {
  std::string big;
  // About 3 MB of increasing numbers split by commas, so a lost, repeated or reordered piece
  // changes the content.
  for (int i = 0; big.size() < 3'000'000; ++i) big += std::to_string(i) + ",";
  Server().SetHandler(Answer(Response("200 OK", "", big)));
  Exchange exchange("other.test", 80, "GET", "/big");
  ASSERT_TRUE(exchange.sent);
  exchange.ReadAll();
  EXPECT_TRUE(exchange.lastRead);
  // EXPECT_TRUE on == instead of EXPECT_EQ keeps a failure from printing both 3 MB strings.
  EXPECT_TRUE(exchange.body == big);
}

// Failures: what the send and the reads report, and what bytes still come back.
TEST(WinInetFailure, TableOfBrokenExchanges) {
  Signal release;
  struct Case {
    const char* label;
    // Left null in the refused case, where nothing ever connects to the server.
    LocalServer::Handler handler;
    int port;  // 0: the local server
    bool sent;
    DWORD error;  // of the send when it fails, else of the last read
    const char* body;
  } cases[] = {
      {"a server that stops in the middle of the body",
       Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"), 0, true,
       ERROR_INTERNET_CONNECTION_ABORTED, "partial"},
      {"a server that never answers",
       [](int fd, const std::string&) {
         // Holds the connection open without answering until the client closes it, so the 300 ms
         // receive timeout is what ends the wait.
         zorvane::testing::WaitForClose(fd);
         return false;
       },
       0, false, ERROR_INTERNET_TIMEOUT, ""},
      {"a server that stalls in the middle of the body",
       [](int fd, const std::string&) {
         SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome");
         zorvane::testing::WaitForClose(fd);
         return false;
       },
       0, true, ERROR_INTERNET_TIMEOUT, "some"},
      {"a refused connection", nullptr, zorvane::testing::UnusedPort(), false,
       ERROR_INTERNET_CANNOT_CONNECT, ""},
      {"an answer that is not HTTP", Answer("SSH-2.0-OpenSSH\r\n"), 0, false,
       ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    Server().SetHandler(c.handler);
    int port = c.port ? c.port : Server().Port();
    // A 300 ms receive timeout, so the timeout cases finish quickly.
    Exchange exchange("127.0.0.1", static_cast<INTERNET_PORT>(port), "GET", "/", "", "", 0, 300);
    EXPECT_EQ(exchange.sent, c.sent ? 1 : 0);
    if (!c.sent) {
      EXPECT_EQ(exchange.sendError, c.error);
      // n starts at 7 so the check proves a read after a failed send writes 0.
      DWORD n = 7;
      char piece[16];
      EXPECT_FALSE(InternetReadFile(exchange.request.get(), piece, sizeof piece, &n));
      EXPECT_EQ(n, 0u);
      continue;
    }
    exchange.ReadAll();
    EXPECT_EQ(exchange.body, c.body);
    // The partial body is handed out first, and then the final read fails with the case's error.
    EXPECT_FALSE(exchange.lastRead);
    EXPECT_EQ(exchange.readError, c.error);
  }
}

// INTERNET_FLAG_SECURE against a plain HTTP server: the client opens with a TLS handshake, the
// exchange fails as a security error, and the request path never reaches the wire. The 2000 ms
// timeout bounds the wait for a reply the server cannot give properly.
TEST(WinInetSecure, AnHttpsAddressNeverGoesOutInClearText) {
  Server().SetHandler(Answer(Response("200 OK", "", "plain")));
  Exchange exchange("127.0.0.1", static_cast<INTERNET_PORT>(Server().Port()), "GET", "/secret", "",
                    "", INTERNET_FLAG_SECURE, 2000);
  EXPECT_FALSE(exchange.sent);
  EXPECT_EQ(exchange.sendError, ERROR_INTERNET_SECURITY_ERROR);
  std::string raw = Server().Raw();
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0], '\x16');  // a TLS handshake record
  EXPECT_EQ(raw.find("/secret"), std::string::npos);
}

// Rows with an empty label complete the row above: the first stores a cookie and the second
// deletes it, by a past date or by the smallest Max-Age.
TEST(WinInetCookies, StoredCookiesGoBackToTheirHostAndPath) {
  struct Case {
    const char* label;
    const char* url;
    const char* name;
    const char* data;
  } stored[] = {
      {"a value with a second = and a path", "http://cookies.test", "a", "b=c; path=/"},
      {"no name: the name comes from the data", "http://cookies.test", "", "n=v; Path=/"},
      {"a longer path: not for /", "http://cookies.test", "deep", "1; path=/deep"},
      {"for the domain and its subdomains", "http://cookies.test", "wide",
       "w; domain=.cookies.test"},
      {"a session cookie deleted by a date past", "http://cookies.test", "gone", "x"},
      {"", "http://cookies.test", "gone", "x; expires=Thu, 01 Jan 1970 00:00:01 GMT"},
      {"a future date keeps it", "http://cookies.test", "kept",
       "k; expires=Fri, 01 Jan 2100 00:00:00 GMT"},
      {"a Max-Age beyond any time keeps it", "http://cookies.test", "forever",
       "f; Max-Age=9223372036854775807"},
      {"a session cookie deleted by a Max-Age below zero", "http://cookies.test", "dropped", "d"},
      {"", "http://cookies.test", "dropped", "d; Max-Age=-9223372036854775808"},
      {"another host's cookie", "http://foreign.test", "foreign", "f"},
  };
  for (const auto& c : stored) {
    EXPECT_TRUE(InternetSetCookieA(c.url, c.name, c.data)) << c.label;
  }
  // Both refusals store nothing, so neither "evil" nor "bad" may show up in any request below.
  EXPECT_FALSE(InternetSetCookieA("http://cookies.test", "evil", "e; domain=other.test"))
      << "a domain that is not the host's own is refused";
  EXPECT_FALSE(InternetSetCookieA("http://cookies.test", "bad", "a\r\nb"));

  Server().SetHandler(Answer(Response("200 OK", "", "")));
  // Three exchanges: /, a path under /deep, and the subdomain. Each sends its request in its
  // constructor.
  Exchange root("cookies.test", 80, "GET", "/", "Accept: */*\r\n");
  Exchange deep("cookies.test", 80, "GET", "/deep/page", "Accept: */*\r\n");
  Exchange sub("www.cookies.test", 80, "GET", "/");
  auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Returns the "Cookie: ..." line without its CR LF, or an empty string when there is none, and
  // checks that the line comes directly after User-Agent.
  auto cookieLine = [](const std::string& request) {
    std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos) return std::string();
    // The Cookie line follows the User-Agent line.
    EXPECT_EQ(request.find("\r\n", request.find("\r\nUser-Agent: ") + 2), at) << request;
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
  };
  // Matches whole pairs: the line plus ';' must contain " pair;". "Cookie: a=b=c; n=v;" contains "
  // n=v;", while "deep" inside another name cannot match " deep=1;".
  auto has = [](const std::string& line, const std::string& pair) {
    return (line + ";").find(" " + pair + ";") != std::string::npos;
  };
  std::string atRoot = cookieLine(requests[0]);
  EXPECT_TRUE(has(atRoot, "a=b=c")) << atRoot;
  EXPECT_TRUE(has(atRoot, "n=v")) << atRoot;
  EXPECT_TRUE(has(atRoot, "wide=w")) << atRoot;
  EXPECT_TRUE(has(atRoot, "kept=k")) << atRoot;
  EXPECT_TRUE(has(atRoot, "forever=f")) << atRoot;
  EXPECT_EQ(atRoot.find("dropped"), std::string::npos) << atRoot;
  EXPECT_FALSE(has(atRoot, "deep=1")) << atRoot;
  EXPECT_EQ(atRoot.find("gone"), std::string::npos) << atRoot;
  EXPECT_EQ(atRoot.find("foreign"), std::string::npos) << atRoot;
  EXPECT_TRUE(has(cookieLine(requests[1]), "deep=1")) << requests[1];
  // The subdomain gets only the cookie set for the domain; cookies that belong to the host alone
  // do not reach it.
  EXPECT_EQ(cookieLine(requests[2]), "Cookie: wide=w");
}

TEST(WinInetCookies, ASecureCookieNeverGoesOverPlainHttp) {
  ASSERT_TRUE(InternetSetCookieA("https://secure.test", "s", "1; Secure; path=/"));
  ASSERT_TRUE(InternetSetCookieA("http://secure.test", "p", "2; path=/"));
  Server().SetHandler(Answer(Response("200 OK", "", "")));
  // Counted after SetHandler so only the request this exchange adds is examined.
  const std::size_t before = Server().Requests().size();
  Exchange plain("secure.test", 80, "GET", "/", "Accept: */*\r\n");
  const auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_NE(requests.back().find("\r\nCookie: p=2\r\n"), std::string::npos) << requests.back();
  // The Secure cookie set through an https URL is left out of a plain http request, while the
  // plain one on the same host is sent.
  EXPECT_EQ(requests.back().find("s=1"), std::string::npos) << requests.back();
}

// A lookup yields one value for the name: the last stored among the cookies that would reach the
// host, with the host's letter case ignored. A cookie that belongs to a host does not reach its
// subdomains.
TEST(WinInetCookies, AStoredValueIsReadForTheHostsThatWouldCarryIt) {
  ASSERT_TRUE(InternetSetCookieA("http://read.test", "tk", "own_1"));
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "wide", "w_2; domain=.read.test"));
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "tk", "sub_3"));
  // Two cookies of one name that both reach api.read.test, the host's own and the parent
  // domain's, stored in either order: the one stored last is read (a token renewed under the
  // other form than the one first stored).
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "both", "wide_4; domain=.read.test"));
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "both", "own_5"));
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "other", "own_6"));
  ASSERT_TRUE(InternetSetCookieA("http://api.read.test", "other", "wide_7; domain=.read.test"));
  struct Case {
    const char* label;
    const char* host;
    const char* name;
    const char* value;  // nullptr: none
  } cases[] = {
      {"the host's own cookie", "read.test", "tk", "own_1"},
      {"a host's own cookie is not its parent's", "api.read.test", "tk", "sub_3"},
      {"a parent domain's cookie for subdomains", "deep.api.read.test", "wide", "w_2"},
      {"letter case of the host does not matter", "API.Read.Test", "wide", "w_2"},
      {"the host's own stored after the domain's", "api.read.test", "both", "own_5"},
      {"the domain's stored after the host's own", "api.read.test", "other", "wide_7"},
      {"a host-only cookie does not reach a subdomain", "x.read.test", "tk", nullptr},
      {"a name not stored", "read.test", "none", nullptr},
      {"a domain that only ends alike", "unread.test", "wide", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A marker value that proves a failed lookup leaves the output alone.
    std::string value = "untouched";
    if (c.value == nullptr) {
      EXPECT_FALSE(InternetGetCookieA(c.host, c.name, &value));
      EXPECT_EQ(InternetGetLastError(), ERROR_NO_MORE_ITEMS);
      EXPECT_EQ(value, "untouched");
    } else {
      EXPECT_TRUE(InternetGetCookieA(c.host, c.name, &value));
      EXPECT_EQ(value, c.value);
    }
  }
  std::string value;
  // An empty host is rejected with its own error, distinct from a lookup that finds nothing.
  EXPECT_FALSE(InternetGetCookieA("", "tk", &value));
  EXPECT_EQ(InternetGetLastError(), ERROR_INVALID_PARAMETER);
  // Clearing by domain removes the host's own cookie too.
  ASSERT_TRUE(InternetClearCookiesA("read.test"));
  EXPECT_FALSE(InternetGetCookieA("read.test", "tk", &value)) << "cleared with its domain";
}

// Four threads each store twenty cookies and send a request at the same time. After they join, one
// last request must carry every thread's final cookie, so no store was lost to another thread.
TEST(WinInetCookies, TheStoreIsSharedByThreads) {
  Server().SetHandler([](int fd, const std::string&) {
    SendAll(fd, Response("200 OK", "", ""));
    return false;
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      for (int j = 0; j < 20; ++j) {
        std::string name = "t" + std::to_string(i) + "_" + std::to_string(j);
        InternetSetCookieA("http://threads.test", name.c_str(), "1");
      }
      Exchange exchange("threads.test", 80, "GET", "/threads");
      exchange.ReadAll();
    });
  }
  for (auto& thread : threads) thread.join();
  Exchange last("threads.test", 80, "GET", "/threads");
  // The last request recorded is the one sent by last, after every thread has finished.
  std::string request = Server().Requests().back();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(request.find("t" + std::to_string(i) + "_19=1"), std::string::npos) << request;
  }
}

// An http request goes to the proxy whole, the caller's lines included; the proxy lists of
// 网页_访问 ("http=" and what the caller wrote, a leading space included) name the proxy.
TEST(WinInetProxy, ARealProxyCarriesTheRequest) {
  if (!zorvane::testing::TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  zorvane::testing::TinyProxy proxy;
  ASSERT_TRUE(proxy.Ready());
  const std::string at = "127.0.0.1:" + std::to_string(proxy.Port());
  // The four lists are the "http=" form, the same with a leading space, a bare entry, and one with
  // an unreachable https proxy before it. That https entry must go unused for an http request.
  for (const std::string& list : {"http=" + at, "http= " + at, at, "https=10.0.0.1:1 " + at}) {
    SCOPED_TRACE(list);
    Server().SetHandler(Answer(Response("200 OK", "", "via proxy")));
    Exchange exchange("127.0.0.1", static_cast<INTERNET_PORT>(Server().Port()), "GET",
                      "/through?x=1", "Accept: */*\r\nReferer: r\r\n", "", 0, 0, list.c_str());
    ASSERT_TRUE(exchange.sent) << exchange.sendError;
    exchange.ReadAll();
    EXPECT_EQ(exchange.body, "via proxy");
    auto requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /through?x=1 HTTP/1.1\r\n")) << requests[0];
    // A line the proxy adds names it, which shows the request passed through the proxy and not
    // straight to the server.
    EXPECT_NE(requests[0].find("tinyproxy"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: " + std::string(kAgent) + "\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Accept: */*\r\nReferer: r\r\n"), std::string::npos);
  }
}

// An https request through a proxy: the proxy sees the CONNECT request alone, in clear text,
// and none of the caller's lines in it. tinyproxy hands its CONNECT on to the local server as
// its upstream proxy, with the lines it was sent.
TEST(WinInetProxy, AnHttpsTunnelShowsTheProxyNoLineOfTheCallers) {
  if (!zorvane::testing::TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  // The proxy hands its CONNECT on to the local server as its upstream, so the server records
  // exactly what the proxy received.
  zorvane::testing::TinyProxy proxy(Server().Port());
  ASSERT_TRUE(proxy.Ready());
  // The 502 refuses the tunnel, so the send fails and nothing but the CONNECT is ever sent.
  Server().SetHandler(Answer("HTTP/1.0 502 Bad Gateway\r\n\r\n"));
  const std::string list = "127.0.0.1:" + std::to_string(proxy.Port());
  Exchange exchange("tunnel.test", 443, "GET", "/secret",
                    "Authorization: Basic dTpw\r\nCookie: caller=1\r\nReferer: https://r.test/\r\n"
                    "X-Caller: 1\r\n",
                    "", INTERNET_FLAG_SECURE, 5000, list.c_str());
  EXPECT_FALSE(exchange.sent);
  auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& connect = requests[0];
  EXPECT_TRUE(connect.starts_with("CONNECT tunnel.test:443 HTTP/1.1\r\n")) << connect;
  // The names of the lines that reached tinyproxy: libcurl's Host and User-Agent (its
  // Proxy-Connection tinyproxy drops), and tinyproxy's own Connection and Via.
  std::vector<std::string> names;
  // Collects the name of each line after the request line, up to the blank line where end == at.
  for (std::size_t at = connect.find("\r\n") + 2; at < connect.size();) {
    const std::size_t end = connect.find("\r\n", at);
    if (end == at) break;
    names.push_back(connect.substr(at, connect.find(':', at) - at));
    at = end + 2;
  }
  // Sorted so the check does not depend on the order of the lines.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Host", "User-Agent", "Via"}))
      << connect;
}

TEST(WinInetHandles, WrongOrClosedHandlesAreRefused) {
  Handle internet(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  ASSERT_NE(internet, nullptr);
  // A session handle where a connection handle is needed is refused.
  EXPECT_EQ(HttpOpenRequestA(internet.get(), "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(InternetGetLastError(), ERROR_INVALID_HANDLE);
  // Kept as a raw HINTERNET so the second close can be seen to fail; internet itself closes when
  // its Handle leaves scope.
  HINTERNET connection =
      InternetConnectA(internet.get(), "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(InternetCloseHandle(connection));
  EXPECT_FALSE(InternetCloseHandle(connection));
  EXPECT_FALSE(InternetCloseHandle(nullptr));
  // A proxy list of spaces names no proxy, so opening with the proxy type fails.
  EXPECT_EQ(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PROXY, "   ", "", 0), nullptr);
}

}  // namespace
}  // namespace zorvane::platform
