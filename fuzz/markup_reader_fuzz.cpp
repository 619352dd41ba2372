// The markup reader on any bytes. Property: a first page is a result page, the no-result page or
// unrecognised, with a count only on a result page; the sellers are always exactly 40 passes,
// each id free of the character ">", and the places of the sellers found fall from the last seller
// to the first, never above the number of markers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/markup_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane;
  const Text page(std::string_view(reinterpret_cast<const char*>(data), size));
  const ResultPage first = ReadMarkupFirstPage(page);
  if (first.kind != PageKind::kResults && first.pageCount != 0) std::abort();
  if (first.kind == PageKind::kLogin || first.kind == PageKind::kCheck) std::abort();

  const ResultPage sellers = ReadMarkupSellers(page);
  if (sellers.items.size() != 40) std::abort();
  std::int32_t markers = 0;
  for (std::int32_t at = FindText(page, Text("J_WangWang")); at != -1;
       at = FindText(page, Text("J_WangWang"), at + 1)) {
    ++markers;
  }
  if ((markers == 0) != (sellers.kind == PageKind::kUnrecognised)) std::abort();
  std::int32_t previous = markers + 1;
  for (const SellerItem& item : sellers.items) {
    // Character by character: the byte ">" after a lead byte is the second half of a character.
    if (FindText(item.nick, Text(">")) != -1) std::abort();
    if (item.position == 0) continue;
    if (item.position < 0 || item.position >= previous) std::abort();
    previous = item.position;
  }
  return 0;
}
