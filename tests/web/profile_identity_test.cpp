// The identity a browser presents, from version records written here as the browsers write them
// (made-up profiles under a temporary folder; no real profile is read).
#include "web/profile_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary root, created in SetUp and removed with everything under it in
// TearDown.
class ProfileVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zorvane-identity-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    root_ = folder;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A profile of `browser` whose version record holds `record` (nullptr: none is written).
  BrowserProfile Profile(Browser browser, const char* record) {
    const std::string userData = root_ + "/" + std::string(BrowserName(browser));
    const std::string folder = browser == Browser::kOpera ? userData : userData + "/Default";
    // Cases reuse the same browser's folder (kFirefox four times, kChrome three), so it is cleared
    // to keep a record from one case out of the next.
    fs::remove_all(userData);
    fs::create_directories(folder);
    if (record != nullptr) {
      const std::string file =
          browser == Browser::kFirefox ? folder + "/compatibility.ini" : userData + "/Last Version";
      std::ofstream(file, std::ios::binary) << record;
    }
    // Only the profile folder is created; the cookie file named here is never written.
    return {browser, "test", folder, folder + "/Cookies"};
  }

  std::string root_;
};

// Only a dotted version with a major above 0 and nothing after it is accepted. kFirefox's
// LastVersion counts only under [Compatibility], and the part before '_' must itself be a version.
// The first case yields "147.0.2".
TEST_F(ProfileVersionTest, ReadsTheVersionTheBrowserRecordedAndNothingElse) {
  // Nothing but digits, yet the case expects no version, so a record this large is refused by its
  // size alone.
  const std::string big(1 << 20, '1');
  const struct {
    const char* label;
    Browser browser;
    const char* record;
    std::optional<std::string> version;
  } cases[] = {
      {"Firefox's LastVersion, before the build's date", Browser::kFirefox,
       "[Compatibility]\r\nLastVersion=147.0.2_20260109093025/20260109093025\r\n"
       "LastOSABI=Linux_x86_64-gcc3\r\n",
       "147.0.2"},
      {"Firefox's LastVersion in another section", Browser::kFirefox,
       "[Other]\nLastVersion=147.0_1/1\n", std::nullopt},
      {"Firefox's LastVersion that is no version", Browser::kFirefox,
       "[Compatibility]\nLastVersion=nightly_1/1\n", std::nullopt},
      {"Firefox's LastVersion with more after the number", Browser::kFirefox,
       "[Compatibility]\nLastVersion=147.0a1x_1/1\n", std::nullopt},
      {"Chromium's Last Version", Browser::kChromium, "131.0.6778.85", "131.0.6778.85"},
      {"Edge's, with a line end", Browser::kEdge, "131.0.2903.86\n", "131.0.2903.86"},
      {"Opera's, in its own folder", Browser::kOpera, "115.0.5322.77", "115.0.5322.77"},
      {"no record", Browser::kChrome, nullptr, std::nullopt},
      {"an empty record", Browser::kChrome, "", std::nullopt},
      {"a record of 1 MB", Browser::kChrome, big.c_str(), std::nullopt},
      {"not a version", Browser::kBrave, "<html>", std::nullopt},
      {"a version with words after it", Browser::kBrave, "131.0 beta", std::nullopt},
      {"a major of 0", Browser::kVivaldi, "0.9", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ProfileBrowserVersion(Profile(c.browser, c.record)), c.version);
  }
}

TEST(IdentityOfTest, IsTheIdentityEachBrowserSendsOnLinux) {
  const std::string chrome131 =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
      "Safari/537.36";
  const struct {
    const char* label;
    Browser browser;
    const char* version;
    std::string userAgent;
    std::string secChUa;
  } cases[] = {
      {"Firefox", Browser::kFirefox, "147.0.2",
       "Mozilla/5.0 (X11; Linux x86_64; rv:147.0) Gecko/20100101 Firefox/147.0", ""},
      {"Chrome 131", Browser::kChrome, "131.0.6778.85", chrome131,
       R"("Google Chrome";v="131", "Chromium";v="131", "Not_A Brand";v="24")"},
      {"Chrome 120: another order and made-up version", Browser::kChrome, "120.0.6099.109",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
       "Safari/537.36",
       R"("Not_A Brand";v="8", "Chromium";v="120", "Google Chrome";v="120")"},
      {"Chrome 143: another spelling", Browser::kChrome, "143.0.7499.40",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 "
       "Safari/537.36",
       R"("Google Chrome";v="143", "Chromium";v="143", "Not A(Brand";v="24")"},
      {"Edge names itself", Browser::kEdge, "131.0.2903.86", chrome131 + " Edg/131.0.0.0",
       R"("Microsoft Edge";v="131", "Chromium";v="131", "Not_A Brand";v="24")"},
      {"Brave", Browser::kBrave, "131.0.6778.85", chrome131,
       R"("Brave";v="131", "Chromium";v="131", "Not_A Brand";v="24")"},
      {"Chromium has no brand of its own", Browser::kChromium, "131.0.6778.85", chrome131,
       R"("Chromium";v="131", "Not_A Brand";v="24")"},
      {"Vivaldi presents itself as Chromium", Browser::kVivaldi, "130.0.6723.92",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
       "Safari/537.36",
       R"("Not?A_Brand";v="99", "Chromium";v="130")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<BrowserIdentity> identity = IdentityOf(c.browser, c.version);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->userAgent, c.userAgent);
    EXPECT_EQ(identity->secChUa, c.secChUa);
    // kFirefox sends no client hints, so all three Sec-CH fields must be empty for it.
    const bool chromium = c.browser != Browser::kFirefox;
    EXPECT_EQ(identity->secChUaMobile, chromium ? "?0" : "");
    EXPECT_EQ(identity->secChUaPlatform, chromium ? "\"Linux\"" : "");
  }
  // Each of these is refused: kOpera even with a well-formed version, an empty or non-numeric
  // version, and a kFirefox major of 1000.
  for (const auto& [browser, version] :
       {std::pair{Browser::kOpera, "115.0.5322.77"}, std::pair{Browser::kChrome, ""},
        std::pair{Browser::kChrome, "x"}, std::pair{Browser::kFirefox, "1000.0"}}) {
    EXPECT_FALSE(IdentityOf(browser, version)) << BrowserName(browser) << " " << version;
  }
}

// An empty result means the value is accepted; otherwise it is a sentence naming the first fault
// found. The zero-byte case is built with an explicit length of 12 so the NUL survives. The 1001
// 'a's are one byte over the limit.
TEST(UserAgentFaultTest, RefusesWhatCouldBreakTheRequest) {
  const struct {
    const char* label;
    std::string userAgent;
    const char* fault;
  } cases[] = {
      {"a browser's", "Mozilla/5.0 (X11; Linux x86_64; rv:147.0) Gecko/20100101 Firefox/147.0", ""},
      {"empty", "", "the User-Agent is empty"},
      {"only spaces", "   ", "the User-Agent is empty"},
      {"a line feed", "Mozilla/5.0\nX-Evil: 1",
       "the User-Agent holds a line feed or another control character"},
      {"a carriage return", "Mozilla/5.0\r",
       "the User-Agent holds a line feed or another control character"},
      {"a zero byte", std::string("Mozilla\0/5.0", 12),
       "the User-Agent holds a line feed or another control character"},
      {"not ASCII", "Mozilla/5.0 \xE6\xB5\x8F",
       "the User-Agent holds a character that is not ASCII"},
      {"too long", std::string(1001, 'a'), "the User-Agent is longer than 1000 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserAgentFault(c.userAgent), c.fault) << c.label;
}

}  // namespace
}  // namespace zorvane
