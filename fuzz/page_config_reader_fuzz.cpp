// Arbitrary bytes as a page-config page, read as a first page and as a walked page: nothing may
// crash or read outside its input; a first page's count is 0 to 100 and a page with results
// names no problem; a walked page holds at most 44 items, at places 1 to n in order, and is a
// result page exactly when one of them has a nick; no nick holds a control byte; every seller
// id is digits; every page that is no result names what it lacked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/page_config_reader.h"

using namespace zorvane;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckItems(const ResultPage& page, std::int32_t pageSize) {
  Check(page.pageSize == pageSize);
  Check(page.items.size() <= static_cast<std::size_t>(pageSize));
  bool anyNick = false;
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    const SellerItem& item = page.items[i];
    Check(item.position == static_cast<std::int32_t>(i) + 1);
    for (char c : item.nick.View()) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    for (char c : item.sellerId.View()) Check(c >= '0' && c <= '9');
    anyNick = anyNick || !item.nick.IsEmpty();
  }
  if (page.kind == PageKind::kResults) {
    Check(anyNick);
    Check(page.problem.IsEmpty());
  } else {
    Check(!page.problem.IsEmpty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes body(std::string_view(reinterpret_cast<const char*>(data), size));
  const ResultPage first = ReadPageConfigFirstPage(body);
  Check(first.items.empty());
  Check(first.pageCount >= 0 && first.pageCount <= kPageConfigMaxPages);
  if (first.kind == PageKind::kResults || first.kind == PageKind::kNoResult) {
    Check(first.problem.IsEmpty());
  } else {
    Check(first.kind == PageKind::kUnrecognised && !first.problem.IsEmpty());
  }
  const ResultPage sellers = ReadPageConfigSellers(body);
  Check(sellers.kind == PageKind::kResults || sellers.kind == PageKind::kUnrecognised);
  if (size > 0) CheckItems(sellers, kPageConfigPageSize);
  return 0;
}
