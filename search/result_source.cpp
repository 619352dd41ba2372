#include "search/result_source.h"

#include <utility>

#include "search/markup_reader.h"
#include "search/search_address.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

// The result pages written as markup, asked at offsets of 40.
class MarkupSource final : public ResultSource {
 public:
  explicit MarkupSource(Text keyword) : keyword_(std::move(keyword)) {}

  FetchedPage Fetch(std::int32_t page) override {
    return FetchSearchPage(keyword_, (page - 1) * kMarkupPageSize, kMarkupPageSize);
  }
  FetchedPage First(FetchedPage searchPage) override { return searchPage; }
  ResultPage ReadFirst(const Bytes& body) const override {
    return ReadMarkupFirstPage(ToText(body));
  }
  ResultPage ReadSellers(const Bytes& body) const override {
    return ReadMarkupSellers(ToText(body));
  }

 private:
  Text keyword_;
};

}  // namespace

FetchedPage FetchSearchPage(const Text& keyword, std::int32_t offset, std::int32_t pageSize) {
  FetchedPage fetched;
  fetched.request.encodedKeyword = EncodeKeyword(keyword);
  fetched.request.offset = offset;
  fetched.request.nextOffset = offset + pageSize;
  fetched.request.address = SearchAddress(fetched.request.encodedKeyword, offset);
  // The fetch may rewrite the address it is given; a search address has nothing it would
  // change. A page cut short is no page: its sellers would be missing without a sign.
  Text address = fetched.request.address;
  fetched.body = FetchWhole(address);
  return fetched;
}

std::unique_ptr<ResultSource> ChooseSource(const Text& keyword, const FetchedPage& searchPage) {
  static_cast<void>(searchPage);  // every page is read as markup until another format is known
  return std::make_unique<MarkupSource>(keyword);
}

}  // namespace zorvane
