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

// Every code the API is known to answer with, and what it means. The codes and their meanings
// are those of the public mtop code catalogues and captures of 2023-2026; a code is matched
// whole ("FAIL_SYS_TOKEN_EXOIRED" is the API's own spelling).
struct CodeRule {
  std::string_view code;
  ApiAction action;
  PageKind kind;  // for kRead; kUnrecognised where the box names the code
  bool busy;      // a rate limit
};
constexpr CodeRule kCodeRules[] = {
    {"SUCCESS", ApiAction::kRead, PageKind::kResults, false},
    {"FAIL_SYS_TOKEN_EMPTY", ApiAction::kRenewToken, PageKind::kUnrecognised, false},
    {"FAIL_SYS_TOKEN_EXOIRED", ApiAction::kRenewToken, PageKind::kUnrecognised, false},
    {"FAIL_SYS_TOKEN_EXPIRED", ApiAction::kRenewToken, PageKind::kUnrecognised, false},
    // A wrong sign or Referer, or an anonymous token sent with login cookies: the browser's own
    // library clears the token and asks again.
    {"FAIL_SYS_ILLEGAL_ACCESS", ApiAction::kClearToken, PageKind::kUnrecognised, false},
    {"FAIL_SYS_TRAFFIC_LIMIT", ApiAction::kWait, PageKind::kUnrecognised, true},
    {"FAIL_SYS_SERVICE_FLOW_LIMIT", ApiAction::kWait, PageKind::kUnrecognised, true},
    {"FAIL_SYS_SESSION_EXPIRED", ApiAction::kRead, PageKind::kLogin, false},
    // The marketplace's verdict on automated access, given to logged-in visitors too, with a
    // punish address (or a login address) in data.url: a check, never a mere login.
    {"RGV587_ERROR", ApiAction::kRead, PageKind::kCheck, false},
    {"FAIL_SYS_USER_VALIDATE", ApiAction::kRead, PageKind::kCheck, false},
};

const CodeRule* RuleFor(std::string_view code) {
  for (const CodeRule& rule : kCodeRules) {
    // "SUCCESS" is read before this table is looked at.
    if (code == rule.code && rule.kind != PageKind::kResults) return &rule;
  }
  return nullptr;
}

std::string_view UrlOf(dom::element root) {
  std::string_view url;
  const std::optional<dom::element> found = ja::At(root, "/data/url");
  if (!found || found->get_string().get(url) != simdjson::SUCCESS) return {};
  return url;
}

// The address kept for the check: printable ASCII, at most 2 KB; empty otherwise.
Text CheckAddress(std::string_view url) {
  constexpr std::size_t kLongestAddress = 2048;
  if (url.size() > kLongestAddress) return Text();
  for (char c : url) {
    if (c <= 0x20 || c >= 0x7F) return Text();
  }
  return Text(url);
}

// The answer's code applied: the action, and the page's kind, problem and check address.
void ApplyCode(dom::element root, ApiAnswer& answer) {
  ResultPage& page = answer.page;
  // "服务器答复 CODE"
  page.problem = ja::Problem(
      kFormat, JoinText({"\xB7\xFE\xCE\xF1\xC6\xF7\xB4\xF0\xB8\xB4 ", Text(answer.code)}));
  const CodeRule* rule = RuleFor(answer.code);
  const std::string_view url = UrlOf(root);
  if (!rule) {
    if (url.find("login") != std::string_view::npos) page.kind = PageKind::kLogin;
    return;
  }
  answer.action = rule->action;
  page.kind = rule->kind;
  page.busy = rule->busy;
  if (page.kind == PageKind::kCheck) page.checkAddress = CheckAddress(url);
}

// A paging field: decimal digits with an optional "-", at most 20 bytes, given as a JSON integer
// or a text; nullopt otherwise.
std::optional<std::string> PagingField(dom::element mainInfo, std::string_view name) {
  dom::element value;
  if (mainInfo[name].get(value) != simdjson::SUCCESS) return std::nullopt;
  std::int64_t number = 0;
  if (value.get_int64().get(number) == simdjson::SUCCESS) return std::to_string(number);
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS || text.size() > 20) return std::nullopt;
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(text);
}

// The paging fields of data.mainInfo into `answer`; false, with the problem naming the first
// one lacking, when one is not there as a number.
bool ReadPaging(dom::element root, ApiAnswer& answer) {
  const std::optional<dom::element> mainInfo = ja::At(root, "/data/mainInfo");
  if (!mainInfo || !mainInfo->is_object()) {
    answer.page.problem = ja::Problem(kFormat, ja::Lacks("data.mainInfo"));
    return false;
  }
  const struct {
    std::string_view name;
    std::string ApiPaging::*field;
  } fields[] = {{"totalResults", &ApiPaging::totalResults},
                {"sourceS", &ApiPaging::sourceS},
                {"bcoffset", &ApiPaging::bcoffset},
                {"ntoffset", &ApiPaging::ntoffset}};
  for (const auto& field : fields) {
    std::optional<std::string> value = PagingField(*mainInfo, field.name);
    if (!value) {
      answer.page.problem =
          ja::Problem(kFormat, ja::Lacks("data.mainInfo." + std::string(field.name)));
      return false;
    }
    answer.paging.*field.field = std::move(*value);
  }
  return true;
}

// The answer parsed and its code read: the root when it is a success, nullopt with the
// answer's kind, action and problem set otherwise.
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
  ApplyCode(*root, answer);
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
  } else if (ReadPaging(*root, answer)) {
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

ApiAnswer ReadApiCode(const Bytes& body, std::string_view callback) {
  // An answer that asks for something is a few hundred bytes; a page of results is far longer
  // and is parsed once, by its reader.
  constexpr std::int32_t kLongestRequestAnswer = 64 * 1024;
  ApiAnswer answer;
  if (BytesLength(body) > kLongestRequestAnswer ||
      body.View().find("FAIL_SYS_") == std::string_view::npos) {
    return answer;
  }
  static_cast<void>(ReadAnswer(body, callback, answer));
  return answer;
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
       "/title", "/price", "/realSales", "/procity", "", "/shopInfo/url", "/isP4p", true,
       kApiMostEntries},
      kFormat, page);
  if (page.kind == PageKind::kResults && !ReadPaging(*root, answer)) {
    page.kind = PageKind::kUnrecognised;
  }
  return answer;
}

}  // namespace zorvane
