// The yardstick for Zorvane's start-up: the least a Qt 6 Widgets program does to show a window
// with a caption, then close it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main() {
  int argc = 1;
  char name[] = "minimal_window";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("minimal"));
  window.resize(439, 317);
  window.show();
  QTimer::singleShot(0, &window, &QWidget::close);
  return QApplication::exec();
}
