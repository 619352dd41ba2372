// The searches in what the user's browser received: result pages out of a HAR file's entries or
// saved as files, in any format the readers of this folder know, gathered per keyword into what
// a walk of that keyword would have found.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "search/result_page.h"

namespace zorvane {

// One answer the browser received, as a HAR entry or a saved file holds it.
struct SavedResponse {
  // The request's address (a search page or a call of the search API); empty for a saved page
  // that names none.
  std::string address;
  std::string body;  // the answer's bytes, or the text the browser decoded them into
  // What `body` is known to be in: "utf-8" for a HAR entry's decoded text, the MIME type's
  // charset for a HAR entry's own bytes; empty when the page itself is to tell (web/saved_page.h).
  std::string charset;
  // The keyword of a page whose address names none: the stem of its file's name (UTF-8).
  std::string fileStem;
};

// One seller as the saved pages show it, with the page it is on (1-based).
struct SavedSeller {
  SellerItem item;  // the nick is never empty
  std::int32_t page = 0;
};

// One keyword's search as the saved pages show it.
struct SavedSearch {
  std::string keyword;               // UTF-8
  bool keywordFromFileName = false;  // no page of it named its address
  bool noResult = false;             // a page said the keyword matches nothing, none showed results
  std::int32_t pageCount = 0;        // the largest count a page gave; 0 when none did
  std::vector<std::int32_t> pages;   // the result pages read, ascending, each once
  // Each nick once, pages in page order and a page's sellers in the order the format's walk
  // lists them; a nick met again keeps its first place.
  std::vector<SavedSeller> sellers;
};

// The first `limit` pages of `search` that are missing between 1 and its page count, ascending
// (a page's count is what a server announced: it is not listed whole).
//   MissingPages({.pageCount = 4, .pages = {1, 3}}, 10) == {2, 4}
[[nodiscard]] std::vector<std::int32_t> MissingPages(const SavedSearch& search, std::size_t limit);

// Gathers answers one at a time (a HAR's entries need not all be held at once) into searches.
//   SavedSearches found;
//   found.Add({"https://s.taobao.com/search?q=dress&s=40", page2Bytes, "", ""});  // true
//   found.Searches()[0].pages == {2}
class SavedSearches {
 public:
  // Reads `response`: a markup or page-config result page (or its no-result answer) at a search
  // address or with no address, or an answer of the search API at its call's address. Its
  // keyword and page come from the address: the search page's `q` and `s` / page size + 1, the
  // API call's `q` and `page`; with no address, the page's own keyword where it shows one (the
  // markup's search box, page-config's query) and its page number where it says it (page-config's
  // current page; else 1), and otherwise the keyword is `fileStem` and the page is 1.
  // A page already read for its keyword counts once (the first one read). True when the answer
  // was such a page; false for anything else (another address, the script-only search page, a
  // login wall or check, a page no reader recognises), which leaves nothing behind.
  bool Add(const SavedResponse& response);

  // The searches read so far, in the order their keywords were first met.
  [[nodiscard]] std::vector<SavedSearch> Searches() const;

  // Whether `address` is one whose answer Add may read: a search page or a call of the search
  // API (for picking a HAR's entries before their bodies are decoded).
  [[nodiscard]] static bool IsWanted(std::string_view address);

 private:
  struct Keyword {
    std::string keyword;
    bool fromFileName = true;
    bool noResult = false;
    std::int32_t pageCount = 0;
    std::map<std::int32_t, std::vector<SellerItem>> pages;
  };
  std::vector<Keyword> keywords_;
};

}  // namespace zorvane
