// The marketplace simulator over real sockets: what its pages hold, its barriers, its HTTP
// handling, the request log, the fault modes, the test seams and the command. How the search
// worker reads the pages is tested through the worker itself (search_worker_test).
#include "tools/marketplace/marketplace.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/throwaway_ca.h"
#include "text/text.h"
#include "tools/marketplace/page_parts.h"

// The process environment, passed to posix_spawn so the spawned command runs with the same
// environment as the test.
extern char** environ;

namespace zorvane::marketplace {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These GBK byte strings are searched for as raw bytes in served pages. They are never converted,
// so the tests see exactly the bytes a GBK reader would get.
const std::string kGong = "\xB9\xB2";                          // 共
const std::string kYe = "\xD2\xB3";                            // 页
const std::string kBaobei = "\xB1\xA6\xB1\xB4";                // 宝贝
const std::string kNoResultWord = "\xCE\xDE\xBD\xE1\xB9\xFB";  // 无结果
const std::string kHint =  // 适当删减或更改搜索关键词
    "\xCA\xCA\xB5\xB1\xC9\xBE\xBC\xF5\xBB\xF2\xB8\xFC\xB8\xC4\xCB\xD1\xCB\xF7\xB9\xD8\xBC\xFC\xB4"
    "\xCA";
const std::string kGongXiang = "\xB9\xB2\xCF\xED";  // 共享
// Used in the rule tests: this '~' is the trail byte of a double-byte character, so it must not be
// taken as the start of a rule.
const std::string kYeLeaf = "\xC8\x7E";             // 葉, whose second byte is '~'

// --- A raw HTTP client ----------------------------------------------------------------------

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string head;
  std::string body;
  // Returns the value of the first header whose name matches exactly, with letter case counting.
  // An absent header and an empty one both give "".
  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return {};
  }
};

// One blocking TCP connection to 127.0.0.1. `buffer_` holds bytes already received but not yet
// consumed, so two answers that arrive in one recv are split across two Read calls.
class Client {
 public:
  // Never throws. A failed socket or connect only leaves `connected_` false, so tests that care
  // check Connected() before using the client.
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ =
        fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // A socket that failed to open is -1 and is not closed.
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a write to a closed
  // peer into an error return instead of a SIGPIPE, which would end the whole test process.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // One response: the head, then Content-Length bytes or, without one, everything up to the
  // end of the stream. Fewer body bytes when the server closes early.
  std::optional<Response> Read() {
    // Keeps receiving until the blank line that ends the head is buffered. A close or time-out
    // before that gives nullopt, which is how tests detect an unanswered request.
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Receive()) return std::nullopt;
    }
    Response response;
    response.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    std::string_view head = response.head;
    std::size_t lineEnd = head.find("\r\n");
    // Reads the status from the fixed-width status line: "HTTP/1.1 200 OK" has its code at bytes
    // 9..11, giving "200" and then 200.
    response.status = std::atoi(std::string(head.substr(9, 3)).c_str());
    head.remove_prefix(lineEnd + 2);
    // Each field is split at its first ": ". The loop stops when only the final "\r\n" of the head
    // is left, which is when two bytes remain.
    while (head.size() > 2) {
      std::size_t next = head.find("\r\n");
      std::string_view field = head.substr(0, next);
      std::size_t colon = field.find(": ");
      response.headers.emplace_back(field.substr(0, colon), field.substr(colon + 2));
      head.remove_prefix(next + 2);
    }
    // Returning the interim answer at once lets the caller send the body and then Read again for
    // the real answer.
    if (response.status / 100 == 1) return response;  // an interim answer has no body
    const std::string length = response.Header("Content-Length");
    // With no Content-Length, `want` is npos, so the loop reads until the server closes or a poll
    // times out. With "Content-Length: 5" it waits for at least 5 buffered bytes, takes exactly 5
    // and leaves the rest for the next Read.
    const std::size_t want =
        length.empty() ? std::string::npos : static_cast<std::size_t>(std::stoull(length));
    while (buffer_.size() < want && Receive()) {
    }
    // The min covers a server that closes before the full length arrives, as the cut faults do.
    // The body is then the shorter prefix received.
    const std::size_t take = std::min(want, buffer_.size());
    response.body = buffer_.substr(0, take);
    buffer_.erase(0, take);
    return response;
  }
  // True when the server has closed the connection with nothing more to read.
  bool SeesEnd() { return buffer_.empty() && !Receive() && buffer_.empty(); }
  // Sends the request line, a fixed Host header, `extra` (whole header lines, each ending in CRLF)
  // and the blank line. Gives nullopt when the send fails or no full head comes back.
  std::optional<Response> Get(std::string_view target, std::string_view extra = {}) {
    std::string request = "GET ";
    request.append(target).append(" HTTP/1.1\r\nHost: s.taobao.com\r\n").append(extra);
    request += "\r\n";
    if (!Send(request)) return std::nullopt;
    return Read();
  }
  bool Connected() const { return connected_; }

 private:
  // A time-out, an error and an orderly close (recv returning 0) all return false. Callers
  // therefore treat all three alike as the end of the stream.
  bool Receive() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return false;  // a hung server fails the test, not the run
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  // -1 when the socket could not be made.
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

// Percent-encodes every byte of the keyword as %XX in upper case, ASCII letters included, so "ab"
// becomes "%61%62". It then appends the fixed query fields, s=offset and a fragment; offset 40
// ends the target with "&s=40#J_FilterTabBar".
std::string SearchTarget(std::string_view keyword, int offset) {
  std::string target = "/search?q=";
  // Room for '%', two hex digits and the terminating NUL.
  char escape[4];
  for (char c : keyword) {
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    target += escape;
  }
  target +=
      "&commend=all&pid=mm_30517284_7745390_2068847&p4p_str=firstpage_pushleft%3D0%26lo1"
      "%3D0%26lo2%3D0%26nt%3D1&s=";
  target += std::to_string(offset);
  return target + "#J_FilterTabBar";
}

// --- What a page holds -----------------------------------------------------------------------

// The number written between the page's first "共" and the "页" right after its digits, or -1.
int CountAfterFirstGong(const std::string& body) {
  // Only the first kGong is looked at, so a correct count after a stray earlier kGong still gives
  // -1. For kGong "12" kYe the result is 12.
  const std::size_t gong = body.find(kGong);
  if (gong == std::string::npos) return -1;
  std::size_t end = gong + kGong.size();
  while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end]))) ++end;
  // `end` still at the first digit position means no digits followed kGong.
  if (end == gong + kGong.size() || body.compare(end, kYe.size(), kYe) != 0) return -1;
  return std::stoi(body.substr(gong + kGong.size(), end - gong - kGong.size()));
}

// True when each id is the text of a link (">" id "</a>"), in this order through the page.
bool HoldsIdLinksInOrder(const std::string& body, const std::vector<std::string>& ids) {
  // Each search starts one byte past the previous match. The ids must therefore appear in the
  // given order, and a repeated id needs a second link of its own. An empty list gives true.
  std::size_t at = 0;
  for (const std::string& id : ids) {
    at = body.find(">" + id + "</a>", at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

// Overlapping matches count, because each search restarts one byte after the previous match start:
// "aaa" holds "aa" twice.
std::size_t CountOf(std::string_view text, std::string_view sought) {
  std::size_t count = 0;
  for (std::size_t at = text.find(sought); at != std::string_view::npos;
       at = text.find(sought, at + 1)) {
    ++count;
  }
  return count;
}

// One server is shared by every TEST_F of this suite and started with two no-result keywords.
// Rules() repeats that list so pages computed in-process match what the server sends; if the two
// lists differ, the body comparisons fail.
class Marketplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Options options;
    options.pages.noResultKeywords = {"nothing here", kBaobei + "xyz"};
    // release hands ownership to the static raw pointer, which TearDownTestSuite deletes once the
    // suite ends.
    server_ = Server::Start(options).release();
    ASSERT_NE(server_, nullptr);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static PageRules Rules() {
    PageRules rules;
    rules.noResultKeywords = {"nothing here", kBaobei + "xyz"};
    return rules;
  }
  static inline Server* server_ = nullptr;
};

// --- The five points ------------------------------------------------------------------------

TEST_F(Marketplace, PagesHoldTheFivePointsTheWorkerReads) {
  struct Case {
    const char* label;
    std::string keyword;
    int offset;
    bool noResult;
    int pages;            // -1: by hash
    std::size_t results;  // on this page
  };
  // Worked with "socks~3/7": three pages, 7 results on the last. Offset 80 is page 3, giving 7.
  // Offset 60 gives the 87 results minus 60, which is 27. Offset 120 is past the end, so 0 results
  // while the count still reads 3.
  const Case cases[] = {
      {"ASCII keyword, first page", "dress", 0, false, -1, 40},
      {"GBK keyword, first page", kBaobei, 0, false, -1, 40},
      {"three pages, first", "socks~3", 0, false, 3, 40},
      {"three pages, second", "socks~3", 40, false, 3, 40},
      {"three pages, last is short", "socks~3/7", 80, false, 3, 7},
      {"beyond the last page: count, no seller", "socks~3/7", 120, false, 3, 0},
      {"offset between pages", "socks~3/7", 60, false, 3, 27},
      {"no page at all", "empty~0", 0, false, 0, 0},
      {"one full page", "one~1/40", 0, false, 1, 40},
      {"a keyword holding 共 and 页 is shown after the count", kGongXiang + kYe + "~2", 0, false, 2,
       40},
      {"a keyword holding the marker adds none", "J_WangWang</a>~1/3", 0, false, 1, 3},
      {"无结果 finds nothing", "abc" + kNoResultWord, 0, true, 0, 0},
      {"a listed keyword finds nothing", "nothing here", 0, true, 0, 0},
      {"a listed GBK keyword finds nothing", kBaobei + "xyz", 0, true, 0, 0},
      {"a keyword that only begins like a listed one has results", kBaobei + "xy~2", 0, false, 2,
       40},
      {"negative offset counts as 0", "socks~3", -40, false, 3, 40},
  };
  // Each case uses a new connection, so no case depends on the keep-alive state left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(server_->Port());
    ASSERT_TRUE(client.Connected());
    const std::optional<Response> response = client.Get(SearchTarget(c.keyword, c.offset));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->Header("Content-Type"), "text/html; charset=gbk");
    // The whole body must equal what RenderPage builds in-process. The marker checks below
    // therefore also hold for RenderPage itself.
    EXPECT_EQ(response->body, RenderPage(c.keyword, c.offset, Rules()));

    // The hint appears exactly when the keyword is a no-result one, whether by its word or by the
    // listed keywords.
    EXPECT_EQ(response->body.find(kHint) != std::string::npos, c.noResult);
    EXPECT_EQ(IsNoResult(c.keyword, Rules()), c.noResult);
    const std::vector<std::string> ids = SellerIds(c.keyword, c.offset, Rules());
    EXPECT_EQ(ids.size(), c.results);
    // A no-result page must hold no seller marker, and its count is not checked.
    if (c.noResult) {
      EXPECT_EQ(CountOf(response->body, "J_WangWang"), 0U);
      continue;
    }
    // For a hash-sized case (-1) the first check only compares PageCount with itself. The real
    // check is that the page writes that same number after its first kGong.
    const int pages = c.pages >= 0 ? c.pages : PageCount(c.keyword, Rules());
    EXPECT_EQ(PageCount(c.keyword, Rules()), pages);
    EXPECT_EQ(CountAfterFirstGong(response->body), pages);
    // Nothing before the count, not even as bytes that straddle two characters.
    EXPECT_EQ(response->body.find(kGong),
              static_cast<std::size_t>(FindText(Text(response->body), Text(kGong)) - 1));
    EXPECT_EQ(response->body.find(kYe),
              static_cast<std::size_t>(FindText(Text(response->body), Text(kYe)) - 1));
    EXPECT_TRUE(HoldsIdLinksInOrder(response->body, ids));
    EXPECT_EQ(CountOf(response->body, "J_WangWang"), c.results);
  }
}

TEST_F(Marketplace, EveryPageOfAKeywordRepeatsItsCountAndSellersRecur) {
  // 5 pages with 12 results on the last, so offsets 0 to 160 list 4*40+12 = 172 sellers in all.
  const std::string keyword = kBaobei + "~5/12";
  std::multiset<std::string> seen;
  // One connection carries all five requests, so keep-alive is exercised as well.
  Client client(server_->Port());
  for (int offset = 0; offset < 5 * 40; offset += 40) {
    const std::optional<Response> response = client.Get(SearchTarget(keyword, offset));
    ASSERT_TRUE(response);
    EXPECT_EQ(CountAfterFirstGong(response->body), 5) << offset;
    const std::vector<std::string> ids = SellerIds(keyword, offset);
    EXPECT_TRUE(HoldsIdLinksInOrder(response->body, ids)) << offset;
    seen.insert(ids.begin(), ids.end());
  }
  // The multiset keeps repeats. The plain set built from it is smaller only if some seller id
  // occurs on more than one result.
  EXPECT_EQ(seen.size(), 4U * 40 + 12);
  EXPECT_LT(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size())
      << "the same seller shows on more than one result";
}

TEST(MarketplaceIds, IdsAreRealisticAndHoldSecondBytesInTheAsciiRange) {
  std::set<unsigned char> secondBytes;
  bool chinese = false, latin = false, digit = false, underscore = false, hyphen = false;
  // 2000 generated ids are checked. A byte of 0x81 or more is a lead byte and must be followed by
  // a trail byte in 0x40..0xFE other than 0x7F. Trail bytes below 0x7F are collected for the
  // checks at the end.
  for (std::uint32_t n = 0; n < 2000; ++n) {
    const std::string id = SellerId(n);
    ASSERT_FALSE(id.empty());
    for (std::size_t i = 0; i < id.size(); ++i) {
      const auto byte = static_cast<unsigned char>(id[i]);
      if (byte >= 0x81) {
        ASSERT_LT(i + 1, id.size()) << "a lead byte ends the id " << n;
        const auto trail = static_cast<unsigned char>(id[i + 1]);
        ASSERT_TRUE(trail >= 0x40 && trail <= 0xFE && trail != 0x7F) << n;
        if (trail < 0x7F) secondBytes.insert(trail);
        chinese = true;
        ++i;
        continue;
      }
      // Any single byte must be a letter, a digit, '_' or '-'.
      ASSERT_TRUE(std::isalnum(byte) || byte == '_' || byte == '-') << n;
      latin = latin || std::isalpha(byte);
      digit = digit || std::isdigit(byte);
      underscore = underscore || byte == '_';
      hyphen = hyphen || byte == '-';
    }
  }
  // Each kind of character must occur at least once across the 2000 ids.
  EXPECT_TRUE(chinese && latin && digit && underscore && hyphen);
  // These trail bytes look like ASCII punctuation, so ids must contain them for the readers to be
  // tested on them.
  EXPECT_TRUE(secondBytes.count('\\'));
  EXPECT_TRUE(secondBytes.count('|'));
  EXPECT_TRUE(secondBytes.count('@'));
}

TEST(MarketplaceRules, CountsFollowTheDocumentedRules) {
  PageRules forced;
  forced.forcedPages = 77;
  struct Case {
    const char* label;
    std::string keyword;
    PageRules rules;
    int pages;
    int results;
  };
  // Worked: "a~12/5" gives 12 pages and 11*40+5 = 445 results. "a~2/99" clamps the last page to
  // 40, giving 80. "a~2/0" clamps it to 1, giving 41. A results value of -1 skips the exact count
  // and keeps only the range check below.
  const Case cases[] = {
      {"~N gives N pages", "a~12/5", {}, 12, 11 * 40 + 5},
      {"~N wins over the forced count", "a~2/40", forced, 2, 80},
      {"the forced count", "plain", forced, 77, -1},
      {"~0: nothing", "a~0", forced, 0, 0},
      {"the last count is clamped to 40", "a~2/99", {}, 2, 80},
      {"the last count is clamped to 1", "a~2/0", {}, 2, 41},
      {"a ~ that is a second byte is no rule", "a" + kYeLeaf + "3", forced, 77, -1},
      {"a rule must end the keyword", "a~3x", forced, 77, -1},
      {"no-result beats the rule", kNoResultWord + "~3", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PageCount(c.keyword, c.rules), c.pages);
    if (c.results >= 0) {
      EXPECT_EQ(ResultCount(c.keyword, c.rules), c.results);
    }
    // Checked for every case: zero pages means zero results. Otherwise the results fill the last
    // page only in part: 40*(pages-1) < results <= 40*pages, so 12 pages allows 441..480.
    const int results = ResultCount(c.keyword, c.rules);
    EXPECT_TRUE(c.pages == 0 ? results == 0
                             : results > 40 * (c.pages - 1) && results <= 40 * c.pages);
  }
  // With no rule and no forced count, the hashed page count lies in 1..100 for any keyword, the
  // empty one included.
  for (const char* keyword : {"dress", "phone case", "x", ""}) {
    const int pages = PageCount(keyword);
    EXPECT_TRUE(pages >= 1 && pages <= 100) << keyword;
  }
}

TEST(MarketplaceRules, PagesAreDeterministicAndSizedAsAsked) {
  // Rendering is deterministic: the same keyword and offset give the same bytes and the same
  // sellers. A different offset or keyword gives other sellers.
  EXPECT_EQ(RenderPage("dress", 40), RenderPage("dress", 40));
  EXPECT_EQ(SellerIds("dress", 40), SellerIds("dress", 40));
  EXPECT_NE(SellerIds("dress", 40), SellerIds("dress", 80));
  EXPECT_NE(SellerIds("dress", 0), SellerIds("dresses", 0));
  for (const std::string& keyword : {std::string("dress"), kBaobei, std::string("z~1/1")}) {
    // Pages default to between 150 and 250 KiB. With pageKb set to 300, a page lands within 10 KiB
    // of 300 KiB.
    const std::size_t size = RenderPage(keyword, 0).size();
    EXPECT_TRUE(size >= 150 * 1024 && size <= 250 * 1024) << keyword << " " << size;
  }
  PageRules big;
  big.pageKb = 300;
  const std::size_t size = RenderPage("dress", 0, big).size();
  EXPECT_TRUE(size >= 290 * 1024 && size <= 310 * 1024) << size;
}

TEST(MarketplaceTargets, TheRequestTargetIsReadLikeTheMarketplaceReadsIt) {
  struct Case {
    const char* label;
    std::string target;
    bool isSearch;
    std::string keyword;
    int offset;
  };
  // Worked: "%G1%4" holds no valid escape and stays as written. An s above the limit is clamped to
  // 2000000000, while a negative or non-numeric s reads as 0. Only the exact path /search is a
  // search; the absolute form is read by its path, and the fragment is dropped.
  const Case cases[] = {
      {"the worker's address", SearchTarget(kBaobei, 120), true, kBaobei, 120},
      {"no fragment", "/search?q=%61%62&s=40", true, "ab", 40},
      {"lower-case escapes, plus as space", "/search?q=%b1%a6+x&s=0", true, "\xB1\xA6 x", 0},
      {"a broken escape stays as it is", "/search?q=%G1%4&s=0", true, "%G1%4", 0},
      {"no s", "/search?q=a", true, "a", 0},
      {"s not a number", "/search?q=a&s=4x", true, "a", 0},
      {"s negative", "/search?q=a&s=-40", true, "a", 0},
      {"s huge", "/search?q=a&s=99999999999", true, "a", 2000000000},
      {"absolute form", "http://s.taobao.com/search?q=a&s=80#x", true, "a", 80},
      {"empty q", "/search?q=&commend=all&s=0", true, "", 0},
      {"other path", "/searches?q=a", false, "a", 0},
      {"root", "/", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SearchQuery query = ReadSearchTarget(c.target);
    EXPECT_EQ(query.isSearch, c.isSearch);
    EXPECT_EQ(query.keyword, c.keyword);
    EXPECT_EQ(query.offset, c.offset);
  }
}

// --- Barriers -------------------------------------------------------------------------------

TEST(MarketplaceRules, BarriersFollowTheKeywordsLastRule) {
  // Only the exact lower-case words count, and only as the keyword's last rule. A page rule or a
  // later rule leaves no barrier.
  const struct {
    const char* label;
    std::string keyword;
    Barrier barrier;
  } cases[] = {
      {"~login", "dress~login", Barrier::kLoginWall},
      {"~slider", kBaobei + "~slider", Barrier::kSliderCheck},
      {"~busy", "~busy", Barrier::kBusy},
      {"no rule", "dress", Barrier::kNone},
      {"a page rule", "dress~3", Barrier::kNone},
      {"letter case counts", "dress~Login", Barrier::kNone},
      {"the rule must end the keyword", "dress~login~2", Barrier::kNone},
      {"a ~ that is a second byte is no rule", "a" + kYeLeaf + "login", Barrier::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(BarrierFor(c.keyword), c.barrier) << c.label;
}

// A barrier answers every page of its keyword, and no page it gives reads as a result page:
// no "共", no no-result hint, no marker.
TEST_F(Marketplace, BarriersStandInFrontOfEveryPageOfTheirKeyword) {
  const struct {
    const char* label;
    std::string keyword;
    int status;
    std::string says;  // GBK text the page shows
  } cases[] = {
      {"login wall", "dress~login", 302, "\xB5\xC7\xC2\xBC"},           // 登录
      {"slider check", "dress~slider", 200, "\xBB\xAC\xBF\xE9"},        // 滑块
      {"busy", "dress~busy", 503, "\xCF\xB5\xCD\xB3\xB7\xB1\xC3\xA6"},  // 系统繁忙
  };
  // Each barrier is asked for at two offsets, so it must stand in front of every page of its
  // keyword, not only the first.
  for (const auto& c : cases) {
    for (int offset : {0, 40}) {
      SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(offset));
      Client client(server_->Port());
      std::optional<Response> response = client.Get(SearchTarget(c.keyword, offset));
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, c.status);
      // The login wall redirects. Once decoded, its redirectURL must give back the request target
      // without the fragment.
      if (c.status == 302) {
        // To the login page, with the way back to the search.
        const std::string location = response->Header("Location");
        const std::string prefix = "/member/login.jhtml?redirectURL=";
        ASSERT_TRUE(location.starts_with(prefix)) << location;
        const std::string target = SearchTarget(c.keyword, offset);
        EXPECT_EQ(PercentDecode(location.substr(prefix.size()), false),
                  target.substr(0, target.find('#')));
        // The Location is followed on the same connection. The login page must answer 200, and its
        // body goes through the checks below.
        response = client.Get(location);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200) << "the login page";
      }
      // Whatever a barrier shows must not read as a results page: its own text is present, and no
      // count, hint or seller marker.
      EXPECT_THAT(response->body, HasSubstr(c.says));
      EXPECT_THAT(response->body, Not(HasSubstr(kGong)));
      EXPECT_THAT(response->body, Not(HasSubstr(kHint)));
      EXPECT_THAT(response->body, Not(HasSubstr("J_WangWang")));
    }
  }
}

// --- Walk rules -----------------------------------------------------------------------------

TEST(MarketplaceRules, WalkRulesEndTheKeywordAndLeaveTheOtherRulesAsTheyWere) {
  const struct {
    const char* label;
    std::string keyword;
    int checkFrom;
    std::vector<int> cutOnce, cutAlways;
    int pages;  // -1: by hash, as for the keyword without the walk rules
    Barrier barrier;
  } cases[] = {
      {"a check from page 4", "dress~10~check@4", 4, {}, {}, 10, Barrier::kNone},
      {"a page cut once", "dress~10~cut@3", 0, {3}, {}, 10, Barrier::kNone},
      {"two pages lost, in the keyword's order",
       "dress~10~lost@6~lost@9",
       0,
       {},
       {6, 9},
       10,
       Barrier::kNone},
      {"the earliest check counts", "dress~5~check@4~check@2", 2, {}, {}, 5, Barrier::kNone},
      {"all three kinds", "dress~5~cut@2~lost@3~check@5", 5, {2}, {3}, 5, Barrier::kNone},
      {"no page rule", "dress~check@4", 4, {}, {}, -1, Barrier::kNone},
      {"after a barrier, the barrier stands",
       "dress~slider~cut@2",
       0,
       {2},
       {},
       -1,
       Barrier::kSliderCheck},
      {"page 0 is no page", "dress~3~cut@0", 0, {}, {}, -1, Barrier::kNone},
      {"no page number", "dress~3~lost@", 0, {}, {}, -1, Barrier::kNone},
      {"letter case counts", "dress~3~Check@2", 0, {}, {}, -1, Barrier::kNone},
      {"a walk rule must end the keyword", "dress~check@2~3", 0, {}, {}, 3, Barrier::kNone},
      {"a ~ that is a second byte is no rule",
       "dress~3" + kYeLeaf + "cut@2",
       0,
       {},
       {},
       -1,
       Barrier::kNone},
  };
  // cutOnce and cutAlways keep the keyword's order, and checkFrom takes the earliest check page,
  // as "~check@4~check@2" giving 2 shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const WalkRules rules = WalkRulesFor(c.keyword);
    EXPECT_EQ(rules.checkFrom, c.checkFrom);
    EXPECT_EQ(rules.cutOnce, c.cutOnce);
    EXPECT_EQ(rules.cutAlways, c.cutAlways);
    if (c.pages >= 0) {
      EXPECT_EQ(PageCount(c.keyword), c.pages);
    }
    EXPECT_EQ(BarrierFor(c.keyword), c.barrier);
  }
}

// Each page asked for twice, each time on a connection of its own: what the walk rules make
// of it.
TEST_F(Marketplace, WalkRulesAnswerEachPageAsTheySay) {
  enum Answer { kResults, kCheck, kClosed };
  const struct {
    const char* label;
    std::string keyword;
    int page;
    Answer first, second;
  } cases[] = {
      {"before the check, a result page", "walk~5~check@3", 2, kResults, kResults},
      {"from the check's page on, the check page", "walk~5~check@3", 3, kCheck, kCheck},
      {"and every later page", "walk~5~check@3", 5, kCheck, kCheck},
      {"a page cut once: closed, then answered", "walk~5~cut@2", 2, kClosed, kResults},
      {"the other pages are answered", "walk~5~cut@2", 3, kResults, kResults},
      {"a lost page: closed every time", "walk~5~lost@4", 4, kClosed, kClosed},
      {"two rules: the lost page", "walk~5~lost@2~cut@4", 2, kClosed, kClosed},
      {"two rules: the page cut once", "walk~5~lost@2~cut@4", 4, kClosed, kResults},
      {"page 1 is the first page asked for", "walk~5~check@1", 1, kCheck, kCheck},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Pages count from 1: page 1 is offset 0, and page 3 is offset 80.
    const int offset = 40 * (c.page - 1);
    // Both requests use new connections. A page cut once is closed the first time and answered the
    // second, so the shared server remembers the cut across connections for the rest of the suite.
    for (const Answer expected : {c.first, c.second}) {
      Client client(server_->Port());
      const std::optional<Response> response = client.Get(SearchTarget(c.keyword, offset));
      // A closed page gives no answer at all, not even a head, and the stream then ends.
      if (expected == kClosed) {
        EXPECT_FALSE(response);
        EXPECT_TRUE(client.SeesEnd());
        continue;
      }
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, 200);
      if (expected == kResults) {
        EXPECT_EQ(response->body, RenderPage(c.keyword, offset, Rules()));
        EXPECT_THAT(response->body, HasSubstr("J_WangWang"));
      } else {
        EXPECT_THAT(response->body, HasSubstr("\xBB\xAC\xBF\xE9"));  // 滑块
        EXPECT_THAT(response->body, Not(HasSubstr("J_WangWang")));
      }
    }
  }
}

// With --login-token, a search passes only with the cookie cookie2=TOKEN, wherever it stands in
// the Cookie lines; without it, the login wall of "~login". No answer then sets a cookie2.
TEST(MarketplaceLogin, ASearchWithoutTheLoginCookieMeetsTheWall) {
  Options options;
  // This server has its own options, apart from the suite's shared one, so the token applies only
  // here.
  options.loginToken = "made-up-9";
  std::unique_ptr<Server> server = Server::Start(options);
  ASSERT_TRUE(server);
  const struct {
    const char* label;
    std::string cookieLines;
    int status;
  } cases[] = {
      {"no Cookie line", "", 302},
      {"another cookie2", "Cookie: cookie2=made-up-8\r\n", 302},
      {"the token as another cookie's value", "Cookie: t=made-up-9\r\n", 302},
      {"the token as a prefix", "Cookie: cookie2=made-up-99\r\n", 302},
      {"the cookie alone", "Cookie: cookie2=made-up-9\r\n", 200},
      {"among others, in any header case", "cookie: thw=cn; cookie2=made-up-9; t=1\r\n", 200},
      {"in a second Cookie line", "Cookie: thw=cn\r\nCookie: cookie2=made-up-9\r\n", 200},
  };
  // The token must be the whole value of a cookie named cookie2. A prefix match or the value under
  // another name meets the wall. A lower-case header name and a second Cookie line still pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(server->Port());
    const std::optional<Response> response = client.Get(SearchTarget("dress~2", 0), c.cookieLines);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    if (c.status == 302) {
      EXPECT_TRUE(response->Header("Location").starts_with("/member/login.jhtml?redirectURL="));
    } else {
      EXPECT_THAT(response->body, HasSubstr("J_WangWang"));
    }
    // Unlike the default server, which sets cookie2 on its answers, a server with a login token
    // must never hand that cookie out.
    for (const auto& [name, value] : response->headers) {
      if (name == "Set-Cookie") {
        EXPECT_FALSE(value.starts_with("cookie2=")) << value;
      }
    }
  }
}

// --- The search API under --strict ---------------------------------------------------------

// One call of the API as a test writes it: `q` as given (the caller encodes it or not), the
// paging fields when given, signed with `token`.
struct ApiCallParts {
  // The default q is already percent-encoded; the "a raw q" case passes unencoded bytes instead.
  std::string q = "%E6%89%8B%E6%9C%BA~3";  // 手机~3, percent-encoded UTF-8
  int page = 1;
  // When set, its four fields are added to params as strings, the way a later page carries them.
  std::optional<ApiPaging> paging;
  std::string jsv = "2.7.4";
};
// Builds call parts positionally, so a case can change the page, the paging, q or jsv while
// keeping the other defaults.
ApiCallParts Parts(int page, std::optional<ApiPaging> paging = std::nullopt,
                   std::string q = "%E6%89%8B%E6%9C%BA~3", std::string jsv = "2.7.4") {
  return {std::move(q), page, std::move(paging), std::move(jsv)};
}
// Builds params as JSON with q inserted exactly as given. Quotes are then escaped so params nests
// as a string inside data. The call is signed over the fixed t, the app key and data with `token`,
// and every byte of data is percent-encoded.
std::string ApiTarget(const ApiCallParts& parts, const std::string& token) {
  std::string params = "{\"page\":" + std::to_string(parts.page) + ",\"q\":\"" + parts.q + "\"";
  if (parts.paging) {
    params += ",\"totalResults\":\"" + parts.paging->totalResults + "\",\"sourceS\":\"" +
              parts.paging->sourceS + "\",\"bcoffset\":\"" + parts.paging->bcoffset +
              "\",\"ntoffset\":\"" + parts.paging->ntoffset + "\"";
  }
  params += "}";
  std::string escaped;
  // Only the double quote is escaped, which is enough for the params the helper writes.
  for (char c : params) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  ApiCall call;
  call.t = "1700000000000";
  call.appKey = std::string(kApiAppKey);
  call.data = "{\"appId\":\"34385\",\"params\":\"" + escaped + "\"}";
  std::string data;
  char escape[4];
  for (char c : call.data) {
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    data += escape;
  }
  return std::string(kApiPath) + "?jsv=" + parts.jsv + "&appKey=" + call.appKey + "&t=" + call.t +
         "&sign=" + ApiSign(token, call) + "&callback=mtopjsonp1&data=" + data;
}

// The first nick of an answer, as its JSON writes it.
std::string FirstNick(const std::string& body) {
  // Gives the raw JSON text between the first "nick": and the next comma, quotes included, or ""
  // when there is no nick.
  const std::size_t at = body.find("\"nick\":");
  return at == std::string::npos ? std::string() : body.substr(at + 7, body.find(',', at) - at - 7);
}
// Converts a GBK seller id to UTF-8 and writes it as JSON text, so it can be compared with
// FirstNick's raw slice.
std::string NickAsWritten(const std::string& gbkId) {
  std::string out;
  AppendJsonText(out, Utf8FromGbk(gbkId));
  return out;
}

TEST(MarketplaceStrict, TheApiRefusesWhatTheMarketplaceRefuses) {
  Options options;
  options.pages.format = Format::kApi;
  options.strict = true;
  options.expiredLoginToken = "made-up-old";
  std::unique_ptr<Server> server = Server::Start(options);
  ASSERT_TRUE(server);
  const std::string keyword = "\xCA\xD6\xBB\xFA~3";  // 手机~3
  // Paging fields for page 1, from the keyword's result count. They are what a correct client
  // sends when asking for page 2.
  const ApiPaging page1 = ApiPagingOf(keyword, 1, ResultCount(keyword, options.pages));
  ApiPaging wrong = page1;
  // A bcoffset that disagrees with page 1. The case below expects the page-2 ranks to start 5
  // later, at 53 instead of 48.
  wrong.bcoffset = "99";
  const std::string chrome =
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/143.0.0.0 Safari/537.36\r\n";
  const std::string searchPage = "Referer: https://s.taobao.com/\r\n";
  const std::string login = ApiToken(7, false);
  const std::string anonymous = ApiToken(8, true);
  // The token cookie carries the token with "_1" appended, plus any further cookies passed in
  // `more`.
  const auto cookies = [](const std::string& token, const std::string& more = "") {
    return "Cookie: _m_h5_tk=" + token + "_1" + more + "\r\n";
  };
  const struct {
    const char* label;
    ApiCallParts parts;
    std::string headers;
    std::string token;
    std::string ret;     // the start of ret[0]
    int firstRank = -1;  // for SUCCESS: the rank of the first entry
  } cases[] = {
      {"a browser's request", {}, chrome + searchPage + cookies(login), login, "SUCCESS", 0},
      {"IE 6's User-Agent", {},
       "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" + searchPage +
           cookies(login),
       login, "RGV587_ERROR::SM"},
      {"an old Chrome", {},
       "User-Agent: Mozilla/5.0 (Windows NT 10.0) Chrome/96.0.0.0 Safari/537.36\r\n" +
           searchPage + cookies(login),
       login, "RGV587_ERROR::SM"},
      {"the API's own address as Referer", {},
       chrome + "Referer: https://h5api.m.taobao.com/h5/\r\n" + cookies(login), login,
       "RGV587_ERROR::SM"},
      {"jsv 2.7.2", Parts(1, std::nullopt, "%E6%89%8B%E6%9C%BA~3", "2.7.2"), chrome + searchPage + cookies(login), login,
       "RGV587_ERROR::SM"},
      {"a raw q", Parts(1, std::nullopt, "\xE6\x89\x8B\xE6\x9C\xBA~3"), chrome + searchPage + cookies(login), login,
       "RGV587_ERROR::SM"},
      {"page 2 without the paging fields", Parts(2), chrome + searchPage + cookies(login), login,
       "RGV587_ERROR::SM"},
      {"page 2 with page 1's paging fields", Parts(2, page1),
       chrome + searchPage + cookies(login), login, "SUCCESS", 48},
      {"page 2 with a wrong one: shifted by 5", Parts(2, wrong),
       chrome + searchPage + cookies(login), login, "SUCCESS", 53},
      {"an anonymous token with a login cookie", {},
       chrome + searchPage + cookies(anonymous, "; cookie2=made-up-1"), anonymous,
       "FAIL_SYS_ILLEGAL_ACCESS"},
      {"a wrong sign", {}, chrome + searchPage + cookies(login), anonymous,
       "FAIL_SYS_ILLEGAL_ACCESS"},
      {"a login the marketplace holds for expired", {},
       chrome + searchPage + cookies(login, "; cookie2=made-up-old"), login,
       "FAIL_SYS_SESSION_EXPIRED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(server->Port());
    const std::optional<Response> response = client.Get(ApiTarget(c.parts, c.token), c.headers);
    ASSERT_TRUE(response);
    EXPECT_THAT(response->body, HasSubstr("\"ret\":[\"" + c.ret));
    if (c.ret == "RGV587_ERROR::SM") {
      EXPECT_THAT(response->body, HasSubstr("punish"));
    }
    // SellerIds takes a result offset, so its first id is the seller at that rank. It must be the
    // first nick the API answer gives.
    if (c.firstRank >= 0) {
      EXPECT_EQ(FirstNick(response->body),
                NickAsWritten(SellerIds(keyword, c.firstRank, options.pages).at(0)));
    }
  }
}

// --- HTTP -----------------------------------------------------------------------------------

TEST_F(Marketplace, KeepAliveServesSeveralRequestsOnOneConnection) {
  Client client(server_->Port());
  // The first answer must keep the connection open and carry a body of exactly its Content-Length.
  const std::optional<Response> first = client.Get(SearchTarget("a~2", 0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Header("Connection"), "keep-alive");
  EXPECT_EQ(first->body.size(), std::stoull(first->Header("Content-Length")));
  // Two requests in one write: both are answered, in order.
  ASSERT_TRUE(client.Send("GET " + SearchTarget("a~2", 40) + " HTTP/1.1\r\nHost: x\r\n\r\n" +
                          "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::optional<Response> second = client.Read();
  const std::optional<Response> third = client.Read();
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->body, RenderPage("a~2", 40, Rules()));
  EXPECT_EQ(third->status, 404);
}

TEST_F(Marketplace, ConnectionCloseAndHttp10CloseAfterTheAnswer) {
  struct Case {
    const char* label;
    std::string request;
    bool closes;
  };
  const std::string target = SearchTarget("b~1", 0);
  // "TE, Close" checks that the Connection header is read as a token list with letter case
  // ignored. HTTP/1.0 closes unless keep-alive is asked for. The POST's body is read off the
  // connection, and the page still comes from the target.
  const Case cases[] = {
      {"HTTP/1.1 with Connection: close",
       "GET " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n", true},
      {"close among other tokens", "GET " + target + " HTTP/1.1\r\nConnection: TE, Close\r\n\r\n",
       true},
      {"HTTP/1.0", "GET " + target + " HTTP/1.0\r\n\r\n", true},
      {"HTTP/1.0 keep-alive", "GET " + target + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       false},
      {"POST with a body", "POST " + target + " HTTP/1.1\r\nContent-Length: 7\r\n\r\nab=c&de",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(server_->Port());
    ASSERT_TRUE(client.Send(c.request));
    const std::optional<Response> response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, RenderPage("b~1", 0, Rules()));
    EXPECT_EQ(response->Header("Connection"), c.closes ? "close" : "keep-alive");
    if (c.closes) {
      EXPECT_TRUE(client.SeesEnd());
    } else {
      // A second answer on the same connection shows it was left open.
      EXPECT_TRUE(client.Get("/x"));
    }
  }
}

TEST_F(Marketplace, AClientThatExpectsContinueIsAskedForItsBody) {
  Client client(server_->Port());
  // The 5 declared bytes match "q=abc". Here the interim 100 must arrive before any body is sent.
  ASSERT_TRUE(client.Send("POST " + SearchTarget("e~1", 0) +
                          " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  const std::optional<Response> interim = client.Read();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(client.Send("q=abc"));
  const std::optional<Response> response = client.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, RenderPage("e~1", 0, Rules()));
}

TEST_F(Marketplace, AnswersSetASessionCookieAndOneWithAttributes) {
  Client client(server_->Port());
  const std::optional<Response> response = client.Get(SearchTarget("c", 0));
  ASSERT_TRUE(response);
  std::vector<std::string> cookies;
  for (const auto& [name, value] : response->headers) {
    if (name == "Set-Cookie") cookies.push_back(value);
  }
  // Exactly two cookies: first a session cookie2 of 32 lower-case hex digits, then a fixed cookie
  // with its attributes.
  ASSERT_EQ(cookies.size(), 2U);
  EXPECT_THAT(cookies[0], ::testing::MatchesRegex("cookie2=[0-9a-f]{32}"));
  EXPECT_EQ(cookies[1], "thw=cn; Path=/; Max-Age=31536000; HttpOnly");
}

TEST_F(Marketplace, MalformedRequestsAreRefusedAndClosed) {
  struct Case {
    const char* label;
    std::string request;
    int status;
  };
  // A header value of 70000 bytes pushes the head over the server's limit. A chunked body is
  // refused with 411, the status for a missing length.
  const Case cases[] = {
      {"no version", "GET /search\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nBroken\r\n\r\n", 400},
      {"chunked body", "POST /search HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
      {"oversized head", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"unknown method", "DELETE /search?q=a HTTP/1.1\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(server_->Port());
    ASSERT_TRUE(client.Send(c.request));
    const std::optional<Response> response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
  }
}

// --- The log --------------------------------------------------------------------------------

TEST(MarketplaceLog, EveryRequestIsOneJsonLineWithItsHeadersInOrder) {
  const std::string path = ::testing::TempDir() + "marketplace_log.jsonl";
  Options options;
  options.logPath = path;
  std::unique_ptr<Server> server = Server::Start(options);
  ASSERT_TRUE(server);
  {
    Client client(server->Port());
    // The target is logged exactly as sent, fragment included. The quotes in the Referer must come
    // out escaped in the JSON line.
    ASSERT_TRUE(
        client.Send("GET /search?q=%B1%A6&s=40#J_FilterTabBar HTTP/1.1\r\n"
                    "Referer: http://s.taobao.com/search?q=\"x\"\r\n"
                    "Accept-Language: zh-cn\r\nAccept: */*\r\n\r\n"));
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(
        client.Send("POST /q HTTP/1.1\r\nContent-Length: 3\r\nX-Bytes: \xB1\xA6\t\r\n\r\n"
                    "a\nb"));
    ASSERT_TRUE(client.Read());
  }
  // Two requests must give exactly two lines, each a complete JSON object on its own.
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0],
            R"({"method":"GET","target":"/search?q=%B1%A6&s=40#J_FilterTabBar",)"
            R"("version":"HTTP/1.1","headers":[["Referer","http://s.taobao.com/search?q=\"x\""],)"
            R"(["Accept-Language","zh-cn"],["Accept","*/*"]],"body_length":0,"body":""})");
  // Header values lose the blanks around them; bytes above 0x7F become one code point each.
  EXPECT_EQ(lines[1],
            R"({"method":"POST","target":"/q","version":"HTTP/1.1","headers":[)"
            R"(["Content-Length","3"],["X-Bytes","\u00B1\u00A6"]],"body_length":3,"body":"a\nb"})");
  // Requests() returns the same records. ToJsonLine turns the first back into the exact line in
  // the file, and the body is kept raw.
  const std::vector<LoggedRequest> requests = server->Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(ToJsonLine(requests[0]), lines[0]);
  EXPECT_EQ(requests[1].body, "a\nb");
}

TEST(MarketplaceLog, AnUnwritableLogRefusesToStart) {
  Options options;
  options.logPath = "/nonexistent-folder/log.jsonl";
  std::string error;
  // A log file that cannot be opened makes Start fail, and the error names the path.
  EXPECT_EQ(Server::Start(options, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("/nonexistent-folder/log.jsonl"));
}

// --- Faults ---------------------------------------------------------------------------------

TEST(MarketplaceFaults, EachFaultShowsOnTheWire) {
  // The page with default rules, since each server in this test starts from default options plus
  // one fault.
  const std::string page = RenderPage("f~3", 0);
  struct Case {
    const char* label;
    Faults faults;
    bool answered;
    int status;
    std::size_t bodyBytes;
    bool huge;
  };
  // Applies `change` to default Faults, so each case states only the one field it sets.
  auto make = [](auto change) {
    Faults f;
    change(f);
    return f;
  };
  // Worked: cutAfter 1000 still announces the full page size in Content-Length but sends only 1000
  // body bytes and then closes. cutAfter 0 sends the head alone. closeWithoutAnswer sends nothing.
  const Case cases[] = {
      {"no fault", {}, true, 200, page.size(), false},
      {"delay", make([](Faults& f) { f.delayMs = 200; }), true, 200, page.size(), false},
      {"cut after 1000 bytes", make([](Faults& f) { f.cutAfter = 1000; }), true, 200, 1000, false},
      {"cut after 0 bytes", make([](Faults& f) { f.cutAfter = 0; }), true, 200, 0, false},
      {"status 503", make([](Faults& f) { f.status = 503; }), true, 503, 0, false},
      {"huge headers", make([](Faults& f) { f.hugeHeaders = true; }), true, 200, page.size(), true},
      {"close without answer", make([](Faults& f) { f.closeWithoutAnswer = true; }), false, 0, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    options.faults = c.faults;
    std::unique_ptr<Server> server = Server::Start(options);
    ASSERT_TRUE(server);
    Client client(server->Port());
    const auto start = std::chrono::steady_clock::now();
    const std::optional<Response> response = client.Get(SearchTarget("f~3", 0));
    // A lower bound only: the answer cannot come before the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.faults.delayMs));
    ASSERT_EQ(server->Requests().size(), 1U) << "every request is logged, answered or not";
    if (!c.answered) {
      EXPECT_FALSE(response);
      EXPECT_TRUE(client.SeesEnd());
      continue;
    }
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    if (c.status == 200) {
      // Content-Length always states the full page, so a cut shows up as a short body rather than
      // a smaller length.
      EXPECT_EQ(response->Header("Content-Length"), std::to_string(page.size()));
      EXPECT_EQ(response->body, page.substr(0, c.bodyBytes));
    } else {
      EXPECT_THAT(response->body, HasSubstr("503"));
      EXPECT_THAT(response->body, Not(HasSubstr("J_WangWang")));
    }
    // A negative cutAfter means no cut, while 0 cuts right after the head. Every cut must also end
    // the connection.
    if (c.faults.cutAfter >= 0) {
      EXPECT_TRUE(client.SeesEnd());
    }
    // Only the huge-headers fault may make the head larger than 16 KiB.
    EXPECT_EQ(response->head.size() > 16 * 1024, c.huge);
    if (c.huge) {  // the cookies come first, before the bulk
      EXPECT_LT(response->head.find("Set-Cookie: "), 2048U);
    }
  }
}

TEST(MarketplaceFaults, AFaultScopedToAnOffsetSparesTheOtherPages) {
  Options options;
  // The 500 applies only to requests with s=80; the other offsets on the same connection get 200.
  options.faults.status = 500;
  options.faults.onlyOffset = 80;
  std::unique_ptr<Server> server = Server::Start(options);
  ASSERT_TRUE(server);
  Client client(server->Port());
  for (int offset : {0, 40, 80, 120}) {
    const std::optional<Response> response = client.Get(SearchTarget("g~4", offset));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, offset == 80 ? 500 : 200) << offset;
  }
  // Faults can change while the server runs.
  Faults closeAll;
  // The new Faults replace the old ones whole, onlyOffset included, so the next request on the
  // still-open connection at offset 0 goes unanswered.
  closeAll.closeWithoutAnswer = true;
  server->SetFaults(closeAll);
  EXPECT_FALSE(client.Get(SearchTarget("g~4", 0)));
}

TEST(MarketplaceFaults, StopEndsAPendingDelayAndIdleConnections) {
  Options options;
  // A one-hour delay, so only Stop can end the waiting request within the test's time.
  options.faults.delayMs = 3600000;
  std::unique_ptr<Server> server = Server::Start(options);
  ASSERT_TRUE(server);
  Client idle(server->Port());
  Client waiting(server->Port());
  ASSERT_TRUE(waiting.Send("GET /search?q=a HTTP/1.1\r\n\r\n"));
  while (server->Requests().empty()) std::this_thread::yield();
  server->Stop();  // returns: a hang here fails the test by its time-out
  EXPECT_TRUE(waiting.SeesEnd());
  EXPECT_TRUE(idle.SeesEnd());
}

// --- Test seams -----------------------------------------------------------------------------

TEST(MarketplaceSeams, AServedPageAnswersItsKeywordAtEveryOffset) {
  // Two pages served for one keyword: the later one replaces the earlier and is the answer at
  // every offset. "mine~2" is another keyword and gets a generated page.
  std::unique_ptr<Server> server = Server::Start({});
  ASSERT_TRUE(server);
  server->ServePage("mine", "first");
  server->ServePage("mine", "<p>mine</p>");
  Client client(server->Port());
  for (int offset : {0, 40}) {
    const std::optional<Response> response = client.Get(SearchTarget("mine", offset));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "<p>mine</p>") << "the later page replaces the earlier";
  }
  const std::optional<Response> other = client.Get(SearchTarget("mine~2", 0));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, RenderPage("mine~2", 0));
}

// Waits, for at most 20 s, until `done` holds.
bool Eventually(const std::function<bool()>& done) {
  // Polls by yielding, with no sleep. After 20 s it returns false, so the caller's ASSERT fails
  // instead of the test hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(MarketplaceSeams, AHeldAnswerWaitsUntilItIsReleased) {
  std::unique_ptr<Server> server = Server::Start({});
  ASSERT_TRUE(server);
  // Holds only answers for offset 40. The request at offset 0 below must still be answered at
  // once.
  server->HoldAnswers(40);
  Client other(server->Port());
  const std::optional<Response> notHeld = other.Get(SearchTarget("h~3", 0));
  ASSERT_TRUE(notHeld) << "another offset is answered";
  Client held(server->Port());
  ASSERT_TRUE(held.Send("GET " + SearchTarget("h~3", 40) + " HTTP/1.1\r\n\r\n"));
  // The held request must be counted as held and already logged before its answer leaves.
  ASSERT_TRUE(Eventually([&] { return server->HeldAnswers() == 1; }));
  EXPECT_EQ(server->Requests().size(), 2U) << "a held request is logged";
  // Releasing sends the held answer, sets the count back to 0, and drops the hold: a later request
  // at offset 40 is answered at once.
  server->ReleaseHeldAnswers();
  const std::optional<Response> response = held.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, RenderPage("h~3", 40));
  EXPECT_EQ(server->HeldAnswers(), 0);
  ASSERT_TRUE(held.Send("GET " + SearchTarget("h~3", 40) + " HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(held.Read()) << "a release holds no more";
}

TEST(MarketplaceSeams, StopLetsAHeldAnswerGo) {
  std::unique_ptr<Server> server = Server::Start({});
  ASSERT_TRUE(server);
  // Holds answers for offset 0, the only offset the request below asks for.
  server->HoldAnswers(0);
  Client held(server->Port());
  ASSERT_TRUE(held.Send("GET " + SearchTarget("s", 0) + " HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(Eventually([&] { return server->HeldAnswers() == 1; }));
  server->Stop();  // returns: a hang here fails the test by its time-out
  // SeesEnd holds only when the connection ends with no bytes, so on Stop the held request ends
  // without an answer.
  EXPECT_TRUE(held.SeesEnd());
}

// --- The TLS port -----------------------------------------------------------------------------

// `request` sent over TLS to 127.0.0.1:`port`, the certificate checked for s.taobao.com against
// `caFile` alone, and everything received until the server closes; "handshake failed" when the
// certificate is refused or the handshake breaks.
std::string TlsExchange(std::uint16_t port, const std::string& caFile, const std::string& request) {
  // The client context checks the peer's certificate. Verification fails unless the loaded CA file
  // signed it.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // Returns before any socket is made when the CA file cannot be loaded.
  if (SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1) return "no CA";
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  std::string received;
  // The name is set both for SNI and for the certificate's host check. A failed connect, a set-up
  // call that fails or a refused handshake all give "handshake failed".
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      SSL_set_fd(ssl.get(), fd) != 1 || SSL_set_tlsext_host_name(ssl.get(), "s.taobao.com") != 1 ||
      SSL_set1_host(ssl.get(), "s.taobao.com") != 1 || SSL_connect(ssl.get()) != 1) {
    received = "handshake failed";
  } else if (SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) > 0) {
    char chunk[16384];
    int n = 0;
    while ((n = SSL_read(ssl.get(), chunk, sizeof chunk)) > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return received;
}

TEST(MarketplaceTls, TheTlsPortServesAndFailsAsThePlainPortDoes) {
  const testing_support::ThrowawayCa ca, other;
  ASSERT_TRUE(ca.Made() && other.Made());
  Options options;
  // Two forced pages, so offset 40 below is a real second page and not a page past the end.
  options.pages.forcedPages = 2;
  options.tlsCertFile = ca.CertFile();
  options.tlsKeyFile = ca.KeyFile();
  std::string error;
  const std::unique_ptr<Server> server = Server::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;
  // The TLS port is opened beside the plain one, on a port of its own.
  ASSERT_NE(server->TlsPort(), 0);
  ASSERT_NE(server->TlsPort(), server->Port());
  const std::string page = RenderPage("tls", 40, options.pages);
  // Connection: close makes the server close after the answer, which ends TlsExchange's read loop.
  const std::string request = "GET " + SearchTarget("tls", 40) +
                              " HTTP/1.1\r\nHost: s.taobao.com\r\nConnection: close\r\n\r\n";

  std::string answer = TlsExchange(server->TlsPort(), ca.CaFile(), request);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 200);
  // The whole exchange must end with the full page bytes, so nothing is cut over TLS.
  EXPECT_TRUE(answer.ends_with(page)) << "the whole page, " << answer.size() << " bytes";
  ASSERT_FALSE(server->Requests().empty());
  EXPECT_EQ(server->Requests().back().target, SearchTarget("tls", 40)) << "logged as any request";

  // A certificate checked against another CA is refused.
  EXPECT_EQ(TlsExchange(server->TlsPort(), other.CaFile(), request), "handshake failed");

  Faults closing;
  closing.closeWithoutAnswer = true;
  server->SetFaults(closing);
  // The handshake still succeeds; the server then closes without a byte, giving "".
  EXPECT_EQ(TlsExchange(server->TlsPort(), ca.CaFile(), request), "")
      << "a connection closed unanswered is closed over TLS too";
}

TEST(MarketplaceTls, ACertificateThatCannotBeUsedRefusesToStart) {
  const testing_support::ThrowawayCa ca, other;
  ASSERT_TRUE(ca.Made() && other.Made());
  struct Case {
    const char* label;
    std::string cert, key, named;
  } cases[] = {
      {"a missing certificate", "/nonexistent/server.pem", ca.KeyFile(), "/nonexistent/server.pem"},
      {"a missing key", ca.CertFile(), "/nonexistent/server.key", "/nonexistent/server.key"},
      {"another certificate's key", ca.CertFile(), other.KeyFile(), other.KeyFile()},
  };
  for (const Case& c : cases) {
    Options options;
    options.tlsCertFile = c.cert;
    options.tlsKeyFile = c.key;
    std::string error;
    EXPECT_EQ(Server::Start(options, &error), nullptr) << c.label;
    EXPECT_THAT(error, HasSubstr(c.named)) << c.label;
  }
}

// --- The command line and the command ------------------------------------------------------

TEST(MarketplaceCommandLine, OptionsAreReadAndBadOnesRefused) {
  // Both "--option value" and "--option=value" are accepted. --no-result values are
  // percent-decoded, so "%B1%A6" becomes two bytes while "a+b" keeps its plus sign.
  const CommandLine line = ParseCommandLine({"--port",
                                             "8080",
                                             "--page-kb=300",
                                             "--pages",
                                             "3",
                                             "--no-result",
                                             "%B1%A6",
                                             "--no-result",
                                             "a+b",
                                             "--log",
                                             "/tmp/x.jsonl",
                                             "--delay-ms",
                                             "5",
                                             "--cut-after",
                                             "100",
                                             "--status",
                                             "502",
                                             "--huge-headers",
                                             "--close-without-answer",
                                             "--fail-offset",
                                             "40",
                                             "--login-token",
                                             "made-up-9",
                                             "--format",
                                             "page-config",
                                             "--tls-cert",
                                             "s.pem",
                                             "--tls-key=s.key",
                                             "--tls-port",
                                             "8443"});
  ASSERT_EQ(line.error, "");
  const Options& o = line.options;
  EXPECT_EQ(o.pages.format, Format::kPageConfig);
  EXPECT_EQ(ParseCommandLine({"--format=api"}).options.pages.format, Format::kApi);
  // With no --format, pages use the markup format.
  EXPECT_EQ(ParseCommandLine({}).options.pages.format, Format::kMarkup);
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.pages.pageKb, 300);
  EXPECT_EQ(o.pages.forcedPages, 3);
  EXPECT_EQ(o.pages.noResultKeywords, (std::vector<std::string>{"\xB1\xA6", "a+b"}));
  EXPECT_EQ(o.logPath, "/tmp/x.jsonl");
  EXPECT_EQ(o.faults.delayMs, 5);
  EXPECT_EQ(o.faults.cutAfter, 100);
  EXPECT_EQ(o.faults.status, 502);
  EXPECT_TRUE(o.faults.hugeHeaders);
  EXPECT_TRUE(o.faults.closeWithoutAnswer);
  EXPECT_EQ(o.faults.onlyOffset, 40);
  EXPECT_EQ(o.loginToken, "made-up-9");
  EXPECT_EQ(o.tlsCertFile, "s.pem");
  EXPECT_EQ(o.tlsKeyFile, "s.key");
  EXPECT_EQ(o.tlsPort, 8443);
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--port", "65536"},
                                             {"--port"},
                                             {"--pages", "x"},
                                             {"--status", "20"},
                                             {"--huge-headers=1"},
                                             {"--colour"},
                                             {"--delay-ms", "-1"},
                                             {"--login-token"},
                                             {"--login-token", ""},
                                             {"--login-token", "a;b"},
                                             {"--login-token", "a\r\nX: 1"},
                                             {"--format", "json"},
                                             {"--tls-cert", "s.pem"},
                                             {"--tls-key", "s.key"},
                                             {"--tls-port", "65536"},
                                             {"--format"}}) {
    EXPECT_NE(ParseCommandLine(bad).error, "") << bad[0];
  }
  // The help text must name every option, every keyword rule and the TLS port label.
  const std::string help = HelpText();
  for (const char* option :
       {"--port",        "--page-kb",     "--pages",    "--no-result",    "--log",
        "--delay-ms",    "--cut-after",   "--status",   "--huge-headers", "--close-without-answer",
        "--fail-offset", "--login-token", "--help",     "~login",         "~slider",
        "~busy",         "~check@K",      "~cut@K",     "~lost@K",        "--format",
        "page-config",   "api",           "--tls-cert", "--tls-key",      "--tls-port",
        "(tls)"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
}

TEST(MarketplaceCommand, PrintsItsPortServesAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The child's standard output goes to the pipe's write end. Its copy of the read end is closed
  // so it holds only what it needs.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawn takes a non-const argv, so each argument is a writable char array. The command
  // path comes from the ZORVANE_MARKETPLACE_COMMAND macro.
  char program[] = ZORVANE_MARKETPLACE_COMMAND;
  char port[] = "--port";
  // Port 0 lets the system choose a free port, which the command then prints.
  char zero[] = "0";
  char pages[] = "--pages";
  char two[] = "2";
  char* argv[] = {program, port, zero, pages, two, nullptr};
  pid_t pid = 0;
  // posix_spawn returns 0 or an error number; it does not set errno.
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  ASSERT_THAT(line, ::testing::MatchesRegex("listening on 127\\.0\\.0\\.1:[0-9]+"));
  // The port is the digits after the last ':' of that line.
  const auto portNumber = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  {
    Client client(portNumber);
    const std::optional<Response> response = client.Get(SearchTarget("cmd", 40));
    ASSERT_TRUE(response);
    PageRules rules;
    rules.forcedPages = 2;
    EXPECT_EQ(response->body, RenderPage("cmd", 40, rules));
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  // Reaps the child. On SIGTERM the command must exit normally with status 0, not be killed by the
  // signal.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace zorvane::marketplace
