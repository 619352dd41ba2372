#include "search/saved_results.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/codepage/codepage.h"
#include "search/api_client.h"
#include "search/api_reader.h"
#include "search/json_answer.h"
#include "search/markup_reader.h"
#include "search/page_config_reader.h"
#include "search/result_source.h"
#include "web/saved_page.h"

namespace zorvane {
namespace {

// A page number beyond any search the marketplace shows: an address asking for it is no walk's.
constexpr std::int64_t kMaxPage = 1'000'000;

struct AddressParts {
  std::string_view host;
  std::string_view path;
  std::string_view query;
};

AddressParts SplitAddress(std::string_view address) {
  AddressParts parts;
  if (const std::size_t hash = address.find('#'); hash != std::string_view::npos) {
    address = address.substr(0, hash);
  }
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return parts;
  address.remove_prefix(scheme + 3);
  const std::size_t pathStart = address.find_first_of("/?");
  parts.host = address.substr(0, pathStart);
  if (const std::size_t colon = parts.host.find(':'); colon != std::string_view::npos) {
    parts.host = parts.host.substr(0, colon);
  }
  if (pathStart == std::string_view::npos) return parts;
  address.remove_prefix(pathStart);
  const std::size_t question = address.find('?');
  parts.path = address.substr(0, question);
  if (question != std::string_view::npos) parts.query = address.substr(question + 1);
  return parts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the query's parameter `name`, percent-decoded ("+" as a space); nullopt when
// the query has none.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    const std::string_view raw = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const int high = raw[i] == '%' && i + 2 < raw.size() ? HexDigit(raw[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(raw[i + 2]) : -1;
      if (low >= 0) {
        value += static_cast<char>(high * 16 + low);
        i += 2;
      } else {
        value += raw[i] == '+' ? ' ' : raw[i];
      }
    }
    return value;
  }
  return std::nullopt;
}

bool IsApiAddress(std::string_view address) {
  const AddressParts parts = SplitAddress(address);
  return parts.host == kApiHost &&
         parts.path.starts_with("/h5/mtop.relationrecommend.wirelessrecommend.recommend/");
}

struct ApiCall {
  std::string keyword;  // UTF-8
  std::int32_t page = 0;
  std::string callback;
};

// The keyword and page of a call of the search API (ApiData's `params` inside the address's
// `data`), and the callback its answer is wrapped in; nullopt when the address is no such call.
std::optional<ApiCall> ReadApiCall(std::string_view address) {
  if (!IsApiAddress(address)) return std::nullopt;
  const std::string_view query = SplitAddress(address).query;
  const std::optional<std::string> data = QueryValue(query, "data");
  if (!data) return std::nullopt;
  std::string error;
  std::optional<simdjson::dom::element> root = json_answer::Parse(*data, error);
  if (!root) return std::nullopt;
  const std::optional<simdjson::dom::element> paramsText = json_answer::At(*root, "/params");
  if (!paramsText || !paramsText->is_string()) return std::nullopt;
  // The next Parse reuses the storage that `root` lives in: the text is copied out first.
  const std::string params(paramsText->get_string().value_unsafe());
  std::optional<simdjson::dom::element> inner = json_answer::Parse(params, error);
  if (!inner) return std::nullopt;
  const std::optional<simdjson::dom::element> q = json_answer::At(*inner, "/q");
  const std::optional<simdjson::dom::element> page = json_answer::At(*inner, "/page");
  if (!q || !q->is_string() || !page) return std::nullopt;
  const std::optional<std::int64_t> number = json_answer::IntegerOf(*page);
  if (!number || *number < 1 || *number > kMaxPage) return std::nullopt;
  ApiCall call;
  call.keyword = std::string(q->get_string().value_unsafe());
  if (call.keyword.empty()) return std::nullopt;
  call.page = static_cast<std::int32_t>(*number);
  call.callback = QueryValue(query, "callback").value_or(std::string(kApiCallback));
  return call;
}

// `body` as UTF-8, as the readers of the JSON formats take it, given what ReadSavedPage found it
// to be in.
std::string Utf8Body(std::string_view body, const SavedPage& page) {
  if (page.charset == "utf-8") {
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    return std::string(body);
  }
  if (page.charset == "utf-16le" || page.charset == "utf-16be") {
    const bool little = page.charset == "utf-16le";
    std::u16string units;
    units.reserve(body.size() / 2);
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
      const auto a = static_cast<unsigned char>(body[i]);
      const auto b = static_cast<unsigned char>(body[i + 1]);
      units += static_cast<char16_t>(little ? a | b << 8 : b | a << 8);
    }
    if (!units.empty() && units.front() == u'\xFEFF') units.erase(0, 1);
    return platform::EncodeCodePage(platform::CP_UTF8, units);
  }
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, page.text));
}

// What one answer shows: its kind (kResults, kNoResult, or another kind for none of them), the
// count it gives and its sellers.
struct ReadAnswer {
  ResultFormat format = ResultFormat::kMarkup;
  PageConfigPlace place;  // the page's own keyword (UTF-8) and page number, where it says them
  PageKind kind = PageKind::kUnrecognised;
  std::int32_t pageCount = 0;
  std::int32_t pageSize = 0;
  std::vector<SellerItem> items;
};

ReadAnswer FromPages(const ResultPage& first, ResultPage sellers, std::int32_t pageSize) {
  ReadAnswer read;
  read.pageSize = pageSize;
  if (sellers.kind == PageKind::kResults) {
    read.kind = PageKind::kResults;
    if (first.kind == PageKind::kResults) read.pageCount = first.pageCount;
    read.items = std::move(sellers.items);
  } else if (first.kind == PageKind::kNoResult) {
    read.kind = PageKind::kNoResult;
  }
  return read;
}

ReadAnswer ReadSearchPage(const SavedResponse& response, const SavedPage& page) {
  const Text text(page.text);
  switch (RecogniseFormat(Bytes(page.text))) {
    case ResultFormat::kMarkup: {
      ReadAnswer read =
          FromPages(ReadMarkupFirstPage(text), ReadMarkupSellers(text), kMarkupPageSize);
      // The markup's search box shows the keyword; no page of it says its own number.
      read.place.keyword = platform::EncodeCodePage(
          platform::CP_UTF8,
          platform::DecodeCodePage(platform::CP_GBK, ReadMarkupKeyword(text).View()));
      return read;
    }
    case ResultFormat::kPageConfig: {
      const Bytes body(Utf8Body(response.body, page));
      ReadAnswer read = FromPages(ReadPageConfigFirstPage(body), ReadPageConfigSellers(body),
                                  kPageConfigPageSize);
      read.format = ResultFormat::kPageConfig;
      read.place = ReadPageConfigPlace(body);
      return read;
    }
    case ResultFormat::kApi:
      break;  // the script-only page: its results come from the API's answers
  }
  return {};
}

}  // namespace

std::vector<std::int32_t> MissingPages(const SavedSearch& search, std::size_t limit) {
  std::vector<std::int32_t> missing;
  std::size_t next = 0;  // into search.pages, which is ascending
  for (std::int32_t page = 1; page <= search.pageCount && missing.size() < limit; ++page) {
    while (next < search.pages.size() && search.pages[next] < page) ++next;
    if (next < search.pages.size() && search.pages[next] == page) continue;
    missing.push_back(page);
  }
  return missing;
}

bool SavedSearches::IsWanted(std::string_view address) {
  return IsApiAddress(address) || ReadSearchAddress(address).has_value();
}

bool SavedSearches::Add(const SavedResponse& response) {
  const SavedPage page = ReadSavedPage(response.body, response.charset);
  ReadAnswer read;
  std::string keyword;
  bool fromFileName = false;
  std::int64_t pageNumber = 1;
  if (std::optional<ApiCall> call = ReadApiCall(response.address)) {
    const Bytes body(Utf8Body(response.body, page));
    const ApiAnswer first = ReadApiFirstPage(body, call->callback);
    read = FromPages(first.page, ReadApiSellers(body, call->callback).page, kApiPageSize);
    keyword = std::move(call->keyword);
    pageNumber = call->page;
  } else {
    // A page saved whole names its address in the file; a HAR entry's address wins over it.
    const std::string& address = response.address.empty() ? page.address : response.address;
    std::optional<SearchAddress> search;
    if (!address.empty()) {
      search = ReadSearchAddress(address);
      if (!search) return false;
    }
    read = ReadSearchPage(response, page);
    if (read.kind != PageKind::kResults && read.kind != PageKind::kNoResult) return false;
    if (search) {
      if (search->offset < 0 || search->offset / read.pageSize >= kMaxPage) return false;
      keyword = std::move(search->keyword);
      pageNumber = search->offset / read.pageSize + 1;
    } else if (!read.place.keyword.empty()) {
      keyword = std::move(read.place.keyword);
      if (read.place.page > 0) pageNumber = read.place.page;
    } else {
      keyword = response.fileStem;
      fromFileName = true;
    }
  }
  if (read.kind != PageKind::kResults && read.kind != PageKind::kNoResult) return false;
  if (keyword.empty()) return false;

  auto found = std::find_if(keywords_.begin(), keywords_.end(),
                            [&keyword](const Keyword& k) { return k.keyword == keyword; });
  if (found == keywords_.end()) {
    keywords_.push_back({});
    found = keywords_.end() - 1;
    found->keyword = std::move(keyword);
  }
  found->fromFileName = found->fromFileName && fromFileName;
  if (read.kind == PageKind::kNoResult) {
    found->noResult = true;
    return true;
  }
  found->pageCount = std::max(found->pageCount, read.pageCount);
  std::vector<SellerItem> items;
  for (SellerItem& item : read.items) {
    if (!item.nick.IsEmpty()) items.push_back(std::move(item));
  }
  found->pages.emplace(static_cast<std::int32_t>(pageNumber), std::move(items));
  return true;
}

std::vector<SavedSearch> SavedSearches::Searches() const {
  std::vector<SavedSearch> searches;
  for (const Keyword& keyword : keywords_) {
    SavedSearch search;
    search.keyword = keyword.keyword;
    search.keywordFromFileName = keyword.fromFileName;
    search.noResult = keyword.noResult && keyword.pages.empty();
    search.pageCount = keyword.pageCount;
    // An id that code page 936 cannot hold is told apart by the id as written, not by the
    // list's "?" form of it.
    std::unordered_set<std::string> seen;
    for (const auto& [number, items] : keyword.pages) {
      search.pages.push_back(number);
      for (const SellerItem& item : items) {
        std::string id = item.nickAsGiven.empty() ? "936:" + std::string(item.nick.View())
                                                  : "utf8:" + item.nickAsGiven;
        if (seen.insert(std::move(id)).second) search.sellers.push_back({item, number});
      }
    }
    searches.push_back(std::move(search));
  }
  return searches;
}

}  // namespace zorvane
