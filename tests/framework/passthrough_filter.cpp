#include "tests/framework/passthrough_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace lvp_test {

// {5C1E0E52-7A0B-4C4B-9E0E-6D8C2B1F4A03}
const CLSID CLSID_LvpTestPassThrough = {0x5C1E0E52, 0x7A0B, 0x4C4B, {0x9E, 0x0E, 0x6D, 0x8C, 0x2B, 0x1F, 0x4A, 0x03}};

namespace {

// Pins that log their state changes into the filter.
class CLoggingInputPin : public CTransformInputPin {
 public:
  CLoggingInputPin(CPassThrough* pFilter, HRESULT* phr)
      : CTransformInputPin(NAME("Pass-through input"), pFilter, phr, OLESTR("Input")), m_pLog(pFilter) {}
  HRESULT Active() override {
    m_pLog->Log("Input.Active");
    return CTransformInputPin::Active();
  }
  HRESULT Inactive() override {
    m_pLog->Log("Input.Inactive");
    return CTransformInputPin::Inactive();
  }

 private:
  CPassThrough* m_pLog;
};

class CLoggingOutputPin : public CTransformOutputPin {
 public:
  CLoggingOutputPin(CPassThrough* pFilter, HRESULT* phr)
      : CTransformOutputPin(NAME("Pass-through output"), pFilter, phr, OLESTR("Output")), m_pLog(pFilter) {}
  HRESULT Active() override {
    m_pLog->Log("Output.Active");
    return CTransformOutputPin::Active();
  }
  HRESULT Inactive() override {
    m_pLog->Log("Output.Inactive");
    return CTransformOutputPin::Inactive();
  }

 private:
  CPassThrough* m_pLog;
};

}  // namespace

CPassThrough* CPassThrough::Create() {
  auto* pFilter = new CPassThrough();
  pFilter->AddRef();
  return pFilter;
}

CPassThrough::CPassThrough() : CTransformFilter(NAME("Pass-through"), nullptr, CLSID_LvpTestPassThrough) {}

CBasePin* CPassThrough::GetPin(int n) {
  HRESULT hr = S_OK;
  if (m_pInput == nullptr) m_pInput = new CLoggingInputPin(this, &hr);
  if (m_pOutput == nullptr) m_pOutput = new CLoggingOutputPin(this, &hr);
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

void CPassThrough::Log(const char* call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_Calls.push_back(CallRecord{call, CritCheckIn(&m_csFilter) != FALSE, CritCheckIn(&m_csReceive) != FALSE});
}

std::vector<CallRecord> CPassThrough::Calls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Calls;
}

void CPassThrough::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_Calls.clear();
}

void CPassThrough::FailProcessing(HRESULT hr) { m_hrProcess = hr; }

void CPassThrough::FailStart(HRESULT hr) { m_hrStart = hr; }

void CPassThrough::RefuseSubtype(const GUID& subtype) { m_RefusedSubtype = subtype; }

void CPassThrough::SetOutputBuffers(LONG count, LONG size) {
  m_nBuffers = count;
  m_cbBuffer = size;
}

HRESULT CPassThrough::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* pSrc = nullptr;
  BYTE* pDst = nullptr;
  pIn->GetPointer(&pSrc);
  pOut->GetPointer(&pDst);
  LONG length = std::min(pIn->GetActualDataLength(), pOut->GetSize());
  if (length > 0) std::memcpy(pDst, pSrc, static_cast<size_t>(length));
  return pOut->SetActualDataLength(length);
}

HRESULT CPassThrough::CheckInputType(const CMediaType* mtIn) {
  if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(*mtIn->Subtype(), m_RefusedSubtype)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CPassThrough::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  return *mtIn == *mtOut ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPassThrough::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  LONG size = m_cbBuffer;
  if (size == 0) {
    // As large as what comes in.
    ALLOCATOR_PROPERTIES in = {};
    IMemAllocator* pInAllocator = m_pInput->Allocator();
    if (pInAllocator != nullptr) pInAllocator->GetProperties(&in);
    size = std::max<LONG>(in.cbBuffer, 1);
  }
  ALLOCATOR_PROPERTIES request = *pprop;
  request.cBuffers = m_nBuffers;
  request.cbBuffer = size;
  request.cbAlign = std::max<LONG>(request.cbAlign, 1);
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAllocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CPassThrough::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_pInput->CurrentMediaType());
}

HRESULT CPassThrough::StartStreaming() {
  Log("StartStreaming");
  return m_hrStart;
}

HRESULT CPassThrough::StopStreaming() {
  Log("StopStreaming");
  return S_OK;
}

HRESULT CPassThrough::EndOfStream() {
  Log("EndOfStream");
  return CTransformFilter::EndOfStream();
}

HRESULT CPassThrough::BeginFlush() {
  Log("BeginFlush");
  return CTransformFilter::BeginFlush();
}

HRESULT CPassThrough::EndFlush() {
  Log("EndFlush");
  return CTransformFilter::EndFlush();
}

HRESULT CPassThrough::Receive(IMediaSample* pSample) {
  Log("Receive");
  if (m_hrProcess != S_OK) {
    SetPendingError(m_hrProcess);
    return OnError(m_hrProcess);
  }
  return CTransformFilter::Receive(pSample);
}

}  // namespace lvp_test
