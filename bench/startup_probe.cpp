// Zorvane's start-up up to the shown main window, which is then closed at once: the process's
// life is the start-up cost (plus a shutdown that releases next to nothing).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/shell.h"
#include "app/test_seams.h"

namespace {
void CloseOnceShown() {
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  });
}
}  // namespace

int main() {
  zorvane::test_seams::SetWindowShownHook(&CloseOnceShown);
  return zorvane::ProgramMain();
}
