// CTransformFilter: a filter of one input and one output pin that turns each input sample into
// an output sample, with its pins CTransformInputPin and CTransformOutputPin.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "framework/base_filter.h"

class CTransformFilter;

LVP_BEGIN_COM_CLASSES

class CTransformInputPin : public CBaseInputPin {
  friend class CTransformFilter;

 public:
  CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

  // The filter's CheckInputType, then its CheckTransform against the output type when the
  // output is connected.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // VFW_E_NOT_CONNECTED while the output is unconnected, then the base checks.
  HRESULT CheckStreaming() override;

  // Under the receive lock: the base checks (with the attached-type check), then the filter's
  // Receive.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  // Under the receive lock, after CheckStreaming.
  STDMETHODIMP EndOfStream() override;
  // Under the filter lock; both pins must be connected (VFW_E_NOT_CONNECTED).
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
  friend class CTransformFilter;

 public:
  CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
  ~CTransformOutputPin() override;

  // IMediaSeeking and IMediaPosition through a seeking pass-through on the input pin, made on
  // the first request; then the base pin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // E_INVALIDARG while the input is unconnected, else the filter's CheckTransform.
  HRESULT CheckMediaType(const CMediaType* pmtOut) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // The filter's GetMediaType; VFW_S_NO_MORE_ITEMS while the input is unconnected.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  // The filter's AlterQuality; when that declines (S_FALSE), the message goes upstream.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

 protected:
  CTransformFilter* m_pTransformFilter;
  IUnknown* m_pPosition = nullptr;
};

class CTransformFilter : public CBaseFilter {
  friend class CTransformInputPin;
  friend class CTransformOutputPin;

 public:
  CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override;
  // Makes the pins on first use: input, then output; without an output pin neither stays.
  CBasePin* GetPin(int n) override;
  // Sets the input pin's run-time error, tells the graph, and sends end of stream downstream.
  HRESULT NotifyGraphOnError(HRESULT hr) override;

  // Overridables, in this order.
  // Used by the default Receive; E_UNEXPECTED.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  // Called with both locks held when streaming starts and stops.
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  // S_FALSE: the message goes upstream.
  virtual HRESULT AlterQuality(Quality q);
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
  virtual HRESULT BreakConnect(PIN_DIRECTION dir);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
  // Default: an output buffer with the input's times and flags, Transform, Deliver (S_FALSE
  // from Transform skips the sample).
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // IMediaFilter: Stop makes the input inactive, then under the receive lock the output
  // inactive and calls StopStreaming, when both pins are connected or when streaming started
  // (connected or not by now). Pause from stopped with both pins connected calls StartStreaming
  // under both locks, then makes the pins active.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  // "In" and "Out".
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

  CCritSec* ReceiveLock() { return &m_csReceive; }

 protected:
  // An output sample from the allocator carrying pSample's times, flags and media time.
  HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

  BOOL m_bEOSDelivered = FALSE;
  // Pause started streaming and made the pins active, and no Stop has ended it (filter lock).
  BOOL m_bStreaming = FALSE;
  // Set while streaming, cleared by Pause under the filter lock only.
  std::atomic<BOOL> m_bSampleSkipped{FALSE};
  std::atomic<BOOL> m_bQualityChanged{FALSE};
  CCritSec m_csFilter;
  CCritSec m_csReceive;
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};

LVP_END_COM_CLASSES
