#include "platform/own_windows.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <atomic>

#include "platform/gui.h"

namespace zorvane::platform::own {
namespace {

// Runs `work` on the GUI thread, directly when we are on it. False when there is no GUI or it
// is shutting down.
template <typename Work>
bool OnGuiThread(Work&& work) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  if (IsGuiThread()) {
    work();
    return true;
  }
  return RunOnGuiThread(work);
}

}  // namespace

bool OffX11() {
  return QGuiApplication::instance() != nullptr &&
         QGuiApplication::platformName() != QLatin1String("xcb");
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  OnGuiThread([&windows] {
    QWidget* active = QApplication::activeWindow();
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

std::optional<WindowFacts> Facts(HWND hwnd) {
  std::optional<WindowFacts> facts;
  if (hwnd == 0) return facts;
  OnGuiThread([hwnd, &facts] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (static_cast<HWND>(widget->internalWinId()) != hwnd) continue;
      const QString title = widget->windowTitle();
      const QString name = QCoreApplication::applicationName();
      facts = WindowFacts{widget->isVisible(), title.toStdU16String(), name.toStdU16String()};
      return;
    }
  });
  return facts;
}

DWORD GuiThreadId() {
  static std::atomic<DWORD> cached{0};
  if (const DWORD known = cached.load()) return known;
  OnGuiThread([] { cached.store(static_cast<DWORD>(gettid())); });
  return cached.load();
}

}  // namespace zorvane::platform::own
