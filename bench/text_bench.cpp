// The searches that the search worker makes on a result page: the last marker, then for each
// of the 40 sellers a backward search for "</a>", ">" and the marker before it, plus the
// repeated reads of the page text (a shared value: no byte copy).
#include <benchmark/benchmark.h>

#include <string>

#include "text/text.h"

namespace zorvane {
namespace {

// A page of about 300 KB: markup with Chinese text runs, and 40 sellers spread over it.
Text MakePage() {
  std::string page;
  const std::string chinese = "\xC9\xCC\xC6\xB7\xB1\xA6\xB1\xB4\xBC\xDB\xB8\xF1";  // 商品宝贝价格
  for (int seller = 0; seller < 40; ++seller) {
    while (page.size() < static_cast<std::size_t>(seller + 1) * 7400) {
      page += "<div class=\"item\"><span>" + chinese + chinese + "</span><a href=\"#\">x</a>\n";
    }
    page += "<a class=\"seller\" href=\"#\">\xB5\xEA\xD6\xF7" + std::to_string(seller) +
            "</a><span class=\"J_WangWang\"></span>";
  }
  return Text(page);
}

void BM_WalkOnePage(benchmark::State& state) {
  const Text page = MakePage();
  const Text marker("J_WangWang"), close("</a>"), open(">");
  for (auto _ : state) {
    std::int32_t m = FindTextReverse(page, marker);
    for (int pass = 0; pass < 40; ++pass) {
      const Text text = page;  // the worker reads the page back before every search
      const std::int32_t c = FindTextReverse(text, close, m);
      const std::int32_t g = FindTextReverse(text, open, c);
      benchmark::DoNotOptimize(TextMid(text, g + 1, c - g - 1));
      m = FindTextReverse(text, marker, c);
    }
  }
  state.SetBytesProcessed(state.iterations() * page.Length());
}
BENCHMARK(BM_WalkOnePage)->Unit(benchmark::kMicrosecond);

void BM_FindPageCount(benchmark::State& state) {
  const Text page = JoinText({MakePage(), Text("\xB9\xB2"
                                               "100"
                                               "\xD2\xB3")});
  for (auto _ : state) benchmark::DoNotOptimize(FindText(page, Text("\xB9\xB2")));
}
BENCHMARK(BM_FindPageCount)->Unit(benchmark::kMicrosecond);

void BM_JoinBodyFrom512BytePieces(benchmark::State& state) {
  const Bytes piece(std::string(512, 'x'));
  const auto pieces = state.range(0) / 512;
  for (auto _ : state) {
    Bytes body;
    for (std::int64_t i = 0; i < pieces; ++i) body = JoinBytes({std::move(body), piece});
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinBodyFrom512BytePieces)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane

BENCHMARK_MAIN();
