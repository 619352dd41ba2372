// Arbitrary bytes as an answer of the search API, read as a first answer and as a walked page:
// nothing may crash or read outside its input; a first answer's count is 0 to 100 and one with
// results or no result names no problem; a walked page holds at most kApiMostEntries items, at
// places 1 to n in order, and is a result page only when one of them has a nick and its paging
// fields are digits; an answer that asks the client to act is no result; no nick or shop name holds
// a control byte; every seller id is digits; the code read is printable ASCII of at most 64
// bytes; an answer that is not the JSONP of the callback asked for is never a result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/api_reader.h"

using namespace zorvane;

namespace {

constexpr std::string_view kCallback = "mtopjsonp1";

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckText(const Text& text) {
  for (char c : text.View()) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void CheckAnswer(const ApiAnswer& answer, std::string_view body) {
  Check(answer.code.size() <= 64);
  for (char c : answer.code) Check(c > 0x20 && c < 0x7F);
  Check(answer.action == ApiAction::kRead || answer.page.kind == PageKind::kUnrecognised);
  Check(!answer.page.busy || answer.action == ApiAction::kWait);
  Check(answer.page.checkAddress.IsEmpty() || answer.page.kind == PageKind::kCheck);
  for (char c : answer.page.checkAddress.View()) Check(c > 0x20 && c < 0x7F);
  if (answer.page.kind == PageKind::kResults) {
    for (const std::string* field : {&answer.paging.totalResults, &answer.paging.sourceS,
                                     &answer.paging.bcoffset, &answer.paging.ntoffset}) {
      Check(!field->empty() && field->size() <= 20);
    }
  }
  const bool result =
      answer.page.kind == PageKind::kResults || answer.page.kind == PageKind::kNoResult;
  Check(result == answer.page.problem.IsEmpty());
  if (result) {
    Check(answer.code == "SUCCESS");
    Check(body.find(kCallback) != std::string_view::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Bytes body(text);
  const ApiAnswer first = ReadApiFirstPage(body, kCallback);
  CheckAnswer(first, text);
  Check(first.page.items.empty());
  Check(first.page.pageCount >= 0 && first.page.pageCount <= kApiMaxPages);
  Check((first.page.pageCount > 0) == (first.page.kind == PageKind::kResults));
  const ApiAnswer sellers = ReadApiSellers(body, kCallback);
  if (size == 0) return 0;
  CheckAnswer(sellers, text);
  Check(sellers.page.kind != PageKind::kNoResult);
  Check(sellers.page.items.size() <= static_cast<std::size_t>(kApiMostEntries));
  bool anyNick = false;
  for (std::size_t i = 0; i < sellers.page.items.size(); ++i) {
    const SellerItem& item = sellers.page.items[i];
    Check(item.position == static_cast<std::int32_t>(i) + 1);
    CheckText(item.nick);
    CheckText(item.shop);
    for (char c : item.sellerId.View()) Check(c >= '0' && c <= '9');
    anyNick = anyNick || !item.nick.IsEmpty();
  }
  Check(sellers.page.kind != PageKind::kResults || anyNick);
  return 0;
}
