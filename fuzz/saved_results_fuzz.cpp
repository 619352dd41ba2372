// Arbitrary bytes as answers a browser saved: the first byte chooses the charset the caller
// names (none, gbk or utf-8), the text up to the first line feed is the request's address (a
// search page's or the search API's, often), the rest the body; each input is added twice, once
// more under another page of the same keyword. Nothing may crash or read outside its input; the
// searches keep their pages ascending and once each, and each nick once and never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "search/saved_results.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr std::string_view kHints[] = {"", "gbk", "utf-8"};
  zorvane::SavedResponse response;
  response.charset = kHints[data[0] % 3];
  const std::size_t newline = rest.find('\n');
  if (newline != std::string_view::npos) {
    response.address = rest.substr(0, newline);
    rest.remove_prefix(newline + 1);
  }
  response.body = rest;
  response.fileStem = "stem";
  zorvane::SavedSearches found;
  const bool taken = found.Add(response);
  response.address += "&s=40";
  (void)found.Add(response);
  if (!taken) return 0;
  for (const zorvane::SavedSearch& search : found.Searches()) {
    Check(!search.keyword.empty());
    for (std::size_t i = 1; i < search.pages.size(); ++i) {
      Check(search.pages[i - 1] < search.pages[i]);
    }
    std::unordered_set<std::string_view> nicks;
    for (const zorvane::SavedSeller& seller : search.sellers) {
      Check(!seller.item.nick.IsEmpty());
      Check(nicks.insert(seller.item.nick.View()).second);
    }
    Check(zorvane::MissingPages(search, 5).size() <= 5);
  }
  return 0;
}
