// CFramePacer: the constant-rate rule of the live video processor, without COM or threads.
// Input start times come in; the grid points to fill come out, each with the frame held at that
// moment. The newest input frame is held; a grid point is due once an input time lies more than
// half a frame past it, and the held frame then goes out for it. The filter fetches and delivers
// the output samples and reports back what became of each grid point.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "base/buffer.h"

// What the filter has done since it was made (counters only grow; read at any time).
struct LiveVideoProcessorStats {
  LONGLONG framesIn;       // input frames stored as the held frame
  LONGLONG framesOut;      // output samples handed to the output pin
  LONGLONG repeated;       // of those, a held frame delivered once more
  LONGLONG replaced;       // held frames replaced (or dropped) before any delivery
  LONGLONG skipped;        // grid points left empty because the held frame could not be converted
  LONGLONG formatChanges;  // input types taken from samples or from a live reconnection
};

// The default output frame duration (29.97 frames per second) when the output type gives none.
constexpr REFERENCE_TIME kDefaultOutputFrameDuration = 333667;

class CFramePacer {
 public:
  // A grid point waiting to be filled: the output sample's times and its discontinuity flag.
  struct GridPoint {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool discontinuity;
  };

  CFramePacer() = default;
  CFramePacer(const CFramePacer&) = delete;
  CFramePacer& operator=(const CFramePacer&) = delete;

  // Streaming starts: the grid is unset, the held frame released, and the grid step is
  // frameDuration (none or a negative one: the default, as a grid that does not move forward
  // would never let a frame go).
  void Start(REFERENCE_TIME frameDuration);
  // A new segment: the grid is unset and the held frame released; the step stays.
  void Restart();

  // The start time of an input sample: the first one after Start or Restart fixes the grid
  // origin, and the first output after it is a discontinuity.
  void TakeInputTime(REFERENCE_TIME tIn);
  // Whether a grid point is to be filled before a frame at tIn is held, and which: a frame is
  // held and tIn lies more than half a frame past the waiting point (equality holds the frame).
  bool NextGridPoint(REFERENCE_TIME tIn, GridPoint* pPoint) const;
  // What became of the grid point NextGridPoint gave; each one moves the grid on by one step.
  // Sent: converted and handed on (bDelivered: the output pin took it); skipped: the held frame
  // could not be converted, nothing went out.
  void GridPointSent(bool bDelivered);
  void GridPointSkipped();

  // The held frame: a copy of length bytes (none for length 0). A frame that cannot be copied
  // whole is not held (E_OUTOFMEMORY) and the previous one is gone.
  HRESULT HoldFrame(const BYTE* pData, LONG length);
  // Drops the held frame and releases its storage; the grid stays where it stands.
  void DropHeldFrame();
  const BYTE* HeldFrame() const { return m_LastFrame.GetData(); }
  LONG HeldFrameLength() const { return m_LastFrame.GetSize(); }

  // An input type was taken up (from a sample or a live reconnection).
  void CountFormatChange() { ++m_nFormatChanges; }

  REFERENCE_TIME FrameDuration() const { return m_rtFrameDuration; }
  LiveVideoProcessorStats Stats() const;

 private:
  void AdvanceGrid() { m_rtNextOutput += m_rtFrameDuration; }

  // Touched on the streaming thread only (the filter's receive lock).
  CBuffer m_LastFrame;
  REFERENCE_TIME m_rtNextOutput = 0;
  REFERENCE_TIME m_rtFrameDuration = 0;
  bool m_bTimingStarted = false;
  bool m_bPendingDiscontinuity = false;
  // The held frame has gone out at least once.
  bool m_bHeldDelivered = false;

  // Read from any thread.
  std::atomic<LONGLONG> m_nFramesIn{0};
  std::atomic<LONGLONG> m_nFramesOut{0};
  std::atomic<LONGLONG> m_nRepeated{0};
  std::atomic<LONGLONG> m_nReplaced{0};
  std::atomic<LONGLONG> m_nSkipped{0};
  std::atomic<LONGLONG> m_nFormatChanges{0};
};
