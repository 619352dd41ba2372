// The one ordered queue of work for the GUI thread.
#include "platform/gui/gui_queue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace zorvane::platform {
namespace {

// While this many items wait, a writer on another thread waits for the GUI thread to catch up.
constexpr std::size_t kQueueLimit = 4096;

// Never destroyed: a thread may still queue when the process exits. The lock guards the queue
// and the counts below.
std::mutex& lock = *new std::mutex;
std::condition_variable& queueMoved = *new std::condition_variable;  // an item ran or was dropped
struct Item {
  GuiWork kind = GuiWork::kWidgetChange;
  std::function<void()> work;
};
std::deque<Item>& queue = *new std::deque<Item>;
std::uint64_t itemsQueued = 0;                  // since the start
std::uint64_t itemsDone = 0;                    // since the start, run or dropped
int threadsWaiting = 0;                         // waiting on queueMoved
thread_local std::uint64_t lastQueuedHere = 0;  // the number of this thread's latest item
bool stopped = false;                           // StopGuiQueue has run

std::atomic<const GuiThreadSide*> guiThreadSide{nullptr};

// Called with the lock held: wakes the threads that wait for the queue to move.
void NoteQueueMoved() {
  if (threadsWaiting > 0) queueMoved.notify_all();
}

}  // namespace

void InstallGuiThreadSide(const GuiThreadSide& side) {
  const std::lock_guard guard(lock);
  if (guiThreadSide.load() != nullptr) return;
  guiThreadSide.store(new GuiThreadSide(side));  // lives as long as the program
}

bool OnGuiThread() {
  const GuiThreadSide* side = guiThreadSide.load();
  return side != nullptr && side->isGuiThread();
}

void WaitForRoomInGuiQueue() {
  if (guiThreadSide.load() == nullptr || OnGuiThread()) return;
  std::unique_lock guard(lock);
  if (queue.size() < kQueueLimit) return;
  ++threadsWaiting;
  queueMoved.wait(guard, [] { return queue.size() < kQueueLimit || stopped; });
  --threadsWaiting;
}

bool QueueForGuiThread(GuiWork kind, std::function<void()> work) {
  const GuiThreadSide* side = guiThreadSide.load();
  if (side == nullptr) return false;
  const std::lock_guard guard(lock);
  if (stopped) return false;
  const bool wasEmpty = queue.empty();
  queue.push_back({kind, std::move(work)});
  lastQueuedHere = ++itemsQueued;
  // The item that finds the queue empty wakes the GUI thread; on the GUI thread itself the
  // caller runs the queue before it goes back to the event loop.
  if (wasEmpty && !side->isGuiThread()) side->wakeGuiThread();
  return true;
}

void WaitForWrites() {
  if (guiThreadSide.load() == nullptr) return;
  if (OnGuiThread()) {
    RunQueuedWork();
    return;
  }
  std::unique_lock guard(lock);
  const std::uint64_t target = lastQueuedHere;
  ++threadsWaiting;
  queueMoved.wait(guard, [target] { return itemsDone >= target || stopped; });
  --threadsWaiting;
}

namespace {

// Runs the queued items in order; after a hand-over, when `yieldAfterHandOver`, wakes the GUI
// thread again for what is left and returns.
void RunItems(bool yieldAfterHandOver) {
  if (!OnGuiThread()) return;
  for (;;) {
    Item next;
    {
      const std::lock_guard guard(lock);
      if (queue.empty() || stopped) return;
      next = std::move(queue.front());
      queue.pop_front();
    }
    next.work();
    next.work = nullptr;  // what the item holds goes before it counts as done
    const std::lock_guard guard(lock);
    ++itemsDone;
    NoteQueueMoved();
    if (yieldAfterHandOver && next.kind == GuiWork::kHandOver && !queue.empty() && !stopped) {
      guiThreadSide.load()->wakeGuiThread();
      return;
    }
  }
}

}  // namespace

void RunQueuedWork() { RunItems(/*yieldAfterHandOver=*/false); }

void RunQueuedWorkFromEventLoop() { RunItems(/*yieldAfterHandOver=*/true); }

void StopGuiQueue() {
  std::deque<Item> dropped;
  {
    const std::lock_guard guard(lock);
    stopped = true;
    itemsDone += queue.size();
    dropped.swap(queue);
    NoteQueueMoved();
  }
  // Released after the lock: an item holds only its own copies and shared state.
}

bool GuiQueueStopped() {
  const std::lock_guard guard(lock);
  return stopped;
}

}  // namespace zorvane::platform
