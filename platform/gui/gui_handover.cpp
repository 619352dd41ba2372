// The hand-over to the GUI thread: an item of the GUI thread's one queue (gui_queue.h), which
// an event posted to the GUI thread wakes.
#include "platform/gui/gui_handover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/gui/gui_queue.h"

namespace zorvane::platform {
namespace {

// One hand-over moves pending -> running -> started -> done on the GUI thread; the waiting
// caller may move it from pending or started to abandoned once the program shuts down. While it
// is running the GUI thread uses the caller's `start`, so the caller never leaves then.
enum class Stage { kPending, kRunning, kStarted, kDone, kAbandoned };

struct HandOverState {
  Stage stage = Stage::kPending;
};

// Never destroyed: a thread may still wait in a hand-over when the process exits, and
// destroying a condition variable that a thread waits on would hold up the exit for good.
// The mutex guards shuttingDown's changes and every HandOverState.
std::mutex& handOverMutex = *new std::mutex;
std::condition_variable& handOverChanged = *new std::condition_variable;
std::atomic<bool> shuttingDown{false};
int waiting = 0;                           // callers waiting in HandOverToGuiThread
std::atomic<std::thread::id> guiThread{};  // set by NoteGuiThread

// Runs the queue when the GUI thread takes the event that wakes it. It does not look at the
// event: the event is made on the thread that wakes, and only Qt, which posts and frees it under
// its own locks, touches it on both threads.
class Waker : public QObject {
 protected:
  void customEvent(QEvent* /*wake-up*/) override { RunQueuedWorkFromEventLoop(); }
};

// Asks the GUI thread to run the queue. Called with the queue's lock held, which StopGuiQueue
// takes too: once shutdown has begun nothing is posted, so the application object is not reached
// while the shell takes it down.
void WakeGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Made by the first wake-up, on whichever thread that is, and handed to the application's
  // thread; never destroyed: a wake-up may be posted while the program ends.
  static Waker* const waker = [app] {
    auto* made = new Waker;
    made->moveToThread(app->thread());
    return made;
  }();
  QCoreApplication::postEvent(waker, new QEvent(QEvent::User));
}

}  // namespace

void InstallQtGuiThreadSide() {
  InstallGuiThreadSide({.isGuiThread = &IsGuiThread, .wakeGuiThread = &WakeGuiThread});
}

void NoteGuiThread() {
  if (IsGuiThread()) guiThread.store(std::this_thread::get_id());
}

bool IsGuiThread() {
  // Once known, the GUI thread is told without looking at the application object, which may be
  // going while another thread asks.
  const std::thread::id known = guiThread.load();
  if (known != std::thread::id()) return std::this_thread::get_id() == known;
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start) {
  if (IsGuiThread()) return false;
  if (QCoreApplication::instance() == nullptr) return false;
  InstallQtGuiThreadSide();
  auto state = std::make_shared<HandOverState>();
  // The item runs `start` on the GUI thread after every item queued before it (the widget
  // changes of this thread's earlier writes among them), unless the caller has given up.
  const bool queued = QueueForGuiThread(GuiWork::kHandOver, [state, &start] {
    {
      const std::lock_guard guard(handOverMutex);
      if (state->stage != Stage::kPending) return;  // the caller gave up at shutdown
      state->stage = Stage::kRunning;
    }
    start([state] {
      const std::lock_guard guard(handOverMutex);
      if (state->stage == Stage::kRunning || state->stage == Stage::kStarted) {
        state->stage = Stage::kDone;
        handOverChanged.notify_all();
      }
    });
    const std::lock_guard guard(handOverMutex);
    if (state->stage == Stage::kRunning) state->stage = Stage::kStarted;
    handOverChanged.notify_all();
  });
  if (!queued) return false;  // the queue has stopped: the program is shutting down
  std::unique_lock lock(handOverMutex);
  ++waiting;
  handOverChanged.wait(lock, [&] {
    return state->stage == Stage::kDone || (shuttingDown.load() && state->stage != Stage::kRunning);
  });
  --waiting;
  if (state->stage == Stage::kDone) return true;
  state->stage = Stage::kAbandoned;
  return false;
}

int HandOversWaiting() {
  const std::lock_guard lock(handOverMutex);
  return waiting;
}

bool RunOnGuiThread(const std::function<void()>& work) {
  if (IsGuiThread()) {
    RunQueuedWork();
    work();
    return true;
  }
  return HandOverToGuiThread([&work](const std::function<void()>& finish) {
    work();
    finish();
  });
}

void BeginShutdown() {
  {
    const std::lock_guard lock(handOverMutex);
    shuttingDown.store(true);
    handOverChanged.notify_all();
  }
  StopGuiQueue();
}

bool IsShuttingDown() { return shuttingDown.load(); }

}  // namespace zorvane::platform
