/*
 * Answers window queries about the program's own Qt top-level widgets, taking each widget's native
 * id as its HWND. Every query does its reading inside RunOnGuiThread, so it may be called from any
 * thread, and a caller on another thread waits for the result. TopLevelWindows and Facts find
 * widgets by that native id, which stays 0 for a widget that has never been given a native window.
 * GuiThreadId reads the GUI thread's kernel id once and keeps it.
 */
#include "platform/gui/own_windows.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <atomic>

#include "platform/gui/gui_handover.h"

namespace zorvane::platform::own {

bool OffX11() {
  return QGuiApplication::instance() != nullptr &&
         QGuiApplication::platformName() != QLatin1String("xcb");
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  RunOnGuiThread([&windows] {
    QWidget* active = QApplication::activeWindow();
    // The active window goes first. The loop below skips it so that it appears only once.
    if (active != nullptr && active->internalWinId() != 0) {
      windows.push_back(static_cast<HWND>(active->internalWinId()));
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // A widget that was never shown has no native window yet, and so is no window at all.
      if (widget == active || widget->internalWinId() == 0) continue;
      windows.push_back(static_cast<HWND>(widget->internalWinId()));
    }
  });
  return windows;
}

std::optional<OwnWindowFacts> Facts(HWND hwnd) {
  std::optional<OwnWindowFacts> facts;
  // A never-shown widget has an internalWinId of 0, so without this check an hwnd of 0 would match
  // it.
  if (hwnd == 0) return facts;
  RunOnGuiThread([hwnd, &facts] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (static_cast<HWND>(widget->internalWinId()) != hwnd) continue;
      const QString title = widget->windowTitle();
      const QString name = QCoreApplication::applicationName();
      facts = OwnWindowFacts{widget->isVisible(), title.toStdU16String(), name.toStdU16String()};
      return;
    }
  });
  return facts;
}

DWORD GuiThreadId() {
  static std::atomic<DWORD> cached{0};
  // If RunOnGuiThread is refused (no application object, or shutdown has begun), the lambda never
  // runs and the cache stays 0. That call returns 0, and a later call tries again.
  if (const DWORD known = cached.load()) return known;
  RunOnGuiThread([] { cached.store(static_cast<DWORD>(gettid())); });
  return cached.load();
}

}  // namespace zorvane::platform::own
