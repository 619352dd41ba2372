// The readers of the later formats on a page of about 300 KB, each beside simdjson's own bare
// parse of the JSON inside it (a parser kept between runs, as the reader keeps its own) and
// beside one glibc memmem pass over the whole page for a text it does not hold. The pages are
// the simulator's, with filler entries inside the JSON (as the marketplace's own objects carry
// advertising and filter data) up to the size. Prints the best of many runs of each and the
// ratios; the lines "reader: NAME reader_us=... parse_us=... memmem_us=..." feed the summary.
#include <simdjson.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "search/api_client.h"
#include "search/api_reader.h"
#include "search/page_config_reader.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace {

constexpr std::size_t kPageBytes = 300 * 1024;

double BestMicroseconds(const std::function<long()>& run) {
  double best = 1e30;
  long sink = 0;
  for (int i = 0; i < 300; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    best = std::min(
        best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  if (sink == 42) std::printf(" ");
  return best;
}

// Filler entries, `bytes` long at most, each a small object of the marketplace's kind.
std::string Filler(std::size_t bytes) {
  std::string out;
  char entry[256];
  for (unsigned long long i = 0;; ++i) {
    const int n = std::snprintf(entry, sizeof entry,
                                "{\"nid\":\"%llu\",\"pic_url\":\"//g-search1.alicdn.com/img/bao/"
                                "%llx.jpg\",\"view_price\":\"%llu.00\",\"isTmall\":%s,"
                                "\"tags\":[%llu,%llu,3]},",
                                520000000000ULL + i * 7919, i * 2654435761ULL, i % 999,
                                i % 2 ? "true" : "false", i % 17, i % 5);
    if (out.size() + static_cast<std::size_t>(n) + 2 > bytes) break;
    out.append(entry, static_cast<std::size_t>(n));
  }
  out += "{}";
  return out;
}

void Report(const char* name, const std::string& page, std::string_view json,
            const std::function<long()>& read) {
  simdjson::dom::parser parser;
  const double reader = BestMicroseconds(read);
  const double parse = BestMicroseconds([&] {
    simdjson::dom::element root;
    return parser.parse(json.data(), json.size()).get(root) == simdjson::SUCCESS ? 1L : 0L;
  });
  const double memmemPass = BestMicroseconds(
      [&] { return memmem(page.data(), page.size(), "J_NotThere", 10) == nullptr ? 1L : 0L; });
  std::printf(
      "reader: %s page_bytes=%zu json_bytes=%zu reader_us=%.1f parse_us=%.1f "
      "memmem_us=%.1f reader_vs_parse=%.2f reader_vs_memmem=%.2f\n",
      name, page.size(), json.size(), reader, parse, memmemPass, reader / parse,
      reader / memmemPass);
}

}  // namespace

int main() {
  namespace mp = zorvane::marketplace;
  mp::PageRules rules;
  rules.pageKb = 0;

  rules.format = mp::Format::kPageConfig;
  std::string page = mp::RenderPage("dress~10", 0, rules);
  // The filler goes in as one more module of the object, before its last three braces.
  const std::size_t objectEnd = page.find("}}}};");
  page.insert(objectEnd + 3, ",\"p4p\":{\"data\":[" + Filler(kPageBytes - page.size() - 32) + "]}");
  const std::size_t open = page.find('{', page.find("g_page_config"));
  const std::size_t close = page.rfind('}', page.find("g_srp_loadCss"));
  const zorvane::Bytes pageBytes(page);
  Report("page-config", page, std::string_view(page).substr(open, close - open + 1),
         [&] { return static_cast<long>(zorvane::ReadPageConfigSellers(pageBytes).items.size()); });

  // The API's answer for page 1, as the simulator gives it to a signed call.
  rules.format = mp::Format::kApi;
  const mp::ResultPage items = mp::PageItems("dress~10", 0, rules);
  std::string answer = mp::RenderApiResults(items, "mtopjsonp1");
  answer.insert(answer.find("\"mainInfo\""),
                "\"p4pList\":[" + Filler(kPageBytes - answer.size() - 32) + "],");
  const zorvane::Bytes answerBytes(answer);
  Report("api", answer, std::string_view(answer).substr(11, answer.size() - 12), [&] {
    return static_cast<long>(zorvane::ReadApiSellers(answerBytes, "mtopjsonp1").page.items.size());
  });

  // The request of a later API page, as the client builds it before each call: its data with
  // the paging fields, the signed address and the header lines; beside the read of one answer.
  const zorvane::Text keyword("\xCA\xD6\xBB\xFA dress");  // 手机 dress
  const zorvane::ApiPaging paging{"4800", "48", "-3", "0"};
  const double build = BestMicroseconds([&] {
    const zorvane::Text data = zorvane::ApiData(keyword, 2, paging);
    const zorvane::Text address =
        zorvane::ApiAddress(data, "0123456789abcdef0123456789abcdef", 1700000000000);
    const zorvane::Text headers = zorvane::ApiHeaders(zorvane::ApiIdentity());
    return static_cast<long>(address.View().size() + headers.View().size());
  });
  const double read = BestMicroseconds([&] {
    return static_cast<long>(zorvane::ReadApiSellers(answerBytes, "mtopjsonp1").page.items.size());
  });
  std::printf("request: api build_us=%.1f page_read_us=%.1f build_vs_read=%.4f\n", build, read,
              build / read);
  return 0;
}
