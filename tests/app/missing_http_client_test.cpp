// A search on a machine where libcurl cannot be loaded: the real loader is pointed at a file that
// does not exist before the process's first curl call, and the real main window, offscreen, is
// searched from as a user would. The first page cannot be fetched, and the box the worker shows
// names the missing library instead of blaming the network.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "platform/http/curl_library.h"
#include "platform/http/wininet.h"
#include "app/search_worker.h"
#include "tests/support/local_server.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

struct Box {
  std::string title, text;  // UTF-8
};

// Runs the event loop, pressing OK on each box that shows and noting it, until no search runs.
std::vector<Box> BoxesUntilTheSearchEnds() {
  std::vector<Box> boxes;
  const auto end = std::chrono::steady_clock::now() + 20s;
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr || !box->isVisible()) continue;
      boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
      box->button(QMessageBox::Ok)->click();
    }
    std::this_thread::sleep_for(1ms);
  } while (IsSearchRunning() && std::chrono::steady_clock::now() < end);
  return boxes;
}

TEST(MissingHttpClient, TheClientSaysItCannotWork) {
  EXPECT_FALSE(platform::HttpClientLoaded());
  EXPECT_EQ(
      platform::InternetOpenA("agent", platform::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0),
      nullptr);
}

TEST(MissingHttpClient, ASearchShowsABoxThatNamesTheLibrary) {
  std::unique_ptr<QWidget> window = CreateMainWindow();
  ASSERT_TRUE(window);
  window->findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))->setText("dress");
  auto* search = window->findChild<QPushButton*>(QString::fromUtf8("按钮1"));
  search->click();
  const std::vector<Box> boxes = BoxesUntilTheSearchEnds();
  ASSERT_FALSE(IsSearchRunning());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "缺少网络组件");
  EXPECT_EQ(boxes[0].text,
            "缺少网络组件 libcurl，无法访问网页。请安装 Debian 软件包 libcurl4 后重试");
  EXPECT_EQ(window->findChild<QListWidget*>(QString::fromUtf8("列表框1"))->count(), 0);
  EXPECT_TRUE(search->isEnabled());
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Before any curl call: the real dlopen then finds no library by this name.
  zorvane::platform::SetCurlLibraryForTesting("libcurl-not-installed.so.4");
  // Were the library found after all, the marketplace's host would meet a closed local port.
  const std::string connectTo =
      "s.taobao.com:443:127.0.0.1:" + std::to_string(zorvane::testing::UnusedPort());
  setenv("ZORVANE_CONNECT_TO", connectTo.c_str(), 1);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
