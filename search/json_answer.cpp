#include "search/json_answer.h"

#include <charconv>
#include <memory>
#include <string>

#include "platform/codepage/codepage.h"
#include "text/fatal_error.h"

namespace zorvane::json_answer {
namespace {

namespace dom = simdjson::dom;

// A parser keeps the storage of the largest answer it read; past this, the next parse starts
// with a fresh one, so that one large answer does not hold its storage for the whole run.
constexpr std::size_t kKeptCapacity = 2 * 1024 * 1024;
constexpr std::size_t kMaxNickBytes = 256;

std::unique_ptr<dom::parser> NewParser() {
  auto parser = std::make_unique<dom::parser>(kMaxAnswerBytes);
  if (parser->allocate(dom::MINIMAL_DOCUMENT_CAPACITY, kMaxDepth) != simdjson::SUCCESS) {
    OutOfStorage(dom::MINIMAL_DOCUMENT_CAPACITY);
  }
  return parser;
}

bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

std::optional<std::string_view> StringOf(std::optional<dom::element> value) {
  std::string_view text;
  if (!value || value->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

}  // namespace

std::optional<dom::element> Parse(std::string_view json, std::string& error) {
  thread_local std::unique_ptr<dom::parser> parser;
  if (!parser || parser->capacity() > kKeptCapacity) parser = NewParser();
  if (json.size() > kMaxAnswerBytes) {
    error = "larger than the bound";
    return std::nullopt;
  }
  dom::element root;
  const simdjson::error_code code = parser->parse(json.data(), json.size()).get(root);
  if (code == simdjson::MEMALLOC) OutOfStorage(json.size() + simdjson::SIMDJSON_PADDING);
  if (code != simdjson::SUCCESS) {
    error = simdjson::error_message(code);
    return std::nullopt;
  }
  return root;
}

std::optional<dom::element> At(dom::element root, std::string_view pointer) {
  dom::element found;
  if (root.at_pointer(pointer).get(found) != simdjson::SUCCESS) return std::nullopt;
  return found;
}

std::optional<std::int64_t> IntegerOf(dom::element value) {
  std::int64_t number = 0;
  if (value.get_int64().get(number) == simdjson::SUCCESS) return number;
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS || text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

Text NickText(std::optional<dom::element> value) {
  const std::optional<std::string_view> utf8 = StringOf(value);
  if (!utf8 || utf8->empty() || utf8->size() > kMaxNickBytes) return Text();
  const std::u16string units = platform::DecodeCodePage(platform::CP_UTF8, *utf8);
  for (char16_t unit : units) {
    if (IsControl(unit)) return Text();
  }
  // A character that code page 936 lacks, or has only a best-fit stand-in for, does not come
  // back the same: such an id would name another seller.
  const std::string gbk = platform::EncodeCodePage(platform::CP_GBK, units);
  if (gbk.empty() || platform::DecodeCodePage(platform::CP_GBK, gbk) != units) return Text();
  return Text(gbk);
}

Text DisplayText(std::optional<dom::element> value) {
  const std::optional<std::string_view> utf8 = StringOf(value);
  if (!utf8 || utf8->empty()) return Text();
  std::u16string units = platform::DecodeCodePage(platform::CP_UTF8, *utf8);
  for (char16_t& unit : units) {
    if (IsControl(unit)) unit = u' ';
  }
  return Text(platform::EncodeCodePage(platform::CP_GBK, units));
}

Text IdText(std::optional<dom::element> value) {
  if (!value) return Text();
  std::uint64_t number = 0;
  if (value->get_uint64().get(number) == simdjson::SUCCESS) return Text(std::to_string(number));
  const std::optional<std::string_view> text = StringOf(value);
  if (!text || text->empty() || text->size() > 20) return Text();
  for (char c : *text) {
    if (c < '0' || c > '9') return Text();
  }
  return Text(*text);
}

Text Problem(std::string_view format, const Text& what) {
  return JoinText({"\xD2\xB3\xC3\xE6\xB8\xF1\xCA\xBD ", Text(format), "\xA3\xBA", what});
}

Text Lacks(std::string_view field) { return JoinText({"\xC8\xB1\xC9\xD9 ", Text(field)}); }

Text Unparsed(std::string_view error) {
  return JoinText({"\xCE\xDE\xB7\xA8\xBD\xE2\xCE\xF6\xA3\xBA", Text(error)});
}

Text OutOfRange(std::string_view field, std::int64_t value) {
  return JoinText(
      {"\xB3\xAC\xB3\xF6\xB7\xB6\xCE\xA7\xA3\xBA", Text(field), " ", Text(std::to_string(value))});
}

Text TooLarge() { return Text("\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3\xA3\xAC\xCE\xB4\xBD\xE2\xCE\xF6"); }

Text TooManyItems(std::int32_t pageSize) {
  return JoinText(
      {"\xC9\xCC\xC6\xB7\xB6\xE0\xD3\xDA\xC3\xBF\xD2\xB3 ", ToText(pageSize), " \xB8\xF6"});
}

Text NoItems() { return Text("\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7"); }

Text NoNick(std::string_view field) {
  return JoinText(
      {Text(field), " \xB5\xC4\xC9\xCC\xC6\xB7\xB6\xBC\xC3\xBB\xD3\xD0\xC2\xF4\xBC\xD2 nick"});
}

void ReadItems(dom::element root, const ItemFields& fields, std::string_view format,
               ResultPage& page) {
  dom::array items;
  const std::optional<dom::element> found = At(root, fields.items);
  if (!found || found->get_array().get(items) != simdjson::SUCCESS) {
    page.problem = Problem(format, Lacks(fields.label));
    return;
  }
  if (items.size() == 0) {
    page.problem = Problem(format, NoItems());
    return;
  }
  const std::int32_t most = fields.mostItems > 0 ? fields.mostItems : page.pageSize;
  if (items.size() > static_cast<std::size_t>(most)) {
    page.problem = Problem(format, TooManyItems(most));
    return;
  }
  const auto field = [](dom::element item, std::string_view pointer) {
    return pointer.empty() ? std::nullopt : At(item, pointer);
  };
  bool anyNick = false;
  for (dom::element entry : items) {
    SellerItem item;
    item.nick = NickText(field(entry, fields.nick));
    item.sellerId = IdText(field(entry, fields.sellerId));
    if (!fields.shop.empty()) item.shop = DisplayText(field(entry, fields.shop));
    item.position = static_cast<std::int32_t>(page.items.size()) + 1;
    anyNick = anyNick || !item.nick.IsEmpty();
    page.items.push_back(std::move(item));
  }
  if (anyNick) {
    page.kind = PageKind::kResults;
  } else {
    page.problem = Problem(format, NoNick(fields.label));
  }
}

}  // namespace zorvane::json_answer
