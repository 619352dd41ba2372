#include "search/api_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "search/json_answer.h"

namespace zorvane {
namespace {

namespace dom = simdjson::dom;
namespace ja = json_answer;

constexpr std::string_view kFormat = "mtop API";
constexpr std::size_t kMaxCodeBytes = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The JSON inside "CALLBACK(...)" or "CALLBACK(...);"; empty when the body is not that.
std::string_view JsonpObject(std::string_view body, std::string_view callback) {
  body = Trimmed(body);
  if (body.substr(0, callback.size()) != callback) return {};
  body = Trimmed(body.substr(callback.size()));
  if (body.empty() || body.front() != '(') return {};
  body.remove_prefix(1);
  if (!body.empty() && body.back() == ';') body.remove_suffix(1);
  body = Trimmed(body);
  if (body.empty() || body.back() != ')') return {};
  body.remove_suffix(1);
  return body;
}

// ret[0] before its "::", printable ASCII only, at most 64 bytes.
std::string CodeOf(dom::element root) {
  std::string_view ret;
  const std::optional<dom::element> first = ja::At(root, "/ret/0");
  if (!first || first->get_string().get(ret) != simdjson::SUCCESS) return {};
  ret = ret.substr(0, ret.find("::"));
  std::string code;
  for (char c : ret.substr(0, kMaxCodeBytes)) code += (c > 0x20 && c < 0x7F) ? c : '?';
  return code;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool UrlHolds(dom::element root, std::string_view part) {
  std::string_view url;
  const std::optional<dom::element> found = ja::At(root, "/data/url");
  return found && found->get_string().get(url) == simdjson::SUCCESS &&
         url.find(part) != std::string_view::npos;
}

// The answer parsed and its code read: the root when it is a success, nullopt with the
// answer's kind and problem set otherwise.
std::optional<dom::element> ReadAnswer(const Bytes& body, std::string_view callback,
                                       ApiAnswer& answer) {
  ResultPage& page = answer.page;
  page.pageSize = kApiPageSize;
  if (static_cast<std::size_t>(BytesLength(body)) > ja::kMaxAnswerBytes) {
    page.problem = ja::Problem(kFormat, ja::TooLarge());
    page.formatChanged = true;
    return std::nullopt;
  }
  const std::string_view json = JsonpObject(body.View(), callback);
  if (json.empty()) {
    page.problem = ja::Problem(kFormat, ja::Lacks(std::string(callback) + "(...)"));
    return std::nullopt;
  }
  std::string error;
  const std::optional<dom::element> root = ja::Parse(json, error);
  if (!root) {
    page.problem = ja::Problem(kFormat, ja::Unparsed(error));
    page.formatChanged = true;
    return std::nullopt;
  }
  answer.code = CodeOf(*root);
  if (answer.code == "SUCCESS") return root;
  if (answer.code.empty()) {
    page.problem = ja::Problem(kFormat, ja::Lacks("ret"));
    page.formatChanged = true;
    return std::nullopt;
  }
  // "服务器答复 CODE"
  page.problem = ja::Problem(
      kFormat, JoinText({"\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8\xB4 ", Text(answer.code)}));
  if (StartsWith(answer.code, "FAIL_SYS_TOKEN_EMPTY") ||
      StartsWith(answer.code, "FAIL_SYS_TOKEN_EXOIRED") ||
      StartsWith(answer.code, "FAIL_SYS_TOKEN_EXPIRED")) {
    answer.tokenStale = true;
  } else if (StartsWith(answer.code, "RGV587_ERROR")) {
    page.kind = UrlHolds(*root, "login") ? PageKind::kLogin : PageKind::kCheck;
  } else if (StartsWith(answer.code, "FAIL_SYS_USER_VALIDATE")) {
    page.kind = PageKind::kCheck;
  }
  return std::nullopt;
}

}  // namespace

ApiAnswer ReadApiFirstPage(const Bytes& body, std::string_view callback) {
  ApiAnswer answer;
  const std::optional<dom::element> root = ReadAnswer(body, callback, answer);
  if (!root) return answer;
  ResultPage& page = answer.page;
  const std::optional<dom::element> total = ja::At(*root, "/data/mainInfo/totalResults");
  const std::optional<std::int64_t> count = total ? ja::IntegerOf(*total) : std::nullopt;
  if (!total) {
    page.problem = ja::Problem(kFormat, ja::Lacks("data.mainInfo.totalResults"));
  } else if (!count) {
    page.problem = ja::Problem(kFormat, ja::NotAnInteger("totalResults", *total));
  } else if (*count < 0) {
    page.problem = ja::Problem(kFormat, ja::OutOfRange("totalResults", *count));
  } else if (*count == 0) {
    page.kind = PageKind::kNoResult;
    return answer;
  } else {
    page.kind = PageKind::kResults;
    const std::int64_t pages = (*count - 1) / kApiPageSize + 1;
    page.pageCount = static_cast<std::int32_t>(pages < kApiMaxPages ? pages : kApiMaxPages);
    // As the markup's count: the pages announced beyond those the marketplace shows are named.
    if (pages > kApiMaxPages) {
      page.announcedPageCount = static_cast<std::int32_t>(std::min<std::int64_t>(pages, INT32_MAX));
    }
    return answer;
  }
  page.formatChanged = true;
  return answer;
}

bool ApiAsksForNewToken(const Bytes& body, std::string_view callback) {
  // A token answer is a few hundred bytes; a page of results is far longer and is not parsed
  // twice.
  constexpr std::int32_t kLongestTokenAnswer = 64 * 1024;
  if (BytesLength(body) > kLongestTokenAnswer ||
      body.View().find("FAIL_SYS_TOKEN_") == std::string_view::npos) {
    return false;
  }
  ApiAnswer answer;
  static_cast<void>(ReadAnswer(body, callback, answer));
  return answer.tokenStale;
}

ApiAnswer ReadApiSellers(const Bytes& body, std::string_view callback) {
  ApiAnswer answer;
  ResultPage& page = answer.page;
  page.pageSize = kApiPageSize;
  if (BytesLength(body) == 0) return answer;
  const std::optional<dom::element> root = ReadAnswer(body, callback, answer);
  if (!root) return answer;
  ja::ReadItems(
      *root,
      {"/data/itemsArray", "data.itemsArray", "/nick", "/userId", "/shopInfo/title", "/item_id",
       "/title", "/price", "/realSales", "/procity", "", "/shopInfo/url", "/isP4p", true},
      kFormat, page);
  return answer;
}

}  // namespace zorvane
