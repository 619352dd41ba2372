// Zorvane's start-up up to the shown main window, which is closed once it has been painted: the
// process's life is the start-up cost (plus a shutdown that releases next to nothing).
#include <QApplication>
#include <QWidget>

#include "app/shell.h"
#include "app/test_seams.h"
#include "bench/close_once_painted.h"

namespace {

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
