// Constant-rate pacing: the newest input frame is held; each time an input time stamp shows that
// a grid point has passed by more than half a frame, the held frame is converted into an output
// sample for that grid point and handed to the output pin.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>

#include "convert/video_format.h"
#include "diag/names.h"
#include "diag/trace.h"
#include "filter/live_video_processor.h"

HRESULT CLiveVideoProcessor::StartStreaming() {
  // Every header kind the converter takes as an output carries the rate it is paced at (an
  // XGRY block too); any other format type keeps the previous duration.
  REFERENCE_TIME duration = m_Pacer.FrameDuration();
  ReadAvgTimePerFrame(&m_pOutput->CurrentMediaType(), &duration);
  m_Pacer.Start(duration);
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

HRESULT CLiveVideoProcessor::ProcessSample(IMediaSample* pSample) {
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hr = pSample->GetTime(&tStart, &tStop);
  if (FAILED(hr)) return hr;
  m_Pacer.TakeInputTime(tStart);
  // There is no cap on the repeats one sample causes: a stop ends a long burst through GetBuffer.
  CFramePacer::GridPoint point;
  while (m_Pacer.NextGridPoint(tStart, &point)) {
    bool bStop = false;
    hr = FillGridPoint(point, &bStop);
    if (FAILED(hr)) return hr;
    if (bStop) return S_OK;
  }
  return StoreFrame(pSample);
}

HRESULT CLiveVideoProcessor::FillGridPoint(const CFramePacer::GridPoint& point, bool* pbStop) {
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
  REFERENCE_TIME tStart = point.start;
  REFERENCE_TIME tEnd = point.stop;
  pOut->SetTime(&tStart, &tEnd);
  pOut->SetSyncPoint(TRUE);
  pOut->SetDiscontinuity(point.discontinuity);
  pOut->SetPreroll(tEnd < 0);
  pOut->SetMediaTime(nullptr, nullptr);
  {
    // From the converter check until the sample is handed on: a type change from another
    // thread never replaces the converter under a frame.
    CAutoConverterLock lock(&m_csConverter);
    hr = ConvertAndDeliver(point, pOut, pbStop);
  }
  pOut->Release();
  return hr;
}

HRESULT CLiveVideoProcessor::ConvertAndDeliver(const CFramePacer::GridPoint& point, IMediaSample* pOut,
                                               bool* pbStop) {
  if (m_pConverter == nullptr) {
    HRESULT hr = CreateAndInitConverter();
    if (FAILED(hr)) return hr;
    if (m_pConverter == nullptr) return E_UNEXPECTED;
  }
  const LONG cbSample = OutputSampleBytes();
  BYTE* pDst = nullptr;
  pOut->GetPointer(&pDst);
  const LONG cbDst = pOut->GetSize();
  // A frame of another size than the converter's input (the old format after a change, a
  // truncated sample) or a pair without a chain gives nothing that could go out.
  const HRESULT hrConvert =
      m_pConverter->GetTransformCount() == 0
          ? S_FALSE
          : m_pConverter->Convert(m_Pacer.HeldFrame(), m_Pacer.HeldFrameLength(), pDst, cbDst);
  if (hrConvert != S_OK) {
    m_Pacer.GridPointSkipped();
    TracePrint("\nCLiveVideoProcessor::ProcessSample: Warning! nothing delivered for [%I64d, %I64d]: held frame of %d "
               "bytes, input image %d bytes, output buffer %d bytes, image %d bytes: %s",
               point.start, point.stop, m_Pacer.HeldFrameLength(), m_pConverter->InputImageSize(), cbDst,
               m_pConverter->OutputImageSize(), GetResultCodeName(hrConvert));
    return S_OK;
  }
  pOut->SetActualDataLength(std::min(cbSample, cbDst));
  const HRESULT hr = m_pOutput->Deliver(pOut);
  m_Pacer.GridPointSent(hr == S_OK);
  if (FAILED(hr)) *pbStop = true;
  return S_OK;
}

HRESULT CLiveVideoProcessor::StoreFrame(IMediaSample* pSample) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
    {
      CAutoConverterLock lock(&m_csConverter);
      const bool bSame = IsSameMediaType(m_mtInput, *pmt);
      if (SetConverterMediaTypeCopy(FALSE, pmt) == S_OK && !bSame) m_Pacer.CountFormatChange();
      OnMediaTypeChanged(FALSE, pSample, &m_mtInput);
    }
    DeleteMediaType(pmt);
  }
  const LONG length = pSample->GetActualDataLength();
  BYTE* pData = nullptr;
  HRESULT hr = length > 0 ? pSample->GetPointer(&pData) : S_OK;
  if (FAILED(hr)) return hr;
  return m_Pacer.HoldFrame(pData, length);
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
  m_Pacer.Restart();
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
