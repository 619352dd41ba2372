// StartThread and JoinAllThreads over std::thread.
#include "platform/windows/threads.h"

#include <atomic>
#include <cstdlib>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorvane::platform {
namespace {

// A thread that StartThread made, joinable until JoinAllThreads or the next StartThread joins it.
struct StartedThread {
  std::thread thread;
  std::atomic<bool> returned{false};  // its routine has returned: the thread is ending
};

std::mutex threadsMutex;  // guards the list of threads
void LetThreadsGoAtExit();

// A list, so that an entry stays where it is while its thread runs and writes `returned`. Never
// destroyed: a thread may still be running when the process exits.
std::list<StartedThread>& Threads() {
  static auto* const threads = [] {
    std::atexit(&LetThreadsGoAtExit);
    return new std::list<StartedThread>();
  }();
  return *threads;
}

// Joins the threads whose routine has returned; call with threadsMutex held.
void JoinReturnedThreads() {
  std::list<StartedThread>& threads = Threads();
  for (auto started = threads.begin(); started != threads.end();) {
    if (!started->returned.load()) {
      ++started;
      continue;
    }
    started->thread.join();
    started = threads.erase(started);
  }
}

// For a process that exits without JoinAllThreads (a test program; the shell itself joins or
// ends with _Exit): the threads that are done are joined and the others let go, as a joinable
// std::thread must not be left behind.
void LetThreadsGoAtExit() {
  const std::lock_guard lock(threadsMutex);
  JoinReturnedThreads();
  for (StartedThread& started : Threads()) started.thread.detach();
}

}  // namespace

bool StartThread(void (*routine)()) {
  if (routine == nullptr) return false;
  const std::lock_guard lock(threadsMutex);
  JoinReturnedThreads();  // earlier searches' threads, which have ended or are just ending
  StartedThread& started = Threads().emplace_back();
  try {
    started.thread = std::thread([routine, &started] {
      routine();
      started.returned.store(true);
    });
  } catch (const std::system_error&) {
    Threads().pop_back();
    return false;
  }
  return true;
}

bool JoinAllThreads() {
  const std::lock_guard lock(threadsMutex);
  for (const StartedThread& started : Threads()) {
    if (!started.returned.load()) return false;
  }
  JoinReturnedThreads();
  return true;
}

}  // namespace zorvane::platform
