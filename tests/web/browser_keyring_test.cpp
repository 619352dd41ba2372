// DesktopKeyringPassword against a real Secret Service: tests/web/with_keyring.sh gives this
// program a session bus and GNOME Keyring of its own (unlocked with a made-up password, under a
// temporary HOME); the browser's password is stored with secret-tool as Chromium stores it. A
// program of its own: libsecret keeps its connection to the first bus it meets for the life of
// the process. Skipped where the wrapper found no keyring to start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"
#include "tests/support/browser_profiles.h"
#include "web/browser_cookies.h"

namespace zorvane {
namespace {

std::string Utf8(const std::string& gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

TEST(BrowserKeyringTest, ReadsChromiumsPasswordFromTheSecretServiceAndNamesOneThatIsMissing) {
  if (std::getenv("ZORVANE_TEST_KEYRING") == nullptr) {
    GTEST_SKIP() << "no keyring of the test's own (dbus-run-session, gnome-keyring-daemon)";
  }
  ASSERT_EQ(std::system("printf made-up-keyring-pass | secret-tool store --label='Chromium Safe "
                        "Storage' xdg:schema chrome_libsecret_os_crypt_password_v2 application "
                        "chromium"),
            0);

  const KeyringPassword chromium = DesktopKeyringPassword(Browser::kChromium);
  EXPECT_EQ(chromium.error, "");
  EXPECT_EQ(chromium.password, "made-up-keyring-pass");
  const KeyringPassword chrome = DesktopKeyringPassword(Browser::kChrome);
  EXPECT_EQ(chrome.password, "");
  EXPECT_EQ(Utf8(chrome.error), "桌面密钥环中没有“Chrome Safe Storage”，无法解密Cookie");

  // A profile whose value is "v11", read as --cookies-from-browser reads it.
  namespace bp = testing_support::browser_profiles;
  const std::string network =
      std::string(std::getenv("HOME")) + "/.config/chromium/Default/Network";
  ASSERT_EQ(std::system(("mkdir -p '" + network + "'").c_str()), 0);
  // A database an earlier run of this test made in the same HOME goes first.
  std::remove((network + "/Cookies").c_str());
  bp::MakeChromiumDatabase(
      network + "/Cookies",
      {{".taobao.com", "cookie2", "",
        bp::Encrypt("v11", "made-up-keyring-pass", bp::HostHash(".taobao.com") + "made-up-v11")}},
      24);
  const ProfileChoice chosen = ChooseBrowserProfile(HomeFolder(), ParseBrowserChoice("chromium"));
  ASSERT_TRUE(chosen.profile) << Utf8(chosen.error);
  const BrowserCookies read =
      ReadBrowserCookies(*chosen.profile, 1'800'000'000, &DesktopKeyringPassword);
  ASSERT_EQ(read.import.cookies.size(), 1u) << Utf8(read.import.error);
  EXPECT_EQ(read.import.cookies[0].value, "made-up-v11");
}

}  // namespace
}  // namespace zorvane
