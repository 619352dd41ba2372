// The JSON inside the marketplace's newer answers (the page-config object and the search API's
// answer), for the readers of this folder: parsed with simdjson within bounds of size and
// nesting, numbers and texts taken the way those answers write them, texts converted to code
// page 936, and the texts that name what an answer lacked.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "search/result_page.h"
#include "text/text.h"

namespace zorvane::json_answer {

// An answer larger than this is not parsed at all; the marketplace's pages are below 1 MB.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;
// Arrays and objects nested deeper than this are refused; the answers nest about 10 deep.
inline constexpr std::size_t kMaxDepth = 64;

// `json` parsed, or nullopt with `error` set to what refused it (ASCII). The element lives
// until the next Parse on the same thread. Storage that cannot be had ends through OutOfStorage.
//   std::string error;  auto root = Parse(R"({"a":1})", error);  // root->is_object()
//   Parse("{\"a\":", error) == std::nullopt  // error names the truncation
[[nodiscard]] std::optional<simdjson::dom::element> Parse(std::string_view json,
                                                          std::string& error);

// The element at the JSON pointer `pointer` ("/mods/pager/data"), or nullopt when absent.
[[nodiscard]] std::optional<simdjson::dom::element> At(simdjson::dom::element root,
                                                       std::string_view pointer);

// The whole number a value holds, written as a JSON integer or as a text of decimal digits
// with an optional "-" ("1234"), the way the answers write counts; nullopt for anything else.
//   IntegerOf(`44`) == 44;  IntegerOf(`"44"`) == 44;  IntegerOf(`"4x"`) == std::nullopt
[[nodiscard]] std::optional<std::int64_t> IntegerOf(simdjson::dom::element value);

// A seller's Wangwang id (UTF-8) as code page 936 text. Empty when it is no usable id: not a
// text, empty, longer than 256 bytes, or holding a control character (U+0000..U+001F,
// U+007F..U+009F). A character that code page 936 lacks, or has only a best-fit stand-in for,
// becomes "?", and `asGiven` receives the id as written, so that no file names another seller;
// `asGiven` is left empty when the id comes back whole.
//   NickText(`"店铺a"`, given) == "\xB5\xEA\xC6\xCC" "a";  NickText(`"a\nb"`, given) == ""
//   NickText(`"a😀"`, given) == "a?", given == "a😀"
[[nodiscard]] Text NickText(std::optional<simdjson::dom::element> value, std::string& asGiven);

// A text shown beside a seller (a shop's name), as code page 936 text: a character that code
// page 936 lacks becomes "?", a control character a space; empty when the value is no text.
[[nodiscard]] Text DisplayText(std::optional<simdjson::dom::element> value);

// A numeric id (a seller's user id) written as digits or as a JSON integer, as its decimal
// digits; empty for anything else.
//   IdText(`"2201"`) == "2201";  IdText(`2201`) == "2201";  IdText(`"x"`) == ""
[[nodiscard]] Text IdText(std::optional<simdjson::dom::element> value);

// "页面格式 FORMAT：WHAT", code page 936: what a reader found lacking, for the box's text.
[[nodiscard]] Text Problem(std::string_view format, const Text& what);

// "缺少 FIELD" (code page 936).
[[nodiscard]] Text Lacks(std::string_view field);

// "无法解析：ERROR" (code page 936).
[[nodiscard]] Text Unparsed(std::string_view error);

// "超出范围：FIELD VALUE" (code page 936).
[[nodiscard]] Text OutOfRange(std::string_view field, std::int64_t value);

// "FIELD 不是整数：VALUE" (code page 936): a count that is there but no whole number (a
// fraction, a number too large for 64 bits, a word), with the value as the answer wrote it,
// its first 40 bytes, each byte that is no printable ASCII written "?".
//   NotAnInteger("totalResults", `12.5`) == "totalResults 不是整数：12.5"
[[nodiscard]] Text NotAnInteger(std::string_view field, simdjson::dom::element value);

// "页面过大，未解析" (code page 936).
[[nodiscard]] Text TooLarge();

// "商品多于每页 N 个" (code page 936).
[[nodiscard]] Text TooManyItems(std::int32_t pageSize);

// "没有商品" (code page 936).
[[nodiscard]] Text NoItems();

// "FIELD 的商品都没有卖家 nick" (code page 936).
[[nodiscard]] Text NoNick(std::string_view field);

// Where an answer keeps its items and each item's fields, as JSON pointers ("/nick"); an empty
// pointer for a field the format has not.
struct ItemFields {
  std::string_view items;  // the array, from the answer's root: "/data/itemsArray"
  std::string_view label;  // the array as the box names it: "data.itemsArray"
  std::string_view nick;
  std::string_view sellerId;
  std::string_view shop;
  // The item's own fields (search/item_fields.h).
  std::string_view itemId;
  std::string_view title;
  std::string_view price;
  std::string_view sales;
  std::string_view location;
  std::string_view itemUrl;
  std::string_view shopUrl;
  std::string_view advertised;  // true, "true", 1 or "1"; false, "false", 0 or "0"
  bool titleIsMarkup = false;   // the title highlights the keyword with tags
  // The most items a page may hold; 0: its pageSize. Past it the page is refused.
  std::int32_t mostItems = 0;
};

// Reads the items of `root` into `page` (whose pageSize is set), in page order, places 1 to n:
// kResults when one of them has a nick. Otherwise `page.problem` names, for `format`, what was
// lacking: the array, any item, room for its items (fields.mostItems, or one page), or a nick in
// any item.
//   ReadItems(root, {"/data/itemsArray", "data.itemsArray", "/nick", "/userId", ""}, "API", page)
void ReadItems(simdjson::dom::element root, const ItemFields& fields, std::string_view format,
               ResultPage& page);

}  // namespace zorvane::json_answer
