#include "search/result_source.h"

#include <optional>
#include <utility>

#include "search/api_client.h"
#include "search/api_reader.h"
#include "search/markup_reader.h"
#include "search/page_config_reader.h"
#include "search/search_address.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

// The first page kept for the walk's page 1, given once.
FetchedPage TakeFirstPage(std::optional<FetchedPage>& kept) {
  FetchedPage page = std::move(*kept);
  kept.reset();
  return page;
}

// The result pages written as markup, asked at offsets of 40.
class MarkupSource final : public ResultSource {
 public:
  explicit MarkupSource(Text keyword) : keyword_(std::move(keyword)) {}

  // The count's request and the walk's first page are both asked, as the window always has.
  FetchedPage Fetch(std::int32_t page) override {
    return FetchSearchPage(keyword_, (page - 1) * kMarkupPageSize, kMarkupPageSize);
  }
  bool Asks(std::int32_t) const override { return true; }
  bool FirstAsks() const override { return false; }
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

// The result pages whose results sit in the script's page-config object, asked at offsets of
// 44 at the same address.
class PageConfigSource final : public ResultSource {
 public:
  explicit PageConfigSource(Text keyword) : keyword_(std::move(keyword)) {}

  // Page 1 is the search page's answer, which is not asked again.
  FetchedPage Fetch(std::int32_t page) override {
    if (page == 1 && firstPage_) return TakeFirstPage(firstPage_);
    return FetchSearchPage(keyword_, (page - 1) * kPageConfigPageSize, kPageConfigPageSize);
  }
  bool Asks(std::int32_t page) const override { return page != 1 || !firstPage_; }
  bool FirstAsks() const override { return false; }
  FetchedPage First(FetchedPage searchPage) override {
    searchPage.request.nextOffset = kPageConfigPageSize;
    firstPage_ = searchPage;
    return searchPage;
  }
  ResultPage ReadFirst(const Bytes& body) const override { return ReadPageConfigFirstPage(body); }
  ResultPage ReadSellers(const Bytes& body) const override { return ReadPageConfigSellers(body); }

 private:
  Text keyword_;
  std::optional<FetchedPage> firstPage_;
};

// The search API of the script-only search page, 48 results a page.
class ApiSource final : public ResultSource {
 public:
  explicit ApiSource(Text keyword) : keyword_(std::move(keyword)) {}

  // Page 1 is the first call's answer, which is not asked again when it held results; each
  // later page carries the paging fields of the answer before it.
  FetchedPage Fetch(std::int32_t page) override {
    if (page == 1 && firstPage_) return TakeFirstPage(firstPage_);
    FetchedPage fetched = FetchApiPage(keyword_, page, page > 1 ? paging_ : std::nullopt);
    static_cast<void>(Answered(fetched.body));
    return fetched;
  }
  bool Asks(std::int32_t page) const override { return page != 1 || !firstPage_; }
  bool FirstAsks() const override { return true; }
  FetchedPage First(FetchedPage) override {
    FetchedPage fetched = FetchApiPage(keyword_, 1, std::nullopt);
    if (Answered(fetched.body)) firstPage_ = fetched;
    return fetched;
  }
  ResultPage ReadFirst(const Bytes& body) const override {
    return ReadApiFirstPage(body, kApiCallback).page;
  }
  ResultPage ReadSellers(const Bytes& body) const override {
    return ReadApiSellers(body, kApiCallback).page;
  }

 private:
  // Notes, from a page of results, the paging fields for the next; true for such a page.
  bool Answered(const Bytes& body) {
    ApiAnswer read = ReadApiFirstPage(body, kApiCallback);
    if (read.page.kind != PageKind::kResults) return false;
    paging_ = std::move(read.paging);
    return true;
  }

  Text keyword_;
  std::optional<FetchedPage> firstPage_;
  std::optional<ApiPaging> paging_;
};

// The search page of the API's time holds only scripts, among them the library that calls the
// API ("lib-mtop"), and no result.
bool IsScriptOnlySearchPage(const Bytes& body) {
  return body.View().find("lib-mtop") != std::string_view::npos;
}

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
  fetched.body = FetchWhole(address, &fetched.problem);
  return fetched;
}

ResultFormat RecogniseFormat(const Bytes& body) {
  // The markup's own signs come first: its pages carry a page-config object of their own in
  // their scripts, with no seller in it.
  if (ReadMarkupFirstPage(ToText(body)).kind == PageKind::kUnrecognised) {
    if (HoldsPageConfig(body)) return ResultFormat::kPageConfig;
    if (IsScriptOnlySearchPage(body)) return ResultFormat::kApi;
  }
  return ResultFormat::kMarkup;
}

std::unique_ptr<ResultSource> ChooseSource(const Text& keyword, const FetchedPage& searchPage) {
  switch (RecogniseFormat(searchPage.body)) {
    case ResultFormat::kPageConfig:
      return std::make_unique<PageConfigSource>(keyword);
    case ResultFormat::kApi:
      return std::make_unique<ApiSource>(keyword);
    case ResultFormat::kMarkup:
      break;
  }
  return std::make_unique<MarkupSource>(keyword);
}

}  // namespace zorvane
