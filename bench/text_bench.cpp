// The searches that the search worker makes on a result page: the last marker, then for each
// of the 40 sellers a backward search for "</a>", ">" and the marker before it, plus the
// repeated reads of the page text (a shared value: no byte copy).
#include <benchmark/benchmark.h>

#include <cstring>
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

// A body read as the fetch routine reads it: 512-byte pieces written straight into the
// builder's room, then handed out as one value.
void BM_GatherBodyFrom512BytePieces(benchmark::State& state) {
  const std::string piece(512, 'x');
  const auto pieces = state.range(0) / 512;
  for (auto _ : state) {
    BytesBuilder gathered;
    for (std::int64_t i = 0; i < pieces; ++i) {
      std::memcpy(gathered.Room(512), piece.data(), piece.size());
      gathered.Commit(512);
    }
    benchmark::DoNotOptimize(gathered.Finish());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GatherBodyFrom512BytePieces)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane

BENCHMARK_MAIN();
