// The DirectShow stream interfaces of <strmif.h> for the native build: filters, pins, samples,
// allocators, clocks, seeking, the graph's own interfaces and the renderer configuration
// interfaces, with their published identifiers. Written from the DirectShow reference; the
// vtable order is the documented one (tests/platform checks it against the Windows headers).
#pragma once
#include "pl_base.h"
#include "pl_com.h"
#include "pl_objidl.h"
#include "pl_dshow.h"

interface IPin;
interface IBaseFilter;
interface IFilterGraph;
interface IEnumPins;
interface IEnumMediaTypes;
interface IEnumFilters;
interface IReferenceClock;
interface IMediaSample;
interface IMemAllocator;
interface IMemAllocatorNotifyCallbackTemp;
interface IQualityControl;
interface IVMRImageCompositor;

typedef DWORD_PTR HSEMAPHORE;
typedef DWORD_PTR HEVENT;

#define CHARS_IN_GUID 39
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// ---- Structures --------------------------------------------------------------------------------
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

typedef struct _PinInfo {
  IBaseFilter* pFilter;  // AddRef'd by QueryPinInfo
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // AddRef'd by QueryFilterInfo when not null
} FILTER_INFO;

typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum tagAM_SAMPLE_PROPERTY_FLAGS {
  AM_SAMPLE_SPLICEPOINT = 0x01,
  AM_SAMPLE_PREROLL = 0x02,
  AM_SAMPLE_DATADISCONTINUITY = 0x04,
  AM_SAMPLE_TYPECHANGED = 0x08,
  AM_SAMPLE_TIMEVALID = 0x10,
  AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
  AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
  AM_SAMPLE_STOPVALID = 0x100,
  AM_SAMPLE_ENDOFSTREAM = 0x200,
  AM_STREAM_MEDIA = 0,
  AM_STREAM_CONTROL = 1
} AM_SAMPLE_PROPERTY_FLAGS;

typedef struct tagAM_SAMPLE2_PROPERTIES {
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// IMemAllocator::GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;
typedef struct tagQuality {
  QualityMessageType Type;
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

typedef enum AM_SEEKING_SeekingFlags {
  AM_SEEKING_NoPositioning = 0x00,
  AM_SEEKING_AbsolutePositioning = 0x01,
  AM_SEEKING_RelativePositioning = 0x02,
  AM_SEEKING_IncrementalPositioning = 0x03,
  AM_SEEKING_PositioningBitsMask = 0x03,
  AM_SEEKING_SeekToKeyFrame = 0x04,
  AM_SEEKING_ReturnTime = 0x08,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
} AM_SEEKING_SEEKING_FLAGS;

typedef enum AM_SEEKING_SeekingCapabilities {
  AM_SEEKING_CanSeekAbsolute = 0x001,
  AM_SEEKING_CanSeekForwards = 0x002,
  AM_SEEKING_CanSeekBackwards = 0x004,
  AM_SEEKING_CanGetCurrentPos = 0x008,
  AM_SEEKING_CanGetStopPos = 0x010,
  AM_SEEKING_CanGetDuration = 0x020,
  AM_SEEKING_CanPlayBackwards = 0x040,
  AM_SEEKING_CanDoSegments = 0x080,
  AM_SEEKING_Source = 0x100
} AM_SEEKING_SEEKING_CAPABILITIES;

// IAMFilterMiscFlags::GetMiscFlags.
typedef enum _AM_FILTER_MISC_FLAGS {
  AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1,
  AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2
} AM_FILTER_MISC_FLAGS;

// The DirectDraw colour key the VMR's stream control takes (<ddraw.h> on Windows).
typedef struct _DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

// Overlay colour key (IOverlay, and the mixer's pin configuration).
#define CK_NOCOLORKEY 0x0
#define CK_INDEX 0x1
#define CK_RGB 0x2
typedef struct tagCOLORKEY {
  DWORD KeyType;
  DWORD PaletteIndex;
  COLORREF LowColorValue;
  COLORREF HighColorValue;
} COLORKEY;

// ---- Filters and pins --------------------------------------------------------------------------
DEFINE_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IPin, IUnknown) {
  STDMETHOD(Connect)(THIS_ IPin * pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(ReceiveConnection)(THIS_ IPin * pConnector, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Disconnect)(THIS) PURE;
  STDMETHOD(ConnectedTo)(THIS_ IPin * *pPin) PURE;
  STDMETHOD(ConnectionMediaType)(THIS_ AM_MEDIA_TYPE * pmt) PURE;
  STDMETHOD(QueryPinInfo)(THIS_ PIN_INFO * pInfo) PURE;
  STDMETHOD(QueryDirection)(THIS_ PIN_DIRECTION * pPinDir) PURE;
  STDMETHOD(QueryId)(THIS_ LPWSTR * Id) PURE;
  STDMETHOD(QueryAccept)(THIS_ const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(EnumMediaTypes)(THIS_ IEnumMediaTypes * *ppEnum) PURE;
  STDMETHOD(QueryInternalConnections)(THIS_ IPin * *apPin, ULONG * nPin) PURE;
  STDMETHOD(EndOfStream)(THIS) PURE;
  STDMETHOD(BeginFlush)(THIS) PURE;
  STDMETHOD(EndFlush)(THIS) PURE;
  STDMETHOD(NewSegment)(THIS_ REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;
};
typedef IPin* PPIN;

DEFINE_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IEnumPins, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG cPins, IPin * *ppPins, ULONG * pcFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG cPins) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumPins * *ppEnum) PURE;
};
typedef IEnumPins* PENUMPINS;

DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DECLARE_INTERFACE_(IEnumMediaTypes, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG cMediaTypes, AM_MEDIA_TYPE * *ppMediaTypes, ULONG * pcFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG cMediaTypes) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumMediaTypes * *ppEnum) PURE;
};
typedef IEnumMediaTypes* PENUMMEDIATYPES;

DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IFilterGraph, IUnknown) {
  STDMETHOD(AddFilter)(THIS_ IBaseFilter * pFilter, LPCWSTR pName) PURE;
  STDMETHOD(RemoveFilter)(THIS_ IBaseFilter * pFilter) PURE;
  STDMETHOD(EnumFilters)(THIS_ IEnumFilters * *ppEnum) PURE;
  STDMETHOD(FindFilterByName)(THIS_ LPCWSTR pName, IBaseFilter * *ppFilter) PURE;
  STDMETHOD(ConnectDirect)(THIS_ IPin * ppinOut, IPin * ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Reconnect)(THIS_ IPin * ppin) PURE;
  STDMETHOD(Disconnect)(THIS_ IPin * ppin) PURE;
  STDMETHOD(SetDefaultSyncSource)(THIS) PURE;
};
typedef IFilterGraph* PFILTERGRAPH;

DEFINE_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IEnumFilters, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG cFilters, IBaseFilter * *ppFilter, ULONG * pcFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG cFilters) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumFilters * *ppEnum) PURE;
};
typedef IEnumFilters* PENUMFILTERS;

DEFINE_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaFilter, IPersist) {
  STDMETHOD(Stop)(THIS) PURE;
  STDMETHOD(Pause)(THIS) PURE;
  STDMETHOD(Run)(THIS_ REFERENCE_TIME tStart) PURE;
  STDMETHOD(GetState)(THIS_ DWORD dwMilliSecsTimeout, FILTER_STATE * State) PURE;
  STDMETHOD(SetSyncSource)(THIS_ IReferenceClock * pClock) PURE;
  STDMETHOD(GetSyncSource)(THIS_ IReferenceClock * *pClock) PURE;
};
typedef IMediaFilter* PMEDIAFILTER;

DEFINE_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IBaseFilter, IMediaFilter) {
  STDMETHOD(EnumPins)(THIS_ IEnumPins * *ppEnum) PURE;
  STDMETHOD(FindPin)(THIS_ LPCWSTR Id, IPin * *ppPin) PURE;
  STDMETHOD(QueryFilterInfo)(THIS_ FILTER_INFO * pInfo) PURE;
  STDMETHOD(JoinFilterGraph)(THIS_ IFilterGraph * pGraph, LPCWSTR pName) PURE;
  STDMETHOD(QueryVendorInfo)(THIS_ LPWSTR * pVendorInfo) PURE;
};
typedef IBaseFilter* PFILTER;

// ---- Clock -------------------------------------------------------------------------------------
DEFINE_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IReferenceClock, IUnknown) {
  STDMETHOD(GetTime)(THIS_ REFERENCE_TIME * pTime) PURE;
  STDMETHOD(AdviseTime)(THIS_ REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                        DWORD_PTR * pdwAdviseCookie) PURE;
  STDMETHOD(AdvisePeriodic)(THIS_ REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                            DWORD_PTR * pdwAdviseCookie) PURE;
  STDMETHOD(Unadvise)(THIS_ DWORD_PTR dwAdviseCookie) PURE;
};
typedef IReferenceClock* PREFERENCECLOCK;

// ---- Samples and allocators --------------------------------------------------------------------
DEFINE_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaSample, IUnknown) {
  STDMETHOD(GetPointer)(THIS_ BYTE * *ppBuffer) PURE;
  STDMETHOD_(LONG, GetSize)(THIS) PURE;
  STDMETHOD(GetTime)(THIS_ REFERENCE_TIME * pTimeStart, REFERENCE_TIME * pTimeEnd) PURE;
  STDMETHOD(SetTime)(THIS_ REFERENCE_TIME * pTimeStart, REFERENCE_TIME * pTimeEnd) PURE;
  STDMETHOD(IsSyncPoint)(THIS) PURE;
  STDMETHOD(SetSyncPoint)(THIS_ BOOL bIsSyncPoint) PURE;
  STDMETHOD(IsPreroll)(THIS) PURE;
  STDMETHOD(SetPreroll)(THIS_ BOOL bIsPreroll) PURE;
  STDMETHOD_(LONG, GetActualDataLength)(THIS) PURE;
  STDMETHOD(SetActualDataLength)(THIS_ LONG lLen) PURE;
  STDMETHOD(GetMediaType)(THIS_ AM_MEDIA_TYPE * *ppMediaType) PURE;
  STDMETHOD(SetMediaType)(THIS_ AM_MEDIA_TYPE * pMediaType) PURE;
  STDMETHOD(IsDiscontinuity)(THIS) PURE;
  STDMETHOD(SetDiscontinuity)(THIS_ BOOL bDiscontinuity) PURE;
  STDMETHOD(GetMediaTime)(THIS_ LONGLONG * pTimeStart, LONGLONG * pTimeEnd) PURE;
  STDMETHOD(SetMediaTime)(THIS_ LONGLONG * pTimeStart, LONGLONG * pTimeEnd) PURE;
};
typedef IMediaSample* PMEDIASAMPLE;

DEFINE_GUID(IID_IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DECLARE_INTERFACE_(IMediaSample2, IMediaSample) {
  STDMETHOD(GetProperties)(THIS_ DWORD cbProperties, BYTE * pbProperties) PURE;
  STDMETHOD(SetProperties)(THIS_ DWORD cbProperties, const BYTE* pbProperties) PURE;
};
typedef IMediaSample2* PMEDIASAMPLE2;

DEFINE_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMemAllocator, IUnknown) {
  STDMETHOD(SetProperties)(THIS_ ALLOCATOR_PROPERTIES * pRequest, ALLOCATOR_PROPERTIES * pActual) PURE;
  STDMETHOD(GetProperties)(THIS_ ALLOCATOR_PROPERTIES * pProps) PURE;
  STDMETHOD(Commit)(THIS) PURE;
  STDMETHOD(Decommit)(THIS) PURE;
  STDMETHOD(GetBuffer)(THIS_ IMediaSample * *ppBuffer, REFERENCE_TIME * pStartTime, REFERENCE_TIME * pEndTime,
                       DWORD dwFlags) PURE;
  STDMETHOD(ReleaseBuffer)(THIS_ IMediaSample * pBuffer) PURE;
};
typedef IMemAllocator* PMEMALLOCATOR;

DEFINE_GUID(IID_IMemAllocatorCallbackTemp, 0x379A0CF0, 0xC1DE, 0x11D2, 0xAB, 0xF5, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DECLARE_INTERFACE_(IMemAllocatorCallbackTemp, IMemAllocator) {
  STDMETHOD(SetNotify)(THIS_ IMemAllocatorNotifyCallbackTemp * pNotify) PURE;
  STDMETHOD(GetFreeCount)(THIS_ LONG * plBuffersFree) PURE;
};

DEFINE_GUID(IID_IMemAllocatorNotifyCallbackTemp, 0x92980B30, 0xC1DE, 0x11D2, 0xAB, 0xF5, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DECLARE_INTERFACE_(IMemAllocatorNotifyCallbackTemp, IUnknown) {
  STDMETHOD(NotifyRelease)(THIS) PURE;
};

DEFINE_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMemInputPin, IUnknown) {
  STDMETHOD(GetAllocator)(THIS_ IMemAllocator * *ppAllocator) PURE;
  STDMETHOD(NotifyAllocator)(THIS_ IMemAllocator * pAllocator, BOOL bReadOnly) PURE;
  STDMETHOD(GetAllocatorRequirements)(THIS_ ALLOCATOR_PROPERTIES * pProps) PURE;
  STDMETHOD(Receive)(THIS_ IMediaSample * pSample) PURE;
  STDMETHOD(ReceiveMultiple)(THIS_ IMediaSample * *pSamples, LONG nSamples, LONG * nSamplesProcessed) PURE;
  STDMETHOD(ReceiveCanBlock)(THIS) PURE;
};
typedef IMemInputPin* PMEMINPUTPIN;

// ---- Setup, seeking, quality -------------------------------------------------------------------
DEFINE_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
DECLARE_INTERFACE_(IAMovieSetup, IUnknown) {
  STDMETHOD(Register)(THIS) PURE;
  STDMETHOD(Unregister)(THIS) PURE;
};
typedef IAMovieSetup* PAMOVIESETUP;

// Pin descriptions of a filter registration.
typedef struct {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
} REGPINTYPES;

typedef struct {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DECLARE_INTERFACE_(IMediaSeeking, IUnknown) {
  STDMETHOD(GetCapabilities)(THIS_ DWORD * pCapabilities) PURE;
  STDMETHOD(CheckCapabilities)(THIS_ DWORD * pCapabilities) PURE;
  STDMETHOD(IsFormatSupported)(THIS_ const GUID* pFormat) PURE;
  STDMETHOD(QueryPreferredFormat)(THIS_ GUID * pFormat) PURE;
  STDMETHOD(GetTimeFormat)(THIS_ GUID * pFormat) PURE;
  STDMETHOD(IsUsingTimeFormat)(THIS_ const GUID* pFormat) PURE;
  STDMETHOD(SetTimeFormat)(THIS_ const GUID* pFormat) PURE;
  STDMETHOD(GetDuration)(THIS_ LONGLONG * pDuration) PURE;
  STDMETHOD(GetStopPosition)(THIS_ LONGLONG * pStop) PURE;
  STDMETHOD(GetCurrentPosition)(THIS_ LONGLONG * pCurrent) PURE;
  STDMETHOD(ConvertTimeFormat)(THIS_ LONGLONG * pTarget, const GUID* pTargetFormat, LONGLONG Source,
                               const GUID* pSourceFormat) PURE;
  STDMETHOD(SetPositions)(THIS_ LONGLONG * pCurrent, DWORD dwCurrentFlags, LONGLONG * pStop, DWORD dwStopFlags) PURE;
  STDMETHOD(GetPositions)(THIS_ LONGLONG * pCurrent, LONGLONG * pStop) PURE;
  STDMETHOD(GetAvailable)(THIS_ LONGLONG * pEarliest, LONGLONG * pLatest) PURE;
  STDMETHOD(SetRate)(THIS_ double dRate) PURE;
  STDMETHOD(GetRate)(THIS_ double* pdRate) PURE;
  STDMETHOD(GetPreroll)(THIS_ LONGLONG * pllPreroll) PURE;
};
typedef IMediaSeeking* PMEDIASEEKING;

DEFINE_GUID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IQualityControl, IUnknown) {
  STDMETHOD(Notify)(THIS_ IBaseFilter * pSelf, Quality q) PURE;
  STDMETHOD(SetSink)(THIS_ IQualityControl * piqc) PURE;
};

DEFINE_GUID(IID_IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DECLARE_INTERFACE_(IAMFilterMiscFlags, IUnknown) {
  STDMETHOD_(ULONG, GetMiscFlags)(THIS) PURE;
};

// ---- The graph's own interfaces ----------------------------------------------------------------
DEFINE_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IGraphBuilder, IFilterGraph) {
  STDMETHOD(Connect)(THIS_ IPin * ppinOut, IPin * ppinIn) PURE;
  STDMETHOD(Render)(THIS_ IPin * ppinOut) PURE;
  STDMETHOD(RenderFile)(THIS_ LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;
  STDMETHOD(AddSourceFilter)(THIS_ LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter * *ppFilter) PURE;
  STDMETHOD(SetLogFile)(THIS_ DWORD_PTR hFile) PURE;
  STDMETHOD(Abort)(THIS) PURE;
  STDMETHOD(ShouldOperationContinue)(THIS) PURE;
};

DEFINE_GUID(IID_IFilterGraph2, 0x36B73882, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DECLARE_INTERFACE_(IFilterGraph2, IGraphBuilder) {
  STDMETHOD(AddSourceFilterForMoniker)(THIS_ IMoniker * pMoniker, IBindCtx * pCtx, LPCWSTR lpcwstrFilterName,
                                       IBaseFilter * *ppFilter) PURE;
  STDMETHOD(ReconnectEx)(THIS_ IPin * ppin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(RenderEx)(THIS_ IPin * pPinOut, DWORD dwFlags, DWORD * pvContext) PURE;
};

DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaEventSink, IUnknown) {
  STDMETHOD(Notify)(THIS_ LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};

DEFINE_GUID(IID_IPinConnection, 0x4A9A62D3, 0x27D4, 0x403D, 0x91, 0xE9, 0x89, 0xF5, 0x40, 0xE5, 0x55, 0x34);
DECLARE_INTERFACE_(IPinConnection, IUnknown) {
  STDMETHOD(DynamicQueryAccept)(THIS_ const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(NotifyEndOfStream)(THIS_ HANDLE hNotifyEvent) PURE;
  STDMETHOD(IsEndPin)(THIS) PURE;
  STDMETHOD(DynamicDisconnect)(THIS) PURE;
};

// ---- Stream configuration (capture-style output pins) ------------------------------------------
// What IAMStreamConfig::GetStreamCaps fills for a video type: the sizes, cropping and frame
// intervals a pin can produce.
typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DECLARE_INTERFACE_(IAMStreamConfig, IUnknown) {
  STDMETHOD(SetFormat)(THIS_ AM_MEDIA_TYPE * pmt) PURE;
  STDMETHOD(GetFormat)(THIS_ AM_MEDIA_TYPE * *ppmt) PURE;
  STDMETHOD(GetNumberOfCapabilities)(THIS_ int* piCount, int* piSize) PURE;
  STDMETHOD(GetStreamCaps)(THIS_ int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) PURE;
};

// ---- Video mixing renderer configuration -------------------------------------------------------
DEFINE_GUID(IID_IVMRFilterConfig, 0x9E5530C5, 0x7034, 0x48B4, 0xBB, 0x46, 0x0B, 0x8A, 0x6E, 0xFC, 0x8E, 0x36);
DECLARE_INTERFACE_(IVMRFilterConfig, IUnknown) {
  STDMETHOD(SetImageCompositor)(THIS_ IVMRImageCompositor * lpVMRImgCompositor) PURE;
  STDMETHOD(SetNumberOfStreams)(THIS_ DWORD dwMaxStreams) PURE;
  STDMETHOD(GetNumberOfStreams)(THIS_ DWORD * pdwMaxStreams) PURE;
  STDMETHOD(SetRenderingPrefs)(THIS_ DWORD dwRenderFlags) PURE;
  STDMETHOD(GetRenderingPrefs)(THIS_ DWORD * pdwRenderFlags) PURE;
  STDMETHOD(SetRenderingMode)(THIS_ DWORD Mode) PURE;
  STDMETHOD(GetRenderingMode)(THIS_ DWORD * pMode) PURE;
};

DEFINE_GUID(IID_IVMRVideoStreamControl, 0x058D1F11, 0x2A54, 0x4BEF, 0xBD, 0x54, 0xDF, 0x70, 0x66, 0x26, 0xB7, 0x27);
DECLARE_INTERFACE_(IVMRVideoStreamControl, IUnknown) {
  STDMETHOD(SetColorKey)(THIS_ LPDDCOLORKEY lpClrKey) PURE;
  STDMETHOD(GetColorKey)(THIS_ LPDDCOLORKEY lpClrKey) PURE;
  STDMETHOD(SetStreamActiveState)(THIS_ BOOL fActive) PURE;
  STDMETHOD(GetStreamActiveState)(THIS_ BOOL * lpfActive) PURE;
};
