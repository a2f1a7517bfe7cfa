// Events, semaphores and waits of the native layer (see pl_sync.h).
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One lock and one condition for every object: a wait on several objects then sees and takes
// them atomically, and a signal wakes whoever may be waiting on it.
struct CSyncState {
  // Guards the state of each event and semaphore, and is the lock that waits on the condition
  // below give up while they sleep.
  std::mutex lock;
  std::condition_variable changed;
};
CSyncState& State() { return PlLasting<CSyncState>(); }

// The objects carry no lock of their own, so WaitForMultipleObjects can test and take several of
// them as one step under the shared lock. IsSignaled must change nothing, because a wait for all
// asks the objects before it takes any.
class CPlWaitable : public CPlObject {
 public:
  // Both called under State().lock.
  virtual bool IsSignaled() const = 0;
  // Takes what a satisfied wait uses up. The caller has seen IsSignaled return true and has held
  // the lock since.
  virtual void Consume() = 0;
};

class CPlEvent final : public CPlWaitable {
 public:
  CPlEvent(bool manualReset, bool signaled) : m_bManualReset(manualReset), m_bSignaled(signaled) {}
  bool IsSignaled() const override { return m_bSignaled; }
  void Consume() override {
    // The wait that an auto-reset event satisfies also clears it, so two SetEvent calls before any
    // wait let just one through. A manual-reset event stays set until ResetEvent.
    if (!m_bManualReset) m_bSignaled = false;
  }
  void Set(bool signaled) { m_bSignaled = signaled; }

 private:
  const bool m_bManualReset;
  bool m_bSignaled;
};

class CPlSemaphore final : public CPlWaitable {
 public:
  CPlSemaphore(LONG count, LONG maximum) : m_nCount(count), m_nMaximum(maximum) {}
  bool IsSignaled() const override { return m_nCount > 0; }
  void Consume() override { --m_nCount; }
  bool Release(LONG n, LONG* previous) {
    // Comparing n with the room left avoids the overflow that m_nCount + n could give near the top
    // of LONG. With a maximum of 5 and a count of 3, n = 2 gives 5, while n = 3 is refused and
    // leaves the count and *previous untouched.
    if (n <= 0 || n > m_nMaximum - m_nCount) return false;
    if (previous != nullptr) *previous = m_nCount;
    m_nCount += n;
    return true;
  }

 private:
  LONG m_nCount;
  const LONG m_nMaximum;
};

HANDLE Insert(std::shared_ptr<CPlObject> object) {
  // The callers allocate with new (std::nothrow), so a failed allocation arrives here as a null
  // pointer and is turned into a last error.
  if (!object) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return PlHandleInsert(std::move(object));
}

HANDLE NewEvent(BOOL manualReset, BOOL initialState, bool named) {
  // Any non-null name, even an empty one, fails the call, so a caller that expects to share the
  // object by name does not get a private one.
  if (named) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  return Insert(std::shared_ptr<CPlObject>(new (std::nothrow) CPlEvent(manualReset != FALSE, initialState != FALSE)));
}

HANDLE NewSemaphore(LONG initialCount, LONG maximumCount, bool named) {
  if (named) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  // Zero is a valid initial count, with which waits block until the first release, but not a valid
  // maximum.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Insert(std::shared_ptr<CPlObject>(new (std::nothrow) CPlSemaphore(initialCount, maximumCount)));
}

BOOL SetEventState(HANDLE event, bool signaled) {
  std::shared_ptr<CPlEvent> object = PlHandleObject<CPlEvent>(event);
  if (!object) return FALSE;
  CSyncState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    object->Set(signaled);
  }
  // Clearing an event can satisfy no wait, so only setting it wakes the waiters. All of them must
  // wake: they share one condition, and notify_one could pick a thread that waits on some other
  // object.
  if (signaled) s.changed.notify_all();
  return TRUE;
}

}  // namespace

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return NewEvent(manualReset, initialState, name != nullptr);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return NewEvent(manualReset, initialState, name != nullptr);
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  return NewSemaphore(initialCount, maximumCount, name != nullptr);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return NewSemaphore(initialCount, maximumCount, name != nullptr);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  std::shared_ptr<CPlSemaphore> object = PlHandleObject<CPlSemaphore>(semaphore);
  if (!object) return FALSE;
  CSyncState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!object->Release(releaseCount, previousCount)) {
      // Release answers false for two causes, and the sign of the count tells them apart: zero or
      // less is a bad argument, anything else would exceed the maximum.
      SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
  }
  s.changed.notify_all();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // With one handle, waiting for any and waiting for all are the same, and the index added to
  // WAIT_OBJECT_0 is 0.
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The references keep each object alive should another thread close its handle meanwhile.
  std::vector<std::shared_ptr<CPlWaitable>> objects;
  // Every handle is resolved before the lock is taken, so one that cannot be resolved fails the
  // call before any object is consumed.
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<CPlWaitable> object = PlHandleObject<CPlWaitable>(handles[i]);
    if (!object) return WAIT_FAILED;
    objects.push_back(std::move(object));
  }
  // A fixed end time keeps wake-ups meant for other objects from restarting the timeout: a 100 ms
  // wait woken after 60 ms sleeps at most 40 ms more. With INFINITE the value is not used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  CSyncState& s = State();
  std::unique_lock<std::mutex> guard(s.lock);
  for (;;) {
    if (waitAll) {
      bool all = true;
      // Nothing is consumed until all are signaled at once, so a thread waiting for A and B does
      // not use up A while B is missing.
      for (const auto& object : objects) all = all && object->IsSignaled();
      if (all) {
        for (const auto& object : objects) object->Consume();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signaled index wins, and only that object is consumed.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignaled()) {
          objects[i]->Consume();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    // Tested after the objects, so a timeout of zero still polls them once.
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      // The lock is free during the sleep and held again afterwards. The loop then tests afresh,
      // since the wake-up may concern another object or another thread may have taken the signal
      // first.
      s.changed.wait(guard);
    } else if (s.changed.wait_until(guard, deadline) == std::cv_status::timeout) {
      // One last look: a signal may have come with the timeout.
      if (std::chrono::steady_clock::now() >= deadline) milliseconds = 0;
    }
  }
}

}  // extern "C"
