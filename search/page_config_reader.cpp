#include "search/page_config_reader.h"

#include <string.h>

#include <optional>
#include <string>
#include <string_view>

#include "search/json_answer.h"

namespace zorvane {
namespace {

namespace dom = simdjson::dom;
namespace ja = json_answer;

constexpr std::string_view kFormat = "g_page_config";
constexpr std::string_view kObjectName = "g_page_config";
// What follows the object in the page's script; a page without it ends the script instead.
constexpr std::string_view kAfterObject = "g_srp_loadCss";
constexpr std::string_view kScriptEnd = "</script>";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `sought` in `page` from `from` on, or npos. glibc's memmem: a page is mostly the object
// itself, full of the letters the marker begins with, where a search by its first byte crawls.
std::size_t Find(std::string_view page, std::string_view sought, std::size_t from) {
  // memmem takes no null pointer, not even for no bytes: an empty page has none to search.
  if (from > page.size() || page.data() == nullptr) return std::string_view::npos;
  const void* found = memmem(page.data() + from, page.size() - from, sought.data(), sought.size());
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - page.data());
}

// The object's text: from the "{" after "g_page_config =" to the last "}" before what follows
// it in the script. Empty with `problem` set when the page has no such object.
std::string_view ObjectText(std::string_view page, Text& problem) {
  std::size_t at = Find(page, kObjectName, 0);
  if (at == std::string_view::npos) {
    problem = ja::Lacks(kObjectName);
    return {};
  }
  at += kObjectName.size();
  while (at < page.size() && IsBlank(page[at])) ++at;
  if (at < page.size() && page[at] == '=') ++at;
  while (at < page.size() && IsBlank(page[at])) ++at;
  if (at >= page.size() || page[at] != '{') {
    problem = ja::Lacks("g_page_config = {");
    return {};
  }
  std::size_t end = Find(page, kAfterObject, at);
  if (end == std::string_view::npos) end = Find(page, kScriptEnd, at);
  if (end == std::string_view::npos) {
    problem = ja::Lacks("g_srp_loadCss");
    return {};
  }
  // An object cut short has no "}" of its own: the parse names what is missing.
  const std::size_t close = page.rfind('}', end);
  return close == std::string_view::npos || close < at ? page.substr(at, end - at)
                                                       : page.substr(at, close - at + 1);
}

// The page's object, parsed; nullopt with `page.problem` set when there is none to read.
std::optional<dom::element> ReadObject(const Bytes& body, ResultPage& page) {
  Text problem;
  if (static_cast<std::size_t>(BytesLength(body)) > ja::kMaxAnswerBytes) {
    problem = ja::TooLarge();
  } else if (const std::string_view object = ObjectText(body.View(), problem); !object.empty()) {
    std::string error;
    if (std::optional<dom::element> root = ja::Parse(object, error)) return root;
    problem = ja::Unparsed(error);
  }
  page.problem = ja::Problem(kFormat, problem);
  // A page without the object may be a login page; one whose object cannot be read is not.
  page.formatChanged = HoldsPageConfig(body);
  return std::nullopt;
}

bool ShowsNoResult(dom::element root) {
  std::string_view status;
  const std::optional<dom::element> found = ja::At(root, "/mods/noresult/status");
  return found && found->get_string().get(status) == simdjson::SUCCESS && status == "show";
}

}  // namespace

bool HoldsPageConfig(const Bytes& body) {
  return Find(body.View(), kObjectName, 0) != std::string_view::npos;
}

ResultPage ReadPageConfigFirstPage(const Bytes& body) {
  ResultPage page;
  page.pageSize = kPageConfigPageSize;
  const std::optional<dom::element> root = ReadObject(body, page);
  if (!root) return page;
  if (ShowsNoResult(*root)) {
    page.kind = PageKind::kNoResult;
    return page;
  }
  const std::optional<dom::element> total = ja::At(*root, "/mods/pager/data/totalPage");
  const std::optional<std::int64_t> count = total ? ja::IntegerOf(*total) : std::nullopt;
  dom::array auctions;
  const std::optional<dom::element> items = ja::At(*root, "/mods/itemlist/data/auctions");
  const std::size_t itemCount =
      items && items->get_array().get(auctions) == simdjson::SUCCESS ? auctions.size() : 0;
  if (!total) {
    page.problem = ja::Problem(kFormat, ja::Lacks("mods.pager.data.totalPage"));
  } else if (!count) {
    page.problem = ja::Problem(kFormat, ja::NotAnInteger("totalPage", *total));
  } else if (*count < 0 || *count > kPageConfigMaxPages) {
    page.problem = ja::Problem(kFormat, ja::OutOfRange("totalPage", *count));
  } else if (*count == 0 && itemCount > 0) {
    // No page to walk beside results on this very page: the pager is not what it says.
    page.problem = ja::Problem(kFormat, JoinText({"totalPage 0\xA3\xAC\xB5\xAB\xD3\xD0 ",
                                                  ToText(static_cast<std::int32_t>(itemCount)),
                                                  " \xB8\xF6\xC9\xCC\xC6\xB7"}));
  } else {
    page.kind = PageKind::kResults;
    page.pageCount = static_cast<std::int32_t>(*count);
    return page;
  }
  page.formatChanged = true;
  return page;
}

ResultPage ReadPageConfigSellers(const Bytes& body) {
  ResultPage page;
  page.pageSize = kPageConfigPageSize;
  if (BytesLength(body) == 0) return page;
  const std::optional<dom::element> root = ReadObject(body, page);
  if (!root) return page;
  ja::ReadItems(*root,
                {"/mods/itemlist/data/auctions", "mods.itemlist.data.auctions", "/nick", "/user_id",
                 "", "/nid", "/raw_title", "/view_price", "/view_sales", "/item_loc", "/detail_url",
                 "/shopLink", ""},
                kFormat, page);
  return page;
}

PageConfigPlace ReadPageConfigPlace(const Bytes& body) {
  PageConfigPlace place;
  ResultPage unused;
  const std::optional<dom::element> root = ReadObject(body, unused);
  if (!root) return place;
  std::string_view keyword;
  if (const std::optional<dom::element> query = ja::At(*root, "/mods/itemlist/data/query");
      query && query->get_string().get(keyword) == simdjson::SUCCESS) {
    place.keyword = keyword;
  }
  const std::optional<dom::element> current = ja::At(*root, "/mods/pager/data/currentPage");
  const std::optional<std::int64_t> number = current ? ja::IntegerOf(*current) : std::nullopt;
  if (number && *number >= 1 && *number <= kPageConfigMaxPages) {
    place.page = static_cast<std::int32_t>(*number);
  }
  return place;
}

}  // namespace zorvane
