// 从保存的页面导入… on the real main window: the real open dialog, answered by the test, a HAR
// of a walk of the simulator's pages read on the command's own thread, and the real list.
#include "app/import_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/main_window.h"
#include "platform/codepage/codepage.h"
#include "tools/marketplace/marketplace.h"

namespace zorvane {
namespace {

namespace mk = marketplace;

std::string Utf8FromGbk(std::string_view gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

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

// The browser's walk of `keyword` over its pages, as its text, saved as a HAR.
std::string WalkHar(const std::string& keyword, int pages) {
  mk::PageRules rules;
  rules.pageKb = 8;
  std::string har = R"({"log":{"version":"1.2","entries":[)";
  for (int page = 1; page <= pages; ++page) {
    const int offset = (page - 1) * 40;
    if (page > 1) har += ",";
    har += R"({"request":{"url":"https://s.taobao.com/search?q=)" + keyword +
           "&s=" + std::to_string(offset) +
           R"("},"response":{"status":200,"content":{"mimeType":"text/html","text":")" +
           JsonEscaped(Utf8FromGbk(mk::RenderPage(keyword, offset, rules))) + "\"}}}";
  }
  return har + "]}}";
}

// The ids a walk of the pages lists, each once: a page's last first.
QStringList ExpectedIds(const std::string& keyword, int pages) {
  QStringList ids;
  std::unordered_set<std::string> seen;
  for (int page = 1; page <= pages; ++page) {
    std::vector<std::string> pageIds = mk::SellerIds(keyword, (page - 1) * 40);
    for (auto id = pageIds.rbegin(); id != pageIds.rend(); ++id) {
      if (seen.insert(*id).second) ids << QString::fromStdString(Utf8FromGbk(*id));
    }
  }
  return ids;
}

// Answers the modal windows the command opens, in turn, from the event loop: the open dialog
// with the files typed into its name box as a user types them, then the box, whose text is kept.
class ModalAnswers {
 public:
  explicit ModalAnswers(QString typed) : typed_(std::move(typed)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || seen_.contains(modal)) return;
      seen_ << modal;
      QTimer::singleShot(0, modal, [this, modal] { Answer(modal); });
    });
    timer_.start(5);
  }
  // Runs the event loop until the box has been answered.
  QString BoxText() {
    while (!boxAnswered_) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return box_;
  }

 private:
  void Answer(QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed_);
      static_cast<QDialog*>(dialog)->accept();
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    box_ = box != nullptr ? box->text() : QString(modal->metaObject()->className());
    modal->close();
    boxAnswered_ = true;
  }

  QString typed_;
  QString box_;
  bool boxAnswered_ = false;
  QList<QPointer<QWidget>> seen_;
  QTimer timer_;
};

class ImportCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    list_ = window_->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
    pages_ = window_->findChild<QLabel*>(QString::fromUtf8("标签2"));
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(pages_, nullptr);
    for (QAction* action : list_->actions()) {
      if (action->text() == QString::fromUtf8("从保存的页面导入…")) command_ = action;
    }
    ASSERT_NE(command_, nullptr);
    list_->addItem(QStringLiteral("from-an-earlier-search"));
    char pattern[] = "/tmp/zorvane-import-window.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ + "/walk.har", std::ios::binary) << WalkHar("dress~3", 3);
    std::ofstream(folder_ + "/login.html", std::ios::binary) << "<html>请登录</html>";
  }
  void TearDown() override { QDir(QString::fromStdString(folder_)).removeRecursively(); }

  QStringList ListTexts() const {
    QStringList texts;
    for (int row = 0; row < list_->count(); ++row) texts << list_->item(row)->text();
    return texts;
  }
  // Chooses `typed` in the open dialog; gives the text of the box that follows.
  QString Import(const QString& typed) {
    ModalAnswers answers(typed);
    command_->trigger();
    return answers.BoxText();
  }

  std::unique_ptr<QWidget> window_;
  QListWidget* list_ = nullptr;
  QLabel* pages_ = nullptr;
  QAction* command_ = nullptr;
  std::string folder_;
};

TEST_F(ImportCommandTest, AHarsSellersReplaceTheListAndTheFileWithoutResultsIsNamed) {
  const QString box =
      Import(QString::fromStdString("\"" + folder_ + "/walk.har\" \"" + folder_ + "/login.html\""));
  EXPECT_TRUE(box.contains(QString::fromStdString(folder_ + "/login.html"))) << box.toStdString();
  EXPECT_FALSE(box.contains(QStringLiteral("walk.har"))) << box.toStdString();
  EXPECT_EQ(ListTexts(), ExpectedIds("dress~3", 3));
  EXPECT_EQ(pages_->text(), QString::fromUtf8("一共3页"));
  EXPECT_TRUE(command_->isEnabled()) << "enabled again once the reading ended";
}

TEST_F(ImportCommandTest, AHarCutShortGivesItsPagesAndTheBoxSaysItWasReadInPart) {
  const std::string whole = WalkHar("dress~3", 3);
  std::ofstream(folder_ + "/cut.har", std::ios::binary)
      << whole.substr(0, whole.find("s=80") + 100);  // into page 3's entry
  const QString box = Import(QString::fromStdString(folder_ + "/cut.har"));
  EXPECT_TRUE(box.contains(QString::fromUtf8("以下文件只读取了一部分"))) << box.toStdString();
  EXPECT_TRUE(box.contains(QString::fromStdString(folder_ + "/cut.har: the HAR file is cut short")))
      << box.toStdString();
  EXPECT_EQ(ListTexts(), ExpectedIds("dress~3", 2));
}

TEST_F(ImportCommandTest, FilesWithoutAResultPageLeaveTheListAsItWas) {
  const QString before = pages_->text();
  const QString box = Import(QString::fromStdString(folder_ + "/login.html"));
  EXPECT_TRUE(box.contains(QString::fromStdString(folder_ + "/login.html"))) << box.toStdString();
  EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("from-an-earlier-search")});
  EXPECT_EQ(pages_->text(), before);
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The open dialog keeps its state in the user's configuration: here, a folder of the test's own.
  char config[] = "/tmp/zorvane-import-config.XXXXXX";
  if (::mkdtemp(config) == nullptr) return 2;
  ::setenv("XDG_CONFIG_HOME", config, 1);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  QDir(QString::fromUtf8(config)).removeRecursively();
  return result;
}
