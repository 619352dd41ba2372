// The searches that the search worker makes on a result page: the last marker, then for each
// of the 40 sellers a backward search for "</a>", ">" and the marker before it, plus the
// repeated reads of the page text (a shared value: no byte copy); the search for the page count;
// and a response body gathered from 512-byte pieces as the fetch routine reads it. Prints the
// best of many runs of each.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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

// The best of `runs` runs of `run`, in microseconds. `run` gives a number that depends on its
// work, so that the compiler cannot drop it.
double BestMicroseconds(int runs, const std::function<std::int64_t()>& run) {
  double best = 1e30;
  std::int64_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    best = std::min(
        best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  if (sink == 42) std::printf(" ");
  return best;
}

std::int64_t WalkOnePage(const Text& page) {
  static const Text marker("J_WangWang"), close("</a>"), open(">");
  std::int64_t idBytes = 0;
  std::int32_t m = FindTextReverse(page, marker);
  for (int pass = 0; pass < 40; ++pass) {
    const Text text = page;  // the worker reads the page back before every search
    const std::int32_t c = FindTextReverse(text, close, m);
    const std::int32_t g = FindTextReverse(text, open, c);
    idBytes += TextMid(text, g + 1, c - g - 1).Length();
    m = FindTextReverse(text, marker, c);
  }
  return idBytes;
}

std::int64_t GatherBody(std::int64_t bytes) {
  static const std::string piece(512, 'x');
  BytesBuilder gathered;
  for (std::int64_t i = 0; i < bytes / 512; ++i) {
    std::memcpy(gathered.Room(512), piece.data(), piece.size());
    gathered.Commit(512);
  }
  return gathered.Finish().Length();
}

}  // namespace
}  // namespace zorvane

int main() {
  using namespace zorvane;
  const Text page = MakePage();
  const Text withCount = JoinText({page, Text("\xB9\xB2"  // 共
                                              "100"
                                              "\xD2\xB3")});  // 页
  std::printf("page: %d bytes\n", page.Length());
  std::printf("%-52s %10s\n", "operation", "best us");
  std::printf("%-52s %10.1f\n", "the worker's walk over one page (40 passes)",
              BestMicroseconds(2000, [&] { return WalkOnePage(page); }));
  std::printf("%-52s %10.1f\n", "the page count's 共, sought from the start",
              BestMicroseconds(2000, [&] { return FindText(withCount, Text("\xB9\xB2")); }));
  std::printf("%-52s %10.1f\n", "a 1 MB body gathered from 512-byte pieces",
              BestMicroseconds(200, [] { return GatherBody(std::int64_t{1} << 20); }));
  std::printf("%-52s %10.1f\n", "a 64 MB body gathered from 512-byte pieces",
              BestMicroseconds(10, [] { return GatherBody(std::int64_t{64} << 20); }));
  return 0;
}
