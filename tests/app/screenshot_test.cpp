// The real main window on a real X server with a window manager (Xvfb and openbox, through
// scripts/desktop-session; xcb platform): screenshots saved in the build tree, of the window,
// which must show at its size and not be blank, of 列表框1's context menu opened by a right
// click, which must offer its three commands, and of the dialog "登录Cookie" holding a made-up
// token.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "app/cookie_dialog.h"
#include "app/main_window.h"

namespace zorvane {
namespace {

// Lets the server map `widget` and the widgets paint; bounded, so that a fault fails the test
// instead of hanging it. True once it is shown on the screen.
bool WaitUntilExposed(QWidget* widget) {
  QElapsedTimer waited;
  waited.start();
  while ((!widget->isVisible() || widget->windowHandle() == nullptr ||
          !widget->windowHandle()->isExposed()) &&
         waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed()) return false;
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return true;
}

// How many colours a sample of every other pixel of `image` holds.
qsizetype Colours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

class ScreenshotTest : public testing::Test {
 protected:
  int argc_ = 1;
  char name_[16] = "screenshot_test";
  char* argv_[2] = {name_, nullptr};
  QApplication app_{argc_, argv_};
};

TEST_F(ScreenshotTest, MainWindowOnARealDisplayIsDrawnAtItsSize) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  std::unique_ptr<QWidget> window = CreateMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntilExposed(window.get()));

  const QPixmap shot = window->screen()->grabWindow(window->winId());
  const QString path = QStringLiteral(ZORVANE_SCREENSHOT_PATH);
  ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
  EXPECT_EQ(shot.size(), QSize(439, 317)) << "445 x 342 less the frame and the title bar";
  // The face colour, the white list, the frames and the antialiased captions.
  EXPECT_GT(Colours(shot.toImage()), 8) << "the screenshot is blank";
}

TEST_F(ScreenshotTest, ListContextMenuOffersCopyingAndSavingTheIds) {
  std::unique_ptr<QWidget> window = CreateMainWindow();
  ASSERT_NE(window, nullptr);
  auto* list = window->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
  ASSERT_NE(list, nullptr);
  for (const char* id : {"tb123", "东方旺旺", "moon-7"}) list->addItem(QString::fromUtf8(id));
  ASSERT_TRUE(WaitUntilExposed(window.get()));

  // A right click on the list, as the window system delivers it, opens the menu and runs it
  // until it is closed; meanwhile the menu is looked at, photographed with the window around
  // it (its frame drawn by the window manager) and closed.
  QStringList commands;
  QList<bool> enabled;
  QString saved;
  QImage menuShot;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !WaitUntilExposed(menu)) {
      if (menu != nullptr) menu->close();
      return;
    }
    for (QAction* action : menu->actions()) {
      commands << action->text();
      enabled << action->isEnabled();
    }
    const QRect area = window->frameGeometry().united(menu->geometry()).adjusted(-8, -8, 8, 8);
    const QPixmap shot =
        window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    menuShot =
        shot.copy(QRect(menu->geometry().topLeft() - area.topLeft(), menu->size())).toImage();
    const QString folder = QStringLiteral(ZORVANE_SCREENSHOT_FOLDER);
    QDir().mkpath(folder);
    saved = folder + QStringLiteral("/context_menu.png");
    if (!shot.save(saved, "PNG")) saved.clear();
    menu->close();
  });
  const QPoint click =
      list->viewport()->mapTo(window.get(), list->visualItemRect(list->item(1)).center());
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, click);

  EXPECT_EQ(
      commands,
      QStringList({QString::fromUtf8("复制全部旺旺"), QString::fromUtf8("复制卖家表格"),
                   QString::fromUtf8("导出到文件…"), QString::fromUtf8("登录Cookie…"),
                   QString::fromUtf8("从保存的页面导入…")}));
  EXPECT_EQ(enabled, QList<bool>({true, true, true, true, true}));
  ASSERT_FALSE(saved.isEmpty()) << "no screenshot of the menu";
  std::printf("screenshot: %s\n", qPrintable(saved));
  EXPECT_GT(Colours(menuShot), 4) << "the menu is not drawn";
}

TEST_F(ScreenshotTest, LoginCookieDialogWithAMadeUpToken) {
  std::unique_ptr<QDialog> dialog(CreateLoginCookieDialog(nullptr));
  auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("cookieText"));
  ASSERT_NE(field, nullptr);
  field->setPlainText(QStringLiteral("t=made-up-1; cookie2=made-up-token-0000"));
  dialog->show();
  ASSERT_TRUE(WaitUntilExposed(dialog.get()));
  // The window manager frames and places the dialog on its own time, and a busy machine may
  // draw it late: the dialog's own window is read from the display again until it is drawn, for
  // a bounded time. (Its own window, not a part of the screen where its frame was last said to
  // be: the frame's place may change after it was read.)
  QPixmap shot;
  QElapsedTimer waited;
  waited.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    shot = dialog->screen()->grabWindow(dialog->winId());
  } while (Colours(shot.toImage()) <= 8 && waited.elapsed() < 30000);
  const QString folder = QStringLiteral(ZORVANE_SCREENSHOT_FOLDER);
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/login_cookie.png");
  ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
  std::printf("screenshot: %s\n", qPrintable(path));
  EXPECT_GT(Colours(shot.toImage()), 8) << "the screenshot is blank";
}

}  // namespace
}  // namespace zorvane
