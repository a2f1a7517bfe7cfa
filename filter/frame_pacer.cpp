// The constant-rate rule: grid, held frame and counters.
#include "filter/frame_pacer.h"

#include <cstdint>

void CFramePacer::Start(REFERENCE_TIME frameDuration) {
  Restart();
  m_rtFrameDuration = frameDuration > 0 ? frameDuration : kDefaultOutputFrameDuration;
}

void CFramePacer::Restart() {
  m_bTimingStarted = false;
  DropHeldFrame();
}

void CFramePacer::TakeInputTime(REFERENCE_TIME tIn) {
  if (m_bTimingStarted) return;
  m_rtNextOutput = tIn;
  m_bTimingStarted = true;
  m_bPendingDiscontinuity = true;
}

bool CFramePacer::NextGridPoint(REFERENCE_TIME tIn, GridPoint* pPoint) const {
  if (m_LastFrame.GetSize() == 0) return false;
  const REFERENCE_TIME d = m_rtFrameDuration;
  // No grid point follows the last one that fits in 64 bits: the catch-up ends there.
  if (d <= 0 || m_rtNextOutput > INT64_MAX - d) return false;
  // m_rtNextOutput + d / 2 cannot overflow now.
  if (tIn <= m_rtNextOutput + d / 2) return false;
  *pPoint = GridPoint{m_rtNextOutput, m_rtNextOutput + d, m_bPendingDiscontinuity};
  return true;
}

void CFramePacer::GridPointSent(bool bDelivered) {
  AdvanceGrid();
  m_bPendingDiscontinuity = false;
  if (!bDelivered) return;
  ++m_nFramesOut;
  if (m_bHeldDelivered) ++m_nRepeated;
  m_bHeldDelivered = true;
}

void CFramePacer::GridPointSkipped() {
  AdvanceGrid();
  ++m_nSkipped;
}

HRESULT CFramePacer::HoldFrame(const BYTE* pData, LONG length) {
  if (m_LastFrame.GetSize() != 0 && !m_bHeldDelivered) ++m_nReplaced;
  m_LastFrame.Clear();
  m_bHeldDelivered = false;
  if (length <= 0) return S_OK;
  // Without room for the larger frame nothing is held: a frame is never cut to fit.
  HRESULT hr = m_LastFrame.Append(pData, length);
  if (FAILED(hr)) return hr;
  ++m_nFramesIn;
  return S_OK;
}

void CFramePacer::DropHeldFrame() {
  if (m_LastFrame.GetSize() != 0 && !m_bHeldDelivered) ++m_nReplaced;
  m_LastFrame.Free();
  m_bHeldDelivered = false;
}

LiveVideoProcessorStats CFramePacer::Stats() const {
  return LiveVideoProcessorStats{m_nFramesIn.load(), m_nFramesOut.load(), m_nRepeated.load(),
                                 m_nReplaced.load(), m_nSkipped.load(),   m_nFormatChanges.load()};
}
