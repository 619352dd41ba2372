// The hand-over to the GUI thread over Qt's queued calls to the application object.
#include "platform/gui_handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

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
// The mutex guards shuttingDown's changes, every HandOverState and the queue below.
std::mutex& handOverMutex = *new std::mutex;
std::condition_variable& handOverChanged = *new std::condition_variable;
std::atomic<bool> shuttingDown{false};

// Work queued for the GUI thread, oldest first, and whether a run of it is already on its way.
// Never destroyed, like the mutex that guards it.
std::deque<std::function<void()>>& queued = *new std::deque<std::function<void()>>;
bool queueRunPending = false;

// How long queued work waits for more to join it. A search queues a page's label, content and
// 40 ids within a millisecond or two; made in one go, the list is laid out and painted once for
// them rather than once for each. Well below what the eye can tell.
constexpr int kQueueGatherMs = 10;
// The length of queue at which WaitWhileQueueIsFull waits.
constexpr std::size_t kQueueLimit = 4096;

// Takes the oldest queued work, or nothing when none is left or the program is shutting down.
std::function<void()> TakeQueued() {
  const std::lock_guard lock(handOverMutex);
  if (queued.empty() || shuttingDown.load()) return {};
  std::function<void()> work = std::move(queued.front());
  queued.pop_front();
  return work;
}

}  // namespace

bool IsGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool HandOverToGuiThread(const std::function<void(const std::function<void()>& finish)>& start) {
  if (IsGuiThread()) return false;
  auto state = std::make_shared<HandOverState>();
  std::unique_lock lock(handOverMutex);
  // Posting under the lock that BeginShutdown takes: once shutdown has begun nothing is posted,
  // so the application object is never reached while the shell takes it down.
  QCoreApplication* app = QCoreApplication::instance();
  if (shuttingDown.load() || app == nullptr) return false;
  const bool posted = QMetaObject::invokeMethod(
      app,
      [state, &start] {
        RunQueuedWork();  // what was queued before this hand-over comes first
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
      },
      Qt::QueuedConnection);
  if (!posted) return false;
  handOverChanged.wait(lock, [&] {
    return state->stage == Stage::kDone || (shuttingDown.load() && state->stage != Stage::kRunning);
  });
  if (state->stage == Stage::kDone) return true;
  state->stage = Stage::kAbandoned;
  return false;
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

void WaitWhileQueueIsFull() {
  if (IsGuiThread()) return;
  {
    const std::lock_guard lock(handOverMutex);
    if (queued.size() < kQueueLimit) return;
  }
  // A hand-over runs everything queued before it; refused, it is shutdown that empties the queue.
  HandOverToGuiThread([](const std::function<void()>& finish) { finish(); });
}

bool QueueForGuiThread(std::function<void()> work) {
  if (IsGuiThread()) return false;
  const std::lock_guard lock(handOverMutex);
  QCoreApplication* app = QCoreApplication::instance();
  if (shuttingDown.load() || app == nullptr) return false;
  queued.push_back(std::move(work));
  if (queueRunPending) return true;
  // The first of a burst: the GUI thread is told to run the queue a little later. The timer is
  // made there, on the thread it belongs to, unless the program has begun shutting down meanwhile
  // (looked at under the lock this call holds, which also orders the call's making here before
  // its end there for the thread sanitizer, as Qt's own locks are out of its sight).
  queueRunPending = QMetaObject::invokeMethod(
      app,
      [] {
        {
          const std::lock_guard guard(handOverMutex);
          if (shuttingDown.load()) return;
        }
        QTimer::singleShot(kQueueGatherMs, QCoreApplication::instance(), [] {
          {
            const std::lock_guard guard(handOverMutex);
            queueRunPending = false;
          }
          RunQueuedWork();
        });
      },
      Qt::QueuedConnection);
  return true;
}

void RunQueuedWork() {
  if (!IsGuiThread()) return;
  // One at a time: work may itself come back here (through a signal that calls a service), and
  // must then find the queue in order.
  while (const std::function<void()> work = TakeQueued()) work();
}

void BeginShutdown() {
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(handOverMutex);
    shuttingDown.store(true);
    handOverChanged.notify_all();
    dropped.swap(queued);
  }
  // Released outside the lock, on this thread: the work holds texts, never the widgets.
}

bool IsShuttingDown() { return shuttingDown.load(); }

}  // namespace zorvane::platform
