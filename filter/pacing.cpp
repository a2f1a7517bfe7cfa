// Constant-rate pacing: the newest input frame is held; each time an input time stamp shows that
// a grid point has passed by more than half a frame, the held frame is converted into an output
// sample for that grid point and handed to the output pin.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdint>

#include "convert/video_format.h"
#include "diag/names.h"
#include "diag/trace.h"
#include "filter/live_video_processor.h"

HRESULT CLiveVideoProcessor::StartStreaming() {
  m_bTimingStarted = FALSE;
  EmptyHeldFrame();
  // Every header kind the converter takes as an output carries the rate it is paced at (an
  // XGRY block too); any other format type keeps the previous duration.
  REFERENCE_TIME duration;
  if (ReadAvgTimePerFrame(&m_pOutput->CurrentMediaType(), &duration)) m_rtFrameDuration = duration;
  // A grid that does not move forward would never let a frame go: a negative duration counts
  // as none.
  if (m_rtFrameDuration <= 0) m_rtFrameDuration = kDefaultOutputFrameDuration;
  return S_OK;
}

HRESULT CLiveVideoProcessor::StopStreaming() {
  m_bEndOfStreamSent = FALSE;
  return S_OK;
}

HRESULT CLiveVideoProcessor::Receive(IMediaSample* pSample) {
  if (!IsOutputConnected() || m_bEndOfStreamSent) return S_OK;
  HRESULT hr = ProcessSample(pSample);
  if (FAILED(hr)) {
    SetPendingError(hr);
    return OnError(hr);
  }
  return hr;
}

bool CLiveVideoProcessor::IsPastGridPoint(REFERENCE_TIME tIn) const {
  const REFERENCE_TIME d = m_rtFrameDuration;
  // No grid point follows the last one that fits in 64 bits: the catch-up ends there.
  if (d <= 0 || m_rtNextOutput > INT64_MAX - d) return false;
  // m_rtNextOutput + d / 2 cannot overflow now.
  return tIn > m_rtNextOutput + d / 2;
}

HRESULT CLiveVideoProcessor::ProcessSample(IMediaSample* pSample) {
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hr = pSample->GetTime(&tStart, &tStop);
  if (FAILED(hr)) return hr;
  if (!m_bTimingStarted) {
    m_rtNextOutput = tStart;
    m_bTimingStarted = TRUE;
    m_bPendingDiscontinuity = TRUE;
  }
  // There is no cap on the repeats one sample causes: a stop ends a long burst through GetBuffer.
  while (m_LastFrame.GetSize() != 0 && IsPastGridPoint(tStart)) {
    bool bStop = false;
    hr = FillGridPoint(&bStop);
    if (FAILED(hr)) return hr;
    if (bStop) return S_OK;
  }
  return StoreFrame(pSample);
}

HRESULT CLiveVideoProcessor::FillGridPoint(bool* pbStop) {
  *pbStop = false;
  IMemAllocator* pAllocator = m_pOutput->Allocator();
  IMediaSample* pOut = nullptr;
  HRESULT hr = pAllocator != nullptr ? pAllocator->GetBuffer(&pOut, nullptr, nullptr, 0) : VFW_E_NO_ALLOCATOR;
  if (FAILED(hr) || pOut == nullptr) {
    *pbStop = true;
    return S_OK;
  }
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pOut->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
    // A refused type is silent: the converter keeps its type and the pin is told it again.
    SetConverterMediaTypeCopy(TRUE, pmt);
    OnMediaTypeChanged(TRUE, pOut, &m_mtOutput);
    DeleteMediaType(pmt);
  }
  REFERENCE_TIME tStart = m_rtNextOutput;
  REFERENCE_TIME tEnd = tStart + m_rtFrameDuration;
  pOut->SetTime(&tStart, &tEnd);
  pOut->SetSyncPoint(TRUE);
  pOut->SetDiscontinuity(m_bPendingDiscontinuity);
  pOut->SetPreroll(tEnd < 0);
  pOut->SetMediaTime(nullptr, nullptr);

  EnterCriticalSection(&m_csConverter);
  if (m_pConverter == nullptr) {
    hr = CreateAndInitConverter();
    if (FAILED(hr) || m_pConverter == nullptr) {
      LeaveCriticalSection(&m_csConverter);
      pOut->Release();
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
  }
  const LONG cbSample = OutputSampleBytes();
  BYTE* pDst = nullptr;
  pOut->GetPointer(&pDst);
  const LONG cbDst = pOut->GetSize();
  // A frame of another size than the converter's input (the old format after a change, a
  // truncated sample) or a pair without a chain gives nothing that could go out.
  const HRESULT hrConvert = m_pConverter->GetTransformCount() == 0
                                ? S_FALSE
                                : m_pConverter->Convert(m_LastFrame.GetData(), m_LastFrame.GetSize(), pDst, cbDst);
  m_rtNextOutput = tEnd;
  if (hrConvert != S_OK) {
    ++m_nSkipped;
    TracePrint("\nCLiveVideoProcessor::ProcessSample: Warning! nothing delivered for [%I64d, %I64d]: held frame of %d "
               "bytes, input image %d bytes, output buffer %d bytes, image %d bytes: %s",
               tStart, tEnd, m_LastFrame.GetSize(), m_pConverter->InputImageSize(), cbDst,
               m_pConverter->OutputImageSize(), GetResultCodeName(hrConvert));
    LeaveCriticalSection(&m_csConverter);
    pOut->Release();
    return S_OK;
  }
  pOut->SetActualDataLength(std::min(cbSample, cbDst));
  m_bPendingDiscontinuity = FALSE;
  hr = m_pOutput->Deliver(pOut);
  if (hr == S_OK) {
    ++m_nFramesOut;
    if (m_bHeldDelivered) ++m_nRepeated;
    m_bHeldDelivered = true;
  }
  LeaveCriticalSection(&m_csConverter);
  pOut->Release();
  if (FAILED(hr)) *pbStop = true;
  return S_OK;
}

HRESULT CLiveVideoProcessor::StoreFrame(IMediaSample* pSample) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
    EnterCriticalSection(&m_csConverter);
    const bool bSame = IsSameMediaType(m_mtInput, *pmt);
    if (SetConverterMediaTypeCopy(FALSE, pmt) == S_OK && !bSame) ++m_nFormatChanges;
    OnMediaTypeChanged(FALSE, pSample, &m_mtInput);
    LeaveCriticalSection(&m_csConverter);
    DeleteMediaType(pmt);
  }
  const LONG length = pSample->GetActualDataLength();
  BYTE* pData = nullptr;
  HRESULT hr = length > 0 ? pSample->GetPointer(&pData) : S_OK;
  if (FAILED(hr)) return hr;
  if (m_LastFrame.GetSize() != 0 && !m_bHeldDelivered) ++m_nReplaced;
  m_LastFrame.Clear();
  m_bHeldDelivered = false;
  if (length <= 0) return S_OK;
  // Without room for the larger frame nothing is held: a frame is never cut to fit.
  hr = m_LastFrame.Append(pData, length);
  if (FAILED(hr)) return hr;
  ++m_nFramesIn;
  return S_OK;
}

void CLiveVideoProcessor::EmptyHeldFrame() {
  if (m_LastFrame.GetSize() != 0 && !m_bHeldDelivered) ++m_nReplaced;
  m_LastFrame.Free();
  m_bHeldDelivered = false;
}

HRESULT CLiveVideoProcessor::EndOfStream() {
  if (!IsOutputConnected() || m_bEndOfStreamSent) return S_OK;
  m_bEndOfStreamSent = TRUE;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CLiveVideoProcessor::BeginFlush() {
  return IsOutputConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CLiveVideoProcessor::EndFlush() {
  return IsOutputConnected() ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CLiveVideoProcessor::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // Under the receive lock, as samples are: a stop must not delete the output queue under it.
  CAutoLock lock(&m_csReceive);
  if (!IsOutputConnected()) return S_OK;
  m_bTimingStarted = FALSE;
  EmptyHeldFrame();
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
