// zorvane --import run as the program it is, on files saved from a browser's walk of the
// simulator's pages: a HAR holding every format's answers, and saved pages.
#include "app/import.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/batch_output.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "platform/codepage/codepage.h"
#include "search/api_client.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane {
namespace {

namespace mk = marketplace;

// Gives page rules for one format and page size in kilobytes; the walks render their pages at 8,
// while the expected ids use the default size.
mk::PageRules Rules(mk::Format format, int pageKb = mk::kDefaultPageKb) {
  mk::PageRules rules;
  rules.format = format;
  rules.pageKb = pageKb;
  return rules;
}

// Reads a whole file as bytes; a file that cannot be opened reads as an empty string, so a missing
// output file compares unequal to any expected list of ids rather than stopping the test.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The simulator renders pages in code page GBK, while the saved ids and a browser's decoded text
// are UTF-8, so this decodes the GBK bytes and encodes the result again as UTF-8.
std::string Utf8FromGbk(std::string_view gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

// A JSON string's contents for the UTF-8 `text`, as a browser writes it into a HAR.
std::string JsonEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

// Standard base64 with padding: each group of up to three bytes becomes four characters, e.g. the
// two bytes "ab" are 0x616200, whose sextets 24, 22 and 8 give "YWI" and a final "=".
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    // Where the group ran out of bytes, its missing sextets are written as '=' rather than taken
    // from the zero bits.
    out += i + 1 < bytes.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[bits & 63] : '=';
  }
  return out;
}

// One HAR entry: the answer as the browser decoded it (text), or as its bytes (base64).
std::string Entry(const std::string& url, std::string_view bytes, std::string_view mimeType,
                  bool base64) {
  // A base64 entry adds the encoding field, which tells a HAR reader to decode the text into
  // bytes; a text entry holds the escaped string itself.
  const std::string content = base64 ? R"("text":")" + Base64(bytes) + R"(","encoding":"base64")"
                                     : R"("text":")" + JsonEscaped(bytes) + '"';
  return R"({"request":{"method":"GET","url":")" + url +
         R"("},"response":{"status":200,"content":{"mimeType":")" + std::string(mimeType) + "\"," +
         content + "}}}";
}

// The walk of `keyword` in the browser over `pages`, in `format`, with an unrelated entry after
// each page. Markup pages alternate between the browser's decoded text and the server's bytes.
std::string Walk(mk::Format format, const std::string& keyword, std::vector<int> pages) {
  // Pages follow the order given, so a list such as {1, 3, 2, 1} saves pages out of order and page
  // 1 twice.
  const mk::PageRules rules = Rules(format, 8);
  std::string entries;
  for (const int page : pages) {
    // Page n of a search starts at result (n - 1) times the format's results per page, the same
    // offset the expected ids use.
    const int offset = (page - 1) * mk::ResultsPerPage(format);
    if (format == mk::Format::kApi) {
      // The API's entry carries the address the search client builds for this keyword and page,
      // rather than a search page's URL.
      const std::string address(ApiAddress(ApiData(Text(keyword), page), "0123", 1).View());
      // Even pages go in as base64 and odd pages as text, so a walk of two or more pages exercises
      // both decodings.
      entries +=
          Entry(address, mk::RenderApiResults(mk::PageItems(keyword, offset, rules), kApiCallback),
                "application/javascript", page % 2 == 0);
    } else {
      const std::string address =
          "https://s.taobao.com/search?q=" + keyword + "&s=" + std::to_string(offset);
      const std::string bytes = mk::RenderPage(keyword, offset, rules);
      // As text, a markup page is what the browser decoded from GBK, hence UTF-8; as base64, or in
      // another format, the rendered bytes go in unchanged, under the charset the MIME type names
      // for that format.
      const bool base64 = page % 2 == 0;
      entries += Entry(
          address, base64 || format != mk::Format::kMarkup ? bytes : Utf8FromGbk(bytes),
          format == mk::Format::kMarkup ? "text/html; charset=gbk" : "text/html; charset=utf-8",
          base64);
    }
    // Every entry, the page's and the script's, ends in a comma, so walks can be joined by plain
    // concatenation; Har drops the last comma.
    entries += "," + Entry("https://g.alicdn.com/app.js", "var x;", "text/javascript", false) + ",";
  }
  return entries;
}

// Wraps the comma-terminated entries in a HAR log, cutting the trailing comma left by Walk.
std::string Har(const std::string& entries) {
  return R"({"log":{"version":"1.2","creator":{"name":"Firefox","version":"128.0"},"entries":[)" +
         entries.substr(0, entries.size() - 1) + "]}}";
}

// The ids a walk of `pages` lists, each once, one a line (UTF-8): the markup's walk lists a page
// last first.
std::string ExpectedIds(mk::Format format, const std::string& keyword, std::vector<int> pages) {
  // Pages are taken in the order passed, which the tests give ascending: the import is expected to
  // list a walk of {1, 3, 2, 1} as pages 1, 2, 3.
  std::string ids;
  std::unordered_set<std::string> seen;
  for (const int page : pages) {
    // The ids come from the default page size though the walks render at 8 kilobytes; the
    // comparison relies on a page's ids not changing with its size.
    std::vector<std::string> page_ids =
        mk::SellerIds(keyword, (page - 1) * mk::ResultsPerPage(format), Rules(format));
    if (format == mk::Format::kMarkup) std::reverse(page_ids.begin(), page_ids.end());
    for (const std::string& id : page_ids) {
      // insert reports true only the first time an id is seen, so an id repeated on a later or
      // revisited page keeps its first place.
      if (seen.insert(id).second) ids += Utf8FromGbk(id) + "\n";
    }
  }
  return ids;
}

// exit stays -1 when the program did not end by exiting, for instance when a signal killed it.
struct Ran {
  int exit = -1;
  std::string error;  // standard error
};

// Runs the batch program through the shell, each argument in single quotes so that a name with a
// space such as "my coat.txt" arrives as one argument; standard error goes to a file in the test's
// folder and is read back.
Ran Import(const std::vector<std::string>& arguments, const std::string& folder) {
  std::string command = ZORVANE_BATCH_PROGRAM;
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " 2>'" + folder + "/stderr'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder + "/stderr")};
}

class ImportTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zorvane-import-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Each input is made mode 0444, read-only, and the first test checks the HAR's time and size
  // afterwards, to show the import left its inputs as they were.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), 0444);
    return path;
  }

  std::string folder_;
};

TEST_F(ImportTest, AHarOfWalksInEveryFormatGivesEachSearchsFilesAsTheBatchRunWritesThem) {
  const std::string har = Write("walk.har", Har(Walk(mk::Format::kMarkup, "dress~3", {1, 3, 2, 1}) +
                                                Walk(mk::Format::kApi, "hat~4", {1, 2, 4}) +
                                                Walk(mk::Format::kPageConfig, "coat~2", {2, 1})));
  const std::string login = Write("login.html", mk::RenderLoginPage());
  // Kept to compare with the HAR's state after the import.
  struct stat before {};
  ASSERT_EQ(::stat(har.c_str(), &before), 0);
  const std::string out = folder_ + "/found";

  const Ran run = Import({"--import", har, login, "--out", out}, folder_);
  EXPECT_EQ(run.exit, 0) << run.error;
  // One file without results is named on standard error but does not fail the run when other files
  // hold results, so the exit code stays 0.
  EXPECT_NE(run.error.find(login + ": no result page in it"), std::string::npos) << run.error;
  EXPECT_EQ(run.error.find("walk.har:"), std::string::npos) << run.error;

  EXPECT_EQ(ReadFile(out + "/dress~3.txt"), ExpectedIds(mk::Format::kMarkup, "dress~3", {1, 2, 3}));
  EXPECT_EQ(ReadFile(out + "/hat~4.txt"), ExpectedIds(mk::Format::kApi, "hat~4", {1, 2, 4}));
  EXPECT_EQ(ReadFile(out + "/coat~2.txt"), ExpectedIds(mk::Format::kPageConfig, "coat~2", {1, 2}));

  std::string why;
  const auto rows = ParseSummary(ReadFile(out + "/summary.tsv"), &why);
  ASSERT_TRUE(rows) << why;
  ASSERT_EQ(rows->size(), 3u);
  // hat~4 has four pages but its walk saved pages 1, 2 and 4, so its row says page 3 is not in the
  // saved files; the other two searches saved every page and carry no message.
  const struct {
    std::string keyword;
    std::int32_t pages, walked;
    std::string message;
  } expected[] = {
      {"dress~3", 3, 3, ""}, {"hat~4", 4, 3, "第3页不在保存的文件中"}, {"coat~2", 2, 2, ""}};
  for (std::size_t i = 0; i < rows->size(); ++i) {
    SCOPED_TRACE(expected[i].keyword);
    const SummaryRow& row = (*rows)[i];
    EXPECT_EQ(row.keyword, expected[i].keyword);
    EXPECT_EQ(row.status, "ok");
    EXPECT_EQ(row.pages, expected[i].pages);
    EXPECT_EQ(row.pagesWalked, expected[i].walked);
    EXPECT_EQ(row.message, expected[i].message);
    EXPECT_EQ(row.file, expected[i].keyword + ".txt");
    const std::string ids = ReadFile(out + "/" + row.file);
    // The summary's count of distinct ids must match the number of lines in the search's .txt
    // file.
    EXPECT_EQ(row.distinctIds, std::count(ids.begin(), ids.end(), '\n'));
  }

  // The table: one row a seller, with its page and place; the API's answers carry the shop.
  std::vector<SellerRow> table;
  EXPECT_EQ(ReadSellerTable(ReadFile(out + "/hat~4.csv"),
                            [&table](const SellerRow& row) { table.push_back(row); }),
            "");
  ASSERT_FALSE(table.empty());
  // The first row is page 1, position 1, and the last comes from page 4, so page 3's gap does not
  // shift the rows of later pages.
  EXPECT_EQ(table.front().page, 1);
  EXPECT_EQ(table.front().position, 1);
  EXPECT_FALSE(table.front().sellerId.empty());
  EXPECT_FALSE(table.front().shop.empty());
  EXPECT_EQ(table.back().page, 4);
  // Every format's rows carry the item's fields as its reader gives them, and sellers.csv lists
  // the sellers of the three searches.
  SellerList sellers;
  // The flag marks the API walk, whose rows alone lack an item link and alone fill in whether an
  // item is advertised.
  for (const auto& [keyword, api] :
       {std::pair<std::string, bool>{"dress~3", false}, {"hat~4", true}, {"coat~2", false}}) {
    SCOPED_TRACE(keyword);
    std::vector<SellerRow> keywordRows;
    EXPECT_EQ(ReadSellerTable(ReadFile(out + "/" + keyword + ".csv"),
                              [&keywordRows](const SellerRow& row) { keywordRows.push_back(row); }),
              "");
    ASSERT_FALSE(keywordRows.empty());
    // Every row of all three searches goes into one seller list, whose sorted form must equal
    // sellers.csv byte for byte.
    for (const SellerRow& row : keywordRows) sellers.Add(row);
    const SellerRow& row = keywordRows.front();
    EXPECT_FALSE(row.itemId.empty() || row.title.empty() || row.price.empty() ||
                 row.sales.empty() || row.location.empty() || row.shopUrl.empty());
    EXPECT_EQ(row.itemUrl.empty(), api) << "the API's answers link no item";
    EXPECT_EQ(row.advertised.empty(), !api) << "the API's answers alone say what is advertised";
  }
  EXPECT_EQ(ReadFile(out + "/sellers.csv"), FormatSellerList(sellers.Sorted()));

  struct stat after {};
  ASSERT_EQ(::stat(har.c_str(), &after), 0);
  // Same modification time to the nanosecond and same size: the import did not write to the HAR.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_size, before.st_size);
}

TEST_F(ImportTest, ASavedPageGivesItsSearchAndAnImportAgainReplacesTheRow) {
  // The saved copy starts at offset 40 and its first line holds the page's address, so its search
  // is skirt~2 from page 2.
  const std::string page = mk::RenderPage("skirt~2", 40, Rules(mk::Format::kMarkup, 8));
  const std::string saved =
      Write("skirt.html",
            "<!-- saved from url=(0042)https://s.taobao.com/search?q=skirt~2&s=40 -->\n" + page);
  // A page's source pasted into a file: its keyword from its search box, as page 1.
  const std::string pasted =
      Write("my coat.txt", mk::RenderPage("coat~2", 0, Rules(mk::Format::kMarkup, 8)));
  const std::string out = folder_ + "/found";
  for (int time = 0; time < 2; ++time) {
    // With --quiet and both files holding a result page, each run exits 0 with empty standard
    // error.
    const Ran run = Import({"--import", saved, pasted, "--out", out, "--quiet"}, folder_);
    EXPECT_EQ(run.exit, 0) << run.error;
    EXPECT_EQ(run.error, "");
  }
  EXPECT_EQ(ReadFile(out + "/skirt~2.txt"), ExpectedIds(mk::Format::kMarkup, "skirt~2", {2}));
  EXPECT_EQ(ReadFile(out + "/coat~2.txt"), ExpectedIds(mk::Format::kMarkup, "coat~2", {1}));
  std::string why;
  const auto rows = ParseSummary(ReadFile(out + "/summary.tsv"), &why);
  ASSERT_TRUE(rows) << why;
  // The second run's rows replaced the first's rather than being appended, and each row names the
  // page its file did not hold: page 1 for skirt~2, page 2 for coat~2.
  ASSERT_EQ(rows->size(), 2u) << "the second import replaced the rows";
  EXPECT_EQ((*rows)[0].message, "第1页不在保存的文件中");
  EXPECT_EQ((*rows)[1].keyword, "coat~2");
  EXPECT_EQ((*rows)[1].message, "第2页不在保存的文件中");
}

// Files only partly readable, or whose bytes say otherwise than they declare: what can be read
// is read as what it is, and what cannot is told.
TEST_F(ImportTest, AFileReadInPartOrInAnotherCharsetThanItDeclaresIsReadAsItIsAndTold) {
  const std::string markup = mk::RenderPage("page~2", 0, Rules(mk::Format::kMarkup, 8));
  const std::string walk = Walk(mk::Format::kMarkup, "har~2", {1, 2});
  // Page 2 of the walk, with its base64 broken.
  const std::string brokenPage2 =
      R"({"request":{"url":"https://s.taobao.com/search?q=har~2&s=40"},"response":{"status":200,)"
      R"("content":{"mimeType":"text/html","text":"PGh0bWw+*&^","encoding":"base64"}}},)";
  // The whole walk of har~2's two pages; the cases below put a byte order mark before it or cut it
  // short.
  const std::string whole = Har(walk);
  // Each case imports one file into its own output folder, checks the ids and the single summary
  // row, and checks standard error against told, which is empty when nothing is to be reported.
  const struct {
    const char* label;
    std::string file;   // its name
    std::string bytes;
    std::string keyword;  // the search read from it
    std::string ids;
    std::string message;  // the row's
    std::string told;     // on standard error
  } cases[] = {
      {"a HAR that begins with a byte order mark", "bom.har", "\xEF\xBB\xBF" + whole, "har~2",
       ExpectedIds(mk::Format::kMarkup, "har~2", {1, 2}), "", ""},
      {"a HAR entry whose base64 is broken", "b64.har",
       Har(Walk(mk::Format::kMarkup, "har~2", {1}) + brokenPage2), "har~2",
       ExpectedIds(mk::Format::kMarkup, "har~2", {1}), "第2页不在保存的文件中；1个保存的页面无法读取",
       "b64.har: 1 saved answers of search pages could not be read (their base64 is broken)"},
      {"a HAR cut short after its first page", "cut.har",
       whole.substr(0, whole.find("s=40") + 100), "har~2",
       ExpectedIds(mk::Format::kMarkup, "har~2", {1}), "第2页不在保存的文件中",
       "cut.har: the HAR file is cut short or broken (no HAR file: "},
      {"UTF-8 bytes under <meta charset=gbk>", "utf8.html", Utf8FromGbk(markup), "page~2",
       ExpectedIds(mk::Format::kMarkup, "page~2", {1}), "第2页不在保存的文件中", ""},
      {"ids that code page 936 cannot hold, each kept as written", "emoji.html",
       "<html><script>g_page_config = {\"mods\":{\"pager\":{\"data\":{\"totalPage\":1,"
       "\"currentPage\":1}},\"itemlist\":{\"data\":{\"query\":\"emoji\",\"auctions\":["
       "{\"nick\":\"smile\\ud83d\\ude00\",\"user_id\":\"9\"},"
       "{\"nick\":\"smile\\ud83d\\ude01\",\"user_id\":\"10\"},"
       "{\"nick\":\"plain\",\"user_id\":\"11\"}]}}}};\ng_srp_loadCss();</script></html>",
       "emoji", "smile😀\nsmile😁\nplain\n",
       "2个旺旺含有代码页936没有的字符（窗口列表中显示为?），文件中按页面原样保存", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = folder_ + "/found-" + c.file;
    const Ran run = Import({"--import", Write(c.file, c.bytes), "--out", out, "--quiet"}, folder_);
    EXPECT_EQ(run.exit, 0) << run.error;
    // Standard error is empty exactly when the case expects nothing told; the find below then
    // searches for an empty string, which is found at 0 and always passes.
    EXPECT_EQ(run.error.empty(), c.told.empty()) << run.error;
    EXPECT_NE(run.error.find(c.told), std::string::npos) << run.error;
    EXPECT_EQ(ReadFile(out + "/" + c.keyword + ".txt"), c.ids);
    std::string why;
    const auto rows = ParseSummary(ReadFile(out + "/summary.tsv"), &why);
    ASSERT_TRUE(rows) << why;
    ASSERT_EQ(rows->size(), 1u) << "one search, with its own keyword";
    EXPECT_EQ((*rows)[0].keyword, c.keyword);
    EXPECT_EQ((*rows)[0].message, c.message);
  }
  // Bytes that are neither UTF-8 nor code page 936 are no page, and are told so.
  const std::string neither = Write("neither.html", markup + "\xFF\xFF");
  // Without --quiet, and with no readable page among its files, the run exits 1 and names the file
  // with the reason its bytes could not be read.
  const Ran run = Import({"--import", neither, "--out", folder_ + "/none"}, folder_);
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.error.find(neither + " (neither UTF-8 nor code page 936 text (byte "),
            std::string::npos)
      << run.error;
}

TEST_F(ImportTest, NothingIsWrittenWhenNoFileHoldsAResultPageOrOneCannotBeRead) {
  const std::string login = Write("login.html", mk::RenderLoginPage());
  const std::string broken =
      Write("broken.har", R"({"log":{"entries":[{"request":{"url":"http://a/)");
  const std::string page =
      Write("page.html", mk::RenderPage("a~2", 0, Rules(mk::Format::kMarkup, 8)));
  // Per case: the files given, the exit code expected (1 when no file held a result page, 2 when a
  // file could not be opened or is no regular file) and part of standard error.
  const struct {
    const char* label;
    std::vector<std::string> files;
    int exit;
    std::string error;
  } cases[] = {
      {"a login page and a broken HAR",
       {login, broken},
       1,
       "no result page in any file given; nothing written"},
      {"a file that is not there",
       {page, folder_ + "/none.har"},
       2,
       "cannot open " + folder_ + "/none.har"},
      {"a folder", {page, folder_}, 2, folder_ + " is no regular file"},
  };
  const std::string out = folder_ + "/found";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = {"--import"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    arguments.insert(arguments.end(), {"--out", out});
    const Ran run = Import(arguments, folder_);
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    // Every case writes into the same output folder, and whatever the cause, none is made.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The broken HAR's 47 bytes end inside the url's string, and the run names the file with that
  // reason at byte 47 before saying it holds no result page.
  const Ran run = Import({"--import", login, broken, "--out", out}, folder_);
  EXPECT_NE(
      run.error.find(broken + " (no HAR file: a string does not end at byte 47): no result page"),
      std::string::npos)
      << run.error;
}

}  // namespace
}  // namespace zorvane
