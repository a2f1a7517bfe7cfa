// The registered filter in a graph of the system's own filter graph manager: an AVI file through
// the system's File Source and AVI Splitter into the filter, whose output goes to the Sample
// Grabber and a Null Renderer, with an explicit I420 1280x720 30 fps type or as chosen through
// IAMStreamConfig; and its settings file between two instances.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <amvideo.h>
#include <qedit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "convert/format_list.h"
#include "convert/media_type_converter.h"
#include "framework/com_base.h"
#include "framework/media_type.h"
#include "framework/product_interfaces.h"
#include "base/product_identity.h"
#include "registry_view.h"
#include "server_module.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_type_builders.h"

namespace {

// The system's Sample Grabber and Null Renderer, whose identifiers the compiler's headers lack.
const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

constexpr LONG kInWidth = 640;
constexpr LONG kInHeight = 480;
constexpr int kInFrames = 50;                     // two seconds at 25 fps
constexpr REFERENCE_TIME kInDuration = 400000;    // 25 fps
constexpr LONG kOutWidth = 1280;
constexpr LONG kOutHeight = 720;
constexpr REFERENCE_TIME kOutDuration = 333333;   // 30 fps

// A frame whose every row, column and index shows: a diagonal ramp that moves with the frame.
std::vector<BYTE> MakeYuy2Frame(int index) {
  std::vector<BYTE> frame(static_cast<size_t>(kInWidth * kInHeight * 2));
  for (LONG y = 0; y < kInHeight; ++y) {
    BYTE* row = &frame[static_cast<size_t>(y * kInWidth * 2)];
    for (LONG x = 0; x < kInWidth; x += 2) {
      const int base = 40 + (x + y + 7 * index) % 180;
      row[x * 2 + 0] = static_cast<BYTE>(base);
      row[x * 2 + 1] = static_cast<BYTE>(64 + (y + 3 * index) % 128);  // U
      row[x * 2 + 2] = static_cast<BYTE>(base + 1);
      row[x * 2 + 3] = static_cast<BYTE>(96 + (x / 2 + 5 * index) % 128);  // V
    }
  }
  return frame;
}

// The input frame each output sample carries, by the pacing rule: a grid point goes out, with
// the frame held then, once an input time passes it by more than half an output frame.
std::vector<int> ExpectedFrames(int inputCount, REFERENCE_TIME outDuration) {
  std::vector<int> out;
  REFERENCE_TIME next = 0;
  int held = -1;
  for (int i = 0; i < inputCount; ++i) {
    const REFERENCE_TIME t = i * kInDuration;
    while (held >= 0 && t > next + outDuration / 2) {
      out.push_back(held);
      next += outDuration;
    }
    held = i;
  }
  return out;
}

struct Delivered {
  REFERENCE_TIME start = -1;
  REFERENCE_TIME stop = -1;
  bool syncPoint = false;
  bool discontinuity = false;
  LONG length = 0;
  bool sameBytes = false;
  bool pillarboxed = false;
};

// Bars of black left and right of a 960-pixel picture in each plane of an I420 frame.
bool Pillarboxed(const BYTE* frame) {
  const LONG bar = (kOutWidth - kOutHeight * 4 / 3) / 2;
  struct Plane {
    const BYTE* base;
    LONG width, height, bar;
    BYTE black;
  } planes[] = {
      {frame, kOutWidth, kOutHeight, bar, 16},
      {frame + kOutWidth * kOutHeight, kOutWidth / 2, kOutHeight / 2, bar / 2, 128},
      {frame + kOutWidth * kOutHeight * 5 / 4, kOutWidth / 2, kOutHeight / 2, bar / 2, 128},
  };
  for (const Plane& p : planes) {
    for (LONG y = 0; y < p.height; ++y) {
      const BYTE* row = p.base + y * p.width;
      for (LONG x = 0; x < p.bar; ++x) {
        if (row[x] != p.black || row[p.width - 1 - x] != p.black) return false;
      }
    }
  }
  // The picture starts right after the bar: the ramp is never black there.
  return frame[bar] != 16 && frame[kOutWidth - bar - 1] != 16;
}

LVP_BEGIN_COM_CLASSES

// Records every sample the grabber passes and compares its bytes with the converter's output
// for the input frame the pacing rule says it carries.
class CGrabberProbe : public ISampleGrabberCB {
 public:
  CGrabberProbe(const std::vector<std::vector<BYTE>>& frames, const std::vector<int>& expected)
      : m_frames(frames), m_expected(expected) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack, longer than the graph.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP SampleCB(double, IMediaSample* pSample) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    Delivered d;
    pSample->GetTime(&d.start, &d.stop);
    d.syncPoint = pSample->IsSyncPoint() == S_OK;
    d.discontinuity = pSample->IsDiscontinuity() == S_OK;
    d.length = pSample->GetActualDataLength();
    BYTE* pData = nullptr;
    const size_t k = m_delivered.size();
    if (SUCCEEDED(pSample->GetPointer(&pData)) && m_pConverter != nullptr && k < m_expected.size()) {
      const std::vector<BYTE>& in = m_frames[static_cast<size_t>(m_expected[k])];
      m_reference.assign(static_cast<size_t>(d.length), 0xCD);
      m_pConverter->Convert(in.data(), static_cast<LONG>(in.size()), m_reference.data(), d.length);
      d.sameBytes = memcmp(m_reference.data(), pData, static_cast<size_t>(d.length)) == 0;
      d.pillarboxed = d.length >= kOutWidth * kOutHeight * 3 / 2 && Pillarboxed(pData);
    }
    m_delivered.push_back(d);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  // The converter of the types the filter's pins connected with.
  void UseConverter(CMediaTypeConverter* pConverter) { m_pConverter = pConverter; }
  std::vector<Delivered> Samples() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
  }

 private:
  const std::vector<std::vector<BYTE>>& m_frames;
  const std::vector<int>& m_expected;
  CMediaTypeConverter* m_pConverter = nullptr;
  std::mutex m_mutex;
  std::vector<Delivered> m_delivered;
  std::vector<BYTE> m_reference;
};

LVP_END_COM_CLASSES

template <class T>
T* Create(REFCLSID clsid, REFIID iid) {
  void* pv = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &pv)) << lvp_test::GuidString(clsid);
  return static_cast<T*>(pv);
}

IPin* FindPin(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  IEnumPins* pEnum = nullptr;
  if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
  IPin* pPin = nullptr;
  IPin* pFound = nullptr;
  while (pFound == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pPin->QueryDirection(&d)) && d == direction) {
      pFound = pPin;
    } else {
      pPin->Release();
    }
  }
  pEnum->Release();
  return pFound;
}

CMediaType ConnectionType(IPin* pPin) {
  CMediaType type;
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
    type = mt;
    FreeMediaType(mt);
  }
  return type;
}

// The same choice of output: subtype, header kind, picture size and frame duration.
bool SameChoice(const AM_MEDIA_TYPE& a, const CMediaType& b) {
  if (!IsEqualGUID(a.subtype, *b.Subtype()) || !IsEqualGUID(a.formattype, *b.FormatType()) ||
      a.cbFormat < sizeof(VIDEOINFOHEADER) || b.FormatLength() < sizeof(VIDEOINFOHEADER)) {
    return false;
  }
  const auto* x = reinterpret_cast<const VIDEOINFOHEADER*>(a.pbFormat);
  const auto* y = reinterpret_cast<const VIDEOINFOHEADER*>(b.Format());
  return x->bmiHeader.biWidth == y->bmiHeader.biWidth && x->bmiHeader.biHeight == y->bmiHeader.biHeight &&
         x->bmiHeader.biCompression == y->bmiHeader.biCompression && x->AvgTimePerFrame == y->AvgTimePerFrame;
}

class SystemGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_module.Loaded());
    ASSERT_EQ(S_OK, m_module.RegisterServer());
  }
  void TearDown() override { m_module.UnregisterServer(); }

  lvp_test::ComApartment m_com;
  lvp_test::ServerModule m_module{lvp_test::ServerModulePath()};
};

// The AVI file through the system's File Source and AVI Splitter into the registered filter, with
// a Sample Grabber and a Null Renderer in the graph for its output.
class AviGraph {
 public:
  AviGraph() {
    video.width = kInWidth;
    video.height = kInHeight;
    video.fourcc = MAKEFOURCC('Y', 'U', 'Y', '2');
    video.bitCount = 16;
    video.rate = 25;
    for (int i = 0; i < kInFrames; ++i) video.frames.push_back(MakeYuy2Frame(i));
    file = lvp_test::HostPath(std::string(LVP_TEST_DATA_DIR) + "/yuy2_640x480_25fps.avi");
  }
  ~AviGraph() {
    for (IPin* pPin : {pSourceOut, pSplitterIn, pSplitterOut, pFilterIn, pFilterOut, pGrabberIn, pGrabberOut, pRendererIn}) {
      if (pPin != nullptr) pPin->Release();
    }
    if (pGrabber != nullptr) pGrabber->Release();
    for (IBaseFilter* p : {pSource, pSplitter, pFilter, pGrabberFilter, pRenderer}) {
      if (p != nullptr) p->Release();
    }
    if (pGraph != nullptr) pGraph->Release();
    DeleteFileA(file.c_str());
  }

  // Everything up to the filter's input connected; gtest assertions say what failed.
  void Build() {
    ASSERT_TRUE(lvp_test::WriteAvi(file, video)) << file;
    pGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    pSource = Create<IBaseFilter>(CLSID_AsyncReader, IID_IBaseFilter);
    pSplitter = Create<IBaseFilter>(CLSID_AviSplitter, IID_IBaseFilter);
    pFilter = Create<IBaseFilter>(CLSID_XMVLiveProc, IID_IBaseFilter);
    pGrabberFilter = Create<IBaseFilter>(kSampleGrabber, IID_IBaseFilter);
    pRenderer = Create<IBaseFilter>(kNullRenderer, IID_IBaseFilter);
    ASSERT_TRUE(pGraph && pSource && pSplitter && pFilter && pGrabberFilter && pRenderer);

    IFileSourceFilter* pFileSource = nullptr;
    ASSERT_EQ(S_OK, pSource->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pFileSource)));
    std::basic_string<OLECHAR> widePath(file.begin(), file.end());
    ASSERT_EQ(S_OK, pFileSource->Load(widePath.c_str(), nullptr));
    pFileSource->Release();

    ASSERT_EQ(S_OK, pGraph->AddFilter(pSource, OLESTR("File Source")));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pSplitter, OLESTR("AVI Splitter")));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pFilter, OLESTR("Ostrel Video Live Processor")));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pGrabberFilter, OLESTR("Sample Grabber")));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pRenderer, OLESTR("Null Renderer")));

    pSourceOut = FindPin(pSource, PINDIR_OUTPUT);
    pSplitterIn = FindPin(pSplitter, PINDIR_INPUT);
    ASSERT_TRUE(pSourceOut && pSplitterIn);
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSourceOut, pSplitterIn, nullptr));
    pSplitterOut = FindPin(pSplitter, PINDIR_OUTPUT);
    pFilterIn = FindPin(pFilter, PINDIR_INPUT);
    pFilterOut = FindPin(pFilter, PINDIR_OUTPUT);
    ASSERT_TRUE(pSplitterOut && pFilterIn && pFilterOut);
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSplitterOut, pFilterIn, nullptr));

    ASSERT_EQ(S_OK, pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber)));
    pGrabberIn = FindPin(pGrabberFilter, PINDIR_INPUT);
    pGrabberOut = FindPin(pGrabberFilter, PINDIR_OUTPUT);
    pRendererIn = FindPin(pRenderer, PINDIR_INPUT);
    ASSERT_TRUE(pGrabberIn && pGrabberOut && pRendererIn);
  }

  // Plays the file with the output connected as it is now (no clock: samples go as fast as the
  // graph moves them; their times are the stream's) and checks that every sample is the
  // converter's I420 1280x720 frame of the input frame the pacing rule gives for its grid point.
  void PlayAndExpectGrid(REFERENCE_TIME outDuration) {
    const std::vector<int> expected = ExpectedFrames(kInFrames, outDuration);
    CGrabberProbe probe(video.frames, expected);
    ASSERT_EQ(S_OK, pGrabber->SetCallback(&probe, 0));
    const CMediaType inConnected = ConnectionType(pFilterIn);
    const CMediaType outConnected = ConnectionType(pFilterOut);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, *inConnected.Subtype()));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, *outConnected.Subtype()));
    HRESULT hr = E_FAIL;
    CMediaTypeConverter converter(&inConnected, &outConnected, &hr);
    ASSERT_EQ(S_OK, hr);
    probe.UseConverter(&converter);

    IMediaFilter* pMediaFilter = nullptr;
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter)));
    ASSERT_EQ(S_OK, pMediaFilter->SetSyncSource(nullptr));
    pMediaFilter->Release();
    IMediaControl* pControl = nullptr;
    IMediaEvent* pEvent = nullptr;
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent)));
    EXPECT_TRUE(SUCCEEDED(pControl->Run()));
    LONG code = 0;
    EXPECT_EQ(S_OK, pEvent->WaitForCompletion(60000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    pControl->Stop();
    pEvent->Release();
    pControl->Release();
    pGrabber->SetCallback(nullptr, 0);

    const std::vector<Delivered> samples = probe.Samples();
    ASSERT_EQ(expected.size(), samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
      SCOPED_TRACE("sample " + std::to_string(k) + ", input frame " + std::to_string(expected[k]));
      EXPECT_EQ(static_cast<REFERENCE_TIME>(k) * outDuration, samples[k].start);
      EXPECT_EQ(static_cast<REFERENCE_TIME>(k + 1) * outDuration, samples[k].stop);
      EXPECT_TRUE(samples[k].syncPoint);
      EXPECT_EQ(k == 0, samples[k].discontinuity);
      EXPECT_EQ(kOutWidth * kOutHeight * 3 / 2, samples[k].length);
      EXPECT_TRUE(samples[k].sameBytes);
      EXPECT_TRUE(samples[k].pillarboxed);
    }
  }

  lvp_test::AviVideo video;
  std::string file;
  IGraphBuilder* pGraph = nullptr;
  IBaseFilter* pSource = nullptr;
  IBaseFilter* pSplitter = nullptr;
  IBaseFilter* pFilter = nullptr;
  IBaseFilter* pGrabberFilter = nullptr;
  IBaseFilter* pRenderer = nullptr;
  ISampleGrabber* pGrabber = nullptr;
  IPin* pSourceOut = nullptr;
  IPin* pSplitterIn = nullptr;
  IPin* pSplitterOut = nullptr;
  IPin* pFilterIn = nullptr;
  IPin* pFilterOut = nullptr;
  IPin* pGrabberIn = nullptr;
  IPin* pGrabberOut = nullptr;
  IPin* pRendererIn = nullptr;
};

TEST_F(SystemGraphTest, PlaysAnAviFileThroughTheFilterAtAConstantRate) {
  AviGraph g;
  ASSERT_NO_FATAL_FAILURE(g.Build());
  // The explicit output type: I420 1280x720 at 30 frames per second.
  CMediaType outType = lvp_test::MakeVideoType(FMT_I420, kOutWidth, kOutHeight);
  reinterpret_cast<VIDEOINFOHEADER*>(outType.Format())->AvgTimePerFrame = kOutDuration;
  ASSERT_EQ(S_OK, g.pGrabber->SetMediaType(&outType));
  ASSERT_EQ(S_OK, g.pGraph->ConnectDirect(g.pFilterOut, g.pGrabberIn, &outType));
  // The grabber passes the same type on; left to choose, it would take the filter's first offered
  // type downstream and reconnect its input to it.
  ASSERT_EQ(S_OK, g.pGraph->ConnectDirect(g.pGrabberOut, g.pRendererIn, &outType));
  g.PlayAndExpectGrid(kOutDuration);
}

// A host that chooses the output through IAMStreamConfig, as on a capture filter, then connects
// with plain Connect to a Sample Grabber that has no type and a Null Renderer.
TEST_F(SystemGraphTest, StreamConfigChoosesWhatPlainConnectGives) {
  constexpr REFERENCE_TIME kNtscDuration = 333667;  // 30000/1001
  AviGraph g;
  ASSERT_NO_FATAL_FAILURE(g.Build());
  IAMStreamConfig* pConfig = nullptr;
  ASSERT_EQ(S_OK, g.pFilterOut->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig)));
  CMediaType hd = lvp_test::MakeVideoType(FMT_I420, kOutWidth, kOutHeight);
  reinterpret_cast<VIDEOINFOHEADER*>(hd.Format())->AvgTimePerFrame = kNtscDuration;
  ASSERT_EQ(S_OK, pConfig->SetFormat(&hd));
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, pConfig->GetFormat(&pmt));
  EXPECT_TRUE(SameChoice(*pmt, hd));
  DeleteMediaType(pmt);
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, pConfig->GetNumberOfCapabilities(&count, &size));
  EXPECT_GT(count, 0);
  EXPECT_EQ(static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
  pConfig->Release();

  ASSERT_EQ(S_OK, g.pGraph->Connect(g.pFilterOut, g.pGrabberIn));
  ASSERT_EQ(S_OK, g.pGraph->Connect(g.pGrabberOut, g.pRendererIn));
  const CMediaType out = ConnectionType(g.pFilterOut);
  ASSERT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, *out.Subtype()));
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(out.Format());
  EXPECT_EQ(kOutWidth, vih->bmiHeader.biWidth);
  EXPECT_EQ(kOutHeight, vih->bmiHeader.biHeight);
  EXPECT_EQ(kNtscDuration, vih->AvgTimePerFrame);
  g.PlayAndExpectGrid(kNtscDuration);
}

// Settings saved as an XML file from one instance of the registered filter configure another.
TEST_F(SystemGraphTest, AnXmlSettingsFileCarriesTheConfigurationBetweenInstances) {
  const std::string path = lvp_test::HostPath(std::string(LVP_TEST_DATA_DIR) + "/output-settings.xml");
  DeleteFileA(path.c_str());
  IBaseFilter* pFirst = Create<IBaseFilter>(CLSID_XMVLiveProc, IID_IBaseFilter);
  IBaseFilter* pSecond = Create<IBaseFilter>(CLSID_XMVLiveProc, IID_IBaseFilter);
  ASSERT_TRUE(pFirst && pSecond);
  IPin* pFirstOut = FindPin(pFirst, PINDIR_OUTPUT);
  IPin* pSecondOut = FindPin(pSecond, PINDIR_OUTPUT);
  ASSERT_TRUE(pFirstOut && pSecondOut);
  IAMStreamConfig* pFirstConfig = nullptr;
  IAMStreamConfig* pSecondConfig = nullptr;
  ASSERT_EQ(S_OK, pFirstOut->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pFirstConfig)));
  ASSERT_EQ(S_OK, pSecondOut->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pSecondConfig)));
  CMediaType rgb = lvp_test::MakeVideoType(FMT_RGB565, 800, 600);
  reinterpret_cast<VIDEOINFOHEADER*>(rgb.Format())->AvgTimePerFrame = 417083;  // 24000/1001
  ASSERT_EQ(S_OK, pFirstConfig->SetFormat(&rgb));

  IXMMCommon* pFirstCommon = nullptr;
  IXMMCommon* pSecondCommon = nullptr;
  ASSERT_EQ(S_OK, pFirst->QueryInterface(IID_IXMMCommon, reinterpret_cast<void**>(&pFirstCommon)));
  ASSERT_EQ(S_OK, pSecond->QueryInterface(IID_IXMMCommon, reinterpret_cast<void**>(&pSecondCommon)));
  std::basic_string<OLECHAR> wide(path.begin(), path.end());
  BSTR name = SysAllocString(wide.c_str());
  ASSERT_EQ(S_OK, pFirstCommon->SaveSettingsToFile(name));
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pSecondConfig->GetFormat(&pmt));
  ASSERT_EQ(S_OK, pSecondCommon->LoadSettingsFromFile(name));
  SysFreeString(name);
  ASSERT_EQ(S_OK, pSecondConfig->GetFormat(&pmt));
  EXPECT_TRUE(SameChoice(*pmt, rgb));
  DeleteMediaType(pmt);

  // The same bytes through IPersistStream, as a graph file keeps them.
  IPersistStream* pPersist = nullptr;
  ASSERT_EQ(S_OK, pSecond->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
  ULARGE_INTEGER max = {};
  EXPECT_EQ(S_OK, pPersist->GetSizeMax(&max));
  EXPECT_EQ(28u, max.QuadPart);
  pPersist->Release();

  for (IUnknown* p : std::initializer_list<IUnknown*>{pFirstCommon, pSecondCommon, pFirstConfig, pSecondConfig, pFirstOut,
                                                      pSecondOut, pFirst, pSecond}) {
    p->Release();
  }
  DeleteFileA(path.c_str());
}

}  // namespace
