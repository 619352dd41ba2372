// FindText and FindTextReverse on a realistic 300 KB result page (code page 936 HTML with
// Chinese text, tags and 40 "J_WangWang" markers, as the marketplace simulator renders it),
// beside glibc memmem and a reverse counterpart on the same bytes. Those ignore character
// boundaries, so they mark the limit. Prints the best of many runs of each and the ratio.
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "text/text.h"
#include "tools/marketplace/marketplace.h"

namespace {

using zorvane::FindText;
using zorvane::FindTextReverse;
using zorvane::Text;

// The last occurrence of `needle` that ends at or before `end` bytes into `hay`, or nullptr:
// memrchr for the first byte, then memcmp, as a reverse memmem would be written.
const char* ReverseMemmem(const char* hay, std::size_t end, const std::string& needle) {
  if (needle.size() > end) return nullptr;
  std::size_t limit = end - needle.size() + 1;  // candidates lie in [0, limit)
  while (limit > 0) {
    const auto* p = static_cast<const char*>(memrchr(hay, needle[0], limit));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, needle.data(), needle.size()) == 0) return p;
    limit = static_cast<std::size_t>(p - hay);
  }
  return nullptr;
}

double BestMicroseconds(const std::function<long()>& run) {
  double best = 1e30;
  long sink = 0;
  for (int i = 0; i < 300; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    best = std::min(best, std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start).count());
  }
  if (sink == 42) std::printf(" ");
  return best;
}

}  // namespace

int main() {
  const std::string bytes =
      zorvane::marketplace::RenderPage("dress~10", 0, {.forcedPages = -1, .noResultKeywords = {},
                                                       .pageKb = 300});
  const Text page(bytes);
  const char* hay = bytes.data();
  std::printf("page: %zu bytes\n", bytes.size());
  std::printf("%-44s %10s %10s %7s\n", "search", "ours us", "memmem us", "ratio");

  const auto row = [&](const char* label, const std::string& needle, bool reverse) {
    const Text sought(needle);
    double ours, limit;
    if (!reverse) {
      ours = BestMicroseconds([&] {
        long found = 0;
        for (std::int32_t at = FindText(page, sought); at != -1; at = FindText(page, sought, at + 1)) {
          ++found;
        }
        return found;
      });
      limit = BestMicroseconds([&] {
        long found = 0;
        for (const char* p = hay; (p = static_cast<const char*>(memmem(
                                       p, bytes.size() - (p - hay), needle.data(), needle.size())));
             ++p) {
          ++found;
        }
        return found;
      });
    } else {
      ours = BestMicroseconds([&] {
        long found = 0;
        for (std::int32_t at = FindTextReverse(page, sought); at != -1;
             at = FindTextReverse(page, sought, at)) {
          ++found;
        }
        return found;
      });
      limit = BestMicroseconds([&] {
        long found = 0;
        std::size_t end = bytes.size();
        while (const char* p = ReverseMemmem(hay, end, needle)) {
          ++found;
          end = static_cast<std::size_t>(p - hay) + needle.size() - 1;
        }
        return found;
      });
    }
    std::printf("%-44s %10.1f %10.1f %6.2fx\n", label, ours, limit, ours / limit);
  };
  row("FindText, every \"J_WangWang\"", "J_WangWang", false);
  row("FindTextReverse, every \"J_WangWang\"", "J_WangWang", true);
  row("FindText, every \"</a>\"", "</a>", false);
  row("FindTextReverse, every \"</a>\"", "</a>", true);
  row("FindText, every 页 (D2 B3)", "\xD2\xB3", false);
  row("FindText, absent (a whole scan)", "J_NotOnThePage", false);
  row("FindTextReverse, absent (a whole scan)", "J_NotOnThePage", true);
  return 0;
}
