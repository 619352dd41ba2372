#include "app/batch_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

struct Case {
  const char* label;
  std::string_view list;
  std::vector<std::string> keywords;  // UTF-8
  std::string error;
};

std::vector<std::string> Utf8Keywords(const KeywordList& list) {
  std::vector<std::string> keywords;
  for (const BatchKeyword& keyword : list.keywords) keywords.push_back(keyword.utf8);
  return keywords;
}

TEST(BatchListTest, TrimsSkipsAndRefusesAsTheRunNeeds) {
  const Case cases[] = {
      {"one keyword a line, in order", "连衣裙\ndress\n", {"连衣裙", "dress"}, ""},
      {"the last line needs no line end", "a\nb", {"a", "b"}, ""},
      {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}, ""},
      {"spaces around are trimmed, inner ones kept", "  连衣裙 女 \t\n", {"连衣裙 女"}, ""},
      {"the ideographic space is trimmed too", "\xE3\x80\x80连衣裙\xE3\x80\x80\n", {"连衣裙"}, ""},
      {"blank lines and comments are skipped", "\n   \n# spring\n  # also\na\n", {"a"}, ""},
      {"a # inside a keyword stays", "a#1\n", {"a#1"}, ""},
      {"a repeat is searched once, after trimming", "a\n b \na \nb\n", {"a", "b"}, ""},
      {"a byte-order mark is skipped",
       "\xEF\xBB\xBF"
       "a\n",
       {"a"},
       ""},
      {"an empty list is no error", "", {}, ""},
      {"a zero byte makes it binary",
       std::string_view("a\nb\0c\n", 6),
       {},
       "LIST is not text: line 2 holds a zero byte"},
      {"bytes that are not UTF-8", "a\n\xC1\xBF\n", {}, "line 2 is not UTF-8 text"},
      {"GBK bytes are not UTF-8", "\xC1\xAC\xD2\xC2\xC8\xB9\n", {}, "line 1 is not UTF-8 text"},
      {"a cut-off sequence", "ok\n\xE8\xBF\n", {}, "line 2 is not UTF-8 text"},
      {"an overlong form", "\xE0\x81\x81\n", {}, "line 1 is not UTF-8 text"},
      {"an encoded surrogate", "\xED\xA0\x80\n", {}, "line 1 is not UTF-8 text"},
      {"a lone CR inside a line (old Mac line ends)",
       "ok\nshoes\r#\nx\n",
       {},
       "line 2 holds a control character (U+000D); a keyword is one line of plain text"},
      {"a tab inside a keyword",
       "\tred\tdress\t\n",
       {},
       "line 1 holds a control character (U+0009); a keyword is one line of plain text"},
      {"a bad line is refused even in a comment", "# \xFF\n", {}, "line 1 is not UTF-8 text"},
      {"a character code page 936 lacks, named by its number",
       "a\n裙子\xF0\x9F\x98\x80\n",
       {},
       "line 2: code page 936 has no character U+1F600 (\"\xF0\x9F\x98\x80\"); the search would "
       "send \"?\""},
      {"a character the code page has only a look-alike for",
       "\xE3\x8A\x80pi\n",
       {},
       "line 1: code page 936 has no character U+3280 (\"\xE3\x8A\x80\"); the search would send "
       "\"?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const KeywordList list = ReadKeywordList(c.list);
    EXPECT_EQ(list.error, c.error);
    EXPECT_EQ(Utf8Keywords(list), c.keywords);
  }
}

TEST(BatchListTest, KeywordsGoToTheSearchInCodePage936) {
  const KeywordList list = ReadKeywordList("连衣裙 女\ndress\n");
  ASSERT_EQ(list.keywords.size(), 2u);
  EXPECT_EQ(list.keywords[0].text.View(), "\xC1\xAC\xD2\xC2\xC8\xB9 \xC5\xAE");
  EXPECT_EQ(list.keywords[1].text.View(), "dress");
}

}  // namespace
}  // namespace zorvane
