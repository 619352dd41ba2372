// Another process with one shown top-level window, for the window tests under Xvfb: the test
// program itself, started again with --foreign-window. It must be started before the test
// program makes any thread (so from main, before the QApplication): a process that forks once
// it has threads may not make new ones under ThreadSanitizer. RunWindowTests is such a main.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gui/gui_widgets.h"

extern char** environ;

namespace zorvane::testing_support {

class ForeignWindow {
 public:
  // Starts the other process; it shows a window titled `title` (UTF-8).
  explicit ForeignWindow(const char* title) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char flag[] = "--foreign-window";
    char* argv[] = {self, flag, const_cast<char*>(title), nullptr};
    if (posix_spawn(&pid_, self, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ready_ = fds[0];
  }
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;
  ~ForeignWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
  }

  // Waits until the other process shows its window; gives its process id, or 0.
  pid_t WaitUntilShown() {
    if (pid_ <= 0 || ready_ < 0) return 0;
    if (!shown_) {
      pollfd wait{ready_, POLLIN, 0};
      char line[8] = {};
      shown_ = poll(&wait, 1, 20000) == 1 && read(ready_, line, sizeof line - 1) > 0 &&
               std::strncmp(line, "ready", 5) == 0;
    }
    return shown_ ? pid_ : 0;
  }

  // The other process's main: shows the window, says "ready" and runs until it is killed.
  static int Main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argc > 2 ? argv[2] : ""));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  bool shown_ = false;
};

// The main of a window test program. Started with --foreign-window, it is the other process.
// Otherwise, on an X display (QT_QPA_PLATFORM=xcb), it first starts the other process showing a
// window titled `title` (UTF-8) and hands it to `foreign` for the tests (nullptr offscreen, where
// no other process's window can be seen); then it makes the QApplication, named
// `applicationName` when one is given, starts the window system's services and runs the tests.
inline int RunWindowTests(int argc, char** argv, const char* title, ForeignWindow*& foreign,
                          const char* applicationName = nullptr) {
  if (argc > 1 && std::strcmp(argv[1], "--foreign-window") == 0) {
    return ForeignWindow::Main(argc, argv);
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::unique_ptr<ForeignWindow> other;
  if (platform != nullptr && std::strcmp(platform, "xcb") == 0) {
    other = std::make_unique<ForeignWindow>(title);
    foreign = other.get();
  }
  if (applicationName != nullptr) QCoreApplication::setApplicationName(applicationName);
  QApplication app(argc, argv);
  platform::StartWindowSystem();  // message boxes are shown from here on
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  foreign = nullptr;
  return result;
}

}  // namespace zorvane::testing_support
