// The window queries on a real display: under Xvfb with Qt's xcb platform they see every
// client's windows, and offscreen they see our own widgets. The same program runs both ways.
#include "platform/windows/user32.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tests/platform/foreign_window.h"

namespace zorvane::platform {
namespace {

// Started by main before any thread; only under Xvfb.
testing_support::ForeignWindow* foreign = nullptr;

// True only when Qt runs on its xcb platform, which is how the program runs under Xvfb; offscreen
// Qt reports another platform name, and only the X display shows windows of other processes.
bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// EnumWindows callback: the LPARAM carries the address of a std::vector<HWND>, each window is
// appended, and returning 1 lets the enumeration go on to the next window.
BOOL Collect(HWND hwnd, LPARAM value) {
  reinterpret_cast<std::vector<HWND>*>(value)->push_back(hwnd);
  return 1;
}

// Because Collect never asks to stop, EnumWindows is expected to return nonzero here; a zero is
// reported as a failure but the windows gathered so far are still returned.
std::vector<HWND> AllWindows() {
  std::vector<HWND> windows;
  EXPECT_NE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows)), 0);
  return windows;
}

bool Contains(const std::vector<HWND>& windows, HWND hwnd) {
  return std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

// The buffer is prefilled with 'x' so the check on buffer[n] proves the call itself wrote the
// terminator right after the n bytes it copied; with capacity 4 and a longer title, n is 3 and
// buffer[3] must be '\0'.
std::string Title(HWND hwnd, int capacity = 256) {
  std::string buffer(static_cast<std::size_t>(capacity), 'x');
  const int n = GetWindowTextA(hwnd, buffer.data(), capacity);
  EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
  return buffer.substr(0, static_cast<std::size_t>(n));
}

// Same prefilled buffer as Title, but only the returned length is used, so the terminator is not
// checked here.
std::string ClassName(HWND hwnd, int capacity = 256) {
  std::string buffer(static_cast<std::size_t>(capacity), 'x');
  const int n = GetClassNameA(hwnd, buffer.data(), capacity);
  return buffer.substr(0, static_cast<std::size_t>(n));
}

// Handles events until `done` holds; the X server answers other clients' requests in its own
// time, so what they changed shows up a little later.
template <typename Done>
bool WaitFor(Done done) {
  // At most 500 rounds of 10 ms, about five seconds, with Qt handling events meanwhile; done() is
  // asked once more after the loop so the caller gets the final state even when time ran out.
  for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
  return done();
}

TEST(User32, SeesOurShownWindowWithItsProcessThreadTitleAndClass) {
  QWidget shown;
  shown.setWindowTitle(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 window"));  // 中文 window
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  QWidget hidden;
  hidden.setWindowTitle("hidden");
  hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
  // The hidden widget is first shown and exposed so it has a real native window, then hidden; the
  // wait below is needed because the X server reports the unmapping a little later.
  hidden.hide();
  const auto shownId = static_cast<HWND>(shown.winId());
  const auto hiddenId = static_cast<HWND>(hidden.winId());
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hiddenId) == 0; }));

  const std::vector<HWND> windows = AllWindows();
  EXPECT_TRUE(Contains(windows, shownId));
  EXPECT_EQ(IsWindowVisible(shownId), 1);

  DWORD pid = 0;
  // The window's thread is the Linux thread id of the thread that created the widget, here the
  // test's own thread, and the process id matches getpid().
  EXPECT_EQ(GetWindowThreadProcessId(shownId, &pid), static_cast<DWORD>(gettid()));
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(Title(shownId), "\xD6\xD0\xCE\xC4 window");
  // Cut to the capacity less one byte, zero-terminated.
  EXPECT_EQ(Title(shownId, 4), "\xD6\xD0\xCE");
  // A capacity of 1 leaves room only for the terminator, so no title byte is copied.
  EXPECT_EQ(Title(shownId, 1), "");
  EXPECT_EQ(ClassName(shownId), QCoreApplication::applicationName().toStdString());
  // Capacity 3 keeps two characters plus the terminator, matching left(2) of the application name.
  EXPECT_EQ(ClassName(shownId, 3), QCoreApplication::applicationName().left(2).toStdString());
}

TEST(User32, NoWindowIsNothing) {
  // Starts at 7 so the test proves the call writes 0 through the pointer for a null window.
  DWORD pid = 7;
  EXPECT_EQ(GetWindowThreadProcessId(0, &pid), 0U);
  EXPECT_EQ(pid, 0U);
  EXPECT_EQ(IsWindowVisible(0), 0);
  EXPECT_EQ(Title(0), "");
  EXPECT_EQ(ClassName(0), "");
  // A null callback makes EnumWindows fail with 0 rather than enumerate.
  EXPECT_EQ(EnumWindows(nullptr, 0), 0);
}

TEST(User32, EnumerationStopsWhenTheCallbackSaysSo) {
  // At least one shown window is needed so the callback is called at all.
  QWidget a;
  a.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
  int calls = 0;
  // Returns 0 on its first call, so EnumWindows stops after one window, reports 0, and the counter
  // stays at 1.
  const auto stopAtOnce = [](HWND, LPARAM value) -> BOOL {
    ++*reinterpret_cast<int*>(value);
    return 0;
  };
  EXPECT_EQ(EnumWindows(stopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
}

TEST(User32, QueriesFromAnotherThreadSeeTheSameWindow) {
  QWidget shown;
  shown.setWindowTitle("from a worker");
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  const auto id = static_cast<HWND>(shown.winId());
  const auto guiThread = static_cast<DWORD>(gettid());
  std::string title;
  DWORD thread = 0;
  DWORD pid = 0;
  std::atomic<bool> done{false};
  // The worker writes title, thread and pid through references; done is set last, so once this
  // thread sees it true the other values are written.
  std::thread worker([&] {
    title = Title(id);
    thread = GetWindowThreadProcessId(id, &pid);
    done = true;
  });
  // The worker may hand its reads over to this thread, which must keep handling events.
  while (!done) QTest::qWait(5);
  // Joined before the results are read, after the event loop above has served any reads handed
  // over to this thread.
  worker.join();
  EXPECT_EQ(title, "from a worker");
  // The reported thread is the GUI thread that owns the window, not the worker that asked.
  EXPECT_EQ(thread, guiThread);
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST(User32, SeesAnotherProcessWindowWithItsProcessId) {
  // Skipped offscreen: there, no window of another process can be listed.
  if (!OnX11()) GTEST_SKIP() << "only an X display shows other processes' windows";
  ASSERT_NE(foreign, nullptr);
  // A pid of 0 means the other process never showed its window.
  const auto otherPid = static_cast<DWORD>(foreign->WaitUntilShown());
  ASSERT_NE(otherPid, 0U);
  HWND found = 0;
  // WaitFor's result is not used; the assertion on found below decides, and the last visible
  // window of that pid seen in a pass is kept.
  WaitFor([&] {
    for (const HWND hwnd : AllWindows()) {
      DWORD pid = 0;
      GetWindowThreadProcessId(hwnd, &pid);
      if (pid == otherPid && IsWindowVisible(hwnd) != 0) found = hwnd;
    }
    return found != 0;
  });
  ASSERT_NE(found, 0U);
  DWORD pid = 0;
  // For a window of another process the call returns 0 as the thread id.
  EXPECT_EQ(GetWindowThreadProcessId(found, &pid), 0U);         // another process's thread
  EXPECT_EQ(Title(found), "\xC1\xED\xD2\xBB\xB8\xF6 process");  // 另一个 process
}

}  // namespace
}  // namespace zorvane::platform

// Runs the tests through RunWindowTests, passing the UTF-8 title the other process's window is
// given and the pointer that receives that window when one is started.
int main(int argc, char** argv) {
  return zorvane::testing_support::RunWindowTests(
      argc, argv, "\xE5\x8F\xA6\xE4\xB8\x80\xE4\xB8\xAA process", zorvane::platform::foreign);
}
