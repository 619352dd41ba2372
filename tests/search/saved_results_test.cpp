// Result pages the simulator renders in each format, handed over as a HAR's entries or saved
// files hold them, gathered into searches.
#include "search/saved_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/codepage/codepage.h"
#include "search/api_client.h"
#include "search/markup_reader.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane {
namespace {

namespace mk = marketplace;

// Answer renders pages at pageKb 4 while Expected asks for sellers at the default, so these tests
// rely on the seller ids not depending on pageKb.
mk::PageRules Rules(mk::Format format, int pageKb = mk::kDefaultPageKb) {
  mk::PageRules rules;
  rules.format = format;
  rules.pageKb = pageKb;
  return rules;
}

// Code page 936 bytes to UTF-8 through the platform's code pages, as a page the browser already
// decoded would appear.
std::string Utf8FromGbk(std::string_view gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

// The answer to page `page` of `keyword` in `format`, at the address the browser asked it.
SavedResponse Answer(mk::Format format, std::string_view keyword, int page) {
  const mk::PageRules rules = Rules(format, 4);
  // Pages count from 1: in page-config, 44 a page, page 4 sits at offset 132; in markup, 40 a
  // page, page 2 sits at 40.
  const int offset = (page - 1) * mk::ResultsPerPage(format);
  SavedResponse response;
  if (format == mk::Format::kApi) {
    // The API address comes from ApiAddress with the page inside its data; the body is the item
    // list at this offset wrapped in kApiCallback.
    response.address = ApiAddress(ApiData(Text(keyword), page), "", 1700000000000).View();
    response.body = mk::RenderApiResults(mk::PageItems(keyword, offset, rules), kApiCallback);
  } else {
    // The keyword goes into q unescaped and the offset into s, from which SavedSearches takes
    // keyword and page back.
    response.address =
        "https://s.taobao.com/search?q=" + std::string(keyword) + "&s=" + std::to_string(offset);
    response.body = mk::RenderPage(keyword, offset, rules);
  }
  return response;
}

// The sellers a walk of `pages` lists, each once: the markup's walk lists a page last first.
std::vector<std::string> Expected(mk::Format format, std::string_view keyword, int pages) {
  const mk::PageRules rules = Rules(format);
  std::vector<std::string> sellers;
  std::unordered_set<std::string> seen;
  for (int page = 1; page <= pages; ++page) {
    std::vector<std::string> ids =
        mk::SellerIds(keyword, (page - 1) * mk::ResultsPerPage(format), rules);
    // Reversed within each page only, so the pages themselves still come in order.
    if (format == mk::Format::kMarkup) std::reverse(ids.begin(), ids.end());
    for (std::string& id : ids) {
      if (seen.insert(id).second) sellers.push_back(std::move(id));
    }
  }
  return sellers;
}

std::vector<std::string> Nicks(const SavedSearch& search) {
  std::vector<std::string> nicks;
  for (const SavedSeller& seller : search.sellers) nicks.emplace_back(seller.item.nick.View());
  return nicks;
}

// Pages are added as 1, 3, 1, 2; the search must hold each page once, sorted, with sellers in the
// order a walk of pages 1 to 3 gives.
TEST(SavedSearchesTest, EachFormatsPagesComeInPageOrderEachOnceWithEachSellerOnce) {
  const struct {
    const char* label;
    mk::Format format;
  } formats[] = {{"markup", mk::Format::kMarkup},
                 {"page-config", mk::Format::kPageConfig},
                 {"the search API's answers", mk::Format::kApi}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.label);
    const std::string keyword = "dress~3";
    SavedSearches found;
    // Walked back and forth: page 1 is met twice, page 3 before page 2.
    for (const int page : {1, 3, 1, 2}) EXPECT_TRUE(found.Add(Answer(f.format, keyword, page)));
    const std::vector<SavedSearch> searches = found.Searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].keyword, keyword);
    EXPECT_FALSE(searches[0].keywordFromFileName);
    EXPECT_EQ(searches[0].pageCount, 3);
    EXPECT_EQ(searches[0].pages, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(Nicks(searches[0]), Expected(f.format, keyword, 3));
    // Up to 10 missing pages may be named and none is, since pages 1 to 3 cover the count of 3.
    EXPECT_TRUE(MissingPages(searches[0], 10).empty());
  }
}

TEST(SavedSearchesTest, EachKeywordIsASearchOfItsOwnAndMissingPagesAreNamed) {
  SavedSearches found;
  EXPECT_TRUE(found.Add(Answer(mk::Format::kMarkup, "coat~5", 2)));
  EXPECT_TRUE(found.Add(Answer(mk::Format::kApi, "hat~2", 1)));
  EXPECT_TRUE(found.Add(Answer(mk::Format::kMarkup, "coat~5", 4)));
  // The sellers before the clashing answer, to show the later Add changed none of them.
  const std::vector<SavedSeller> before = found.Searches()[0].sellers;
  // The same address once more, answered otherwise this time: the page read first stays.
  SavedResponse again = Answer(mk::Format::kMarkup, "coat~5", 2);
  again.body = Answer(mk::Format::kMarkup, "other~5", 2).body;
  // Add returns true for the repeat even though it changes nothing.
  EXPECT_TRUE(found.Add(again));
  const std::vector<SavedSearch> searches = found.Searches();
  ASSERT_EQ(searches.size(), 2u);
  ASSERT_EQ(searches[0].sellers.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(searches[0].sellers[i].item.nick == before[i].item.nick) << i;
  }
  EXPECT_EQ(searches[0].keyword, "coat~5");
  EXPECT_EQ(searches[0].pages, (std::vector<std::int32_t>{2, 4}));
  // Missing pages run from 1 to coat~5's count of 5, skipping the read pages 2 and 4; the second
  // argument caps how many are named, so 2 gives just 1 and 3.
  EXPECT_EQ(MissingPages(searches[0], 10), (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_EQ(MissingPages(searches[0], 2), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(searches[1].keyword, "hat~2");
  EXPECT_EQ(MissingPages(searches[1], 10), (std::vector<std::int32_t>{2}));
  // The seller of page 2 that page 4 shows again keeps its page.
  for (const SavedSeller& seller : searches[0].sellers)
    EXPECT_TRUE(seller.page == 2 || seller.page == 4);
  // Page 2 was added before page 4, so the first seller listed is one of page 2.
  EXPECT_EQ(searches[0].sellers.front().page, 2);
}

TEST(SavedSearchesTest, TheKeywordAndPageComeFromTheAddressWhereverTheFileKeepsIt) {
  // page2 is markup at offset 40, page 2 at 40 a page; config4 is page-config at offset 132, page
  // 4 at 44 a page.
  const std::string page2 = mk::RenderPage("skirt~4", 40, Rules(mk::Format::kMarkup, 4));
  // Each response below lists address, body, charset and file name. Without an address,
  // page-config takes its object's own query and current page, while markup takes its search box's
  // keyword and calls the page 1, though page2 sits at offset 40.
  const std::string config4 = mk::RenderPage("skirt~4", 132, Rules(mk::Format::kPageConfig, 4));
  const struct {
    const char* label;
    SavedResponse response;
    std::string keyword;
    bool fromFileName;
    std::int32_t page;
  } cases[] = {
      {"a page saved whole names its address",
       {"", "<!-- saved from url=(0042)https://s.taobao.com/search?q=skirt~4&s=40 -->\r\n" + page2,
        "", "stem"},
       "skirt~4",
       false,
       2},
      {"the browser decoded it (a HAR's text): its charset wins over the page's",
       {"https://s.taobao.com/search?q=%E8%A3%99&s=40", Utf8FromGbk(page2), "utf-8", "stem"},
       "裙",
       false,
       2},
      {"page-config: the offset counts 44 a page",
       {"http://s.taobao.com/search?q=skirt&s=132", config4, "", "stem"},
       "skirt",
       false,
       4},
      {"page-config without an address: its own query and current page",
       {"", config4, "", "stem"},
       "skirt~4",
       false,
       4},
      {"markup without an address: its search box's keyword, page 1",
       {"", page2, "", "stem"},
       "skirt~4",
       false,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SavedSearches found;
    // In the saved-whole case the number in parentheses, 0042, is the length of the address after
    // it: 42 characters.
    ASSERT_TRUE(found.Add(c.response));
    const std::vector<SavedSearch> searches = found.Searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].keyword, c.keyword);
    EXPECT_EQ(searches[0].keywordFromFileName, c.fromFileName);
    EXPECT_EQ(searches[0].pages, std::vector<std::int32_t>{c.page});
    EXPECT_EQ(searches[0].pageCount, 4);
    EXPECT_FALSE(searches[0].sellers.empty());
  }
}

// Renaming the box to name="x" hides the keyword, so with no address the file name becomes it,
// flagged as such, and the page is taken as 1.
TEST(SavedSearchesTest, APageThatShowsNoKeywordTakesTheFilesName) {
  std::string page = mk::RenderPage("skirt~4", 40, Rules(mk::Format::kMarkup, 4));
  const std::size_t box = page.find("name=\"q\"");
  ASSERT_NE(box, std::string::npos);
  page.replace(box, 8, "name=\"x\"");
  SavedSearches found;
  ASSERT_TRUE(found.Add({"", page, "", "skirt saved"}));
  EXPECT_EQ(found.Searches()[0].keyword, "skirt saved");
  EXPECT_TRUE(found.Searches()[0].keywordFromFileName);
  EXPECT_EQ(found.Searches()[0].pages, std::vector<std::int32_t>{1});
}

// References &amp;, &quot;, &lt; and numeric ones to ASCII such as &#95; and &#x3C; are undone;
// one past ASCII stays as written, a lone & stays, and a blank, missing or unclosed value gives an
// empty keyword.
TEST(MarkupKeywordTest, TheSearchBoxValueWithItsReferencesUndone) {
  const struct {
    const char* label;
    const char* page;
    const char* keyword;
  } cases[] = {
      {"plain", R"(<input id="q" name="q" value="dress" />)", "dress"},
      {"references", R"(<input name="q" value="a&amp;b&#95;c&#x3C;&quot;&lt;">)", "a&b_c<\"<"},
      {"a reference beyond ASCII stays", R"(<input name="q" value="&#20320;">)", "&#20320;"},
      {"a lone ampersand", R"(<input name="q" value="a & b">)", "a & b"},
      {"blank", R"(<input name="q" value="  ">)", ""},
      {"no value", R"(<input name="q">)", ""},
      {"no box", R"(<input name="s" value="x">)", ""},
      {"a value that never closes", R"(<input name="q" value="abc>)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::string(ReadMarkupKeyword(Text(c.page)).View()), c.keyword);
  }
}

TEST(SavedSearchesTest, PageConfigPagesAreNumberedBy44) {
  // Page 11 sits at offset 440, which 40 a page would make page 12.
  SavedSearches found;
  ASSERT_TRUE(found.Add(Answer(mk::Format::kPageConfig, "skirt~12", 11)));
  EXPECT_EQ(found.Searches()[0].pages, std::vector<std::int32_t>{11});
}

// Each response is refused: Add returns false and no search is made. An offset of 999999999999 is
// too big for any page; an API failure, or an API body at a search address, gives nothing either.
TEST(SavedSearchesTest, WhatHoldsNoResultPageLeavesNothing) {
  const std::string page = mk::RenderPage("shoe~2", 0, Rules(mk::Format::kMarkup, 4));
  std::string pageWithoutBox = page;
  // With the box renamed and address and file name empty, nothing gives a keyword.
  pageWithoutBox.replace(pageWithoutBox.find("name=\"q\""), 8, "name=\"x\"");
  const struct {
    const char* label;
    SavedResponse response;
  } cases[] = {
      {"another address", {"https://g.alicdn.com/app.js", page, "", "x"}},
      {"the script-only search page",
       {"https://s.taobao.com/search?q=a", mk::RenderScriptOnlyPage(), "", "x"}},
      {"a slider check", {"https://s.taobao.com/search?q=a", mk::RenderSliderCheckPage(), "", "x"}},
      {"a login page with no address", {"", mk::RenderLoginPage(), "", "x"}},
      {"an empty file", {"", "", "", "x"}},
      {"an API answer saying the token is old",
       {Answer(mk::Format::kApi, "a", 1).address,
        mk::RenderApiFailure(kApiCallback, "FAIL_SYS_TOKEN_EXOIRED::x", ""), "", "x"}},
      {"an API answer at a search address",
       {"https://s.taobao.com/search?q=a", Answer(mk::Format::kApi, "a", 1).body, "", "x"}},
      {"an offset beyond any walk",
       {"https://s.taobao.com/search?q=a&s=999999999999", page, "", "x"}},
      {"no keyword in the address, the page or the file name", {"", pageWithoutBox, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SavedSearches found;
    EXPECT_FALSE(found.Add(c.response));
    EXPECT_TRUE(found.Searches().empty());
  }
}

// A no-result answer is accepted as a search marked noResult with no pages and no sellers; the two
// keywords differ, so each is a search of its own.
TEST(SavedSearchesTest, TheNoResultAnswerIsASearchWithoutPages) {
  SavedSearches found;
  // The simulator takes keywords as code page 936 bytes.
  EXPECT_TRUE(found.Add(Answer(mk::Format::kMarkup, mk::GbkFromUtf8("无结果"), 1)));
  EXPECT_TRUE(found.Add(Answer(mk::Format::kPageConfig, mk::GbkFromUtf8("x无结果"), 1)));
  const std::vector<SavedSearch> searches = found.Searches();
  ASSERT_EQ(searches.size(), 2u);
  for (const SavedSearch& search : searches) {
    EXPECT_TRUE(search.noResult);
    EXPECT_TRUE(search.pages.empty());
    EXPECT_TRUE(search.sellers.empty());
  }
}

// IsWanted is static and takes just an address: a search address and an address from ApiAddress
// are wanted, another path on the search host or another API method is not.
TEST(SavedSearchesTest, PicksTheAddressesWhoseAnswersItReads) {
  EXPECT_TRUE(SavedSearches::IsWanted("https://s.taobao.com/search?q=a&s=40"));
  EXPECT_TRUE(SavedSearches::IsWanted(Answer(mk::Format::kApi, "a", 2).address));
  EXPECT_FALSE(SavedSearches::IsWanted("https://s.taobao.com/favicon.ico"));
  EXPECT_FALSE(
      SavedSearches::IsWanted("https://h5api.m.taobao.com/h5/mtop.user.getusersimple/1.0/"));
}

}  // namespace
}  // namespace zorvane
