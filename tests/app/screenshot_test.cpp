// The real main window on a real X server (Xvfb, xcb platform): a screenshot saved in the build
// tree, which must show the window at its size and not be blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <memory>

#include "app/main_window.h"

namespace zorvane {
namespace {

TEST(ScreenshotTest, MainWindowOnARealDisplayIsDrawnAtItsSize) {
  int argc = 1;
  char name[] = "screenshot_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  std::unique_ptr<QWidget> window = CreateMainWindow();
  ASSERT_NE(window, nullptr);
  // Let the server map and the widgets paint; bounded so that a fault fails instead of hanging.
  QElapsedTimer waited;
  waited.start();
  while ((!window->isVisible() || !window->windowHandle()->isExposed()) &&
         waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(window->windowHandle()->isExposed());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

  const QPixmap shot = window->screen()->grabWindow(window->winId());
  const QString path = QStringLiteral(ZORVANE_SCREENSHOT_PATH);
  ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
  EXPECT_EQ(shot.size(), QSize(439, 317)) << "445 x 342 less the frame and the title bar";
  const QImage image = shot.toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  // The face colour, the white list, the frames and the antialiased captions.
  EXPECT_GT(colours.size(), 8) << "the screenshot is blank";
}

}  // namespace
}  // namespace zorvane
