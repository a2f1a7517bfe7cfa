// A trivial transform filter for the framework's tests: output = input, same type. It logs the
// framework's calls into it with the locks held at the time, and can be told to fail.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <mutex>
#include <string>
#include <vector>

#include "framework/streams.h"

namespace lvp_test {

extern const CLSID CLSID_LvpTestPassThrough;

struct CallRecord {
  std::string call;  // "StartStreaming", "Input.Active", ...
  bool filterLock;   // held by the calling thread
  bool receiveLock;
};

LVP_BEGIN_COM_CLASSES

class CPassThrough : public CTransformFilter {
 public:
  static CPassThrough* Create();

  CBasePin* GetPin(int n) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // Processing of every sample fails with hr through the error path (0: no failure).
  void FailProcessing(HRESULT hr);
  // StartStreaming fails with hr.
  void FailStart(HRESULT hr);
  // Input types of this subtype are refused.
  void RefuseSubtype(const GUID& subtype);
  // Output buffers asked for.
  void SetOutputBuffers(LONG count, LONG size);

  std::vector<CallRecord> Calls();
  void ClearCalls();
  void Log(const char* call);

  CTransformInputPin* Input() { return m_pInput; }
  CTransformOutputPin* Output() { return m_pOutput; }
  CCritSec* FilterLock() { return &m_csFilter; }
  BOOL EndOfStreamDelivered() const { return m_bEOSDelivered; }

 private:
  CPassThrough();

  std::mutex m_mutex;
  std::vector<CallRecord> m_Calls;
  HRESULT m_hrProcess = S_OK;
  HRESULT m_hrStart = S_OK;
  GUID m_RefusedSubtype = GUID_NULL;
  LONG m_nBuffers = 4;
  LONG m_cbBuffer = 0;
};

LVP_END_COM_CLASSES

}  // namespace lvp_test
