// The DirectShow declarations our code is written against, checked on both targets: on Windows
// these tables are checked against MinGW's headers and the strmiids/uuid libraries, natively
// against platform/, so the two cannot drift apart. Identifiers by their registry text, result
// and event codes by value, and every interface method by its vtable slot and signature (a
// signature that differs does not compile).
#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/renderer_interfaces.h"

namespace {

struct IdRow {
  const char* name;
  const GUID* id;
  const char* text;
};

#define LVP_ID(name, text) {#name, &name, text}
const IdRow kIds[] = {
    LVP_ID(IID_IPin, "{56A86891-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IEnumPins, "{56A86892-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IEnumFilters, "{56A86893-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IBaseFilter, "{56A86895-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IReferenceClock, "{56A86897-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaFilter, "{56A86899-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaSample, "{56A8689A-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMemAllocator, "{56A8689C-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMemInputPin, "{56A8689D-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IFilterGraph, "{56A8689F-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaEventSink, "{56A868A2-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IQualityControl, "{56A868A5-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IGraphBuilder, "{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaControl, "{56A868B1-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaPosition, "{56A868B2-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaEvent, "{56A868B6-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IMediaEventEx, "{56A868C0-0AD4-11CE-B03A-0020AF0BA770}"),
    LVP_ID(IID_IEnumMediaTypes, "{89C31040-846B-11CE-97D3-00AA0055595A}"),
    LVP_ID(IID_IMediaSeeking, "{36B73880-C2C8-11CF-8B46-00805F6CEF60}"),
    LVP_ID(IID_IFilterGraph2, "{36B73882-C2C8-11CF-8B46-00805F6CEF60}"),
    LVP_ID(IID_IMediaSample2, "{36B73884-C2C8-11CF-8B46-00805F6CEF60}"),
    LVP_ID(IID_IMemAllocatorCallbackTemp, "{379A0CF0-C1DE-11D2-ABF5-00A0C905F375}"),
    LVP_ID(IID_IMemAllocatorNotifyCallbackTemp, "{92980B30-C1DE-11D2-ABF5-00A0C905F375}"),
    LVP_ID(IID_IAMovieSetup, "{A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20}"),
    LVP_ID(IID_IAMFilterMiscFlags, "{2DD74950-A890-11D1-ABE8-00A0C905F375}"),
    LVP_ID(IID_IPinConnection, "{4A9A62D3-27D4-403D-91E9-89F540E55534}"),
    LVP_ID(IID_IAMStreamConfig, "{C6E13340-30AC-11D0-A18C-00A0C9118956}"),
    LVP_ID(IID_IPersistStream, "{00000109-0000-0000-C000-000000000046}"),
    LVP_ID(IID_IVMRFilterConfig, "{9E5530C5-7034-48B4-BB46-0B8A6EFC8E36}"),
    LVP_ID(IID_IVMRVideoStreamControl, "{058D1F11-2A54-4BEF-BD54-DF706626B727}"),
    LVP_ID(IID_IMixerPinConfig, "{593CDDE1-0759-11D1-9E69-00C04FD7C15B}"),
    LVP_ID(IID_IVPNotify, "{C76794A1-D6C5-11D0-9E69-00C04FD7C15B}"),
    LVP_ID(IID_ISpecifyPropertyPages, "{B196B28B-BAB4-101A-B69C-00AA00341D07}"),
    LVP_ID(IID_IProvideClassInfo, "{B196B283-BAB4-101A-B69C-00AA00341D07}"),
    LVP_ID(IID_IPropertyPageSite, "{B196B28C-BAB4-101A-B69C-00AA00341D07}"),
    LVP_ID(IID_IPropertyPage, "{B196B28D-BAB4-101A-B69C-00AA00341D07}"),
    LVP_ID(IID_IPersist, "{0000010C-0000-0000-C000-000000000046}"),
    LVP_ID(CLSID_FilterGraph, "{E436EBB3-524F-11CE-9F53-0020AF0BA770}"),
    LVP_ID(CLSID_FilterGraphNoThread, "{E436EBB8-524F-11CE-9F53-0020AF0BA770}"),
    LVP_ID(CLSID_SystemClock, "{E436EBB1-524F-11CE-9F53-0020AF0BA770}"),
    LVP_ID(CLSID_MemoryAllocator, "{1E651CC0-B199-11D0-8212-00C04FC32C45}"),
    LVP_ID(CLSID_SeekingPassThru, "{060AF76C-68DD-11D0-8FC1-00C04FD9189D}"),
    LVP_ID(TIME_FORMAT_FRAME, "{7B785570-8C82-11CF-BC0C-00AA00AC74F6}"),
    LVP_ID(TIME_FORMAT_BYTE, "{7B785571-8C82-11CF-BC0C-00AA00AC74F6}"),
    LVP_ID(TIME_FORMAT_SAMPLE, "{7B785572-8C82-11CF-BC0C-00AA00AC74F6}"),
    LVP_ID(TIME_FORMAT_FIELD, "{7B785573-8C82-11CF-BC0C-00AA00AC74F6}"),
    LVP_ID(TIME_FORMAT_MEDIA_TIME, "{7B785574-8C82-11CF-BC0C-00AA00AC74F6}"),
};
#undef LVP_ID

std::string GuidText(const GUID& id) {
  WCHAR wide[CHARS_IN_GUID];
  if (StringFromGUID2(id, wide, CHARS_IN_GUID) != CHARS_IN_GUID) return "?";
  std::string text;
  for (const WCHAR* p = wide; *p != 0; ++p) text += (char)*p;
  return text;
}

TEST(DShowDeclarationsTest, IdentifiersHaveTheirPublishedValues) {
  for (const IdRow& row : kIds) EXPECT_EQ(GuidText(*row.id), row.text) << row.name;
  EXPECT_TRUE(TIME_FORMAT_NONE == GUID_NULL);
}

struct CodeRow {
  const char* name;
  long long value;
  long long expected;
};

#define LVP_CODE(name, expected) {#name, (long long)(name), (long long)(expected)}
const CodeRow kCodes[] = {
    LVP_CODE(VFW_S_NO_MORE_ITEMS, 0x00040103),
    LVP_CODE(ERROR_REVISION_MISMATCH, 1306),
    LVP_CODE(VFW_S_DUPLICATE_NAME, 0x0004022D),
    LVP_CODE(VFW_S_STATE_INTERMEDIATE, 0x00040237),
    LVP_CODE(VFW_S_PARTIAL_RENDER, 0x00040242),
    LVP_CODE(VFW_S_SOME_DATA_IGNORED, 0x00040245),
    LVP_CODE(VFW_S_CONNECTIONS_DEFERRED, 0x00040246),
    LVP_CODE(VFW_S_RESOURCE_NOT_NEEDED, 0x00040250),
    LVP_CODE(VFW_S_MEDIA_TYPE_IGNORED, 0x00040254),
    LVP_CODE(VFW_S_VIDEO_NOT_RENDERED, 0x00040257),
    LVP_CODE(VFW_S_AUDIO_NOT_RENDERED, 0x00040258),
    LVP_CODE(VFW_S_ESTIMATED, 0x00040260),
    LVP_CODE(VFW_S_STREAM_OFF, 0x00040267),
    LVP_CODE(VFW_S_CANT_CUE, 0x00040268),
    LVP_CODE(VFW_S_NO_STOP_TIME, 0x00040270),
    LVP_CODE(VFW_E_INVALIDMEDIATYPE, 0x80040200),
    LVP_CODE(VFW_E_NOT_CONNECTED, 0x80040209),
    LVP_CODE(VFW_E_NO_ALLOCATOR, 0x8004020A),
    LVP_CODE(VFW_E_RUNTIME_ERROR, 0x8004020B),
    LVP_CODE(VFW_E_NOT_COMMITTED, 0x80040211),
    LVP_CODE(VFW_E_NO_CLOCK, 0x80040213),
    LVP_CODE(VFW_E_NO_SINK, 0x80040214),
    LVP_CODE(VFW_E_NOT_FOUND, 0x80040216),
    LVP_CODE(VFW_E_CANNOT_CONNECT, 0x80040217),
    LVP_CODE(VFW_E_CANNOT_RENDER, 0x80040218),
    LVP_CODE(VFW_E_STATE_CHANGED, 0x80040223),
    LVP_CODE(VFW_E_NOT_STOPPED, 0x80040224),
    LVP_CODE(VFW_E_WRONG_STATE, 0x80040227),
    LVP_CODE(VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A),
    LVP_CODE(VFW_E_DUPLICATE_NAME, 0x8004022D),
    LVP_CODE(VFW_E_TIMEOUT, 0x8004022E),
    LVP_CODE(VFW_E_CIRCULAR_GRAPH, 0x80040231),
    LVP_CODE(VFW_E_TIME_ALREADY_PASSED, 0x80040233),
    LVP_CODE(VFW_E_NO_ADVISE_SET, 0x80040239),
    LVP_CODE(VFW_E_UNKNOWN_FILE_TYPE, 0x80040240),
    LVP_CODE(VFW_E_CANNOT_LOAD_SOURCE_FILTER, 0x80040241),
    LVP_CODE(VFW_E_FILE_TOO_SHORT, 0x80040243),
    LVP_CODE(VFW_E_INVALID_FILE_VERSION, 0x80040244),
    LVP_CODE(VFW_E_NOT_IN_GRAPH, 0x8004025F),
    LVP_CODE(EC_COMPLETE, 0x01),
    LVP_CODE(EC_USERABORT, 0x02),
    LVP_CODE(EC_ERRORABORT, 0x03),
    LVP_CODE(EC_TIME, 0x04),
    LVP_CODE(EC_REPAINT, 0x05),
    LVP_CODE(EC_STREAM_ERROR_STOPPED, 0x06),
    LVP_CODE(EC_STREAM_ERROR_STILLPLAYING, 0x07),
    LVP_CODE(EC_ERROR_STILLPLAYING, 0x08),
    LVP_CODE(EC_PALETTE_CHANGED, 0x09),
    LVP_CODE(EC_VIDEO_SIZE_CHANGED, 0x0A),
    LVP_CODE(EC_QUALITY_CHANGE, 0x0B),
    LVP_CODE(EC_SHUTTING_DOWN, 0x0C),
    LVP_CODE(EC_CLOCK_CHANGED, 0x0D),
    LVP_CODE(EC_PAUSED, 0x0E),
    LVP_CODE(EC_OPENING_FILE, 0x10),
    LVP_CODE(EC_BUFFERING_DATA, 0x11),
    LVP_CODE(EC_FULLSCREEN_LOST, 0x12),
    LVP_CODE(EC_ACTIVATE, 0x13),
    LVP_CODE(EC_NEED_RESTART, 0x14),
    LVP_CODE(EC_WINDOW_DESTROYED, 0x15),
    LVP_CODE(EC_DISPLAY_CHANGED, 0x16),
    LVP_CODE(EC_STARVATION, 0x17),
    LVP_CODE(EC_OLE_EVENT, 0x18),
    LVP_CODE(EC_NOTIFY_WINDOW, 0x19),
    LVP_CODE(EC_STREAM_CONTROL_STOPPED, 0x1A),
    LVP_CODE(EC_STREAM_CONTROL_STARTED, 0x1B),
    LVP_CODE(EC_END_OF_SEGMENT, 0x1C),
    LVP_CODE(EC_SEGMENT_STARTED, 0x1D),
    LVP_CODE(EC_LENGTH_CHANGED, 0x1E),
    LVP_CODE(EC_DEVICE_LOST, 0x1F),
    LVP_CODE(EC_STEP_COMPLETE, 0x24),
    LVP_CODE(EC_TIMECODE_AVAILABLE, 0x30),
    LVP_CODE(EC_EXTDEVICE_MODE_CHANGE, 0x31),
    LVP_CODE(EC_STATE_CHANGE, 0x32),
    LVP_CODE(EC_GRAPH_CHANGED, 0x50),
    LVP_CODE(EC_CLOCK_UNSET, 0x51),
    LVP_CODE(EC_USER, 0x8000),
    LVP_CODE(AM_SAMPLE_SPLICEPOINT, 0x01),
    LVP_CODE(AM_SAMPLE_PREROLL, 0x02),
    LVP_CODE(AM_SAMPLE_DATADISCONTINUITY, 0x04),
    LVP_CODE(AM_SAMPLE_TYPECHANGED, 0x08),
    LVP_CODE(AM_SAMPLE_TIMEVALID, 0x10),
    LVP_CODE(AM_SAMPLE_TIMEDISCONTINUITY, 0x40),
    LVP_CODE(AM_SAMPLE_FLUSH_ON_PAUSE, 0x80),
    LVP_CODE(AM_SAMPLE_STOPVALID, 0x100),
    LVP_CODE(AM_SAMPLE_ENDOFSTREAM, 0x200),
    LVP_CODE(AM_GBF_PREVFRAMESKIPPED, 1),
    LVP_CODE(AM_GBF_NOTASYNCPOINT, 2),
    LVP_CODE(AM_GBF_NOWAIT, 4),
    LVP_CODE(AM_SEEKING_AbsolutePositioning, 1),
    LVP_CODE(AM_SEEKING_RelativePositioning, 2),
    LVP_CODE(AM_SEEKING_IncrementalPositioning, 3),
    LVP_CODE(AM_SEEKING_SeekToKeyFrame, 4),
    LVP_CODE(AM_SEEKING_ReturnTime, 8),
    LVP_CODE(AM_SEEKING_Segment, 0x10),
    LVP_CODE(AM_SEEKING_NoFlush, 0x20),
    LVP_CODE(AM_SEEKING_CanSeekAbsolute, 0x1),
    LVP_CODE(AM_SEEKING_CanGetDuration, 0x20),
    LVP_CODE(AM_SEEKING_Source, 0x100),
    LVP_CODE(AM_FILTER_MISC_FLAGS_IS_RENDERER, 1),
    LVP_CODE(AM_FILTER_MISC_FLAGS_IS_SOURCE, 2),
    LVP_CODE(AM_MEDIAEVENT_NONOTIFY, 1),
    LVP_CODE(PINDIR_INPUT, 0),
    LVP_CODE(PINDIR_OUTPUT, 1),
    LVP_CODE(State_Stopped, 0),
    LVP_CODE(State_Paused, 1),
    LVP_CODE(State_Running, 2),
    LVP_CODE(Famine, 0),
    LVP_CODE(Flood, 1),
    LVP_CODE(CK_NOCOLORKEY, 0),
    LVP_CODE(CK_INDEX, 1),
    LVP_CODE(CK_RGB, 2),
    LVP_CODE(MAX_PIN_NAME, 128),
    LVP_CODE(MAX_FILTER_NAME, 128),
    LVP_CODE(CHARS_IN_GUID, 39),
    LVP_CODE(PROPPAGESTATUS_DIRTY, 1),
    LVP_CODE(PROPPAGESTATUS_VALIDATE, 2),
    LVP_CODE(PROPPAGESTATUS_CLEAN, 4),
};
#undef LVP_CODE

TEST(DShowDeclarationsTest, CodesHaveTheirPublishedValues) {
  for (const CodeRow& row : kCodes) EXPECT_EQ(row.value, (long long)(int32_t)(uint32_t)row.expected) << row.name;
}

// Layouts that cross the interface by value or through a pointer the other side fills.
TEST(DShowDeclarationsTest, StructureLayouts) {
  EXPECT_EQ(sizeof(ALLOCATOR_PROPERTIES), 16u);
  EXPECT_EQ(offsetof(PIN_INFO, achName), offsetof(PIN_INFO, dir) + sizeof(PIN_DIRECTION));
  EXPECT_EQ(sizeof(PIN_INFO::achName), MAX_PIN_NAME * sizeof(WCHAR));
  EXPECT_EQ(offsetof(FILTER_INFO, pGraph), MAX_FILTER_NAME * sizeof(WCHAR));
  EXPECT_EQ(offsetof(Quality, Late), 8u);
  EXPECT_EQ(sizeof(Quality), 24u);
  EXPECT_EQ(offsetof(AM_SAMPLE2_PROPERTIES, tStart), 16u);
  EXPECT_EQ(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), 32u);
  EXPECT_EQ(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), 32u + sizeof(void*));
  EXPECT_EQ(sizeof(COLORKEY), 16u);
  EXPECT_EQ(sizeof(DDCOLORKEY), 8u);
  EXPECT_EQ(offsetof(PROPPAGEINFO, size), sizeof(void*) * 2);
  EXPECT_EQ(offsetof(CAUUID, pElems), sizeof(void*));
  // 4-byte fields up to the frame intervals, which a LONGLONG aligns to 104 on both targets.
  EXPECT_EQ(offsetof(VIDEO_STREAM_CONFIG_CAPS, InputSize), 20u);
  EXPECT_EQ(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinOutputSize), 60u);
  EXPECT_EQ(offsetof(VIDEO_STREAM_CONFIG_CAPS, ShrinkTapsY), 96u);
  EXPECT_EQ(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval), 104u);
  EXPECT_EQ(offsetof(VIDEO_STREAM_CONFIG_CAPS, MaxBitsPerSecond), 124u);
  EXPECT_EQ(sizeof(VIDEO_STREAM_CONFIG_CAPS), 128u);
}

// A virtual member's pointer holds 1 + its byte offset in the vtable (the Itanium C++ ABI, which
// GCC and Clang use on both targets).
template <class M>
size_t SlotOf(M member) {
  struct Rep {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Rep), "member pointer layout");
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0) return SIZE_MAX;
  return (rep.ptr - 1) / sizeof(void*);
}

struct SlotRow {
  const char* name;
  size_t expected;
  size_t slot;
};

// The cast compiles only when the method has exactly this signature on this target.
#define LVP_SLOT(I, M, n, R, SIG) {#I "::" #M, n, SlotOf(static_cast<R (STDMETHODCALLTYPE I::*) SIG>(&I::M))}

TEST(DShowDeclarationsTest, MethodsSitInTheirDocumentedSlots) {
  const SlotRow rows[] = {
      LVP_SLOT(IPin, Connect, 3, HRESULT, (IPin*, const AM_MEDIA_TYPE*)),
      LVP_SLOT(IPin, ReceiveConnection, 4, HRESULT, (IPin*, const AM_MEDIA_TYPE*)),
      LVP_SLOT(IPin, Disconnect, 5, HRESULT, ()),
      LVP_SLOT(IPin, ConnectedTo, 6, HRESULT, (IPin**)),
      LVP_SLOT(IPin, ConnectionMediaType, 7, HRESULT, (AM_MEDIA_TYPE*)),
      LVP_SLOT(IPin, QueryPinInfo, 8, HRESULT, (PIN_INFO*)),
      LVP_SLOT(IPin, QueryDirection, 9, HRESULT, (PIN_DIRECTION*)),
      LVP_SLOT(IPin, QueryId, 10, HRESULT, (LPWSTR*)),
      LVP_SLOT(IPin, QueryAccept, 11, HRESULT, (const AM_MEDIA_TYPE*)),
      LVP_SLOT(IPin, EnumMediaTypes, 12, HRESULT, (IEnumMediaTypes**)),
      LVP_SLOT(IPin, QueryInternalConnections, 13, HRESULT, (IPin**, ULONG*)),
      LVP_SLOT(IPin, EndOfStream, 14, HRESULT, ()),
      LVP_SLOT(IPin, BeginFlush, 15, HRESULT, ()),
      LVP_SLOT(IPin, EndFlush, 16, HRESULT, ()),
      LVP_SLOT(IPin, NewSegment, 17, HRESULT, (REFERENCE_TIME, REFERENCE_TIME, double)),
      LVP_SLOT(IEnumPins, Next, 3, HRESULT, (ULONG, IPin**, ULONG*)),
      LVP_SLOT(IEnumPins, Skip, 4, HRESULT, (ULONG)),
      LVP_SLOT(IEnumPins, Reset, 5, HRESULT, ()),
      LVP_SLOT(IEnumPins, Clone, 6, HRESULT, (IEnumPins**)),
      LVP_SLOT(IEnumMediaTypes, Next, 3, HRESULT, (ULONG, AM_MEDIA_TYPE**, ULONG*)),
      LVP_SLOT(IEnumMediaTypes, Skip, 4, HRESULT, (ULONG)),
      LVP_SLOT(IEnumMediaTypes, Reset, 5, HRESULT, ()),
      LVP_SLOT(IEnumMediaTypes, Clone, 6, HRESULT, (IEnumMediaTypes**)),
      LVP_SLOT(IEnumFilters, Next, 3, HRESULT, (ULONG, IBaseFilter**, ULONG*)),
      LVP_SLOT(IEnumFilters, Skip, 4, HRESULT, (ULONG)),
      LVP_SLOT(IEnumFilters, Reset, 5, HRESULT, ()),
      LVP_SLOT(IEnumFilters, Clone, 6, HRESULT, (IEnumFilters**)),
      LVP_SLOT(IFilterGraph, AddFilter, 3, HRESULT, (IBaseFilter*, LPCWSTR)),
      LVP_SLOT(IFilterGraph, RemoveFilter, 4, HRESULT, (IBaseFilter*)),
      LVP_SLOT(IFilterGraph, EnumFilters, 5, HRESULT, (IEnumFilters**)),
      LVP_SLOT(IFilterGraph, FindFilterByName, 6, HRESULT, (LPCWSTR, IBaseFilter**)),
      LVP_SLOT(IFilterGraph, ConnectDirect, 7, HRESULT, (IPin*, IPin*, const AM_MEDIA_TYPE*)),
      LVP_SLOT(IFilterGraph, Reconnect, 8, HRESULT, (IPin*)),
      LVP_SLOT(IFilterGraph, Disconnect, 9, HRESULT, (IPin*)),
      LVP_SLOT(IFilterGraph, SetDefaultSyncSource, 10, HRESULT, ()),
      LVP_SLOT(IGraphBuilder, Connect, 11, HRESULT, (IPin*, IPin*)),
      LVP_SLOT(IGraphBuilder, Render, 12, HRESULT, (IPin*)),
      LVP_SLOT(IGraphBuilder, RenderFile, 13, HRESULT, (LPCWSTR, LPCWSTR)),
      LVP_SLOT(IGraphBuilder, AddSourceFilter, 14, HRESULT, (LPCWSTR, LPCWSTR, IBaseFilter**)),
      LVP_SLOT(IGraphBuilder, SetLogFile, 15, HRESULT, (DWORD_PTR)),
      LVP_SLOT(IGraphBuilder, Abort, 16, HRESULT, ()),
      LVP_SLOT(IGraphBuilder, ShouldOperationContinue, 17, HRESULT, ()),
      LVP_SLOT(IFilterGraph2, AddSourceFilterForMoniker, 18, HRESULT, (IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**)),
      LVP_SLOT(IFilterGraph2, ReconnectEx, 19, HRESULT, (IPin*, const AM_MEDIA_TYPE*)),
      LVP_SLOT(IFilterGraph2, RenderEx, 20, HRESULT, (IPin*, DWORD, DWORD*)),
      LVP_SLOT(IPersist, GetClassID, 3, HRESULT, (CLSID*)),
      LVP_SLOT(IMediaFilter, Stop, 4, HRESULT, ()),
      LVP_SLOT(IMediaFilter, Pause, 5, HRESULT, ()),
      LVP_SLOT(IMediaFilter, Run, 6, HRESULT, (REFERENCE_TIME)),
      LVP_SLOT(IMediaFilter, GetState, 7, HRESULT, (DWORD, FILTER_STATE*)),
      LVP_SLOT(IMediaFilter, SetSyncSource, 8, HRESULT, (IReferenceClock*)),
      LVP_SLOT(IMediaFilter, GetSyncSource, 9, HRESULT, (IReferenceClock**)),
      LVP_SLOT(IBaseFilter, EnumPins, 10, HRESULT, (IEnumPins**)),
      LVP_SLOT(IBaseFilter, FindPin, 11, HRESULT, (LPCWSTR, IPin**)),
      LVP_SLOT(IBaseFilter, QueryFilterInfo, 12, HRESULT, (FILTER_INFO*)),
      LVP_SLOT(IBaseFilter, JoinFilterGraph, 13, HRESULT, (IFilterGraph*, LPCWSTR)),
      LVP_SLOT(IBaseFilter, QueryVendorInfo, 14, HRESULT, (LPWSTR*)),
      LVP_SLOT(IReferenceClock, GetTime, 3, HRESULT, (REFERENCE_TIME*)),
      LVP_SLOT(IReferenceClock, AdviseTime, 4, HRESULT, (REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*)),
      LVP_SLOT(IReferenceClock, AdvisePeriodic, 5, HRESULT, (REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*)),
      LVP_SLOT(IReferenceClock, Unadvise, 6, HRESULT, (DWORD_PTR)),
      LVP_SLOT(IMediaSample, GetPointer, 3, HRESULT, (BYTE**)),
      LVP_SLOT(IMediaSample, GetSize, 4, LONG, ()),
      LVP_SLOT(IMediaSample, GetTime, 5, HRESULT, (REFERENCE_TIME*, REFERENCE_TIME*)),
      LVP_SLOT(IMediaSample, SetTime, 6, HRESULT, (REFERENCE_TIME*, REFERENCE_TIME*)),
      LVP_SLOT(IMediaSample, IsSyncPoint, 7, HRESULT, ()),
      LVP_SLOT(IMediaSample, SetSyncPoint, 8, HRESULT, (BOOL)),
      LVP_SLOT(IMediaSample, IsPreroll, 9, HRESULT, ()),
      LVP_SLOT(IMediaSample, SetPreroll, 10, HRESULT, (BOOL)),
      LVP_SLOT(IMediaSample, GetActualDataLength, 11, LONG, ()),
      LVP_SLOT(IMediaSample, SetActualDataLength, 12, HRESULT, (LONG)),
      LVP_SLOT(IMediaSample, GetMediaType, 13, HRESULT, (AM_MEDIA_TYPE**)),
      LVP_SLOT(IMediaSample, SetMediaType, 14, HRESULT, (AM_MEDIA_TYPE*)),
      LVP_SLOT(IMediaSample, IsDiscontinuity, 15, HRESULT, ()),
      LVP_SLOT(IMediaSample, SetDiscontinuity, 16, HRESULT, (BOOL)),
      LVP_SLOT(IMediaSample, GetMediaTime, 17, HRESULT, (LONGLONG*, LONGLONG*)),
      LVP_SLOT(IMediaSample, SetMediaTime, 18, HRESULT, (LONGLONG*, LONGLONG*)),
      LVP_SLOT(IMediaSample2, GetProperties, 19, HRESULT, (DWORD, BYTE*)),
      LVP_SLOT(IMediaSample2, SetProperties, 20, HRESULT, (DWORD, const BYTE*)),
      LVP_SLOT(IMemAllocator, SetProperties, 3, HRESULT, (ALLOCATOR_PROPERTIES*, ALLOCATOR_PROPERTIES*)),
      LVP_SLOT(IMemAllocator, GetProperties, 4, HRESULT, (ALLOCATOR_PROPERTIES*)),
      LVP_SLOT(IMemAllocator, Commit, 5, HRESULT, ()),
      LVP_SLOT(IMemAllocator, Decommit, 6, HRESULT, ()),
      LVP_SLOT(IMemAllocator, GetBuffer, 7, HRESULT, (IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)),
      LVP_SLOT(IMemAllocator, ReleaseBuffer, 8, HRESULT, (IMediaSample*)),
      LVP_SLOT(IMemAllocatorCallbackTemp, SetNotify, 9, HRESULT, (IMemAllocatorNotifyCallbackTemp*)),
      LVP_SLOT(IMemAllocatorCallbackTemp, GetFreeCount, 10, HRESULT, (LONG*)),
      LVP_SLOT(IMemAllocatorNotifyCallbackTemp, NotifyRelease, 3, HRESULT, ()),
      LVP_SLOT(IMemInputPin, GetAllocator, 3, HRESULT, (IMemAllocator**)),
      LVP_SLOT(IMemInputPin, NotifyAllocator, 4, HRESULT, (IMemAllocator*, BOOL)),
      LVP_SLOT(IMemInputPin, GetAllocatorRequirements, 5, HRESULT, (ALLOCATOR_PROPERTIES*)),
      LVP_SLOT(IMemInputPin, Receive, 6, HRESULT, (IMediaSample*)),
      LVP_SLOT(IMemInputPin, ReceiveMultiple, 7, HRESULT, (IMediaSample**, LONG, LONG*)),
      LVP_SLOT(IMemInputPin, ReceiveCanBlock, 8, HRESULT, ()),
      LVP_SLOT(IAMovieSetup, Register, 3, HRESULT, ()),
      LVP_SLOT(IAMovieSetup, Unregister, 4, HRESULT, ()),
      LVP_SLOT(IMediaSeeking, GetCapabilities, 3, HRESULT, (DWORD*)),
      LVP_SLOT(IMediaSeeking, CheckCapabilities, 4, HRESULT, (DWORD*)),
      LVP_SLOT(IMediaSeeking, IsFormatSupported, 5, HRESULT, (const GUID*)),
      LVP_SLOT(IMediaSeeking, QueryPreferredFormat, 6, HRESULT, (GUID*)),
      LVP_SLOT(IMediaSeeking, GetTimeFormat, 7, HRESULT, (GUID*)),
      LVP_SLOT(IMediaSeeking, IsUsingTimeFormat, 8, HRESULT, (const GUID*)),
      LVP_SLOT(IMediaSeeking, SetTimeFormat, 9, HRESULT, (const GUID*)),
      LVP_SLOT(IMediaSeeking, GetDuration, 10, HRESULT, (LONGLONG*)),
      LVP_SLOT(IMediaSeeking, GetStopPosition, 11, HRESULT, (LONGLONG*)),
      LVP_SLOT(IMediaSeeking, GetCurrentPosition, 12, HRESULT, (LONGLONG*)),
      LVP_SLOT(IMediaSeeking, ConvertTimeFormat, 13, HRESULT, (LONGLONG*, const GUID*, LONGLONG, const GUID*)),
      LVP_SLOT(IMediaSeeking, SetPositions, 14, HRESULT, (LONGLONG*, DWORD, LONGLONG*, DWORD)),
      LVP_SLOT(IMediaSeeking, GetPositions, 15, HRESULT, (LONGLONG*, LONGLONG*)),
      LVP_SLOT(IMediaSeeking, GetAvailable, 16, HRESULT, (LONGLONG*, LONGLONG*)),
      LVP_SLOT(IMediaSeeking, SetRate, 17, HRESULT, (double)),
      LVP_SLOT(IMediaSeeking, GetRate, 18, HRESULT, (double*)),
      LVP_SLOT(IMediaSeeking, GetPreroll, 19, HRESULT, (LONGLONG*)),
      LVP_SLOT(IQualityControl, Notify, 3, HRESULT, (IBaseFilter*, Quality)),
      LVP_SLOT(IQualityControl, SetSink, 4, HRESULT, (IQualityControl*)),
      LVP_SLOT(IAMFilterMiscFlags, GetMiscFlags, 3, ULONG, ()),
      LVP_SLOT(IAMStreamConfig, SetFormat, 3, HRESULT, (AM_MEDIA_TYPE*)),
      LVP_SLOT(IAMStreamConfig, GetFormat, 4, HRESULT, (AM_MEDIA_TYPE**)),
      LVP_SLOT(IAMStreamConfig, GetNumberOfCapabilities, 5, HRESULT, (int*, int*)),
      LVP_SLOT(IAMStreamConfig, GetStreamCaps, 6, HRESULT, (int, AM_MEDIA_TYPE**, BYTE*)),
      LVP_SLOT(IPersistStream, IsDirty, 4, HRESULT, ()),
      LVP_SLOT(IPersistStream, Load, 5, HRESULT, (IStream*)),
      LVP_SLOT(IPersistStream, Save, 6, HRESULT, (IStream*, BOOL)),
      LVP_SLOT(IPersistStream, GetSizeMax, 7, HRESULT, (ULARGE_INTEGER*)),
      LVP_SLOT(IMediaEventSink, Notify, 3, HRESULT, (LONG, LONG_PTR, LONG_PTR)),
      LVP_SLOT(IPinConnection, DynamicQueryAccept, 3, HRESULT, (const AM_MEDIA_TYPE*)),
      LVP_SLOT(IPinConnection, NotifyEndOfStream, 4, HRESULT, (HANDLE)),
      LVP_SLOT(IPinConnection, IsEndPin, 5, HRESULT, ()),
      LVP_SLOT(IPinConnection, DynamicDisconnect, 6, HRESULT, ()),
      LVP_SLOT(IVMRFilterConfig, SetImageCompositor, 3, HRESULT, (IVMRImageCompositor*)),
      LVP_SLOT(IVMRFilterConfig, SetNumberOfStreams, 4, HRESULT, (DWORD)),
      LVP_SLOT(IVMRFilterConfig, GetNumberOfStreams, 5, HRESULT, (DWORD*)),
      LVP_SLOT(IVMRFilterConfig, SetRenderingPrefs, 6, HRESULT, (DWORD)),
      LVP_SLOT(IVMRFilterConfig, GetRenderingPrefs, 7, HRESULT, (DWORD*)),
      LVP_SLOT(IVMRFilterConfig, SetRenderingMode, 8, HRESULT, (DWORD)),
      LVP_SLOT(IVMRFilterConfig, GetRenderingMode, 9, HRESULT, (DWORD*)),
      LVP_SLOT(IVMRVideoStreamControl, SetColorKey, 3, HRESULT, (LPDDCOLORKEY)),
      LVP_SLOT(IVMRVideoStreamControl, GetColorKey, 4, HRESULT, (LPDDCOLORKEY)),
      LVP_SLOT(IVMRVideoStreamControl, SetStreamActiveState, 5, HRESULT, (BOOL)),
      LVP_SLOT(IVMRVideoStreamControl, GetStreamActiveState, 6, HRESULT, (BOOL*)),
      LVP_SLOT(IDispatch, GetTypeInfoCount, 3, HRESULT, (UINT*)),
      LVP_SLOT(IMediaControl, Run, 7, HRESULT, ()),
      LVP_SLOT(IMediaControl, Pause, 8, HRESULT, ()),
      LVP_SLOT(IMediaControl, Stop, 9, HRESULT, ()),
      LVP_SLOT(IMediaControl, GetState, 10, HRESULT, (LONG, OAFilterState*)),
      LVP_SLOT(IMediaControl, RenderFile, 11, HRESULT, (BSTR)),
      LVP_SLOT(IMediaControl, AddSourceFilter, 12, HRESULT, (BSTR, IDispatch**)),
      LVP_SLOT(IMediaControl, get_FilterCollection, 13, HRESULT, (IDispatch**)),
      LVP_SLOT(IMediaControl, get_RegFilterCollection, 14, HRESULT, (IDispatch**)),
      LVP_SLOT(IMediaControl, StopWhenReady, 15, HRESULT, ()),
      LVP_SLOT(IMediaEvent, GetEventHandle, 7, HRESULT, (OAEVENT*)),
      LVP_SLOT(IMediaEvent, GetEvent, 8, HRESULT, (LONG*, LONG_PTR*, LONG_PTR*, LONG)),
      LVP_SLOT(IMediaEvent, WaitForCompletion, 9, HRESULT, (LONG, LONG*)),
      LVP_SLOT(IMediaEvent, CancelDefaultHandling, 10, HRESULT, (LONG)),
      LVP_SLOT(IMediaEvent, RestoreDefaultHandling, 11, HRESULT, (LONG)),
      LVP_SLOT(IMediaEvent, FreeEventParams, 12, HRESULT, (LONG, LONG_PTR, LONG_PTR)),
      LVP_SLOT(IMediaEventEx, SetNotifyWindow, 13, HRESULT, (OAHWND, LONG, LONG_PTR)),
      LVP_SLOT(IMediaEventEx, SetNotifyFlags, 14, HRESULT, (LONG)),
      LVP_SLOT(IMediaEventEx, GetNotifyFlags, 15, HRESULT, (LONG*)),
      LVP_SLOT(IMediaPosition, get_Duration, 7, HRESULT, (REFTIME*)),
      LVP_SLOT(IMediaPosition, put_CurrentPosition, 8, HRESULT, (REFTIME)),
      LVP_SLOT(IMediaPosition, get_CurrentPosition, 9, HRESULT, (REFTIME*)),
      LVP_SLOT(IMediaPosition, get_StopTime, 10, HRESULT, (REFTIME*)),
      LVP_SLOT(IMediaPosition, put_StopTime, 11, HRESULT, (REFTIME)),
      LVP_SLOT(IMediaPosition, get_PrerollTime, 12, HRESULT, (REFTIME*)),
      LVP_SLOT(IMediaPosition, put_PrerollTime, 13, HRESULT, (REFTIME)),
      LVP_SLOT(IMediaPosition, put_Rate, 14, HRESULT, (double)),
      LVP_SLOT(IMediaPosition, get_Rate, 15, HRESULT, (double*)),
      LVP_SLOT(IMediaPosition, CanSeekForward, 16, HRESULT, (LONG*)),
      LVP_SLOT(IMediaPosition, CanSeekBackward, 17, HRESULT, (LONG*)),
      LVP_SLOT(ISpecifyPropertyPages, GetPages, 3, HRESULT, (CAUUID*)),
      LVP_SLOT(IProvideClassInfo, GetClassInfo, 3, HRESULT, (ITypeInfo**)),
      LVP_SLOT(IPropertyPageSite, OnStatusChange, 3, HRESULT, (DWORD)),
      LVP_SLOT(IPropertyPageSite, GetLocaleID, 4, HRESULT, (LCID*)),
      LVP_SLOT(IPropertyPageSite, GetPageContainer, 5, HRESULT, (IUnknown**)),
      LVP_SLOT(IPropertyPageSite, TranslateAccelerator, 6, HRESULT, (MSG*)),
      LVP_SLOT(IPropertyPage, SetPageSite, 3, HRESULT, (IPropertyPageSite*)),
      LVP_SLOT(IPropertyPage, Activate, 4, HRESULT, (HWND, LPCRECT, BOOL)),
      LVP_SLOT(IPropertyPage, Deactivate, 5, HRESULT, ()),
      LVP_SLOT(IPropertyPage, GetPageInfo, 6, HRESULT, (PROPPAGEINFO*)),
      LVP_SLOT(IPropertyPage, SetObjects, 7, HRESULT, (ULONG, IUnknown**)),
      LVP_SLOT(IPropertyPage, Show, 8, HRESULT, (UINT)),
      LVP_SLOT(IPropertyPage, Move, 9, HRESULT, (LPCRECT)),
      LVP_SLOT(IPropertyPage, IsPageDirty, 10, HRESULT, ()),
      LVP_SLOT(IPropertyPage, Apply, 11, HRESULT, ()),
      LVP_SLOT(IPropertyPage, Help, 12, HRESULT, (LPCOLESTR)),
      LVP_SLOT(IPropertyPage, TranslateAccelerator, 13, HRESULT, (MSG*)),
      LVP_SLOT(IMixerPinConfig, SetRelativePosition, 3, HRESULT, (DWORD, DWORD, DWORD, DWORD)),
      LVP_SLOT(IMixerPinConfig, GetRelativePosition, 4, HRESULT, (DWORD*, DWORD*, DWORD*, DWORD*)),
      LVP_SLOT(IMixerPinConfig, SetZOrder, 5, HRESULT, (DWORD)),
      LVP_SLOT(IMixerPinConfig, GetZOrder, 6, HRESULT, (DWORD*)),
      LVP_SLOT(IMixerPinConfig, SetColorKey, 7, HRESULT, (COLORKEY*)),
      LVP_SLOT(IMixerPinConfig, GetColorKey, 8, HRESULT, (COLORKEY*, DWORD*)),
      LVP_SLOT(IMixerPinConfig, SetBlendingParameter, 9, HRESULT, (DWORD)),
      LVP_SLOT(IMixerPinConfig, GetBlendingParameter, 10, HRESULT, (DWORD*)),
      LVP_SLOT(IMixerPinConfig, SetAspectRatioMode, 11, HRESULT, (AM_ASPECT_RATIO_MODE)),
      LVP_SLOT(IMixerPinConfig, GetAspectRatioMode, 12, HRESULT, (AM_ASPECT_RATIO_MODE*)),
      LVP_SLOT(IMixerPinConfig, SetStreamTransparent, 13, HRESULT, (BOOL)),
      LVP_SLOT(IMixerPinConfig, GetStreamTransparent, 14, HRESULT, (BOOL*)),
      LVP_SLOT(IVPBaseNotify, RenegotiateVPParameters, 3, HRESULT, ()),
      LVP_SLOT(IVPNotify, SetDeinterlaceMode, 4, HRESULT, (AMVP_MODE)),
      LVP_SLOT(IVPNotify, GetDeinterlaceMode, 5, HRESULT, (AMVP_MODE*)),
  };
  for (const SlotRow& row : rows) EXPECT_EQ(row.slot, row.expected) << row.name;
}
#undef LVP_SLOT

}  // namespace
