// The marketplace simulator: a small HTTP/1.1 server on 127.0.0.1 that answers Taobao's search
// address with result pages in code page 936, so that Zorvane can be run and tested without the
// live marketplace; with PageRules::format, in the later formats too (the page-config page and
// the search API, in UTF-8). Standard C++, POSIX sockets and iconv, and for the API's sign and
// data OpenSSL's MD5 and simdjson; no part of Zorvane links it except the tests.
//
// The pages. `GET /search?q=KEYWORD&...&s=OFFSET` (a "#fragment" on the target is ignored; the
// keyword is percent-decoded and taken as code page 936 bytes; a missing or unreadable `s` is 0,
// a negative one counts as 0) answers with a page of about `pageKb` KB that holds:
//   1. the no-result hint "适当删减或更改搜索关键词" when the keyword matches nothing (see
//      IsNoResult), and then no result;
//   2. otherwise, as the first "共" of the page (no "共" and no "页" before it), "共", the page
//      count in decimal and "页"; later "共" and "页" follow in the bottom pager;
//   3. the results of ranks OFFSET to OFFSET+39 that exist (fewer on the last page, none beyond),
//   4. each with a seller link whose text is the seller's Wangwang id, followed by the marker
//      "J_WangWang" (one per result, none anywhere else); the "</a>" that closes the id is the
//      last "</a>" before the marker and the id is the text after the last ">" before it.
//
// The rules, all deterministic (H is FNV-1a 64 over the keyword's bytes; Draw(salt) is
// SplitMix64(H xor salt)):
//   - No result: the keyword holds "无结果" (on a character boundary) or equals one of
//     `noResultKeywords` byte for byte.
//   - Page count: a keyword that ends in "~N" or "~N/L" (ASCII, N and L decimal, the "~" on a
//     character boundary) has N pages (0 to 100000), the last one holding L results (clamped to
//     1..40) or else 1 + Draw(2) % 40; otherwise `forcedPages` when it is 0 or more; otherwise
//     1 + Draw(1) % 100 pages with 1 + Draw(2) % 40 results on the last. ResultCount is
//     40 * (pages - 1) + last, or 0 for 0 pages.
//   - Barriers, which stand in front of every page of the keyword: a keyword that ends in
//     "~login" (the "~" on a character boundary) meets a login wall: the search address answers
//     302 to kLoginPath, which answers 200 with a login page; "~slider" gets a slider check page
//     with status 200; "~busy" gets status 503 and the short error page. None of these pages
//     holds "共", the no-result hint or the marker.
//   - Walk rules, for pages after the first: any number of "~check@K", "~cut@K" and "~lost@K"
//     (K decimal, 1 or more) at the very end of the keyword, after any "~N" rule or barrier,
//     which are read as if the walk rules were not there (see WalkRulesFor). Page K is the page
//     at offset 40 * (K - 1), so page 1 is also the first page asked for.
//   - API rules, for the search API's calls (Format::kApi), peeled like the walk rules:
//     "~limit@K", "~limitall@K", "~flow@K", "~illegal@K", "~expired@K", "~ads@K", "~pace@K"
//     (see WalkRules). The answer of page K's call gives, in `data.mainInfo`, the paging fields
//     that the call for page K + 1 carries: totalResults, sourceS (48 * K), bcoffset and
//     ntoffset (small numbers drawn from the keyword and K).
//   - Seller at rank r: the seller number is (Draw(0x100000000 + r) % P + Draw(3)) % 10000 with
//     P = ResultCount / 3 + 7, so sellers repeat within a keyword and across keywords; the id of
//     seller number n is SellerId(n): Chinese (often traditional characters whose second byte
//     lies in 0x40..0x7E, such as 東 = 96 7C '|' and 錦 = E5 5C '\'), letters, digits, '_', '-'.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::marketplace {

inline constexpr int kResultsPerPage = 40;
inline constexpr int kDefaultPageKb = 200;

// The formats the marketplace has served its results in: the result page written as markup (40
// results a page, code page 936), the page whose results sit in its script's `g_page_config`
// object (44 a page, UTF-8), and the search API's JSONP answers (48 a page, UTF-8).
enum class Format { kMarkup, kPageConfig, kApi };
// Results a page in `format`, and the step of `s` between pages: 40, 44 or 48.
[[nodiscard]] int ResultsPerPage(Format format);

// What the pages hold.
struct PageRules {
  Format format = Format::kMarkup;
  int forcedPages = -1;  // page count for every keyword without a "~N" rule; -1: by hash
  std::vector<std::string> noResultKeywords;  // code page 936 bytes, matched exactly
  int pageKb = kDefaultPageKb;                // markup is padded up to about this size
};

inline constexpr std::string_view kLoginPath = "/member/login.jhtml";
// The search API of the script-only page (Format::kApi), on any host the simulator is asked as.
inline constexpr std::string_view kApiPath =
    "/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/";
inline constexpr std::string_view kApiAppKey = "12574478";

[[nodiscard]] bool IsNoResult(std::string_view keyword, const PageRules& rules = {});
// What stands between a search and its pages, by the keyword's "~login", "~slider" or "~busy".
enum class Barrier { kNone, kLoginWall, kSliderCheck, kBusy };
[[nodiscard]] Barrier BarrierFor(std::string_view keyword);
// What a keyword's walk rules do to the search requests for page K (offset 40 * (K - 1)).
struct WalkRules {
  int checkFrom = 0;           // ~check@K: pages K and later are the slider check page; 0: none
  std::vector<int> cutOnce;    // ~cut@K: page K's requests are closed unanswered and answered by
                               // turns, a closed one first, so a client that asks twice gets it
  std::vector<int> cutAlways;  // ~lost@K: every request for page K is closed unanswered
  // The search API's own answers (page K: the call whose `page` is K; calls are counted from
  // the keyword's latest search page on):
  std::vector<int> limitTwice;   // ~limit@K: page K's first two calls: FAIL_SYS_TRAFFIC_LIMIT
  std::vector<int> limitAlways;  // ~limitall@K: every call for page K: FAIL_SYS_TRAFFIC_LIMIT
  std::vector<int> flowOnce;     // ~flow@K: page K's first call: FAIL_SYS_SERVICE_FLOW_LIMIT
  std::vector<int> illegal;      // ~illegal@K: every call for page K: FAIL_SYS_ILLEGAL_ACCESS
  int expiredFrom = 0;  // ~expired@K: pages K and later: FAIL_SYS_SESSION_EXPIRED; 0: none
  int adsFrom = 0;      // ~ads@K: pages K and later hold two advertised entries too (50 in all)
  int paceFrom = 0;     // ~pace@K: from page K, a call that comes less than a second after the
                        // answer before it (a token answer aside): FAIL_SYS_TRAFFIC_LIMIT
};
[[nodiscard]] WalkRules WalkRulesFor(std::string_view keyword);
// 0 for a no-result keyword.
[[nodiscard]] int PageCount(std::string_view keyword, const PageRules& rules = {});
[[nodiscard]] int ResultCount(std::string_view keyword, const PageRules& rules = {});
// The ids of the page at `offset`, in page order (the worker reads them last first).
[[nodiscard]] std::vector<std::string> SellerIds(std::string_view keyword, int offset,
                                                 const PageRules& rules = {});
[[nodiscard]] std::string SellerId(std::uint32_t sellerNumber);
// The whole page for the keyword and offset: the no-result page or a result page.
[[nodiscard]] std::string RenderPage(std::string_view keyword, int offset,
                                     const PageRules& rules = {});

// Faults, for tests. Each applies to every request, or, with `onlyOffset` 0 or more,
// only to search requests whose `s` is that offset.
struct Faults {
  int delayMs = 0;                  // wait this long before answering
  long long cutAfter = -1;          // send only this many body bytes (full Content-Length), close
  int status = 0;                   // answer with this status and a short error page (0: normal)
  bool hugeHeaders = false;         // add about 16 KB of headers after the cookies
  bool closeWithoutAnswer = false;  // read the request, then close without a byte
  int onlyOffset = -1;
};

struct Options {
  std::uint16_t port = 0;  // 0: a free port
  // Both given: a second port speaks TLS with this certificate chain and key (PEM files), and
  // serves there what the first serves.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  std::uint16_t tlsPort = 0;  // 0: a free port
  PageRules pages;
  Faults faults;
  std::string logPath;  // JSON lines, one per request; empty: no file
  // Non-empty: a login is wanted. A search request whose Cookie lines hold no cookie
  // "cookie2=<loginToken>" meets the login wall of "~login"; with it, the usual pages come, and
  // no answer sets a cookie2 of its own (that would end the login).
  std::string loginToken;
  // The marketplace's checks of the search API's requests (--strict): a call whose User-Agent
  // is not a current browser's (Chrome, Edge or Firefox 120 or later), whose Referer is not the
  // search page, whose `jsv` is older than 2.7.4, whose `q` is not percent-encoded, or whose
  // page 2 or later lacks a paging field of the answer before, answers
  // "RGV587_ERROR::SM::..." with a punish address; a paging field that is there but wrong
  // shifts the page's results by 5 ranks a field. An anonymous token (one given to a call
  // without cookie2) sent with cookie2 answers FAIL_SYS_ILLEGAL_ACCESS.
  bool strict = false;
  // Non-empty: a call whose Cookie lines hold "cookie2=<expiredLoginToken>" answers
  // FAIL_SYS_SESSION_EXPIRED, a login the marketplace holds for expired.
  std::string expiredLoginToken;
};

// One request as received.
struct LoggedRequest {
  std::string method;
  std::string target;  // as sent, fragment included
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  std::chrono::steady_clock::time_point received;  // when its head was read, for pacing tests
};
// The JSON line of a request (without its newline). Bytes 0x80 and above are written as
// \u0080..\u00FF, one code point per byte, so the line is valid UTF-8 whatever was sent:
//   {"method":"GET","target":"/search?q=%61&s=0","version":"HTTP/1.1",
//    "headers":[["Host","127.0.0.1:8080"]],"body_length":0,"body":""}
[[nodiscard]] std::string ToJsonLine(const LoggedRequest& request);
// Whether the Cookie header lines of `request` hold a cookie named `name` whose value is `value`.
[[nodiscard]] bool CarriesCookie(const LoggedRequest& request, std::string_view name,
                                 std::string_view value);

class Server {
 public:
  // Listens on 127.0.0.1 and serves on threads of its own. On failure gives nullptr and, when
  // `error` is given, the reason.
  [[nodiscard]] static std::unique_ptr<Server> Start(const Options& options,
                                                     std::string* error = nullptr);
  ~Server();  // Stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] std::uint16_t Port() const noexcept;
  // The TLS port; 0 when no certificate was given.
  [[nodiscard]] std::uint16_t TlsPort() const noexcept;
  // Replaces the faults for requests that arrive from now on.
  void SetFaults(const Faults& faults);
  // Every request received so far, in the order of arrival.
  [[nodiscard]] std::vector<LoggedRequest> Requests() const;
  // Closes the listening socket and every connection and waits for the server's threads.
  // Safe to call more than once. Answers that are held are let go first.
  void Stop();

  // --- Test seams: for tests that need a page of their own or a client held at one moment.
  // Answers every search for `keyword` (exact bytes) with `page`, status 200, whatever the
  // offset; a later call for the same keyword replaces the page.
  void ServePage(std::string keyword, std::string page);
  // From now on the answer to every search request at `offset` waits, its request already
  // logged, until ReleaseHeldAnswers() or Stop().
  void HoldAnswers(int offset);
  // Lets every held answer go and holds no more.
  void ReleaseHeldAnswers();
  // How many answers wait now.
  [[nodiscard]] int HeldAnswers() const;

  struct State;

 private:
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The command line of zorvane-marketplace.
struct CommandLine {
  Options options;
  bool help = false;
  std::string error;  // non-empty when the arguments are refused
};
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
[[nodiscard]] std::string HelpText();

}  // namespace zorvane::marketplace
