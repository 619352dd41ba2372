// A page the user's own browser was given, brought to the form Zorvane reads pages in: a result
// page saved from the browser ("网页，仅HTML" or "网页，完整"), its source pasted into a file, or
// a response body out of a HAR entry (web/har.h), as code page 936 text; and the keyword and
// result offset of the search address it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

struct SavedPage {
  std::string text;     // the page as code page 936 text (what it lacks: "?" a UTF-16 unit)
  std::string charset;  // what the bytes were read as: "gbk", "utf-8", "utf-16le", "utf-16be"
  // The address the browser saved it from (its "<!-- saved from url=(N)ADDRESS -->" line);
  // empty when the page names none.
  std::string address;
  // Why the bytes are no text: "neither UTF-8 nor code page 936 text (byte 17)", with the rest
  // empty; empty when they were read.
  std::string error;
};

// Reads the bytes of a saved page. The charset is, in this order: a byte order mark; UTF-16 when
// `charset` (a HAR entry's MIME type or the browser's decoding) names it, or, with no `charset`
// given, the page's own <meta charset="..."> or <meta http-equiv="Content-Type" content="...;
// charset=..."> within its first 4 KB does; UTF-8 when the bytes are all valid UTF-8, whatever
// is declared; code page 936 when they are that. Bytes that are neither are refused (`error`).
// Names of code page 936 (gbk, gb2312, gb18030, x-gbk, cp936) and of UTF-8 and UTF-16 are known;
// another name counts as none.
//   ReadSavedPage("<meta charset=\"utf-8\">\xE5\xBA\x97").text == "<meta
//   charset=\"utf-8\">\xB5\xEA"
[[nodiscard]] SavedPage ReadSavedPage(std::string_view bytes, std::string_view charset = {});

// The charset a MIME type names ("text/html; charset=GBK" -> "GBK"); empty when none.
[[nodiscard]] std::string_view CharsetOfMimeType(std::string_view mimeType);

struct SearchAddress {
  std::string keyword;      // UTF-8
  std::int64_t offset = 0;  // the `s` of the address: the offset of the page's first result
};

// The keyword (the `q` of the query, percent-decoded, "+" as a space; bytes that are no UTF-8
// read as code page 936) and the result offset (`s`, 0 when absent) of a search address of the
// marketplace: http or https, host s.taobao.com, path /search. nullopt for any other address
// and for one without a keyword.
//   ReadSearchAddress("https://s.taobao.com/search?q=%C1%AC%D2%C2%C8%B9&s=80")
//     -> {"连衣裙", 80}
[[nodiscard]] std::optional<SearchAddress> ReadSearchAddress(std::string_view address);

}  // namespace zorvane
