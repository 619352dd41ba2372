// Zorvane's start-up up to the shown main window, which is closed once it has been painted: the
// process's life is the start-up cost (plus a shutdown that releases next to nothing).
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/shell.h"
#include "app/test_seams.h"

namespace {

// Closes the window it watches right after the window's first paint.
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

CloseOncePainted closer;

void CloseOncePaintedHook() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->installEventFilter(&closer);
  }
}

}  // namespace

int main() {
  zorvane::test_seams::SetWindowShownHook(&CloseOncePaintedHook);
  return zorvane::ProgramMain();
}
