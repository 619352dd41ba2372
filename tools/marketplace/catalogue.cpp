// The simulated catalogue: which keyword has how many pages and sellers, and the page markup.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/marketplace/gbk_texts.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane::marketplace {
namespace {

// Hashes the keyword's bytes one at a time into the seed from which every draw for that keyword
// comes. The same bytes always give the same hash, so a keyword's catalogue is the same on every
// run and in every request.
constexpr std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Makes one mixing step. Draws uses it as its step, and Draw uses it to turn a keyword hash and a
// salt into a value unrelated to the draws made with other salts.
constexpr std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A stream of draws from one seed.
class Draws {
 public:
  // The seed is only the starting state: the first Next already mixes it, so seeds that differ by
  // one still give unrelated streams.
  explicit Draws(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ = SplitMix64(state_);
    return state_;
  }
  // N comes from the array's own type, so this accepts real arrays only, not pointers. It takes
  // the entry at Next() % N.
  template <typename T, std::size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Next() % N];
  }
  // Includes both ends and needs low <= high. For example, Between(0, 3) takes Next() % 4, which
  // gives 0 to 3.
  int Between(int low, int high) {  // inclusive
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::uint64_t state_;
};

// Facts fills this from the keyword and the rules, and nothing keeps it between calls. When
// noResult is set, every count stays 0.
struct KeywordFacts {
  bool noResult = false;
  int pages = 0;
  int lastPageResults = 0;
  int results = 0;
  std::uint64_t hash = 0;
};

// The salt keeps each quantity apart: 1 for the page count, 2 for the last page's size, 3 for the
// keyword's seller shift, 0x100000000 + rank for a rank's seller and 0x200000000 + rank for a
// rank's item.
std::uint64_t Draw(std::uint64_t hash, std::uint64_t salt) { return SplitMix64(hash ^ salt); }

// The position of the keyword's last "~" on a character boundary, or npos.
std::size_t LastTilde(std::string_view keyword) {
  std::size_t tilde = std::string_view::npos;
  // Steps by CharWidth, so a "~" byte that is the second byte of a two-byte character is never
  // taken for a rule's start.
  for (std::size_t i = 0; i < keyword.size(); i += CharWidth(keyword, i)) {
    if (keyword[i] == '~') tilde = i;
  }
  return tilde;
}

// Peels the walk rules off the end of `keyword`, noting them in `rules` when given; gives what
// is left.
std::string_view PeelWalkRules(std::string_view keyword, WalkRules* rules) {
  // Peels one segment per turn from the end and stops at the first one that is not a well-formed
  // walk rule. For example, "dress~10~cut@3~lost@6" loses "~lost@6", then "~cut@3", and stops at
  // "~10", which has no '@'; it gives "dress~10".
  while (true) {
    const std::size_t tilde = LastTilde(keyword);
    if (tilde == std::string_view::npos) return keyword;
    const std::string_view rule = keyword.substr(tilde + 1);
    const std::size_t at = rule.find('@');
    if (at == std::string_view::npos) return keyword;
    const std::string_view name = rule.substr(0, at);
    const std::string_view digits = rule.substr(at + 1);
    // One to six decimal digits, so stoi below stays far from overflow.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return keyword;
    }
    const int page = std::stoi(std::string(digits));
    static constexpr std::string_view kNames[] = {
        "check", "cut", "lost", "limit", "limitall", "flow", "illegal", "expired", "ads", "pace"};
    // Page 0 and unknown names end the peeling. The segment then stays in the keyword and, through
    // Fnv1a64, in its hash.
    if (page < 1 || std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
      return keyword;
    }
    // For the "from" rules the smallest page wins, and 0 means not yet set. For example,
    // "~check@5~check@3" gives checkFrom 3.
    const auto earliest = [page](int& from) { from = from == 0 ? page : std::min(from, page); };
    const auto add = [page](std::vector<int>& pages) { pages.insert(pages.begin(), page); };
    // With no rules, the segments are only stripped; ReadPageRule and BarrierFor call it this way.
    if (rules != nullptr) {
      if (name == "check") {
        earliest(rules->checkFrom);
      } else if (name == "expired") {
        earliest(rules->expiredFrom);
      } else if (name == "ads") {
        earliest(rules->adsFrom);
      } else if (name == "pace") {
        earliest(rules->paceFrom);
      } else if (name == "limit") {
        add(rules->limitTwice);
      } else if (name == "limitall") {
        add(rules->limitAlways);
      } else if (name == "flow") {
        add(rules->flowOnce);
      } else if (name == "illegal") {
        add(rules->illegal);
      } else {
        // Peeled from the end: put in front, so the pages stand in the keyword's order.
        auto& pages = name == "cut" ? rules->cutOnce : rules->cutAlways;
        pages.insert(pages.begin(), page);
      }
    }
    // Drops the rule just read and looks for the next "~" in what is left.
    keyword = keyword.substr(0, tilde);
  }
}

// "~N" or "~N/L" at the end of the keyword, the "~" on a character boundary.
struct PageRule {
  // -1 means the part was not given; a default PageRule means the keyword has no page rule.
  int pages = -1;
  int last = -1;
};
PageRule ReadPageRule(std::string_view keyword) {
  // Walk rules are stripped first, so "dress~10~cut@3" still has 10 pages.
  keyword = PeelWalkRules(keyword, nullptr);
  const std::size_t tilde = LastTilde(keyword);
  if (tilde == std::string_view::npos) return {};
  auto readNumber = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 6) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  std::string_view rest = keyword.substr(tilde + 1);
  // Without a slash, substr(0, npos) takes the whole rest and last stays -1.
  std::size_t slash = rest.find('/');
  PageRule rule;
  // A barrier such as "~login" fails readNumber and gives no rule. "~0" is accepted and means no
  // pages; more than 100000 pages, the same bound as --pages, gives no rule.
  if (!readNumber(rest.substr(0, slash), rule.pages) || rule.pages > 100000) return {};
  // "~5/" leaves empty digits after the slash, and the whole rule is refused rather than only L.
  if (slash != std::string_view::npos && !readNumber(rest.substr(slash + 1), rule.last)) {
    return {};
  }
  return rule;
}

// The hash covers the whole keyword, rules included, so "dress~10" and "dress~5" draw different
// items and sellers.
KeywordFacts Facts(std::string_view keyword, const PageRules& rules) {
  KeywordFacts facts;
  facts.hash = Fnv1a64(keyword);
  facts.noResult = IsNoResult(keyword, rules);
  if (facts.noResult) return facts;
  PageRule rule = ReadPageRule(keyword);
  // The keyword's own rule comes first, then --pages, then a count of 1 to 100 from the hash.
  if (rule.pages >= 0) {
    facts.pages = rule.pages;
  } else if (rules.forcedPages >= 0) {
    facts.pages = rules.forcedPages;
  } else {
    facts.pages = 1 + static_cast<int>(Draw(facts.hash, 1) % 100);
  }
  const int perPage = ResultsPerPage(rules.format);
  // A given L is clamped into 1..perPage; otherwise it is drawn in the same range. For example,
  // with 44 a page, "~3/50" makes the last page 44, and results come to 44*2 + 44 = 132.
  facts.lastPageResults =
      rule.last >= 0 ? std::clamp(rule.last, 1, perPage)
                     : 1 + static_cast<int>(Draw(facts.hash, 2) % static_cast<unsigned>(perPage));
  // Zero pages give zero results, even though lastPageResults is at least 1.
  facts.results = facts.pages == 0 ? 0 : perPage * (facts.pages - 1) + facts.lastPageResults;
  return facts;
}

std::uint32_t SellerNumber(const KeywordFacts& facts, int rank) {
  // The pool grows with the results, so sellers repeat across ranks more often when there are
  // fewer results. For example, 300 results give a pool of 107, which the keyword's shift then
  // moves inside 0..9999.
  const std::uint64_t pool = static_cast<std::uint64_t>(facts.results) / 3 + 7;
  return static_cast<std::uint32_t>(
      (Draw(facts.hash, 0x100000000ULL + static_cast<std::uint64_t>(rank)) % pool +
       Draw(facts.hash, 3)) %
      10000);
}

void AppendDigits(std::string& out, Draws& draws, int count) {
  // The digits come from the same stream as the picks before them, so they too depend only on the
  // seed.
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + draws.Next() % 10);
}

constexpr std::string_view kLatin[] = {"jenny", "tony",  "lucky", "sunny", "happy", "coco",
                                       "kiki",  "vivi",  "angel", "baby",  "star",  "moon",
                                       "love",  "candy", "mia",   "leo",   "amy",   "jack"};

}  // namespace

// A lead byte of 0x81 to 0xFE counts as two bytes only when a byte follows it. A lead byte in the
// last place counts as one, so walks by CharWidth never step past the end.
std::size_t CharWidth(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= 0x81 && byte <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

bool ContainsOnBoundary(std::string_view text, std::string_view sought) {
  if (sought.empty()) return true;
  // Only matches that start on a character boundary count, so a match that would begin on a
  // trailing byte is not found.
  for (std::size_t i = 0; i + sought.size() <= text.size(); i += CharWidth(text, i)) {
    if (text.compare(i, sought.size(), sought) == 0) return true;
  }
  return false;
}

bool IsNoResult(std::string_view keyword, const PageRules& rules) {
  // A keyword finds nothing when it holds the fixed no-result word on a boundary, or when its
  // bytes equal a --no-result keyword exactly, rules included.
  if (ContainsOnBoundary(keyword, gbk::kNoResultWord)) return true;
  return std::any_of(rules.noResultKeywords.begin(), rules.noResultKeywords.end(),
                     [&](const std::string& k) { return k == keyword; });
}

WalkRules WalkRulesFor(std::string_view keyword) {
  WalkRules rules;
  static_cast<void>(PeelWalkRules(keyword, &rules));
  return rules;
}

Barrier BarrierFor(std::string_view keyword) {
  // The barrier word must be the last segment once the walk rules are peeled. For example,
  // "dress~login~check@2" meets the login wall.
  keyword = PeelWalkRules(keyword, nullptr);
  const std::size_t tilde = LastTilde(keyword);
  if (tilde == std::string_view::npos) return Barrier::kNone;
  const std::string_view rule = keyword.substr(tilde + 1);
  if (rule == "login") return Barrier::kLoginWall;
  if (rule == "slider") return Barrier::kSliderCheck;
  if (rule == "busy") return Barrier::kBusy;
  return Barrier::kNone;
}

int PageCount(std::string_view keyword, const PageRules& rules) {
  // Each call works out the facts afresh; nothing is cached.
  return Facts(keyword, rules).pages;
}

int ResultCount(std::string_view keyword, const PageRules& rules) {
  return Facts(keyword, rules).results;
}

std::string SellerId(std::uint32_t sellerNumber) {
  using namespace gbk;
  // The id depends on the seller number alone, so one seller has the same id on every page and in
  // every format. The first draw chooses one of ten shapes, and the draws that follow fill it in.
  Draws d(0x5E11E500000000ULL + sellerNumber);
  std::string id;
  switch (d.Next() % 10) {
    case 0:
      id.append(d.Pick(kSurnames)).append(d.Pick(kShopWords));
      break;
    case 1:
      id.append(d.Pick(kNiceWords)).append(d.Pick(kShopWords));
      AppendDigits(id, d, d.Between(0, 3));
      break;
    case 2:
      id.append(d.Pick(kLatin)).append("_");
      AppendDigits(id, d, d.Between(2, 4));
      break;
    case 3:
      id.append("tb");
      AppendDigits(id, d, 8);
      break;
    case 4:
      id.append(d.Pick(kAsciiTrail)).append(d.Pick(kAsciiTrail)).append(d.Pick(kShopWords));
      break;
    case 5:
      id.append(d.Pick(kNiceWords)).append("-").append(d.Pick(kNiceWords));
      break;
    case 6:
      id.append(d.Pick(kLatin)).append(d.Pick(kNiceWords));
      AppendDigits(id, d, d.Between(1, 3));
      break;
    case 7:
      id.append(d.Pick(kAsciiTrail)).append("_");
      AppendDigits(id, d, 4);
      break;
    case 8:
      id.append(d.Pick(kSurnames)).append(d.Pick(kAsciiTrail)).append(d.Pick(kNiceWords));
      break;
    default:
      id.append(d.Pick(kAsciiTrail)).append(d.Pick(kNiceWords));
      AppendDigits(id, d, d.Between(1, 2));
      break;
  }
  return id;
}

std::vector<std::string> SellerIds(std::string_view keyword, int offset, const PageRules& rules) {
  const KeywordFacts facts = Facts(keyword, rules);
  std::vector<std::string> ids;
  if (facts.noResult) return ids;
  // A negative offset counts as 0. An offset at or beyond the results gives no ids.
  const int first = std::max(offset, 0);
  const int perPage = ResultsPerPage(rules.format);
  for (int rank = first; rank < facts.results && rank < first + perPage; ++rank) {
    // Uses the same SellerNumber for each rank as PageItems does, so these ids match the items'
    // sellerId rank for rank.
    ids.push_back(SellerId(SellerNumber(facts, rank)));
  }
  return ids;
}

ResultPage PageItems(std::string_view keyword, int offset, const PageRules& rules) {
  const KeywordFacts facts = Facts(keyword, rules);
  ResultPage page;
  // These fields are set even when the keyword finds nothing, so renderers see 0 pages and 0
  // results.
  page.keyword = keyword;
  page.pages = facts.pages;
  page.results = facts.results;
  page.offset = std::max(offset, 0);
  if (facts.noResult) return page;
  const int perPage = ResultsPerPage(rules.format);
  for (int rank = page.offset; rank < facts.results && rank < page.offset + perPage; ++rank) {
    // The item's draws are seeded by its rank alone, so an item is the same whatever offset its
    // page starts at. The order of the d calls below fixes every field; adding a draw changes
    // every field after it.
    Draws d(Draw(facts.hash, 0x200000000ULL + static_cast<std::uint64_t>(rank)));
    ResultItem item;
    const std::uint32_t seller = SellerNumber(facts, rank);
    item.sellerId = SellerId(seller);
    // The userId comes from the seller number, so items with the same seller share a userId and a
    // ShopLink.
    item.userId = 100000000ULL + seller * 7919ULL;
    item.itemId = 520000000000ULL + d.Next() % 10000000000ULL;
    // PriceText turns this range into "3.90" to "999.00".
    item.priceCents = d.Between(390, 99900);
    item.paid = d.Between(0, 9999);
    item.draws = d.Next();
    for (int w = 0; w < 3; ++w) item.title.append(d.Pick(gbk::kHotWords));
    item.title.append(d.Pick(gbk::kBrands)).append(d.Pick(gbk::kGoods));
    // Every seventh item's title holds "&" and "<", which each format must write escaped.
    if (rank % 7 == 3) item.title.append(" & <2>");
    if (d.Next() % 3 == 0) item.title.append(gbk::kShipFree);
    item.location = d.Pick(gbk::kLocations);
    // Only the api format marks items as advertised, at ranks 5, 17, 29 and so on.
    item.advertised = rules.format == Format::kApi && rank % 12 == 5;
    page.items.push_back(std::move(item));
  }
  return page;
}

std::string ItemLink(const ResultItem& item) {
  // The link has no scheme; the api answer puts "https:" in front of ShopLink's link the same way.
  return "//item.taobao.com/item.htm?id=" + std::to_string(item.itemId) + "&ns=1";
}

std::string ShopLink(const ResultItem& item) {
  return "//store.taobao.com/shop/view_shop.htm?user_number_id=" + std::to_string(item.userId);
}

std::string PriceText(const ResultItem& item) {
  char buffer[32];
  // For example, 1234 cents gives "12.34"; Between keeps the cents positive.
  std::snprintf(buffer, sizeof buffer, "%d.%02d", item.priceCents / 100, item.priceCents % 100);
  return buffer;
}

std::string SalesText(const ResultItem& item) {
  return std::to_string(item.paid) + std::string(gbk::kPeoplePaid);
}

std::string RenderPage(std::string_view keyword, int offset, const PageRules& rules) {
  // The KB count is clamped at 0 and turned into bytes; for example, 200 gives 204800.
  const std::size_t target = static_cast<std::size_t>(std::max(rules.pageKb, 0)) * 1024;
  const ResultPage page = PageItems(keyword, offset, rules);
  const bool noResult = IsNoResult(keyword, rules);
  switch (rules.format) {
    case Format::kMarkup:
      return noResult ? RenderNoResultPage(keyword, target) : RenderResultPage(page, target);
    case Format::kPageConfig:
      return RenderPageConfigPage(page, noResult, target);
    case Format::kApi:
      // The api search page holds no results; RenderApiResults gives them, with the same
      // PageItems.
      return RenderScriptOnlyPage();
  }
  // Reached only for a value that is none of the enumerators.
  return {};
}

// These counts also set the offsets: page K starts at s = perPage * (K - 1).
int ResultsPerPage(Format format) {
  switch (format) {
    case Format::kMarkup:
      return kResultsPerPage;
    case Format::kPageConfig:
      return 44;
    case Format::kApi:
      return 48;
  }
  return kResultsPerPage;
}

}  // namespace zorvane::marketplace
