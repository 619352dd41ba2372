// The user's marketplace cookies: read from pasted text and cookies.txt files, stored in the real
// cookie store and sent by the real HTTP client to a real server on 127.0.0.1 (the marketplace's
// host names reach it through ZORVANE_CONNECT_TO), and remembered in a real file under a
// temporary XDG_CONFIG_HOME. Every value here is a made-up token.
#include "web/cookie_import.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/http/wininet.h"
#include "tests/support/local_server.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::platform {

// Looked up from std::vector's comparison and gtest's printing: beside CookieRecord.
bool operator==(const CookieRecord& a, const CookieRecord& b) {
  // Compares all seven fields, so two lists differ as soon as one cookie differs in any field or
  // the cookies come in another order.
  return a.domain == b.domain && a.subdomains == b.subdomains && a.path == b.path &&
         a.secure == b.secure && a.expires == b.expires && a.name == b.name && a.value == b.value;
}

// Prints a record on one line so gtest can show a failing comparison: the domain, " +sub " when
// subdomains is set, the path, " secure " when secure is set, then the expiry and name=value.
void PrintTo(const CookieRecord& c, std::ostream* out) {
  *out << c.domain << (c.subdomains ? " +sub " : " ") << c.path << (c.secure ? " secure " : " ")
       << c.expires << ' ' << c.name << '=' << c.value;
}

}  // namespace zorvane::platform

namespace zorvane {

using namespace platform;  // the HTTP client and code pages, as the import uses them

namespace {

using zorvane::testing::ConnectEntries;
using zorvane::testing::LocalServer;
using zorvane::testing::Response;
using zorvane::testing::SendAll;
using zorvane::testing_support::ScopedEnvironment;

// Passed to the parser as the current time: an expiry below it, such as 1000, counts as expired,
// while 1900000000 and the session value 0 are kept.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15
// A recognisable value: the refusal tests check that no error message contains it.
constexpr std::string_view kSecret = "SECRET-token-7f3a";

// The one server for the whole run, shared by every test; each test installs its own handler with
// SetHandler before fetching.
LocalServer& Server() {
  // A function-local static, built on first use and kept until the process ends, so its port stays
  // fixed while the environment variable below names it.
  static LocalServer server;
  return server;
}

// A gtest global environment: its SetUp runs once, before any test, so every fetch and every store
// call already sees the host mapping.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Maps the three marketplace host names and elsewhere.test to the local server's port;
    // setenv's last argument 1 replaces any value already set.
    const std::string entries = ConnectEntries(
        {"s.taobao.com", "www.taobao.com", "taobao.com", "elsewhere.test"}, Server().Port());
    ::setenv("ZORVANE_CONNECT_TO", entries.c_str(), 1);
  }
};
// Registered at static initialisation so gtest holds the environment before main runs the tests;
// gtest takes ownership of it, and the pointer is kept only so the call can be made at namespace
// scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

std::string Utf8(std::string_view gbk) {
  // Decodes the bytes as GBK and encodes them as UTF-8, so messages that come back in GBK compare
  // with the UTF-8 literals in these tests; an empty message stays "".
  return EncodeCodePage(CP_UTF8, DecodeCodePage(CP_GBK, gbk));
}

CookieRecord Cookie(std::string domain, bool subdomains, std::string path, bool secure,
                    std::int64_t expires, std::string name, std::string value) {
  // Fills the record field by field, moving the strings in rather than copying them.
  CookieRecord cookie;
  cookie.domain = std::move(domain);
  cookie.subdomains = subdomains;
  cookie.path = std::move(path);
  cookie.secure = secure;
  cookie.expires = expires;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  return cookie;
}

CookieRecord Pasted(std::string name, std::string value) {
  // The record a header-style paste produces: every pair goes to taobao.com with its subdomains,
  // path "/", not secure, expiry 0.
  return Cookie("taobao.com", true, "/", false, 0, std::move(name), std::move(value));
}

// One GET of `url` through the real client; gives the Cookie line the server received ("" when
// none) of each request, redirects followed.
std::vector<std::string> CookieLinesOfFetch(const char* server, const char* object) {
  std::vector<std::string> lines;
  // Port 80 is only what the client is asked for; ZORVANE_CONNECT_TO sends these host names to the
  // local server's port instead.
  HINTERNET internet = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnectA(internet, server, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // INTERNET_FLAG_RELOAD, as in WinINet, asks for the page from the server rather than from a
  // cache, so each fetch reaches the server and shows its Cookie line.
  HINTERNET request = HttpOpenRequestA(connection, "GET", object, "HTTP/1.1", nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD, 0);
  EXPECT_TRUE(HttpSendRequestA(request, "", 0, "", 0));
  char piece[512];
  DWORD read = 0;
  // Reads until a read fails or returns zero bytes, so the response is used up before the handles
  // close and the server's record is read.
  while (InternetReadFile(request, piece, sizeof piece, &read) && read > 0) {
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  InternetCloseHandle(internet);
  // One entry for each request the server recorded, in order; with a followed redirect that makes
  // two entries, the request for /go and the request for the target.
  for (const std::string& raw : Server().Requests()) {
    const std::size_t at = raw.find("\r\nCookie: ");
    // 10 is the length of "\r\nCookie: ". For "GET / HTTP/1.1\r\nCookie: a=1\r\n", at is 14, the
    // value starts at 24 and the next "\r\n" is at 27, giving 27 - 14 - 10 = 3 bytes: "a=1".
    lines.push_back(
        at == std::string::npos ? "" : raw.substr(at + 10, raw.find("\r\n", at + 2) - at - 10));
  }
  return lines;
}

// Answers /go with a redirect to `location`, everything else with a short page.
LocalServer::Handler RedirectFromGo(std::string location) {
  // location is captured by value, because the handler is kept by the server after this function
  // returns.
  return [location](int fd, const std::string& request) {
    if (request.starts_with("GET /go ")) {
      SendAll(fd, Response("302 Found", "Location: " + location + "\r\n", "moved"));
    } else {
      SendAll(fd, Response("200 OK", "", "page"));
    }
    return false;
  };
}

class CookieImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both domains are emptied first, so cookies stored by an earlier test never reach this test's
    // Cookie lines.
    ASSERT_TRUE(InternetClearCookiesA("taobao.com"));
    ASSERT_TRUE(InternetClearCookiesA("elsewhere.test"));
    // mkdtemp rewrites the XXXXXX in place, so the name must sit in a writable array rather than a
    // string literal.
    char folder[] = "/tmp/zorvane-cookies-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    home_ = folder;
    // Points XDG_CONFIG_HOME at a config folder inside the temporary folder; that config folder
    // does not exist yet, so creating it and its zorvane folder is left to the code under test.
    config_ = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", (home_ + "/config").c_str());
  }
  void TearDown() override {
    // The variable goes back to its old value before the folder it named is removed.
    config_.reset();
    std::filesystem::remove_all(home_);
    (void)InternetClearCookiesA("taobao.com");
  }
  std::string WriteFile(const std::string& name, std::string_view bytes) {
    const std::string path = home_ + "/" + name;
    // Written in binary mode, so zero bytes and CR LF reach the file unchanged; the temporary
    // stream closes at the end of the statement, so the file is complete by the time its path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static mode_t Mode(const std::string& path) {
    struct stat status {};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // when stat fails, the zeroed status yields mode 0.
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask keeps the permission bits along with setuid, setgid and sticky, and drops the
    // file-type bits, so a result compares directly with 0600 or 0700.
    return status.st_mode & 07777;
  }

  std::string home_;
  std::unique_ptr<ScopedEnvironment> config_;
};

// --- Reading -------------------------------------------------------------------------------

TEST(ParseCookieText, TakesTheFormsABrowserGives) {
  const std::string token(kSecret);
  const struct {
    const char* label;
    std::string text;
    std::vector<CookieRecord> cookies;
    // How many well-formed cookies.txt lines were for domains other than the marketplace, such as
    // .tmall.com, example.com and faketaobao.com, which is not a subdomain of it.
    int otherSites;
    int expired;
  } cases[] = {
      {"a header value",
       "t=abc; cookie2=" + token,
       {Pasted("t", "abc"), Pasted("cookie2", token)},
       0,
       0},
      {"with a leading Cookie: in any case, blanks and line ends around",
       "  cookie: t=abc ;cookie2=" + token + " \r\n",
       {Pasted("t", "abc"), Pasted("cookie2", token)},
       0,
       0},
      {"a value holding = and &, split at the first =",
       "uc1=cookie16=VFC%2Fu&existShop=false",
       {Pasted("uc1", "cookie16=VFC%2Fu&existShop=false")},
       0,
       0},
      {"empty pairs from doubled or trailing ; are skipped",
       "a=1;; b=;",
       {Pasted("a", "1"), Pasted("b", "")},
       0,
       0},
      {"cookies.txt with mixed domains, comments, #HttpOnly_ and CR LF",
       "# Netscape HTTP Cookie File\r\n"
       "\r\n"
       ".taobao.com\tTRUE\t/\tFALSE\t0\tt\tabc\r\n"
       "#HttpOnly_.taobao.com\tTRUE\t/\tTRUE\t1900000000\tcookie2\t" +
           token +
           "\r\n"
           "s.taobao.com\tFALSE\t/search\tFALSE\t0\tq\t1\r\n"
           ".tmall.com\tTRUE\t/\tFALSE\t0\tx\t1\r\n"
           "example.com\tFALSE\t/\tFALSE\t0\ty\t2\r\n"
           "faketaobao.com\tFALSE\t/\tFALSE\t0\tz\t3\r\n",
       {Cookie("taobao.com", true, "/", false, 0, "t", "abc"),
        Cookie("taobao.com", true, "/", true, 1900000000, "cookie2", token),
        Cookie("s.taobao.com", false, "/search", false, 0, "q", "1")},
       3,
       0},
      {"cookies.txt: an empty value at the very end keeps its tab",
       "taobao.com\tFALSE\t/\tFALSE\t0\tempty\t",
       {Cookie("taobao.com", false, "/", false, 0, "empty", "")},
       0,
       0},
      {"cookies.txt: a leading dot means subdomains too, whatever the flag says",
       ".TaoBao.com\tFALSE\t/\tFALSE\t0\tt\t1",
       {Cookie("taobao.com", true, "/", false, 0, "t", "1")},
       0,
       0},
      {"cookies.txt: expired marketplace lines are counted and left out",
       "taobao.com\tFALSE\t/\tFALSE\t1000\told\t1\ntaobao.com\tFALSE\t/\tFALSE\t0\tnew\t2\n",
       {Cookie("taobao.com", false, "/", false, 0, "new", "2")},
       0,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Parsed against kNow rather than the clock, so the expiry 1000 always counts as expired and
    // 1900000000 as still valid.
    const CookieImport import = ParseCookieText(c.text, kNow);
    EXPECT_EQ(Utf8(import.error), "");
    EXPECT_EQ(import.cookies, c.cookies);
    EXPECT_EQ(import.otherSites, c.otherSites);
    EXPECT_EQ(import.expired, c.expired);
  }
}

TEST(ParseCookieText, RefusesBadInputWholeAndNamesTheFirstBadPlaceButNoValue) {
  const std::string token(kSecret);
  // Fields two to five, followed by the tab that ends the expiry: "taobao.com" + line + "t\t" +
  // value gives exactly seven fields, while "taobao.com" + line + "b" gives six.
  const std::string line = "\tFALSE\t/\tFALSE\t0\t";
  const struct {
    const char* label;
    std::string text;
    std::string error;  // UTF-8
  } cases[] = {
      {"empty text", "", "没有输入任何Cookie"},
      {"blanks only", " \r\n\t ", "没有输入任何Cookie"},
      {"Cookie: and nothing after it", "Cookie:", "没有输入任何Cookie"},
      {"a pair without =", "a=1; " + token + "; c=3", "第 2 项没有“=”"},
      {"an empty name", "a=1; =" + token, "第 2 项名称为空"},
      {"a space inside a name", "my name=" + token,
       "第 1 项的名称含有空格、控制字符、非ASCII字符或 ()<>@,;:\\\"/[]?={} 之一"},
      {"a control byte in a name", "a\x01=" + token,
       "第 1 项的名称含有空格、控制字符、非ASCII字符或 ()<>@,;:\\\"/[]?={} 之一"},
      {"a non-ASCII byte in a name", "\xC3\xA9=" + token,
       "第 1 项的名称含有空格、控制字符、非ASCII字符或 ()<>@,;:\\\"/[]?={} 之一"},
      {"a control byte in a value", "a=1; t=" + token + "\x7F",
       "第 2 项（名称 t）的值含有控制字符"},
      {"a line break inside a value", "a=1; t=" + token + "\r\nX-Evil: 1",
       "第 2 项（名称 t）的值含有控制字符"},
      {"a non-ASCII byte in a value", "t=" + token + "\xE9",
       "第 1 项（名称 t）的值含有非ASCII字符"},
      {"cookies.txt: six fields", "# c\ntaobao.com\tFALSE\t/\tFALSE\t0\tt",
       "第 2 行应有 7 个以制表符分隔的字段，实有 6"},
      {"cookies.txt: eight fields", "taobao.com" + line + "t\t" + token + "\tmore",
       "第 1 行应有 7 个以制表符分隔的字段，实有 8"},
      {"cookies.txt: an expiry that is no number", "taobao.com\tFALSE\t/\tFALSE\tsoon\tt\t" + token,
       "第 1 行（名称 t）的过期时间不是数字"},
      {"cookies.txt: a negative expiry", "taobao.com\tFALSE\t/\tFALSE\t-5\tt\t" + token,
       "第 1 行（名称 t）的过期时间不是数字"},
      {"cookies.txt: a flag that is neither TRUE nor FALSE",
       "taobao.com\tyes\t/\tFALSE\t0\tt\t" + token,
       "第 1 行（名称 t）的第 2 或第 4 个字段应为 TRUE 或 FALSE"},
      {"cookies.txt: a path without /", "taobao.com\tFALSE\tsearch\tFALSE\t0\tt\t" + token,
       "第 1 行（名称 t）的路径无法识别（应以“/”开头）"},
      {"cookies.txt: a domain with a space", "tao bao.com" + line + "t\t" + token,
       "第 1 行（名称 t）的域名无法识别"},
      {"cookies.txt: a ; in a value, which the store would read as an attribute",
       "taobao.com" + line + "t\t" + token + "; domain=evil.test", "第 1 行（名称 t）的值含有“;”"},
      {"cookies.txt: a control byte in a value", "taobao.com" + line + "t\t" + token + "\x1B[2J",
       "第 1 行（名称 t）的值含有控制字符"},
      {"cookies.txt: the bad line comes after good ones, and nothing is taken",
       "taobao.com" + line + "a\t1\ntaobao.com" + line + "b\n",
       "第 2 行应有 7 个以制表符分隔的字段，实有 6"},
      {"cookies.txt: only other sites", "example.com" + line + "t\t" + token,
       "没有找到淘宝（taobao.com）的Cookie"},
      {"cookies.txt: comments only", "# Netscape HTTP Cookie File\n# nothing\n",
       "没有找到淘宝（taobao.com）的Cookie"},
      {"a 10 MB paste", "t=" + std::string(10 << 20, 'a'), "内容太长（超过 1 MB），不是Cookie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CookieImport import = ParseCookieText(c.text, kNow);
    EXPECT_EQ(Utf8(import.error), c.error);
    // A refusal covers the whole input: even the good lines before a bad one yield no cookies.
    EXPECT_TRUE(import.cookies.empty());
    // The message names the entry or line and, where it can, the name, but never the value.
    EXPECT_EQ(import.error.find(token), std::string::npos) << "the message shows the value";
  }
}

TEST(ParseCookieText, ReadsBackWhatCookiesFileTextWrites) {
  const std::vector<CookieRecord> cookies = {
      Pasted("t", "abc"),
      Cookie("taobao.com", true, "/", true, 1900000000, "cookie2", std::string(kSecret)),
      Cookie("s.taobao.com", false, "/search", false, 0, "q", ""),
      Cookie("www.taobao.com", false, "/", false, 0, "uc1", "a=b&c=d \"quoted\""),
  };
  // A round trip: whatever CookiesFileText writes, including an empty value and a value with
  // spaces, quotes, = and &, must come back as the same records in the same order.
  const CookieImport import = ParseCookieText(CookiesFileText(cookies), kNow);
  EXPECT_EQ(Utf8(import.error), "");
  EXPECT_EQ(import.cookies, cookies);
}

// --- Storing and sending --------------------------------------------------------------------

TEST_F(CookieImportTest, StoredCookiesGoToTheMarketplaceOnlyAndNeverAcrossARedirect) {
  const std::string token(kSecret);
  const CookieImport import = ParseCookieText("t=abc; cookie2=" + token + "\n", kNow);
  ASSERT_EQ(Utf8(import.error), "");
  // Stored in the real cookie store, which the HTTP client then reads from on each request.
  ASSERT_TRUE(StoreCookies(import.cookies, kNow));
  // libcurl sends the longer name first.
  const std::string sent = "cookie2=" + token + "; t=abc";

  const struct {
    const char* label;
    const char* host;
    std::string location;  // where /go redirects to
    std::vector<std::string> cookieLines;
  } cases[] = {
      {"the search host", "s.taobao.com", "/page", {sent, sent}},
      {"another host of the marketplace", "www.taobao.com", "/page", {sent, sent}},
      {"a redirect to another host carries none of them",
       "s.taobao.com",
       "http://elsewhere.test/page",
       {sent, ""}},
      {"another site asked directly", "elsewhere.test", "/page", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Server().SetHandler(RedirectFromGo(c.location));
    // /go answers with a redirect, so two lines come back: the first for /go on the host asked,
    // the second for the page redirected to; a relative "/page" stays on the same host.
    EXPECT_EQ(CookieLinesOfFetch(c.host, "/go"), c.cookieLines);
  }
}

TEST_F(CookieImportTest, ACookiesFileIsStoredForItsOwnDomainsAndPaths) {
  const std::string path = WriteFile("cookies.txt",
                                     ".taobao.com\tTRUE\t/\tFALSE\t0\tall\t1\n"
                                     "www.taobao.com\tFALSE\t/\tFALSE\t0\twww\t2\n"
                                     "s.taobao.com\tFALSE\t/only\tFALSE\t0\tdeep\t3\n"
                                     "elsewhere.test\tFALSE\t/\tFALSE\t0\tother\t4\n");
  // Taken against the clock; every line here has expiry 0, so none of them counts as expired.
  const CookieImport import = ImportCookieFile(path, static_cast<std::int64_t>(std::time(nullptr)));
  ASSERT_EQ(Utf8(import.error), "");
  // The three marketplace lines are kept, and the elsewhere.test line is only counted in
  // otherSites.
  EXPECT_EQ(import.cookies.size(), 3u);
  EXPECT_EQ(import.otherSites, 1);
  const struct {
    const char* label;
    const char* host;
    const char* object;
    std::string cookieLine;
  } cases[] = {
      {"the search host, outside /only", "s.taobao.com", "/page", "all=1"},
      {"the search host, under /only", "s.taobao.com", "/only/x", "deep=3; all=1"},
      {"www", "www.taobao.com", "/page", "www=2; all=1"},
      {"the other site's line was not stored", "elsewhere.test", "/page", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // None of these objects is /go, so the handler answers 200 and each fetch makes exactly one
    // request.
    Server().SetHandler(RedirectFromGo("/"));
    // Cookies are matched by host and path: "deep" is sent only under /only, and the cookie with
    // the longer path comes first.
    EXPECT_EQ(CookieLinesOfFetch(c.host, c.object), std::vector<std::string>{c.cookieLine});
  }
}

TEST_F(CookieImportTest, ReadCookieFileRefusesWhatIsNoCookieText) {
  const std::string missing = home_ + "/missing.txt";
  const struct {
    const char* label;
    std::string path;
    std::string error;
  } cases[] = {
      {"a file that is not there", missing, "无法打开文件：No such file or directory"},
      {"a folder", home_, "不是普通文件"},
      {"a file with a zero byte", WriteFile("binary", std::string("t=1\0\x01\x02", 6)),
       "不是文本文件"},
      {"a file over 1 MB", WriteFile("big", std::string((1 << 20) + 1, 'a')),
       "文件太大（超过 1 MB），不是Cookie文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // On every refusal the text stays empty, so nothing from a rejected file goes on to be parsed.
    const FileText file = ReadCookieFile(c.path);
    EXPECT_EQ(Utf8(file.error), c.error);
    EXPECT_EQ(file.text, "");
  }
}

// --- Remembering ----------------------------------------------------------------------------

TEST_F(CookieImportTest, TheRememberedFileIsTheUsersAloneAndReadsBack) {
  const std::vector<CookieRecord> cookies = {Pasted("cookie2", std::string(kSecret))};
  // SaveCookies gives back an error message, empty when the save succeeded.
  ASSERT_EQ(Utf8(SaveCookies(cookies)), "");
  const std::string path = home_ + "/config/zorvane/cookies.txt";
  EXPECT_EQ(SavedCookiesPath(), path);
  // The file is readable and writable by its owner alone, and so is the folder that holds it.
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(home_ + "/config/zorvane"), 0700u);
  const SavedCookies saved = LoadSavedCookies(kNow);
  EXPECT_TRUE(saved.found);
  EXPECT_EQ(Utf8(saved.import.error), "");
  EXPECT_EQ(saved.import.cookies, cookies);
  // Written again: replaced whole, nothing left beside it.
  ASSERT_EQ(Utf8(SaveCookies({Pasted("t", "2")})), "");
  // The second save leaves only the new cookie; the first one is gone.
  EXPECT_EQ(LoadSavedCookies(kNow).import.cookies, std::vector<CookieRecord>{Pasted("t", "2")});
  // Exactly one entry left in the folder: no temporary or backup file remains next to cookies.txt.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ + "/config/zorvane"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(CookieImportTest, AFolderOfOursThatOthersCouldReadIsClosedBeforeTheFileGoesIn) {
  const std::string folder = home_ + "/config/zorvane";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  // The folder already exists with mode 0755; the save tightens it to 0700 as well as writing the
  // file with mode 0600.
  ASSERT_EQ(Utf8(SaveCookies({Pasted("cookie2", std::string(kSecret))})), "");
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(folder + "/cookies.txt"), 0600u);
}

TEST_F(CookieImportTest, SavedCookiesPathFollowsTheDesktopsRules) {
  const struct {
    const char* label;
    const char* config;  // XDG_CONFIG_HOME; nullptr: unset
    const char* home;
    std::string path;
  } cases[] = {
      {"XDG_CONFIG_HOME", "/x/conf", "/h", "/x/conf/zorvane/cookies.txt"},
      {"unset: HOME/.config", nullptr, "/h", "/h/.config/zorvane/cookies.txt"},
      {"empty: HOME/.config", "", "/h", "/h/.config/zorvane/cookies.txt"},
      {"relative: HOME/.config", "conf", "/h", "/h/.config/zorvane/cookies.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // These two scoped variables override the fixture's XDG_CONFIG_HOME and HOME only until the
    // end of each iteration; following the XDG Base Directory rules, an empty or relative value is
    // ignored and HOME/.config is used.
    ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(SavedCookiesPath(), c.path);
  }
}

TEST_F(CookieImportTest, ARememberedFileOthersCouldReachIsRefused) {
  const std::string path = home_ + "/config/zorvane/cookies.txt";
  const struct {
    const char* label;
    std::function<void()> change;
    std::string error;
  } cases[] = {
      {"readable by all", [&] { ::chmod(path.c_str(), 0644); },
       "已保存的Cookie文件可被其他用户读取或修改，未使用。请执行 chmod 600 " + path},
      {"writable by the group", [&] { ::chmod(path.c_str(), 0620); },
       "已保存的Cookie文件可被其他用户读取或修改，未使用。请执行 chmod 600 " + path},
      {"a symbolic link to a file of the user's",
       [&] {
         // A valid cookie file with mode 0600, so only the symbolic link itself can be the reason
         // for the refusal.
         const std::string target = WriteFile("elsewhere.txt", CookiesFileText({Pasted("t", "1")}));
         ::chmod(target.c_str(), 0600);
         ::unlink(path.c_str());
         // ASSERT may be used here because the lambda returns void; a failed assertion only leaves
         // the lambda.
         ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
       },
       "已保存的Cookie文件：不是普通文件"},
      {"bad content", [&] { std::ofstream(path) << "t\n"; }, "已保存的Cookie文件：第 1 项没有“=”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(path.c_str());
    // Each case starts from a freshly saved file, because the previous case has changed its mode,
    // replaced it with a link or rewritten its content.
    ASSERT_EQ(Utf8(SaveCookies({Pasted("cookie2", std::string(kSecret))})), "");
    c.change();
    const SavedCookies saved = LoadSavedCookies(kNow);
    // found stays true for a refused file, which tells it apart from a file that is not there at
    // all.
    EXPECT_TRUE(saved.found);
    EXPECT_EQ(Utf8(saved.import.error), c.error);
    EXPECT_TRUE(saved.import.cookies.empty());
  }
}

TEST_F(CookieImportTest, ARememberedFileAnotherUserOwnsIsRefused) {
  // Handing the file to another uid with chown needs root, so without root the test is skipped
  // rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(Utf8(SaveCookies({Pasted("cookie2", std::string(kSecret))})), "");
  const std::string path = home_ + "/config/zorvane/cookies.txt";
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const SavedCookies saved = LoadSavedCookies(kNow);
  EXPECT_TRUE(saved.found);
  // The message names the file's path, so the user can tell which file was ignored.
  EXPECT_EQ(Utf8(saved.import.error), "已保存的Cookie文件属于另一个用户，未使用：" + path);
  EXPECT_TRUE(saved.import.cookies.empty());
}

TEST_F(CookieImportTest, NoRememberedFileIsNoFault) {
  const SavedCookies saved = LoadSavedCookies(kNow);
  EXPECT_FALSE(saved.found);
  // A missing file gives found false and no message, unlike the refused files above.
  EXPECT_EQ(saved.import.error, "");
}

TEST_F(CookieImportTest, ClearingRemovesTheFileAndEveryMarketplaceCookieButNoOthers) {
  ASSERT_TRUE(StoreCookies({Pasted("cookie2", std::string(kSecret))}, kNow));
  // A cookie set for s.taobao.com the way a server would set it, to check that clearing also
  // removes cookies that did not come from an import.
  ASSERT_TRUE(InternetSetCookieA("http://s.taobao.com", "", "fromserver=1"));
  ASSERT_TRUE(InternetSetCookieA("http://elsewhere.test", "", "kept=1"));
  ASSERT_EQ(Utf8(SaveCookies({Pasted("cookie2", std::string(kSecret))})), "");
  EXPECT_EQ(Utf8(ClearSavedCookies()), "");
  EXPECT_FALSE(std::filesystem::exists(home_ + "/config/zorvane/cookies.txt"));
  Server().SetHandler(RedirectFromGo("/"));
  // Nothing is left for the marketplace, while the other site's cookie is still sent.
  EXPECT_EQ(CookieLinesOfFetch("s.taobao.com", "/page"), std::vector<std::string>{""});
  Server().SetHandler(RedirectFromGo("/"));
  EXPECT_EQ(CookieLinesOfFetch("elsewhere.test", "/page"), std::vector<std::string>{"kept=1"});
  EXPECT_EQ(Utf8(ClearSavedCookies()), "") << "clearing again, with no file, is no fault";
}

}  // namespace
}  // namespace zorvane
