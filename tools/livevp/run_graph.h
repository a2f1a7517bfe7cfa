// The filters livevp run puts around the live video processor: a live source that plays frames
// on their time stamps (with jitter, dropped frames and a format change on request), a writer
// that stores what comes out, and the clock of a run that goes as fast as it can.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/streams.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/file_io.h"
#include "tools/livevp/run_frames.h"

LVP_BEGIN_COM_CLASSES

// A reference clock whose time is what it was last told: the latest time stamp played.
class CFollowingClock : public CUnknown, public IReferenceClock {
 public:
  // With one reference, its creator's.
  CFollowingClock() : CUnknown(NAME("livevp following clock"), nullptr) { NonDelegatingAddRef(); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  // Nobody waits on this clock: a run that follows time stamps has nothing to wait for.
  STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
  // Moves the clock on to time (never back).
  void Follow(REFERENCE_TIME time);

 private:
  std::atomic<REFERENCE_TIME> m_rtNow{0};
};

// What the source plays.
struct RunSourcePlan {
  CMediaType type;                     // the type of the first frames
  CFrameSource* pFrames = nullptr;     // not owned
  std::vector<REFERENCE_TIME> times;   // given times; empty: frame i at i x frameDuration
  LONGLONG maxFrames = -1;             // frames to play at most (-1: all there are)
  REFERENCE_TIME frameDuration = 0;
  LONG jitterMs = 0;                   // each time moved by up to this, either way
  LONG dropEvery = 0;                  // every n-th frame is not sent (0: none)
  LONGLONG changeAt = -1;              // the frame from which changeType is sent
  CMediaType changeType;
  bool changeByAttaching = false;      // attach the type to the sample instead of reconnecting
  bool realtime = false;               // send each frame when its time has come
  CFollowingClock* pClock = nullptr;   // told every time stamp (runs that do not wait)
  LONG bufferBytes = 0;                // of the largest frame
};

class CRunSource : public CBaseFilter {
 public:
  explicit CRunSource(const RunSourcePlan& plan);
  ~CRunSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  IPin* OutputPin();

  LONGLONG Sent() const;
  LONGLONG Dropped() const;
  // Receive calls the filter refused (after an error of its own, for example).
  LONGLONG Refused() const;
  LONGLONG Changes() const;
  // Ended with end of stream sent.
  bool Done() const;
  // Why the source stopped early, if it did.
  std::string Error() const;

 private:
  class COutput;
  CCritSec m_csFilter;
  COutput* m_pOutput;
};

// Where and how the writer stores frames.
struct RunWriterPlan {
  CMediaType type;                          // the only type it takes, proposed first
  COutputStream* pOutput = nullptr;         // not owned
  bool y4m = false;                         // "FRAME\n" before each frame
  CTimestampWriter* pTimes = nullptr;       // the start time of each frame, when open
  LONGLONG maxFrames = -1;                  // frames written at most (-1: no bound)
};

class CRunWriter : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  explicit CRunWriter(const RunWriterPlan& plan);
  ~CRunWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The end of a run's stream: the graph completes when the writer has everything.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  IPin* InputPin();

  LONGLONG Written() const;
  // The first write that failed; nothing is written after it.
  std::string Error() const;
  bool Failed() const;

 private:
  class CInput;
  CCritSec m_csFilter;
  CInput* m_pInput;
};

LVP_END_COM_CLASSES
