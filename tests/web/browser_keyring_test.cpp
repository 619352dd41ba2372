// DesktopKeyringPassword against a real Secret Service: tests/web/with_keyring.sh gives this
// program a session bus and GNOME Keyring of its own (unlocked with a made-up password, under a
// temporary HOME); the browser's password is stored with secret-tool as Chromium stores it. A
// program of its own: libsecret keeps its connection to the first bus it meets for the life of
// the process. KWallet, which cannot run here, is played on the same bus by fake_kwallet, a
// D-Bus service that answers its methods. Skipped where the wrapper found no keyring to start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tests/support/browser_profiles.h"
#include "tests/support/scoped_environment.h"
#include "web/browser_cookies.h"

extern char** environ;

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
  const testing_support::ScopedEnvironment notKde("XDG_CURRENT_DESKTOP", "GNOME");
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
  // Brave keeps its own; Edge reads Chromium's.
  ASSERT_EQ(std::system("printf made-up-brave-pass | secret-tool store --label='Brave Safe "
                        "Storage' xdg:schema chrome_libsecret_os_crypt_password_v2 application "
                        "brave"),
            0);
  EXPECT_EQ(DesktopKeyringPassword(Browser::kBrave).password, "made-up-brave-pass");
  EXPECT_EQ(DesktopKeyringPassword(Browser::kEdge).password, "made-up-keyring-pass");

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

// fake_kwallet SERVICE MODE [PASSWORD], serving on the session bus while the object lives.
class FakeKWallet {
 public:
  explicit FakeKWallet(std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0) return;
    arguments.insert(arguments.begin(), ZORVANE_FAKE_KWALLET);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "ready" once the service's name is its own; nothing when it could not serve.
    char ready[6] = {};
    std::size_t got = 0;
    while (got < 5) {
      const ssize_t n = ::read(out[0], ready + got, 5 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(out[0]);
    ready_ = std::string(ready) == "ready";
  }
  ~FakeKWallet() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  FakeKWallet(const FakeKWallet&) = delete;
  FakeKWallet& operator=(const FakeKWallet&) = delete;

  [[nodiscard]] bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(BrowserKeyringTest, KWalletIsAskedThroughItsServiceOnAKdeDesktop) {
  if (std::getenv("ZORVANE_TEST_KEYRING") == nullptr) {
    GTEST_SKIP() << "no session bus of the test's own (dbus-run-session)";
  }
  const testing_support::ScopedEnvironment kde("XDG_CURRENT_DESKTOP", "KDE");
  const struct {
    const char* label;
    std::vector<std::string> fake;  // none: no service at all
    Browser browser;
    const char* password;
    const char* errorHolds;
  } cases[] = {
      {"KDE 6's service",
       {"kwalletd6", "open", "made-up-wallet-pass"},
       Browser::kChromium,
       "made-up-wallet-pass",
       ""},
      {"Edge stores under Chromium's name",
       {"kwalletd6", "open", "made-up-wallet-pass"},
       Browser::kEdge,
       "made-up-wallet-pass",
       ""},
      {"KDE 5's service when 6's is not there",
       {"kwalletd5", "open", "made-up-wallet-pass5"},
       Browser::kOpera,
       "made-up-wallet-pass5",
       ""},
      {"an entry that is not there",
       {"kwalletd6", "open", "made-up-wallet-pass"},
       Browser::kBrave,
       "",
       "KWallet 的文件夹“Brave Keys”中没有“Brave Safe Storage”"},
      {"the user says no",
       {"kwalletd6", "refuse"},
       Browser::kChromium,
       "",
       "KWallet 拒绝打开钱包“kdewallet”（未解锁或被拒绝），无法读取“Chromium Safe Storage”"},
      {"a wallet switched off",
       {"kwalletd5", "off"},
       Browser::kChrome,
       "",
       "KWallet 已被关闭，无法读取“Chrome Safe Storage”"},
      {"no service",
       {},
       Browser::kChromium,
       "",
       "KWallet 服务未运行（kwalletd6、kwalletd5），无法读取“Chromium Safe Storage”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<FakeKWallet> wallet;
    if (!c.fake.empty()) {
      wallet.emplace(c.fake);
      ASSERT_TRUE(wallet->Ready());
    }
    const KeyringPassword answer = DesktopKeyringPassword(c.browser);
    EXPECT_EQ(answer.password, c.password);
    EXPECT_NE(Utf8(answer.error).find(c.errorHolds), std::string::npos) << Utf8(answer.error);
    EXPECT_EQ(answer.error.empty(), std::string(c.errorHolds).empty()) << Utf8(answer.error);
  }
}

}  // namespace
}  // namespace zorvane
