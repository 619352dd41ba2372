/*
 * Reads the marketplace's JSON answers with simdjson and turns them into result pages. Parse gives
 * a root element from a thread-local parser, At follows JSON pointers from it, and ReadItems walks
 * the item array that an ItemFields names, building each SellerItem with NickText, IdText,
 * DisplayText and ReadItemFields. The other helpers build the problem texts put in `page.problem`.
 * Every element handed out points into the thread's parser, so it is valid only until the next
 * Parse on that thread.
 */
#include "search/json_answer.h"

#include <charconv>
#include <memory>
#include <string>

#include "platform/codepage/codepage.h"
#include "search/item_fields.h"
#include "text/fatal_error.h"

namespace zorvane::json_answer {
namespace {

namespace dom = simdjson::dom;

// A parser keeps the storage of the largest answer it read; past this, the next parse starts
// with a fresh one, so that one large answer does not hold its storage for the whole run.
constexpr std::size_t kKeptCapacity = 2 * 1024 * 1024;
// A nick longer than this is read as none: NickText gives an empty Text for it.
constexpr std::size_t kMaxNickBytes = 256;

// The parser may grow up to kMaxAnswerBytes, starting from the smallest document storage; failing
// even that is fatal through OutOfStorage.
std::unique_ptr<dom::parser> NewParser() {
  auto parser = std::make_unique<dom::parser>(kMaxAnswerBytes);
  if (parser->allocate(dom::MINIMAL_DOCUMENT_CAPACITY, kMaxDepth) != simdjson::SUCCESS) {
    OutOfStorage(dom::MINIMAL_DOCUMENT_CAPACITY);
  }
  return parser;
}

// C0 controls, DEL and the C1 controls, judged one UTF-16 unit at a time.
bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// Only a JSON string counts; a number, bool, object or a missing value gives nullopt.
std::optional<std::string_view> StringOf(std::optional<dom::element> value) {
  std::string_view text;
  if (!value || value->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

// A field's text as the answer writes it: a text as it is, a number in decimal (the shortest
// form that reads back the same, written in `scratch`); nullopt for anything else.
std::optional<std::string_view> FieldString(std::optional<dom::element> value,
                                            std::string& scratch) {
  if (!value) return std::nullopt;
  std::string_view text;
  if (value->get_string().get(text) == simdjson::SUCCESS) return text;
  std::int64_t whole = 0;
  std::uint64_t large = 0;
  double number = 0;
  // int64 is tried before uint64, so only values above INT64_MAX take the unsigned path. The view
  // returned may point into `scratch`, which is good only until the next call that writes it.
  if (value->get_int64().get(whole) == simdjson::SUCCESS) {
    scratch = std::to_string(whole);
  } else if (value->get_uint64().get(large) == simdjson::SUCCESS) {
    scratch = std::to_string(large);
  } else if (value->get_double().get(number) == simdjson::SUCCESS) {
    char digits[32];
    // With no format given, to_chars writes the shortest form that reads back the same: 1.5 gives
    // "1.5".
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    if (error != std::errc()) return std::nullopt;
    scratch.assign(digits, end);
  } else {
    return std::nullopt;
  }
  return scratch;
}

// A bool, or the texts or numbers true/false/1/0, give "1" or "0". Anything else, such as 2 or
// "yes", gives an empty text.
std::string AdvertisedText(std::optional<dom::element> value) {
  if (!value) return {};
  bool flag = false;
  if (value->get_bool().get(flag) == simdjson::SUCCESS) return flag ? "1" : "0";
  std::string scratch;
  const std::optional<std::string_view> text = FieldString(value, scratch);
  if (text == "true" || text == "1") return "1";
  if (text == "false" || text == "0") return "0";
  return {};
}

// The item fields of `entry` that `fields` names, into `item`. The item's members are walked
// once, each matched against the fields' pointers, rather than each pointer looked up on its
// own: a page holds about 45 items of 8 such fields.
void ReadItemFields(dom::element entry, const ItemFields& fields, SellerItem& item) {
  enum Slot { kItemId, kTitle, kPrice, kSales, kLocation, kItemUrl, kShopUrl, kAdvertised, kSlots };
  const std::string_view pointers[kSlots] = {fields.itemId,  fields.title,     fields.price,
                                             fields.sales,   fields.location,  fields.itemUrl,
                                             fields.shopUrl, fields.advertised};
  std::optional<dom::element> found[kSlots];
  dom::object members;
  if (entry.get_object().get(members) != simdjson::SUCCESS) return;
  for (const dom::key_value_pair member : members) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string_view pointer = pointers[slot];
      // "/key" itself, or "/key/..." inside it.
      if (pointer.size() <= member.key.size() || pointer[0] != '/' ||
          pointer.substr(1, member.key.size()) != member.key) {
        continue;
      }
      const std::string_view rest = pointer.substr(1 + member.key.size());
      if (rest.empty()) {
        found[slot] = member.value;
      } else if (rest[0] == '/') {
        found[slot] = At(member.value, rest);
      }
    }
  }
  // One scratch serves every slot; this works because ItemText and ItemUrl copy each value before
  // the next FieldString call overwrites it.
  std::string scratch;
  const auto text = [&](Slot slot, FieldForm form = FieldForm::kPlain) {
    const std::optional<std::string_view> value = FieldString(found[slot], scratch);
    return value ? ItemText(*value, FieldCode::kUtf8, form) : std::string();
  };
  const auto url = [&](Slot slot) {
    const std::optional<std::string_view> value = FieldString(found[slot], scratch);
    return value ? ItemUrl(*value) : std::string();
  };
  item.itemId = IdText(found[kItemId]).View();
  item.title = text(kTitle, fields.titleIsMarkup ? FieldForm::kMarkup : FieldForm::kPlain);
  item.price = text(kPrice);
  item.sales = text(kSales);
  item.location = text(kLocation);
  item.itemUrl = url(kItemUrl);
  item.shopUrl = url(kShopUrl);
  item.advertised = AdvertisedText(found[kAdvertised]);
}

}  // namespace

// The size bound is checked only after a parser is set up. A failed allocation is fatal, and any
// other parse error returns its message in `error`.
std::optional<dom::element> Parse(std::string_view json, std::string& error) {
  thread_local std::unique_ptr<dom::parser> parser;
  // For example, after a 5 MB answer the kept capacity is over 2 MB, so this call replaces the
  // parser before reading.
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

// Takes a JSON pointer such as "/data/mainInfo". Any lookup error, whether a missing key, a wrong
// type or a bad index, gives nullopt.
std::optional<dom::element> At(dom::element root, std::string_view pointer) {
  dom::element found;
  if (root.at_pointer(pointer).get(found) != simdjson::SUCCESS) return std::nullopt;
  return found;
}

// Takes a JSON integer, or a text that from_chars reads whole. "-3" gives -3, while "+3", " 3",
// "12a", 48.0 and "" give nullopt.
std::optional<std::int64_t> IntegerOf(dom::element value) {
  std::int64_t number = 0;
  if (value.get_int64().get(number) == simdjson::SUCCESS) return number;
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS || text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Gives an empty Text for a missing, empty, over-256-byte or control-bearing nick. The text is
// kept in code page 936 when it goes there and back unchanged.
Text NickText(std::optional<dom::element> value, std::string& asGiven) {
  asGiven.clear();
  const std::optional<std::string_view> utf8 = StringOf(value);
  if (!utf8 || utf8->empty() || utf8->size() > kMaxNickBytes) return Text();
  const std::u16string units = platform::DecodeCodePage(platform::CP_UTF8, *utf8);
  for (char16_t unit : units) {
    if (IsControl(unit)) return Text();
  }
  const std::string gbk = platform::EncodeCodePage(platform::CP_GBK, units);
  // The units are not empty here, so an empty encoding means the conversion failed.
  if (!gbk.empty() && platform::DecodeCodePage(platform::CP_GBK, gbk) == units) return Text(gbk);
  // A character that code page 936 lacks, or has only a best-fit stand-in for, does not come
  // back the same: it shows as "?" in the list, and the id as written goes to the files, where
  // a stand-in would name another seller. One character (a surrogate pair: two units) at a time.
  std::string shown;
  for (std::size_t i = 0; i < units.size();) {
    // A high surrogate with a unit after it is taken as a pair; one at the end is taken alone.
    const std::size_t length =
        units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() ? 2 : 1;
    const std::u16string one = units.substr(i, length);
    const std::string encoded = platform::EncodeCodePage(platform::CP_GBK, one);
    const bool whole = !encoded.empty() && platform::DecodeCodePage(platform::CP_GBK, encoded) == one;
    shown += whole ? encoded : "?";
    i += length;
  }
  // `asGiven` is set only on this path, so an empty `asGiven` means the 936 nick is the whole id.
  asGiven = platform::EncodeCodePage(platform::CP_UTF8, units);
  return Text(shown);
}

// Unlike NickText, there is no round-trip check: controls become spaces and the rest is encoded to
// 936 as the platform does.
Text DisplayText(std::optional<dom::element> value) {
  const std::optional<std::string_view> utf8 = StringOf(value);
  if (!utf8 || utf8->empty()) return Text();
  std::u16string units = platform::DecodeCodePage(platform::CP_UTF8, *utf8);
  for (char16_t& unit : units) {
    if (IsControl(unit)) unit = u' ';
  }
  return Text(platform::EncodeCodePage(platform::CP_GBK, units));
}

// Takes an unsigned JSON integer, or a text of 1 to 20 decimal digits kept as written. A negative
// number, a fraction or "12a" gives an empty Text.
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

// Problem wraps the format's name and a `what` in fixed texts; the functions below build the
// `what` parts.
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

// Shows at most 40 bytes of the minified value, each byte outside printable ASCII (non-ASCII bytes
// included, being negative chars) as '?', and "..." when more was written. The text "12a" shows as
// "12a" with its quotes.
Text NotAnInteger(std::string_view field, dom::element value) {
  constexpr std::size_t kMostShownBytes = 40;
  const std::string written = simdjson::minify(value);
  std::string shown;
  for (const char c : std::string_view(written).substr(0, kMostShownBytes)) {
    shown += c >= 0x20 && c < 0x7F ? c : '?';
  }
  if (written.size() > kMostShownBytes) shown += "...";
  // " 不是整数："
  return JoinText({Text(field), " \xB2\xBB\xCA\xC7\xD5\xFB\xCA\xFD\xA3\xBA", Text(shown)});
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

// The checks run in order: no array, an empty array, then too many entries. Each returns early
// with no items and `kind` left as the caller set it.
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
  // A format with no positive `mostItems` falls back on `page.pageSize`, which the caller must
  // have set. With a limit of 120 and 130 entries, the page gets TooManyItems(120).
  const std::int32_t most = fields.mostItems > 0 ? fields.mostItems : page.pageSize;
  if (items.size() > static_cast<std::size_t>(most)) {
    page.problem = Problem(format, TooManyItems(most));
    return;
  }
  // An empty pointer means the format has no such field.
  const auto field = [](dom::element item, std::string_view pointer) {
    return pointer.empty() ? std::nullopt : At(item, pointer);
  };
  page.items.reserve(items.size());
  bool anyNick = false;
  for (dom::element entry : items) {
    SellerItem item;
    item.nick = NickText(field(entry, fields.nick), item.nickAsGiven);
    item.sellerId = IdText(field(entry, fields.sellerId));
    if (!fields.shop.empty()) item.shop = DisplayText(field(entry, fields.shop));
    // Positions count every entry from 1 in array order, including items with no usable nick.
    item.position = static_cast<std::int32_t>(page.items.size()) + 1;
    ReadItemFields(entry, fields, item);
    anyNick = anyNick || !item.nick.IsEmpty();
    page.items.push_back(std::move(item));
  }
  // The items are kept either way, but the page is results only when at least one of them has a
  // nick.
  if (anyNick) {
    page.kind = PageKind::kResults;
  } else {
    page.problem = Problem(format, NoNick(fields.label));
  }
}

}  // namespace zorvane::json_answer
