// For the start-up benchmark's two programs: closes a window right after its first paint, so that
// a program's whole life is its start-up up to a painted window.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

class CloseOncePainted : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* window = static_cast<QWidget*>(watched);
      window->removeEventFilter(this);
      QTimer::singleShot(0, window, &QWidget::close);
    }
    return false;
  }
};
