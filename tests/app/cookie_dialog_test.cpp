// The dialog "登录Cookie" as real widgets (offscreen), the cookies it stores checked where they
// matter: in the Cookie line of the next search request that the marketplace simulator, started
// with --login-token on a free loopback port, receives. The remembered file lives under a
// temporary XDG_CONFIG_HOME. Every value here is a made-up token.
#include "app/cookie_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/http/wininet.h"
#include "tests/support/browser_profiles.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/simulator_main.h"
#include "tools/marketplace/marketplace.h"
#include "web/cookie_import.h"
#include "web/fetch.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
namespace mp = marketplace;
using testing_support::ScopedEnvironment;

constexpr const char* kToken = "made-up-login-7c1e";
mp::Server* server = nullptr;

// The Cookie line of one search request for the marketplace, as the simulator received it, and
// whether the simulator served the page (no login wall).
struct Sent {
  std::string cookieLine;
  bool served = false;
};
Sent SearchOnce() {
  const std::size_t before = server->Requests().size();
  Text address("https://s.taobao.com/search?q=dress~1&s=0");
  const Bytes body = 网页_访问(address);
  Sent sent;
  const auto requests = server->Requests();
  if (requests.size() <= before) return sent;
  for (const auto& [name, value] : requests[before].headers) {
    if (name == "Cookie") sent.cookieLine = value;
  }
  sent.served = requests.size() == before + 1 && BytesLength(body) > 0;
  return sent;
}

// The text of every box opened (and closed here) while `run` runs, modal ones included.
QStringList BoxesDuring(const std::function<void()>& run) {
  QStringList texts;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&texts] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr || !box->isVisible()) continue;
      texts << box->text();
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(5);
  run();
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return texts;
}

class CookieDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
    char folder[] = "/tmp/zorvane-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    home_ = folder;
    config_ = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", home_.c_str());
    dialog_.reset(CreateLoginCookieDialog(nullptr));
    dialog_->show();
    field_ = dialog_->findChild<QPlainTextEdit*>(QStringLiteral("cookieText"));
    remember_ = dialog_->findChild<QCheckBox*>(QStringLiteral("remember"));
    status_ = dialog_->findChild<QLabel*>(QStringLiteral("status"));
    auto* buttons = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    ASSERT_TRUE(field_ && remember_ && status_ && buttons);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    clear_ = dialog_->findChild<QPushButton*>(QStringLiteral("clear"));
    ASSERT_TRUE(ok_ && clear_);
  }
  void TearDown() override {
    dialog_.reset();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(window) != nullptr) window->close();
    }
    QApplication::processEvents();
    config_.reset();
    std::filesystem::remove_all(home_);
    (void)platform::InternetClearCookiesA("taobao.com");
  }

  // Pastes `text` and presses 确定; gives the summary box's text, "" when none came.
  QString PasteAndConfirm(const QString& text) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("cookieSummary")) window->close();
    }
    QApplication::processEvents();
    field_->setPlainText(text);
    ok_->click();
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("cookieSummary") && window->isVisible()) {
        return qobject_cast<QMessageBox*>(window)->text();
      }
    }
    return {};
  }
  std::string SavedPath() const { return home_ + "/zorvane/cookies.txt"; }

  std::string home_;
  std::unique_ptr<ScopedEnvironment> config_;
  std::unique_ptr<QDialog> dialog_;
  QPlainTextEdit* field_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* clear_ = nullptr;
};

TEST_F(CookieDialogTest, OffersItsPartsWithRememberingOff) {
  EXPECT_EQ(dialog_->windowTitle(), QString::fromUtf8("登录Cookie"));
  EXPECT_EQ(remember_->text(), QString::fromUtf8("记住（保存在本机，仅当前用户可读）"));
  EXPECT_FALSE(remember_->isChecked());
  EXPECT_EQ(ok_->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(clear_->text(), QString::fromUtf8("清除"));
  auto* fromFile = dialog_->findChild<QPushButton*>(QStringLiteral("fromFile"));
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->text(), QString::fromUtf8("从文件导入…"));
  const QString steps = dialog_->findChild<QLabel*>(QStringLiteral("steps"))->text();
  for (const char* step : {"F12", "网络", "s.taobao.com", "Cookie"}) {
    EXPECT_TRUE(steps.contains(QString::fromUtf8(step))) << step;
  }
}

TEST_F(CookieDialogTest, ConfirmedCookiesReachTheMarketplaceAndTheDialogSaysWhatItDid) {
  const struct {
    const char* label;
    QString text;
    QString summary;
  } cases[] = {
      {"a header value", QStringLiteral("Cookie: t=1; cookie2=%1").arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("已导入 2 个Cookie，忽略 0 个其他网站的")},
      {"a cookies.txt with other sites",
       QStringLiteral("# Netscape HTTP Cookie File\n"
                      ".taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t%1\n"
                      ".example.com\tTRUE\t/\tFALSE\t0\ta\t1\n"
                      "other.test\tFALSE\t/\tFALSE\t0\tb\t2\n")
           .arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("已导入 1 个Cookie，忽略 2 个其他网站的")},
      {"a cookies.txt with a line marked secure: the search goes over https, so no note",
       QStringLiteral(".taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t%1\n"
                      ".taobao.com\tTRUE\t/\tTRUE\t0\tsec\t1\n")
           .arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("已导入 2 个Cookie，忽略 0 个其他网站的")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
    dialog_->show();
    EXPECT_FALSE(SearchOnce().served) << "the wall stands before";
    EXPECT_EQ(PasteAndConfirm(c.text), c.summary);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    const Sent sent = SearchOnce();
    EXPECT_TRUE(sent.served);
    EXPECT_NE(sent.cookieLine.find(std::string("cookie2=") + kToken), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(SavedPath())) << "remembered unasked";
  }
}

TEST_F(CookieDialogTest, BadInputIsNamedInTheDialogAndNothingIsStored) {
  const struct {
    const char* label;
    QString text;
    QString message;
  } cases[] = {
      {"empty", QString(), QString::fromUtf8("没有输入任何Cookie")},
      {"a pair without =", QStringLiteral("cookie2=%1; oops").arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("第 2 项没有“=”")},
      {"a Chinese character in a value",
       QString::fromUtf8("cookie2=%1登录").arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("第 1 项（名称 cookie2）的值含有非ASCII字符")},
      {"a cookies.txt line of five fields",
       QStringLiteral("taobao.com\tFALSE\t/\tFALSE\t0\tcookie2\t%1\ntaobao.com\ty\tz\t0\tq\n")
           .arg(QString::fromUtf8(kToken)),
       QString::fromUtf8("第 2 行应有 7 个以制表符分隔的字段，实有 5")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialog_->show();
    remember_->setChecked(true);
    EXPECT_EQ(PasteAndConfirm(c.text), QString()) << "no summary";
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
    EXPECT_EQ(status_->text(), c.message);
    EXPECT_FALSE(status_->text().contains(QString::fromUtf8(kToken)));
    const Sent sent = SearchOnce();
    EXPECT_FALSE(sent.served);
    EXPECT_EQ(sent.cookieLine.find(kToken), std::string::npos) << "stored: " << sent.cookieLine;
    EXPECT_FALSE(std::filesystem::exists(SavedPath()));
  }
}

// 从文件导入… through the real file dialog: a cookies.txt fills the field, and one that is no
// text is named in the dialog and leaves the field as it was.
TEST_F(CookieDialogTest, FromFileReadsACookiesFileIntoTheField) {
  const std::string good = home_ + "/cookies.txt";
  const std::string text =
      std::string("# Netscape HTTP Cookie File\n.taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t") +
      kToken + "\n";
  std::ofstream(good) << text;
  const std::string binary = home_ + "/picture.png";
  std::ofstream(binary, std::ios::binary) << std::string("\x89PNG\r\n\x1A\n\0\0", 10);
  const struct {
    const char* label;
    std::string path;
    QString field;
    QString status;
  } cases[] = {
      {"a cookies.txt", good, QString::fromLatin1(text.c_str()), QString()},
      {"no text", binary, QStringLiteral("kept"),
       QString::fromStdString(binary) + QString::fromUtf8("：不是文本文件")},
  };
  auto* fromFile = dialog_->findChild<QPushButton*>(QStringLiteral("fromFile"));
  ASSERT_NE(fromFile, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    field_->setPlainText(QStringLiteral("kept"));
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* files = qobject_cast<QFileDialog*>(window);
        if (files == nullptr || !files->isVisible() || chosen) continue;
        chosen = true;
        files->selectFile(QString::fromStdString(c.path));
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, as its 打开 button
      }
    });
    chooser.start(5);
    fromFile->click();
    chooser.stop();
    EXPECT_TRUE(chosen) << "no file dialog";
    EXPECT_EQ(field_->toPlainText(), c.field);
    EXPECT_EQ(status_->text(), c.status);
  }
}

TEST_F(CookieDialogTest, RememberWritesAFileOnlyTheUserCanRead) {
  remember_->setChecked(true);
  EXPECT_EQ(PasteAndConfirm(QStringLiteral("cookie2=%1").arg(QString::fromUtf8(kToken))),
            QString::fromUtf8("已导入 1 个Cookie，忽略 0 个其他网站的"));
  struct stat status {};
  ASSERT_EQ(::stat(SavedPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((home_ + "/zorvane").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // A restart: the store is empty, the remembered file fills it before the window comes. The
  // summary box of the import above goes first, so that only the restart's boxes are counted.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("cookieSummary")) window->close();
  }
  ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
  EXPECT_EQ(BoxesDuring([] { LoadStartupCookies({}); }), QStringList());
  EXPECT_TRUE(SearchOnce().served);
}

TEST_F(CookieDialogTest, ClearRemovesTheRememberedFileAndTheMarketplacesCookies) {
  remember_->setChecked(true);
  ASSERT_FALSE(
      PasteAndConfirm(QStringLiteral("cookie2=%1").arg(QString::fromUtf8(kToken))).isEmpty());
  ASSERT_TRUE(std::filesystem::exists(SavedPath()));
  ASSERT_TRUE(SearchOnce().served);
  dialog_->show();
  clear_->click();
  EXPECT_EQ(status_->text(), QString::fromUtf8("已清除保存的Cookie和淘宝的全部Cookie"));
  EXPECT_FALSE(std::filesystem::exists(SavedPath()));
  const Sent sent = SearchOnce();
  EXPECT_FALSE(sent.served);
  EXPECT_EQ(sent.cookieLine.find(kToken), std::string::npos);
}

TEST_F(CookieDialogTest, StartUpRefusesARememberedFileOthersCanReadAndSaysWhy) {
  std::filesystem::create_directories(home_ + "/zorvane");
  std::ofstream(SavedPath()) << ".taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t" << kToken << "\n";
  ::chmod(SavedPath().c_str(), 0644);
  const QStringList boxes = BoxesDuring([] { LoadStartupCookies({}); });
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QString::fromUtf8(
                          "已保存的Cookie文件可被其他用户读取或修改，未使用。请执行 chmod 600 ") +
                          QString::fromStdString(SavedPath()));
  EXPECT_FALSE(SearchOnce().served) << "the refused file was used";
}

TEST_F(CookieDialogTest, StartUpImportsTheCookiesFileOfTheCommandLine) {
  const std::string good = home_ + "/good.txt";
  std::ofstream(good) << "# Netscape HTTP Cookie File\n.taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t"
                      << kToken << "\n";
  const std::string bad = home_ + "/bad.txt";
  std::ofstream(bad) << "taobao.com\tFALSE\t/\tFALSE\tnever\tcookie2\t" << kToken << "\n";
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    QStringList boxes;
    bool served;
  } cases[] = {
      {"a sound file", {"zorvane", "--cookies", good}, {}, true},
      {"the = form", {"zorvane", "--cookies=" + good}, {}, true},
      {"a bad line: a box, nothing stored",
       {"zorvane", "--cookies", bad},
       {QString::fromStdString(bad) +
        QString::fromUtf8("：第 1 行（名称 cookie2）的过期时间不是数字")},
       false},
      {"a missing file",
       {"zorvane", "--cookies", home_ + "/none.txt"},
       {QString::fromStdString(home_ + "/none.txt") +
        QString::fromUtf8("：无法打开文件：No such file or directory")},
       false},
      {"no file named",
       {"zorvane", "--cookies"},
       {QString::fromUtf8("--cookies 后面需要一个 cookies.txt 文件名")},
       false},
      {"other arguments are left alone", {"zorvane", "--other", "x"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
    std::vector<char*> argv;
    for (const std::string& argument : c.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const GuiArguments arguments =
        ReadGuiArguments(static_cast<int>(c.arguments.size()), argv.data());
    EXPECT_EQ(BoxesDuring([&] { LoadStartupCookies(arguments); }), c.boxes);
    EXPECT_EQ(SearchOnce().served, c.served);
  }
}

// A home folder with a Firefox profile and a Chromium one (in $XDG_CONFIG_HOME), each holding the
// marketplace's cookie2 (Chromium's as a v10 value of meta version 24) and a cookie of another
// site.
class FromBrowserTest : public CookieDialogTest {
 protected:
  void SetUp() override {
    CookieDialogTest::SetUp();
    namespace bp = testing_support::browser_profiles;
    browserHome_ = home_ + "/home";
    homeVariable_ = std::make_unique<ScopedEnvironment>("HOME", browserHome_.c_str());
    const std::string firefox = browserHome_ + "/.mozilla/firefox";
    std::filesystem::create_directories(firefox + "/m.main");
    std::ofstream(firefox + "/profiles.ini") << "[Profile0]\nName=main\nPath=m.main\nDefault=1\n";
    bp::MakeFirefoxDatabase(firefox + "/m.main/cookies.sqlite",
                            {{".taobao.com", "cookie2", kToken}, {".example.com", "a", "made-up"}});
    // The Chromium family's folders are in the configuration folder ($XDG_CONFIG_HOME).
    const std::string chromium = home_ + "/chromium/Default/Network";
    std::filesystem::create_directories(chromium);
    bp::MakeChromiumDatabase(chromium + "/Cookies",
                             {{".taobao.com", "cookie2", "",
                               bp::Encrypt("v10", "peanuts", bp::HostHash(".taobao.com") + kToken)},
                              {".example.com", "a", "made-up"}},
                             24);
  }
  void TearDown() override {
    homeVariable_.reset();
    CookieDialogTest::TearDown();
  }

  // Presses 从浏览器读取… and gives the list it offers, still open.
  QInputDialog* OpenChooser() {
    dialog_->findChild<QPushButton*>(QStringLiteral("fromBrowser"))->click();
    QApplication::processEvents();
    return dialog_->findChild<QInputDialog*>(QStringLiteral("browserProfiles"));
  }
  // Chooses `item` in the list and waits until its reading, which runs off the GUI thread, has
  // come back (the dialog's buttons wait for it meanwhile).
  void ReadChosen(QInputDialog* chooser, const QString& item) {
    auto* buttons = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    chooser->setTextValue(item);
    chooser->accept();
    EXPECT_FALSE(buttons->isEnabled()) << "the profile is read on the GUI thread";
    EXPECT_TRUE(status_->text().startsWith(QString::fromUtf8("正在读取 ") + item))
        << status_->text().toStdString();
    while (!buttons->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
  }
  QString Summary() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("cookieSummary") && window->isVisible()) {
        return qobject_cast<QMessageBox*>(window)->text();
      }
    }
    return {};
  }

  std::string browserHome_;
  std::unique_ptr<ScopedEnvironment> homeVariable_;
};

TEST_F(FromBrowserTest, ListsTheProfilesAndTakesTheChosenOnesMarketplaceCookies) {
  for (const char* chosen : {"Firefox（main）", "Chromium（Default）"}) {
    SCOPED_TRACE(chosen);
    ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
    std::filesystem::remove(SavedPath());
    dialog_->show();
    remember_->setChecked(true);
    QInputDialog* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->comboBoxItems(), QStringList({QString::fromUtf8("Firefox（main）"),
                                                     QString::fromUtf8("Chromium（Default）")}));
    ReadChosen(chooser, QString::fromUtf8(chosen));
    EXPECT_EQ(Summary(), QString::fromUtf8("已导入 1 个Cookie，忽略 1 个其他网站的"));
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_TRUE(SearchOnce().served);
    EXPECT_TRUE(std::filesystem::exists(SavedPath())) << "记住 is ticked";
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("cookieSummary")) window->close();
    }
  }
}

TEST_F(FromBrowserTest, TwoProfilesOfOneNameAreToldApartByTheirFolders) {
  const std::string snap = browserHome_ + "/snap/firefox/common/.mozilla/firefox";
  std::filesystem::create_directories(snap + "/s.main");
  std::ofstream(snap + "/profiles.ini") << "[Profile0]\nName=main\nPath=s.main\n";
  testing_support::browser_profiles::MakeFirefoxDatabase(
      snap + "/s.main/cookies.sqlite",
      {{".taobao.com", "cookie2", kToken}, {".taobao.com", "snap", "1"}});
  QInputDialog* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  const QString snapItem = QString::fromUtf8("Firefox（main，") +
                           QString::fromStdString(snap + "/s.main") + QString::fromUtf8("）");
  EXPECT_EQ(chooser->comboBoxItems(), QStringList({QString::fromUtf8("Firefox（main）"), snapItem,
                                                   QString::fromUtf8("Chromium（Default）")}));
  ReadChosen(chooser, snapItem);
  EXPECT_EQ(Summary(), QString::fromUtf8("已导入 2 个Cookie，忽略 0 个其他网站的"));
}

TEST_F(FromBrowserTest, ADialogClosedWhileTheProfileIsReadTakesNothing) {
  QInputDialog* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  auto* buttons = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
  chooser->setTextValue(QString::fromUtf8("Firefox（main）"));
  chooser->accept();
  dialog_->reject();
  while (!buttons->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_TRUE(Summary().isEmpty());
  EXPECT_FALSE(SearchOnce().served);
}

TEST_F(FromBrowserTest, AProfileThatCannotBeReadIsNamedAndNothingIsTaken) {
  const std::string database = browserHome_ + "/.mozilla/firefox/m.main/cookies.sqlite";
  std::ofstream(database, std::ios::trunc) << std::string(4096, 'z');
  QInputDialog* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  ReadChosen(chooser, QString::fromUtf8("Firefox（main）"));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(status_->text().contains(QString::fromStdString(database)))
      << status_->text().toStdString();
  EXPECT_TRUE(status_->text().contains(QString::fromUtf8("数据库已损坏或不是数据库")));
  EXPECT_TRUE(Summary().isEmpty());
  EXPECT_FALSE(SearchOnce().served);

  std::filesystem::remove_all(browserHome_);
  std::filesystem::remove_all(home_ + "/chromium");
  EXPECT_EQ(OpenChooser(), nullptr);
  EXPECT_EQ(
      status_->text(),
      QString::fromUtf8(
          "在本机找不到浏览器（Firefox、Chromium、Chrome、Brave、Edge、Vivaldi、Opera）的配置"));
}

TEST_F(FromBrowserTest, StartUpTakesTheProfileOfTheCommandLine) {
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    QStringList boxes;
    bool served;
  } cases[] = {
      {"the default profile", {"zorvane", "--cookies-from-browser", "firefox"}, {}, true},
      {"the = form and a profile",
       {"zorvane", "--cookies-from-browser=chromium:Default"},
       {},
       true},
      {"a profile that is not there",
       {"zorvane", "--cookies-from-browser", "chrome"},
       {QString::fromUtf8("--cookies-from-browser chrome：找不到 Chrome "
                          "的配置（没有含Cookie数据库的配置文件夹）")},
       false},
      {"no browser named",
       {"zorvane", "--cookies-from-browser"},
       {QString::fromUtf8(
           "--cookies-from-browser 后面需要浏览器的名称（firefox、chromium、chrome、brave、edge、"
           "vivaldi 或 opera）")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(platform::InternetClearCookiesA("taobao.com"));
    std::vector<char*> argv;
    for (const std::string& argument : c.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const GuiArguments arguments =
        ReadGuiArguments(static_cast<int>(c.arguments.size()), argv.data());
    EXPECT_EQ(BoxesDuring([&] { LoadStartupCookies(arguments); }), c.boxes);
    EXPECT_EQ(SearchOnce().served, c.served);
  }
}

// From a worker thread: the dialog opens on the GUI thread while the worker waits, and its
// answer comes back.
TEST_F(CookieDialogTest, AskingFromAWorkerOpensTheDialogAndGivesItsAnswer) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "确定" : "取消");
    std::atomic<int> answer{-1};
    std::thread worker([&answer] { answer = AskForLoginCookies() ? 1 : 0; });
    QDialog* asked = nullptr;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (asked == nullptr && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && dialog != dialog_.get() && dialog->isVisible() &&
            dialog->objectName() == QStringLiteral("loginCookieDialog")) {
          asked = dialog;
        }
      }
    }
    ASSERT_NE(asked, nullptr) << "no dialog opened";
    if (confirm) {
      asked->findChild<QPlainTextEdit*>(QStringLiteral("cookieText"))
          ->setPlainText(QStringLiteral("cookie2=%1").arg(QString::fromUtf8(kToken)));
      asked->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    } else {
      asked->reject();
    }
    while (answer == -1 && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    worker.join();
    EXPECT_EQ(answer, confirm ? 1 : 0);
  }
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  zorvane::marketplace::Options options;
  options.loginToken = zorvane::kToken;
  options.pages.pageKb = 4;
  return zorvane::testing_support::RunTestsAgainstSimulator(argc, argv, options, zorvane::server);
}
