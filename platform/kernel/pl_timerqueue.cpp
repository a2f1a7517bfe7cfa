// Timer queues of the native layer (see pl_timerqueue.h).
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One timer, shared by the queue's list, its handle and, during a callback, the worker thread. A
// period of zero makes it one-shot. Once it is listed, due and fired change only under the queue's
// lock.
struct CTimer {
  WAITORTIMERCALLBACK callback;
  PVOID parameter;
  Clock::time_point due;
  std::chrono::milliseconds period;
  bool fired = false;  // a one-shot timer that has run stays until it is deleted
};

// Shared by the queue's handle and its thread, so a queue deleted from its own callback lives
// until that thread has left.
struct CQueueState {
  std::mutex lock;
  std::condition_variable changed;
  std::condition_variable callbackDone;
  std::list<std::shared_ptr<CTimer>> timers;
  // Set only while its callback runs with the lock released, which is how DeleteTimerQueueTimer
  // learns that the callback is under way.
  std::shared_ptr<CTimer> running;
  std::thread::id worker;
  std::list<HANDLE> timerHandles;  // invalid once the queue is deleted
  bool closing = false;

  // The worker's loop: it picks the unfired timer that is due first, sleeps until then and runs
  // its callback. One thread serves the whole queue, so callbacks run one after another and a slow
  // one delays the rest.
  void Run() {
    std::unique_lock<std::mutex> guard(lock);
    while (!closing) {
      std::shared_ptr<CTimer> next;
      for (const std::shared_ptr<CTimer>& t : timers)
        if (!t->fired && (!next || t->due < next->due)) next = t;
      if (!next) {
        changed.wait(guard);
        continue;
      }
      if (Clock::now() < next->due) {
        // After a wake-up the choice is made afresh, since an earlier timer may have been added or
        // this one deleted.
        changed.wait_until(guard, next->due);
        continue;
      }
      running = next;
      // Without the lock held, the callback can create and delete timers of this same queue. The
      // pointer in next keeps the timer alive even if it is deleted meanwhile.
      guard.unlock();
      next->callback(next->parameter, TRUE);
      guard.lock();
      running.reset();
      if (next->period.count() == 0) {
        next->fired = true;
      } else {
        // Counting from the due time avoids drift, and runs already missed are dropped. Due at
        // 1000 with a period of 100, a callback ending at 1030 gives 1100, and one ending at 1350
        // gives 1350.
        next->due = std::max(next->due + next->period, Clock::now());
      }
      callbackDone.notify_all();
    }
  }
};

class CPlTimerQueue : public CPlObject {
 public:
  CPlTimerQueue() : m_pState(std::make_shared<CQueueState>()) {
    std::shared_ptr<CQueueState> state = m_pState;
    // Run takes this lock first, so the worker cannot reach a callback before its id is stored
    // below.
    std::lock_guard<std::mutex> guard(state->lock);
    m_thread = std::thread([state] { state->Run(); });
    state->worker = m_thread.get_id();
  }
  ~CPlTimerQueue() override { Close(); }

  // Can run twice: after DeleteTimerQueueEx the destructor calls it again and finds no handles and
  // no joinable thread.
  void Close() {
    std::list<HANDLE> handles;
    {
      std::lock_guard<std::mutex> guard(m_pState->lock);
      m_pState->closing = true;
      m_pState->timers.clear();
      // The handles are swapped out and removed after the lock is released, since a CPlTimerHandle
      // holds the queue and letting go of it could lead to the destructor, which takes this lock.
      handles.swap(m_pState->timerHandles);
    }
    m_pState->changed.notify_all();
    for (HANDLE h : handles) PlHandleRemove(h);
    if (!m_thread.joinable()) return;
    // A thread cannot join itself. When a callback deletes the queue, the worker is detached and
    // leaves Run once that callback returns; any other caller waits here for a running callback to
    // finish.
    if (std::this_thread::get_id() == m_thread.get_id()) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }

  std::shared_ptr<CQueueState> m_pState;
  std::thread m_thread;
};

class CPlTimerHandle : public CPlObject {
 public:
  CPlTimerHandle(std::shared_ptr<CPlTimerQueue> queue, std::shared_ptr<CTimer> timer)
      : m_pQueue(std::move(queue)), m_pTimer(std::move(timer)) {}
  // Keeps the queue alive for as long as the timer's handle object exists; Close ends that by
  // removing the timer handles.
  std::shared_ptr<CPlTimerQueue> m_pQueue;
  std::shared_ptr<CTimer> m_pTimer;
};

std::shared_ptr<CPlTimerQueue> DefaultQueue() {
  // Allocated and never freed, so no destructor tries to join the worker while the process exits.
  static auto* queue = new std::shared_ptr<CPlTimerQueue>(std::make_shared<CPlTimerQueue>());
  return *queue;
}

std::shared_ptr<CPlTimerQueue> QueueOf(HANDLE queue) {
  return queue == nullptr ? DefaultQueue() : PlHandleObject<CPlTimerQueue>(queue);
}

}  // namespace

extern "C" {

HANDLE CreateTimerQueue(void) { return PlHandleInsert(std::make_shared<CPlTimerQueue>()); }

BOOL CreateTimerQueueTimer(PHANDLE timer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueTime,
                           DWORD period, ULONG) {
  if (timer == nullptr || callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *timer = nullptr;
  std::shared_ptr<CPlTimerQueue> q = QueueOf(queue);
  if (!q) return FALSE;
  auto t = std::make_shared<CTimer>();
  t->callback = callback;
  t->parameter = parameter;
  t->due = Clock::now() + std::chrono::milliseconds(dueTime);
  t->period = std::chrono::milliseconds(period);
  {
    std::lock_guard<std::mutex> guard(q->m_pState->lock);
    // Another thread may have closed the queue between the lookup and the lock, and its worker
    // would not run a timer added now.
    if (q->m_pState->closing) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The lock is held until the handle is stored and listed, so the callback cannot run before
    // *timer is set, and Close sees the timer and its handle together.
    q->m_pState->timers.push_back(t);
    *timer = PlHandleInsert(std::make_shared<CPlTimerHandle>(q, t));
    q->m_pState->timerHandles.push_back(*timer);
  }
  q->m_pState->changed.notify_all();
  return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent) {
  if (completionEvent != nullptr && completionEvent != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  std::shared_ptr<CPlTimerHandle> h = PlHandleObject<CPlTimerHandle>(timer);
  if (!h) return FALSE;
  if (QueueOf(queue) != h->m_pQueue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PlHandleRemove(timer);
  CQueueState& state = *h->m_pQueue->m_pState;
  std::unique_lock<std::mutex> guard(state.lock);
  // Once off the list the timer is not picked again, even a periodic one whose callback is running
  // now.
  state.timers.remove(h->m_pTimer);
  state.timerHandles.remove(timer);
  bool fromCallback = std::this_thread::get_id() == state.worker;
  if (state.running == h->m_pTimer) {
    // The timer is already deleted here; ERROR_IO_PENDING only says that its callback has not
    // returned yet. The worker must not wait, because the callback it would wait for is the one
    // making this call.
    if (completionEvent == nullptr || fromCallback) {
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    state.callbackDone.wait(guard, [&] { return state.running != h->m_pTimer; });
  }
  return TRUE;
}

BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent) {
  if (completionEvent != nullptr && completionEvent != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  std::shared_ptr<CPlTimerQueue> q = std::dynamic_pointer_cast<CPlTimerQueue>(PlHandleLookup(queue));
  // Looked up directly and not through QueueOf, so a null handle does not select the default
  // queue.
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PlHandleRemove(queue);
  q->Close();
  return TRUE;
}

BOOL DeleteTimerQueue(HANDLE queue) { return DeleteTimerQueueEx(queue, nullptr); }

}  // extern "C"
