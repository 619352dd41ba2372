// Where the pages of one search come from and how their answers are read: one source a format
// of the marketplace's answers. The walk (walk.h) asks the search page first; what that answer
// is chooses the source for the rest of the search.
#pragma once

#include <cstdint>
#include <memory>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane {

// One request as it went out, for whoever shows it.
struct PageRequest {
  Text encodedKeyword;          // the keyword as the address carries it
  Text address;                 // the address asked
  std::int32_t offset = 0;      // the offset of the page's first result
  std::int32_t nextOffset = 0;  // the offset of the page after it
};

struct FetchedPage {
  PageRequest request;
  Bytes body;  // empty when nothing came, or when the answer was cut short
  // With an empty body: what kept the answer out, when more is known than that none came (a
  // redirect not followed, an answer too long or too slow), code page 936; empty otherwise.
  Text problem;
};

class ResultSource {
 public:
  virtual ~ResultSource() = default;

  // Page `page` (1-based) of the walk. In a format whose first page (First) is page 1 itself,
  // the first Fetch(1) after it gives that answer again and asks nothing (in the API's format,
  // when that answer held results; one the marketplace asked to come back for is asked again).
  [[nodiscard]] virtual FetchedPage Fetch(std::int32_t page) = 0;

  // Whether Fetch(page) would send a request now.
  [[nodiscard]] virtual bool Asks(std::int32_t page) const = 0;

  // Whether First sends a request of its own, after the search page's.
  [[nodiscard]] virtual bool FirstAsks() const = 0;

  // The first page of this format, given the search page's answer that chose it: that answer
  // itself, or a request of the format's own.
  [[nodiscard]] virtual FetchedPage First(FetchedPage searchPage) = 0;

  // What a first page holds: its kind and, for kResults, the page count.
  [[nodiscard]] virtual ResultPage ReadFirst(const Bytes& body) const = 0;

  // A walked page's sellers, in the order they go into the list. kResults, or another kind
  // (with the items read, if any) when the page is none of this format's result pages. Empty
  // bytes (a page lost) give the empty items that the format's walk gives for a page with none.
  [[nodiscard]] virtual ResultPage ReadSellers(const Bytes& body) const = 0;
};

// The search page of `keyword` at `offset`, in a format of `pageSize` results a page: the
// address every search asks first (at offset 0), and the pages of the formats it serves itself.
// Fetched whole (FetchWhole), its problem noted when it came empty.
[[nodiscard]] FetchedPage FetchSearchPage(const Text& keyword, std::int32_t offset,
                                          std::int32_t pageSize);

// The formats the marketplace has written its search pages in.
enum class ResultFormat { kMarkup, kPageConfig, kApi };

// The format the search page `body` (as received: code page 936 for markup) is written in. The
// markup format when its reader finds a count or the no-result hint; otherwise the page-config
// format when the page holds "g_page_config", and the search API when it is the script-only
// page that calls it ("lib-mtop"); the markup format when no other one is recognised, so that
// its reader names what the page lacked.
//   RecogniseFormat(Bytes("<script src=\"lib-mtop.js\">")) == ResultFormat::kApi
[[nodiscard]] ResultFormat RecogniseFormat(const Bytes& body);

// The source for the rest of a search whose search page answered `searchPage`: the format that
// answer is written in (RecogniseFormat).
[[nodiscard]] std::unique_ptr<ResultSource> ChooseSource(const Text& keyword,
                                                         const FetchedPage& searchPage);

}  // namespace zorvane
