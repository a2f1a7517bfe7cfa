// CSinkInputPin: the input pin of a sink at the end of a graph (a test's recorder, a tool's
// writer, a benchmark's counter). It takes one type and proposes it; a sample the base checks
// let through goes to OnSample, one they refuse to OnRefused.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "framework/base_filter.h"
#include "framework/media_type.h"

LVP_BEGIN_COM_CLASSES

class CSinkInputPin : public CBaseInputPin {
 public:
  // type: the one type taken and proposed (none proposed while it is not valid).
  CSinkInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                const CMediaType& type);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

 protected:
  // A sample in a streaming state, of an accepted type; its answer is Receive's.
  virtual HRESULT OnSample(IMediaSample* pSample) = 0;
  // What the base checks answered for a sample they did not let through.
  virtual void OnRefused(HRESULT) {}

  const CMediaType m_mtAccepted;
};

LVP_END_COM_CLASSES
