// The registered filter in a graph of the system's own filter graph manager: an AVI file through
// the system's File Source and AVI Splitter into the filter, whose output goes with an explicit
// I420 1280x720 30 fps type to the Sample Grabber and a Null Renderer.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <evcode.h>
#include <uuids.h>
#include <amvideo.h>
#include <qedit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "convert/format_list.h"
#include "convert/media_type_converter.h"
#include "framework/com_base.h"
#include "framework/media_type.h"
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
std::vector<int> ExpectedFrames(int inputCount) {
  std::vector<int> out;
  REFERENCE_TIME next = 0;
  int held = -1;
  for (int i = 0; i < inputCount; ++i) {
    const REFERENCE_TIME t = i * kInDuration;
    while (held >= 0 && t > next + kOutDuration / 2) {
      out.push_back(held);
      next += kOutDuration;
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

TEST_F(SystemGraphTest, PlaysAnAviFileThroughTheFilterAtAConstantRate) {
  lvp_test::AviVideo video;
  video.width = kInWidth;
  video.height = kInHeight;
  video.fourcc = MAKEFOURCC('Y', 'U', 'Y', '2');
  video.bitCount = 16;
  video.rate = 25;
  for (int i = 0; i < kInFrames; ++i) video.frames.push_back(MakeYuy2Frame(i));
  const std::string file = lvp_test::HostPath(std::string(LVP_TEST_DATA_DIR) + "/yuy2_640x480_25fps.avi");
  ASSERT_TRUE(lvp_test::WriteAvi(file, video)) << file;
  const std::vector<int> expected = ExpectedFrames(kInFrames);

  IGraphBuilder* pGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
  IBaseFilter* pSource = Create<IBaseFilter>(CLSID_AsyncReader, IID_IBaseFilter);
  IBaseFilter* pSplitter = Create<IBaseFilter>(CLSID_AviSplitter, IID_IBaseFilter);
  IBaseFilter* pFilter = Create<IBaseFilter>(CLSID_XMVLiveProc, IID_IBaseFilter);
  IBaseFilter* pGrabberFilter = Create<IBaseFilter>(kSampleGrabber, IID_IBaseFilter);
  IBaseFilter* pRenderer = Create<IBaseFilter>(kNullRenderer, IID_IBaseFilter);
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

  IPin* pSourceOut = FindPin(pSource, PINDIR_OUTPUT);
  IPin* pSplitterIn = FindPin(pSplitter, PINDIR_INPUT);
  ASSERT_TRUE(pSourceOut && pSplitterIn);
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSourceOut, pSplitterIn, nullptr));
  IPin* pSplitterOut = FindPin(pSplitter, PINDIR_OUTPUT);
  IPin* pFilterIn = FindPin(pFilter, PINDIR_INPUT);
  IPin* pFilterOut = FindPin(pFilter, PINDIR_OUTPUT);
  ASSERT_TRUE(pSplitterOut && pFilterIn && pFilterOut);
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSplitterOut, pFilterIn, nullptr));

  // The explicit output type: I420 1280x720 at 30 frames per second.
  CMediaType outType = lvp_test::MakeVideoType(FMT_I420, kOutWidth, kOutHeight);
  reinterpret_cast<VIDEOINFOHEADER*>(outType.Format())->AvgTimePerFrame = kOutDuration;
  ISampleGrabber* pGrabber = nullptr;
  ASSERT_EQ(S_OK, pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber)));
  ASSERT_EQ(S_OK, pGrabber->SetMediaType(&outType));
  CGrabberProbe probe(video.frames, expected);
  ASSERT_EQ(S_OK, pGrabber->SetCallback(&probe, 0));
  IPin* pGrabberIn = FindPin(pGrabberFilter, PINDIR_INPUT);
  IPin* pGrabberOut = FindPin(pGrabberFilter, PINDIR_OUTPUT);
  IPin* pRendererIn = FindPin(pRenderer, PINDIR_INPUT);
  ASSERT_TRUE(pGrabberIn && pGrabberOut && pRendererIn);
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pFilterOut, pGrabberIn, &outType));
  // The grabber passes the same type on; left to choose, it would take the filter's first offered
  // type downstream and reconnect its input to it.
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pGrabberOut, pRendererIn, &outType));

  const CMediaType inConnected = ConnectionType(pFilterIn);
  const CMediaType outConnected = ConnectionType(pFilterOut);
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, *inConnected.Subtype()));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, *outConnected.Subtype()));
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&inConnected, &outConnected, &hr);
  ASSERT_EQ(S_OK, hr);
  probe.UseConverter(&converter);

  // No clock: samples go as fast as the graph moves them; their times are the stream's.
  IMediaFilter* pMediaFilter = nullptr;
  ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter)));
  ASSERT_EQ(S_OK, pMediaFilter->SetSyncSource(nullptr));
  pMediaFilter->Release();
  IMediaControl* pControl = nullptr;
  IMediaEvent* pEvent = nullptr;
  ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
  ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent)));
  ASSERT_TRUE(SUCCEEDED(pControl->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, pEvent->WaitForCompletion(60000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  pControl->Stop();

  const std::vector<Delivered> samples = probe.Samples();
  ASSERT_EQ(expected.size(), samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    SCOPED_TRACE("sample " + std::to_string(k) + ", input frame " + std::to_string(expected[k]));
    EXPECT_EQ(static_cast<REFERENCE_TIME>(k) * kOutDuration, samples[k].start);
    EXPECT_EQ(static_cast<REFERENCE_TIME>(k + 1) * kOutDuration, samples[k].stop);
    EXPECT_TRUE(samples[k].syncPoint);
    EXPECT_EQ(k == 0, samples[k].discontinuity);
    EXPECT_EQ(kOutWidth * kOutHeight * 3 / 2, samples[k].length);
    EXPECT_TRUE(samples[k].sameBytes);
    EXPECT_TRUE(samples[k].pillarboxed);
  }

  pEvent->Release();
  pControl->Release();
  for (IPin* pPin : {pSourceOut, pSplitterIn, pSplitterOut, pFilterIn, pFilterOut, pGrabberIn, pGrabberOut, pRendererIn}) {
    pPin->Release();
  }
  pGrabber->Release();
  for (IBaseFilter* p : {pSource, pSplitter, pFilter, pGrabberFilter, pRenderer}) p->Release();
  pGraph->Release();
  DeleteFileA(file.c_str());
}

}  // namespace
