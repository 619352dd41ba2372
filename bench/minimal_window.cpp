// The yardstick for Zorvane's start-up: the least a Qt 6 Widgets program does to show a window of
// the same size with the same caption and the same Chinese texts in the same font (so that both
// find and load the same fonts, the fallback font for Chinese included), and close it once it has
// been painted.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

#include "bench/close_once_painted.h"

int main() {
  int argc = 1;
  char name[] = "minimal_window";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  window.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  window.setWindowTitle(QString::fromUtf8("Zorvane 免费版- byKelvaro工作室"));
  window.setFixedSize(439, 317);
  QLabel texts(
      QString::fromUtf8("商品关键词：\nKQ\n搜索旺旺\n停止\n一共0页\n当前查找0页\n点击下载更多软件"),
      &window);
  texts.setGeometry(0, 0, 439, 317);
  CloseOncePainted closer;
  window.installEventFilter(&closer);
  window.show();
  return QApplication::exec();
}
