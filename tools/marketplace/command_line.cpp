// The command line of zorvane-marketplace.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane::marketplace {

std::string HelpText() {
  // The options, ranges and defaults named here must be kept in step with ParseCommandLine by
  // hand; nothing checks that they agree.
  return R"(Usage: zorvane-marketplace [options]

Serves Taobao-like search result pages in code page 936 (GBK) on 127.0.0.1 for Zorvane:
  GET /search?q=KEYWORD&...&s=OFFSET   (the keyword percent-encoded GBK; a #fragment is ignored)
Prints "listening on 127.0.0.1:PORT" once it accepts connections, and with a certificate a
second line for the TLS port: listening on 127.0.0.1:PORT (tls)
Stops on SIGINT or SIGTERM.

Pages:
  --port N                listen on port N (default 0: a free port)
  --tls-cert FILE         also serve the same over TLS on a second port, with the certificate
  --tls-key FILE          chain FILE (PEM, leaf first) and its key (PEM); both or neither
  --tls-port N            the TLS port (default 0: a free port)
  --format F              the format of the result pages: markup (the default: 40 a page,
                          code page 936, "共N页" and a J_WangWang marker by each seller) or
                          page-config (44 a page, UTF-8, the results in the script's
                          g_page_config object, followed by g_srp_loadCss()) or api (the
                          search page holds only scripts; the results come 48 a page from
                          GET /h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/
                          as JSONP, with its token handshake and MD5 sign check; ~login is
                          its FAIL_SYS_SESSION_EXPIRED answer, ~slider and ~check@K its
                          FAIL_SYS_USER_VALIDATE, a bad sign FAIL_SYS_ILLEGAL_ACCESS)
  --strict                the API refuses what the marketplace refuses: RGV587_ERROR::SM with
                          a punish address for a User-Agent that is no current browser's
                          (Chrome, Edge or Firefox 120 or later), a Referer other than
                          https://s.taobao.com/, a jsv older than 2.7.4, a q that is not
                          percent-encoded, or a page 2 or later without the paging fields
                          (totalResults, sourceS, bcoffset, ntoffset) of the answer before;
                          a paging field that is wrong shifts the results by 5 places;
                          FAIL_SYS_ILLEGAL_ACCESS for an anonymous token sent with cookie2
  --expired-login TOKEN   an API call with the cookie cookie2=TOKEN answers
                          FAIL_SYS_SESSION_EXPIRED (a login the marketplace holds for expired)
  --page-kb N             pad every page to about N KB of markup (default 200)
  --pages N               every keyword has N pages (default: by hash, 1 to 100)
  --no-result KW          KW finds nothing (repeatable; exact bytes, %XX escapes decoded,
                          e.g. --no-result %B1%A6%B1%B4 for the GBK keyword 宝贝)
  --login-token TOKEN     a login is wanted: every search request without the cookie
                          cookie2=TOKEN meets the ~login wall; with it, the usual pages
                          (and no answer sets a cookie2 of its own)
  Keyword rules: a keyword holding "无结果" finds nothing; a keyword ending in "~N" has N
  pages, "~N/L" N pages with L results on the last.
  Barriers, in place of every page of a keyword that ends in:
    ~login                a login wall: 302 to /member/login.jhtml, a login page (200)
    ~slider               a slider check page (200)
    ~busy                 status 503 and a short error page
  Walk rules, at the very end of a keyword (after ~N or a barrier; any number of them; page K
  is the page at s = 40*(K-1), 44*(K-1) in page-config, so page 1 is also the first page
  asked for):
    ~check@K              pages K and later are the slider check page (200)
    ~cut@K                page K's requests are closed unanswered and answered by turns,
                          a closed one first: a client that asks again gets the page
    ~lost@K               every request for page K is closed unanswered
  API rules, among the walk rules (page K: the call whose page is K):
    ~limit@K              page K's first two calls answer FAIL_SYS_TRAFFIC_LIMIT
    ~limitall@K           every call for page K answers FAIL_SYS_TRAFFIC_LIMIT
    ~flow@K               page K's first call answers FAIL_SYS_SERVICE_FLOW_LIMIT
    ~illegal@K            every call for page K answers FAIL_SYS_ILLEGAL_ACCESS
    ~expired@K            pages K and later answer FAIL_SYS_SESSION_EXPIRED
    ~ads@K                pages K and later hold two advertised entries (isP4p) too: 50
    ~pace@K               from page K, a call less than a second after the answer before
                          (a token's answer aside) answers FAIL_SYS_TRAFFIC_LIMIT
  e.g. dress~10~check@4, dress~10~cut@3, dress~10~lost@6~lost@9, dress~5~limit@3~ads@1
Log:
  --log FILE              one JSON line per request: method, target, version, headers in order,
                          body length and body
Faults (for every request, or only for search requests at one offset with --fail-offset):
  --delay-ms N            wait N ms before answering
  --cut-after N           send only N bytes of the body (full Content-Length), then close
  --status N              answer with status N and a short error page
  --huge-headers          add about 16 KB of headers after the cookies
  --close-without-answer  read the request, then close without answering
  --fail-offset N         apply the faults only to requests whose s is N
  --help                  show this text
)";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& o = result.options;
  // Stops at the first error, so any arguments after it are never read.
  for (std::size_t i = 0; i < arguments.size() && result.error.empty(); ++i) {
    std::string name = arguments[i];
    std::string value;
    bool hasValue = false;
    // Only an argument that starts with "--" is split, and at its first '='. For example,
    // "--port=8080" gives the name "--port" and the value "8080", and "--no-result=a=b" gives the
    // value "a=b".
    if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Uses the value from "=" when there is one. Otherwise it takes the next argument and moves i
    // past it, so that argument is not read as an option.
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= arguments.size()) {
        result.error = name + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    // The whole value must be a decimal in [low, high]: from_chars refuses a leading '+', and the
    // end check refuses "12x". The value is cast to the field's type only after the range check,
    // so each range must fit its field.
    auto number = [&](long long low, long long high, auto& out) {
      if (!takeValue()) return;
      long long n = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error != std::errc() || end != value.data() + value.size() || n < low || n > high) {
        result.error = name + ": " + value + " is not a number from " + std::to_string(low) +
                       " to " + std::to_string(high);
        return;
      }
      out = static_cast<std::remove_reference_t<decltype(out)>>(n);
    };
    // Refuses an inline value, as in "--huge-headers=1".
    auto flag = [&](bool& out) {
      if (hasValue) {
        result.error = name + " takes no value";
        return;
      }
      out = true;
    };
    if (name == "--help" || name == "-h") {
      // Parsing goes on after --help, so a later bad argument is still reported.
      result.help = true;
    } else if (name == "--port") {
      number(0, 65535, o.port);
    } else if (name == "--tls-cert") {
      if (takeValue()) o.tlsCertFile = value;
    } else if (name == "--tls-key") {
      if (takeValue()) o.tlsKeyFile = value;
    } else if (name == "--tls-port") {
      number(0, 65535, o.tlsPort);
    } else if (name == "--format") {
      // The error is already set, and the loop condition ends the loop.
      if (!takeValue()) continue;
      if (value == "markup") {
        o.pages.format = Format::kMarkup;
      } else if (value == "page-config") {
        o.pages.format = Format::kPageConfig;
      } else if (value == "api") {
        o.pages.format = Format::kApi;
      } else {
        result.error = "--format: " + value + " is none of markup, page-config, api";
      }
    } else if (name == "--page-kb") {
      number(0, 64 * 1024, o.pages.pageKb);
    } else if (name == "--pages") {
      // Zero is accepted and gives every keyword no pages, unless the keyword's own "~N" rule says
      // otherwise.
      number(0, 100000, o.pages.forcedPages);
    } else if (name == "--no-result") {
      // IsNoResult compares the decoded bytes with the whole keyword exactly.
      if (takeValue()) o.pages.noResultKeywords.push_back(PercentDecode(value, false));
    } else if (name == "--login-token") {
      if (takeValue()) {
        o.loginToken = value;
        // The token must be non-empty, made only of bytes 0x21 to 0x7E, and free of ; , = and ".
        // The token is stored before the check, but the error stops the parse anyway.
        const bool sound =
            !value.empty() && value.find_first_of(" \t;,=\"") == std::string::npos &&
            std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; });
        if (!sound) result.error = "--login-token: the token must be printable ASCII without ;,=\"";
      }
    } else if (name == "--strict") {
      o.strict = true;
    } else if (name == "--expired-login") {
      if (takeValue()) o.expiredLoginToken = value;
    } else if (name == "--log") {
      if (takeValue()) o.logPath = value;
    } else if (name == "--delay-ms") {
      number(0, 3600000, o.faults.delayMs);
    } else if (name == "--cut-after") {
      number(0, 1LL << 40, o.faults.cutAfter);
    } else if (name == "--status") {
      // Any three-digit status is accepted, including ones that no standard defines.
      number(100, 999, o.faults.status);
    } else if (name == "--huge-headers") {
      flag(o.faults.hugeHeaders);
    } else if (name == "--close-without-answer") {
      flag(o.faults.closeWithoutAnswer);
    } else if (name == "--fail-offset") {
      number(0, 2000000000, o.faults.onlyOffset);
    } else {
      result.error = "unknown option " + name + " (see --help)";
    }
  }
  // Checked once, after every argument and only when there is no earlier error: a certificate
  // without a key, or a key without a certificate, is refused.
  if (result.error.empty() && o.tlsCertFile.empty() != o.tlsKeyFile.empty()) {
    result.error = "--tls-cert and --tls-key go together";
  }
  return result;
}

}  // namespace zorvane::marketplace
