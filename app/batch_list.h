// The keyword list of a batch run, read and checked before any request is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace zorvane {

struct BatchKeyword {
  std::string utf8;  // as the list has it, trimmed
  Text text;         // the same in code page 936, as the window's keyword box holds it
};

struct KeywordList {
  std::vector<BatchKeyword> keywords;  // in list order, each once
  std::string error;                   // empty when the list can be searched
};

// Reads LIST: UTF-8 text, one keyword a line ("\n" or "\r\n"; a byte-order mark at the start is
// skipped). Spaces around a keyword (ASCII white space and the ideographic space U+3000) are
// trimmed; blank lines and lines that begin with "#" are skipped; a keyword met again is left
// out. The error names the first fault, and then there are no keywords:
//   a zero byte: "LIST is not text: line 3 holds a zero byte";
//   bytes that are not UTF-8: "line 3 is not UTF-8 text";
//   a control character inside a keyword (a lone CR, a tab):
//   "line 3 holds a control character (U+000D); a keyword is one line of plain text";
//   a character code page 936 lacks, which the window would send as "?":
//   "line 3: code page 936 has no character U+20AC (\"€\"); the search would send \"?\"".
// A list with no keyword is no error.
//   ReadKeywordList("连衣裙\n# spring\n\n 连衣裙 \n") -> one keyword, 连衣裙
[[nodiscard]] KeywordList ReadKeywordList(std::string_view bytes);

}  // namespace zorvane
