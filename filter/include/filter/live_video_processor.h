// CLiveVideoProcessor: the live video processor filter. Live video of any rate, size and format
// in; one fixed format and size out, on a constant-rate time grid, with the newest input frame
// on every grid point. Its pins: CLiveVideoProcessorInputPin, which takes format changes on a
// running connection and answers the renderer interfaces sources look for, and
// CLiveVideoProcessorOutputPin, which delivers through a queue of its own.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <strmif.h>

#include "convert/media_type_converter.h"
#include "framework/dispatch.h"
#include "framework/output_queue.h"
#include "framework/pos_passthru.h"
#include "framework/product_interfaces.h"
#include "framework/renderer_interfaces.h"
#include "framework/transform_filter.h"
#include "base/buffer.h"
#include "filter/frame_pacer.h"
#include "filter/output_config.h"
#include "settings/common_interface.h"

class CLiveVideoProcessor;

LVP_BEGIN_COM_CLASSES

class CLiveVideoProcessorInputPin : public CTransformInputPin,
                                    public IMixerPinConfig,
                                    public IVPNotify,
                                    public IVMRVideoStreamControl,
                                    public IPinConnection {
 public:
  CLiveVideoProcessorInputPin(CLiveVideoProcessor* pFilter, HRESULT* phr);
  ~CLiveVideoProcessorInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPin: a connected pin takes a new type from its own peer while the filter runs, and may be
  // disconnected in any state.
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;

  // IPinConnection
  STDMETHODIMP DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP NotifyEndOfStream(HANDLE hNotifyEvent) override;
  STDMETHODIMP IsEndPin() override;
  STDMETHODIMP DynamicDisconnect() override;

  // IMixerPinConfig
  STDMETHODIMP SetRelativePosition(DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) override;
  STDMETHODIMP GetRelativePosition(DWORD* pdwLeft, DWORD* pdwTop, DWORD* pdwRight, DWORD* pdwBottom) override;
  STDMETHODIMP SetZOrder(DWORD dwZOrder) override;
  STDMETHODIMP GetZOrder(DWORD* pdwZOrder) override;
  STDMETHODIMP SetColorKey(COLORKEY* pColorKey) override;
  STDMETHODIMP GetColorKey(COLORKEY* pColorKey, DWORD* pColor) override;
  STDMETHODIMP SetBlendingParameter(DWORD dwBlendingParameter) override;
  STDMETHODIMP GetBlendingParameter(DWORD* pdwBlendingParameter) override;
  STDMETHODIMP SetAspectRatioMode(AM_ASPECT_RATIO_MODE amAspectRatioMode) override;
  STDMETHODIMP GetAspectRatioMode(AM_ASPECT_RATIO_MODE* pamAspectRatioMode) override;
  STDMETHODIMP SetStreamTransparent(BOOL bStreamTransparent) override;
  STDMETHODIMP GetStreamTransparent(BOOL* pbStreamTransparent) override;
  // IVPNotify (with IVPBaseNotify)
  STDMETHODIMP RenegotiateVPParameters() override;
  STDMETHODIMP SetDeinterlaceMode(AMVP_MODE mode) override;
  STDMETHODIMP GetDeinterlaceMode(AMVP_MODE* pMode) override;
  // IVMRVideoStreamControl
  STDMETHODIMP SetColorKey(LPDDCOLORKEY lpClrKey) override;
  STDMETHODIMP GetColorKey(LPDDCOLORKEY lpClrKey) override;
  STDMETHODIMP SetStreamActiveState(BOOL fActive) override;
  STDMETHODIMP GetStreamActiveState(BOOL* lpfActive) override;

 private:
  // A new type on the live connection; the filter lock is held.
  HRESULT ChangeLiveType(IPin* pConnector, const CMediaType* pmt);

  CLiveVideoProcessor* const m_pProcessor;
};

class CLiveVideoProcessorOutputPin : public CTransformOutputPin, public IAMStreamConfig {
 public:
  CLiveVideoProcessorOutputPin(CLiveVideoProcessor* pFilter, HRESULT* phr);
  ~CLiveVideoProcessorOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMStreamConfig, over the filter's output configuration. SetFormat takes a video type of one
  // of the 29 formats (its subtype, size, AvgTimePerFrame when not 0, and header kind) and sets
  // it as the filter's SetOutputConfig does; null clears the configuration. GetFormat gives the
  // configured type, else the connection's (VFW_E_NOT_CONNECTED with neither). The capabilities
  // are one entry per reachable format (all 29 while the input is unconnected), S_FALSE past
  // the last.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
  STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  // The queue lives from just before the allocator is committed until just after it is
  // decommitted; while it lives, everything goes downstream through its worker thread.
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* pSample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;

  // For tests and tools: whether a queue exists now.
  BOOL HasQueue() const { return m_pOutputQueue != nullptr; }
  CLiveVideoProcessor* Processor() const { return m_pProcessor; }

 private:
  COutputQueue* m_pOutputQueue = nullptr;
  CLiveVideoProcessor* const m_pProcessor;
};

class CLiveVideoProcessor : public CTransformFilter,
                            public IVMRFilterConfig,
                            public CMediaTypeConverter2,
                            public IXMAVBase,
                            public CXDAVCmnImp,
                            public CFilterDispatchImpl<IXMVLiveProc, &IID_IXMVLiveProc>,
                            public ISpecifyPropertyPages,
                            public IPersistStream,
                            public CFilterDispatchImpl<IXMVLiveProcOutput, &IID_IXMVLiveProcOutput>,
                            public IProvideClassInfo {
 public:
  // The class factory's creation function: the new object's non-delegating unknown (not
  // referenced), or null with E_OUTOFMEMORY in *phr.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  CLiveVideoProcessor(LPUNKNOWN pUnk, HRESULT* phr);
  ~CLiveVideoProcessor() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Pins are made on first use: the input, then the output; without an output neither stays.
  CBasePin* GetPin(int n) override;

  // Negotiation.
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;

  // Pacing.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // The converter's hook: the pin of that direction takes the converter's type.
  HRESULT OnMediaTypeChanged(BOOL bOutput, IMediaSample* pSample, CMediaType* pStoredType) override;

  // IVMRFilterConfig: not a renderer; nothing to configure.
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor* lpVMRImgCompositor) override;
  STDMETHODIMP SetNumberOfStreams(DWORD dwMaxStreams) override;
  STDMETHODIMP GetNumberOfStreams(DWORD* pdwMaxStreams) override;
  STDMETHODIMP SetRenderingPrefs(DWORD dwRenderFlags) override;
  STDMETHODIMP GetRenderingPrefs(DWORD* pdwRenderFlags) override;
  STDMETHODIMP SetRenderingMode(DWORD Mode) override;
  STDMETHODIMP GetRenderingMode(DWORD* pMode) override;
  // IXMAVBase
  STDMETHODIMP GetDisplayName(BSTR* pbstrName) override;
  // ISpecifyPropertyPages: the Output page, then the About page.
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // IXMMCommon1: the filter's name, graph state, pins and their formats. Only pin index 0 is
  // valid (E_INVALIDARG otherwise); null out-pointers give E_POINTER.
  STDMETHODIMP GetFilterName(BSTR* pbstrName) override;
  // 0 stopped, 1 paused, 2 running; 0 outside a graph.
  STDMETHODIMP GetGraphState(LONG* pnState) override;
  STDMETHODIMP GetInputPinCount(LONG* pnCount) override;
  STDMETHODIMP GetOutputPinCount(LONG* pnCount) override;
  // E_FAIL for a missing pin or when its name cannot be had.
  STDMETHODIMP GetInputPinName(LONG nIndex, BSTR* pbstrName) override;
  STDMETHODIMP GetOutputPinName(LONG nIndex, BSTR* pbstrName) override;
  // S_FALSE, storing nothing, for a missing pin.
  STDMETHODIMP IsInputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) override;
  STDMETHODIMP IsOutputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) override;
  STDMETHODIMP GetInputPinCode(LONG nIndex, LONG* pnCode) override;
  STDMETHODIMP GetOutputPinCode(LONG nIndex, LONG* pnCode) override;
  // From the bitmap header of a connected pin's type (biHeight with its sign); -1 when the pin is
  // not connected.
  STDMETHODIMP GetInputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetInputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetOutputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetOutputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetInputBitCount(LONG nIndex, LONG* pnBitCount) override;
  STDMETHODIMP GetOutputBitCount(LONG nIndex, LONG* pnBitCount) override;

  // IXRSerializable: the output configuration, behind a version number. A load takes nothing
  // unless every value arrived and the whole is valid (ValidateOutputConfig, and SetOutputConfig
  // accepts it); otherwise its failure code, the configuration unchanged.
  HRESULT Serialize(XRCommon::CXRArchive& archive) override;

  // IPersist (for IBaseFilter and IPersistStream alike) and IPersistStream, over Serialize.
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* pStm) override;
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  // ---- Output configuration (output_config.h) ----
  // Takes a configuration: E_POINTER for null, E_INVALIDARG when ValidateOutputConfig refuses
  // it, VFW_E_NOT_STOPPED unless the filter is stopped, VFW_E_TYPE_NOT_ACCEPTED when a connected
  // input cannot be converted to it. A connected output whose type contradicts it is then
  // reconnected through the graph (the result of asking the graph is returned).
  HRESULT SetOutputConfig(const LiveVideoOutputConfig* pConfig);
  // Back to every part open (the same rules as SetOutputConfig).
  HRESULT ClearOutputConfig();
  LiveVideoOutputConfig GetOutputConfig() const;
  // The formats the output can take, in offer order: those reachable from the connected input,
  // or all 29 while it is unconnected. *pCount: capacity in, count out (E_INVALIDARG when short;
  // kVideoFormatCount is always enough).
  HRESULT GetReachableFormats(VideoFormatId* pIds, LONG* pCount);
  // The type the configuration stands for: the first offer with the input connected, or, with
  // it unconnected, a type built from the configuration alone (it needs format and size then).
  // VFW_E_NOT_CONNECTED when it cannot be made so; E_INVALIDARG for an open configuration.
  HRESULT GetConfiguredMediaType(CMediaType* pmt);
  // One capability entry: the type of the index-th reachable format (configured values where
  // set, otherwise the input's, or the format's default size while unconnected) and its ranges.
  // S_FALSE past the last.
  HRESULT GetFormatCaps(int iIndex, CMediaType* pmt, VIDEO_STREAM_CONFIG_CAPS* pCaps);
  // Whether the output type honours the configuration (always with nothing configured).
  bool MatchesOutputConfig(const AM_MEDIA_TYPE* pmt) const;

  // IXMVLiveProcOutput: the output configuration by name, over Get/Set/ClearOutputConfig (their
  // failure codes pass through). A format name that is not one of the 29, or a rate text
  // ParseFrameRate refuses, gives E_INVALIDARG with nothing changed; null out-pointers
  // E_POINTER. A put changes one part and keeps the others.
  STDMETHODIMP get_Format(BSTR* pbstrFormat) override;
  STDMETHODIMP put_Format(BSTR bstrFormat) override;
  STDMETHODIMP get_Width(LONG* pnWidth) override;
  STDMETHODIMP put_Width(LONG nWidth) override;
  STDMETHODIMP get_Height(LONG* pnHeight) override;
  STDMETHODIMP put_Height(LONG nHeight) override;
  STDMETHODIMP get_FrameRate(BSTR* pbstrRate) override;
  STDMETHODIMP put_FrameRate(BSTR bstrRate) override;
  STDMETHODIMP get_VideoInfo2(VARIANT_BOOL* pbVideoInfo2) override;
  STDMETHODIMP put_VideoInfo2(VARIANT_BOOL bVideoInfo2) override;
  // Format, size and rate at once; the header kind is kept.
  STDMETHODIMP SetOutput(BSTR bstrFormat, LONG nWidth, LONG nHeight, BSTR bstrRate) override;
  STDMETHODIMP ClearOutput() override;
  // IProvideClassInfo: the coclass XMVLiveProc from the module's type library.
  STDMETHODIMP GetClassInfo(ITypeInfo** ppTI) override;

  LiveVideoProcessorStats GetStats() const { return m_Pacer.Stats(); }
  // A live reconnection of the input took a different type.
  void CountFormatChange() { m_Pacer.CountFormatChange(); }
  CLiveVideoProcessorInputPin* InputPin() { return static_cast<CLiveVideoProcessorInputPin*>(GetPin(0)); }
  CLiveVideoProcessorOutputPin* OutputPin() { return static_cast<CLiveVideoProcessorOutputPin*>(GetPin(1)); }
  // The pacing state, for tests.
  REFERENCE_TIME FrameDuration() const { return m_Pacer.FrameDuration(); }
  LONG HeldFrameLength() const { return m_Pacer.HeldFrameLength(); }

 private:
  HRESULT ProcessSample(IMediaSample* pSample);
  // One output sample for the grid point. *pbStop: leave the loop with S_OK without storing the
  // new frame (no buffer, or delivery failed).
  HRESULT FillGridPoint(const CFramePacer::GridPoint& point, bool* pbStop);
  // The held frame into pOut and pOut to the output pin; the converter lock is held.
  HRESULT ConvertAndDeliver(const CFramePacer::GridPoint& point, IMediaSample* pOut, bool* pbStop);
  HRESULT StoreFrame(IMediaSample* pSample);
  // Bytes of one output sample: the output type's sample size, or its image size when it does
  // not fix one.
  LONG OutputSampleBytes();
  BOOL IsOutputConnected() const { return m_pOutput != nullptr && m_pOutput->IsConnected(); }
  // Bytes of a frame of the input type by its bitmap header; E_INVALIDARG when it does not fit.
  static HRESULT InputFrameBytes(const CMediaType* pmt, LONG* pBytes);
  HRESULT ResizeInputAllocator(IMemAllocator* pAllocator);
  // The iPosition-th offer for the input under a configuration (VFW_S_NO_MORE_ITEMS past the
  // last), and whether a type honours a configuration.
  HRESULT OfferFor(const CMediaType& in, const LiveVideoOutputConfig& config, int iPosition, CMediaType* pMediaType);
  static bool MatchesConfig(const LiveVideoOutputConfig& config, const AM_MEDIA_TYPE* pmt);
  // Takes a configuration already known valid, under the rules of SetOutputConfig.
  HRESULT ApplyOutputConfig(const LiveVideoOutputConfig& config);

  // The common interface's pin answers: pin 0 of the input or output side.
  enum class HeaderField { kWidth, kHeight, kBitCount };
  CBasePin* CommonPin(BOOL bOutput) { return GetPin(bOutput ? 1 : 0); }
  HRESULT PinName(BOOL bOutput, LONG nIndex, BSTR* pbstrName);
  HRESULT PinConnected(BOOL bOutput, LONG nIndex, VARIANT_BOOL* pbConnected);
  HRESULT PinHeaderValue(BOOL bOutput, LONG nIndex, HeaderField field, LONG* pnValue);

  // Pacing state: touched on the streaming thread under the receive lock (the counters are read
  // from anywhere).
  CFramePacer m_Pacer;
  BOOL m_bEndOfStreamSent = FALSE;

  CPosPassThru* m_pPosPassThru = nullptr;

  // The output configuration; its own lock, since negotiation reads it from the streaming thread
  // as well as from application threads.
  mutable CCritSec m_csConfig;
  LiveVideoOutputConfig m_Config;
  bool m_bConfigDirty = false;
};

LVP_END_COM_CLASSES

// Output buffers the filter asks for.
constexpr LONG kOutputBufferCount = 32;
