// The Output page: its checks of what is typed, and the page on the filter in a frame of the
// test's own, typed into and applied, unconnected and in the test graph.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <string>

#include "convert/video_format.h"
#include "filter/output_page.h"
#include "filter/output_page_resource.h"
#include "framework/module_state.h"
#include "tests/filter/filter_fixture.h"

namespace {

using lvp_test::FilterChain;
using lvp_test::MakeVideoType;
using lvp_test::SourceConfig;
using lvp_test::WithFrameDuration;

// ---- the checks ------------------------------------------------------------------------------

struct ChoiceCase {
  // Becomes the suffix of the generated test's name, so it has to be unique in the table and made
  // of letters, digits or underscores, as GoogleTest demands.
  const char* name;
  VideoFormatId format;
  const char* width;
  const char* height;
  const char* rate;
  const char* message;  // empty when the values are taken
  // The expected rate terms, compared only when the values are taken. 0/0 stands for a rate left
  // open.
  LONG rateNum;
  LONG rateDen;
};

// Each refused row breaks one rule, so the expected message is unambiguous. 16386 is even and
// fails on range alone, not on I420's multiple of 2. 644 is a multiple of 4 but not of 8. 1/1000
// is 0.001, below 0.01. 2000000000/66733333 is about 29.97, a usable rate, so only the size of its
// numerator is left to complain about. " 641 " shows that blanks around a number are allowed and
// that RGB24 takes an odd width.
const ChoiceCase kChoices[] = {
    {"Ntsc", FMT_I420, "1280", "720", "30000/1001", "", 30000, 1001},
    {"DecimalRate", FMT_I420, "1280", "720", "29.97", "", 2997, 100},
    {"WholeRate", FMT_RGB24, " 641 ", "479", "25", "", 25, 1},
    {"OpenRate", FMT_YUY2, "640", "480", "", "", 0, 0},
    {"NoFormat", FMT_None, "640", "480", "25", "Choose an output format.", 0, 0},
    {"OddWidthForI420", FMT_I420, "1281", "720", "25", "The width must be a multiple of 2 for I420.", 0, 0},
    {"OddHeightForI420", FMT_I420, "1280", "721", "25", "The height must be a multiple of 2 for I420.", 0, 0},
    {"WidthForY41P", FMT_Y41P, "644", "480", "25", "The width must be a multiple of 8 for Y41P.", 0, 0},
    {"EmptyWidth", FMT_I420, "", "720", "25", "The width must be a whole number from 1 to 16384.", 0, 0},
    {"ZeroHeight", FMT_I420, "1280", "0", "25", "The height must be a whole number from 1 to 16384.", 0, 0},
    {"NegativeWidth", FMT_I420, "-1280", "720", "25", "The width must be a whole number from 1 to 16384.", 0, 0},
    {"HugeWidth", FMT_I420, "16386", "720", "25", "The width must be a whole number from 1 to 16384.", 0, 0},
    {"WordsForHeight", FMT_I420, "1280", "tall", "25", "The height must be a whole number from 1 to 16384.", 0, 0},
    {"WordsForRate", FMT_I420, "1280", "720", "fast", "Write the frame rate like 30000/1001, 29.97 or 25.", 0, 0},
    {"ZeroRate", FMT_I420, "1280", "720", "0", "Write the frame rate like 30000/1001, 29.97 or 25.", 0, 0},
    {"TooFast", FMT_I420, "1280", "720", "5000", "The frame rate must be from 0.01 to 1000 frames per second.", 0, 0},
    {"TooSlow", FMT_I420, "1280", "720", "1/1000", "The frame rate must be from 0.01 to 1000 frames per second.", 0, 0},
    {"TermsTooLarge", FMT_I420, "1280", "720", "2000000000/66733333", "Write the frame rate with numbers of at most 1000000000.",
     0, 0},
};

class OutputPageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(OutputPageChoiceTest, TakesUsableValuesAndNamesTheFaultOfOthers) {
  const ChoiceCase& c = GetParam();
  OutputPageChoice choice;
  // No row expects a width of -9, so finding it afterwards proves that a refused call stored no
  // width.
  choice.width = -9;
  // A non-empty start makes the comparison below prove that success empties the message rather
  // than leaving it alone.
  char message[160] = "untouched";
  const bool ok = ReadOutputPageChoice(c.format, c.width, c.height, c.rate, true, &choice, message, sizeof message);
  EXPECT_EQ(c.message[0] == 0, ok);
  EXPECT_STREQ(c.message, message);
  if (ok) {
    EXPECT_EQ(c.format, choice.format);
    // atol skips leading blanks and stops at the first character that is no digit, so " 641 "
    // gives 641 here as well.
    EXPECT_EQ(std::atol(c.width), choice.width);
    EXPECT_EQ(std::atol(c.height), choice.height);
    EXPECT_EQ(c.rateNum, choice.rateNum);
    EXPECT_EQ(c.rateDen, choice.rateDen);
    EXPECT_TRUE(choice.videoInfo2);
  } else {
    EXPECT_EQ(-9, choice.width) << "nothing is stored for values that cannot be used";
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, OutputPageChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(OutputPageTextTest, RefusalsAreNamed) {
  char message[160];
  DescribeOutputRefusal(VFW_E_NOT_STOPPED, message, sizeof message);
  EXPECT_STREQ("Stop the graph before changing the output.", message);
  DescribeOutputRefusal(VFW_E_TYPE_NOT_ACCEPTED, message, sizeof message);
  EXPECT_STREQ("The input cannot be converted to this output.", message);
  DescribeOutputRefusal(E_INVALIDARG, message, sizeof message);
  EXPECT_STREQ("The filter cannot use these values.", message);
  // A code without a sentence of its own gets the general text with its value in hexadecimal;
  // E_OUTOFMEMORY is 0x8007000E.
  DescribeOutputRefusal(E_OUTOFMEMORY, message, sizeof message);
  EXPECT_STREQ("The filter refused this output (0x8007000E).", message);
}

TEST(OutputPageTypeTest, AChoiceBuildsTheVideoTypeOfItsHeaderKind) {
  OutputPageChoice choice;
  choice.format = FMT_I420;
  choice.width = 1280;
  choice.height = 720;
  choice.rateNum = 30000;
  choice.rateDen = 1001;
  // Both header kinds must carry the same picture, rate and sample size; only the format type
  // differs between the two passes.
  for (bool videoInfo2 : {false, true}) {
    choice.videoInfo2 = videoInfo2;
    CMediaType mt;
    ASSERT_EQ(S_OK, BuildOutputPageType(choice, &mt));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, mt.subtype));
    EXPECT_TRUE(IsEqualGUID(videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, mt.formattype));
    const BITMAPINFOHEADER* header = GetBitmapHeader(&mt);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(1280, header->biWidth);
    EXPECT_EQ(720, header->biHeight);
    REFERENCE_TIME duration = 0;
    ASSERT_TRUE(ReadAvgTimePerFrame(&mt, &duration));
    // In units of 100 ns, 10000000 * 1001 / 30000 is 333666.67, so this expects rounding to the
    // nearest unit, not truncation.
    EXPECT_EQ(333667, duration);
    // I420 has a full plane of luma and two quarter-size chroma planes, 12 bits a pixel: 1280 *
    // 720 * 3 / 2 = 1382400 bytes.
    EXPECT_EQ(1280u * 720 * 3 / 2, mt.lSampleSize);
  }
}

// ---- the page on the filter ---------------------------------------------------------------------

LVP_BEGIN_COM_CLASSES

// Counts what the page tells its frame.
class RecordingSite : public IPropertyPageSite {
 public:
  virtual ~RecordingSite() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *ppv = static_cast<IPropertyPageSite*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
  // Reaching zero deletes nothing, because the site is a member of the fixture or a local of a
  // test. The count exists only so that tests can see whether references are given back.
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_cRef); }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    // The flags are a bit mask, so the dirty bit is tested alone; other notifications are accepted
    // but not counted.
    if (flags & PROPPAGESTATUS_DIRTY) ++m_dirtyCalls;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override {
    *pLocaleID = 0x409;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override {
    *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  int m_dirtyCalls = 0;
  // Starts at 1 for the owner itself, so a balanced site reads 1 again, which is what TearDown and
  // the refusal test check.
  LONG m_cRef = 1;
};

LVP_END_COM_CLASSES

class OutputPageTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but GoogleTest still runs TearDown, which is why
  // that checks m_page and m_frame for null.
  void SetUp() override {
    g_hInst = GetModuleHandleA(nullptr);
    // The class "#32770" is the system's dialog class. The u"" literals are 16-bit units, as the W
    // functions expect, even where the compiler's wchar_t is wider; hence the casts. Without
    // WS_VISIBLE the frame stays off the screen.
    m_frame = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"#32770"), reinterpret_cast<LPCWSTR>(u"Properties"),
                              WS_POPUP, 50, 40, 420, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, m_frame);
    HRESULT hr = S_OK;
    CUnknown* object = COutputProperties::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, object);
    // A new CUnknown object starts with a count of zero. This query takes the first reference,
    // held by m_page and given back in TearDown.
    ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&m_page)));
    ASSERT_EQ(S_OK, m_page->SetPageSite(&m_site));
  }
  void TearDown() override {
    if (m_page != nullptr) {
      // A non-null m_dialog means the page is still active, for instance after a failed assertion
      // left the test early. Tests that deactivate the page themselves set it to null so that this
      // does not happen twice.
      if (m_dialog != nullptr) {
        EXPECT_EQ(S_OK, m_page->Deactivate());
      }
      // The last reference must go here, since the site's count is checked next: SetPageSite is
      // never called with null, so it is the page's destruction that has to release the site.
      EXPECT_EQ(0u, m_page->Release());
    }
    EXPECT_EQ(1, m_site.m_cRef) << "the page let go of its site";
    if (m_frame != nullptr) DestroyWindow(m_frame);
  }

  // Connects the page to the filter and shows it in the frame.
  void Show(CLiveVideoProcessor* filter) {
    IUnknown* object = static_cast<IBaseFilter*>(filter);
    // The page gets its object before it is activated, because its controls are filled from the
    // filter. An assertion that fails in this helper leaves only the helper, not the calling test.
    ASSERT_EQ(S_OK, m_page->SetObjects(1, &object));
    RECT where = {10, 10, 400, 250};
    ASSERT_EQ(S_OK, m_page->Activate(m_frame, &where, FALSE));
    // The page does not hand out its window. The frame has no other children, so its first child
    // is the page's dialog; the next line confirms this by looking for one of its controls.
    m_dialog = GetWindow(m_frame, GW_CHILD);
    ASSERT_NE(nullptr, GetDlgItem(m_dialog, IDC_OUTPUT_FORMAT));
  }

  std::string Text(int id) {
    char text[160] = {0};
    GetDlgItemTextA(m_dialog, id, text, sizeof text);
    return text;
  }
  LRESULT Send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageA(m_dialog, id, msg, w, l); }

  // What a user does: picks a format, types the texts, ticks the box.
  void Choose(const char* format) {
    // The exact search, started from the top by -1, matches whole entries only, so a format whose
    // name merely begins with the text is not picked.
    const LRESULT at = Send(IDC_OUTPUT_FORMAT, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(format));
    ASSERT_NE(CB_ERR, at) << format;
    Send(IDC_OUTPUT_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(at));
    // CB_SETCURSEL does not notify the parent, so the message a user's pick would cause is sent by
    // hand. Without it the page would not learn of the change.
    SendMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_OUTPUT_FORMAT, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_dialog, IDC_OUTPUT_FORMAT)));
  }
  void Type(const char* width, const char* height, const char* rate) {
    // Setting an edit control's text from code still sends EN_CHANGE to the dialog, so each of
    // these three calls reaches the page as an edit.
    SetDlgItemTextA(m_dialog, IDC_OUTPUT_WIDTH, width);
    SetDlgItemTextA(m_dialog, IDC_OUTPUT_HEIGHT, height);
    SetDlgItemTextA(m_dialog, IDC_OUTPUT_RATE, rate);
  }
  void Click(int id) {
    // Only the notification is sent; the button's own state does not change. For a check box the
    // caller must set the mark first with BM_SETCHECK.
    SendMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(m_dialog, id)));
  }

  HWND m_frame = nullptr;
  // Set by Show while the page is active. A test must clear it after its own Deactivate and fetch
  // it again after another Activate.
  HWND m_dialog = nullptr;
  RecordingSite m_site;
  IPropertyPage* m_page = nullptr;
};

bool SameConfig(const LiveVideoOutputConfig& c, VideoFormatId format, LONG w, LONG h, LONG num, LONG den, bool vih2) {
  // The rate terms are compared as they stand, without reducing them or allowing near values, so
  // 2997/100 and 30000/1001 count as different.
  return c.format == format && c.width == w && c.height == h && c.rateNum == num && c.rateDen == den &&
         c.videoInfo2 == vih2;
}

TEST_F(OutputPageTest, AnObjectThatIsNoFilterIsRefused) {
  RecordingSite other;
  IUnknown* object = &other;
  EXPECT_EQ(E_NOINTERFACE, m_page->SetObjects(1, &object));
  // The refused object must not be kept: any reference taken while it was examined has been
  // released.
  EXPECT_EQ(1, other.m_cRef);
}

TEST_F(OutputPageTest, AnUnconnectedFilterOffersEveryFormatAndNothingIsChosen) {
  CLiveVideoProcessor* filter = lvp_test::NewProcessor();
  Show(filter);
  // Every format once, in the table's order; Palette1's type (RGB1 with a black and white
  // table) is Gray1's, so the list has it as Gray1.
  ASSERT_EQ(kVideoFormatCount - 1, Send(IDC_OUTPUT_FORMAT, CB_GETCOUNT));
  // The row runs one behind the format id once Palette1 has been skipped, so the two cannot be
  // used for each other. The page stores the id as item data, checked below.
  int row = 0;
  for (int id = 0; id < kVideoFormatCount; ++id) {
    if (id == FMT_Palette1) continue;
    char name[32] = {0};
    Send(IDC_OUTPUT_FORMAT, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(GetFormatName(static_cast<VideoFormatId>(id)), name);
    EXPECT_EQ(id, Send(IDC_OUTPUT_FORMAT, CB_GETITEMDATA, static_cast<WPARAM>(row)));
    ++row;
  }
  EXPECT_EQ(CB_ERR, Send(IDC_OUTPUT_FORMAT, CB_GETCURSEL));
  EXPECT_EQ("", Text(IDC_OUTPUT_WIDTH));
  EXPECT_EQ("", Text(IDC_OUTPUT_RATE));
  EXPECT_EQ("The output is not connected.", Text(IDC_OUTPUT_STATE));
  // Filling the page in is not a change of the user's.
  EXPECT_EQ(0, m_site.m_dirtyCalls);
  EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
  EXPECT_EQ(S_OK, m_page->Deactivate());
  m_dialog = nullptr;
  // The page holds the filter until its objects are cleared. Only then can the test's own
  // reference be the last, so that the Release below returns 0.
  EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
  EXPECT_EQ(0u, filter->Release());
}

TEST_F(OutputPageTest, TypedValuesAreAppliedThroughTheOutputPin) {
  CLiveVideoProcessor* filter = lvp_test::NewProcessor();
  Show(filter);
  Choose("I420");
  Type("1280", "720", "30000/1001");
  Send(IDC_OUTPUT_VIDEOINFO2, BM_SETCHECK, BST_CHECKED);
  Click(IDC_OUTPUT_VIDEOINFO2);
  // One call for the format, three for the texts and one for the box make 5. More are allowed,
  // since a control may notify more than once.
  EXPECT_GE(m_site.m_dirtyCalls, 5);
  EXPECT_EQ(S_OK, m_page->IsPageDirty());
  ASSERT_EQ(S_OK, m_page->Apply());
  EXPECT_TRUE(SameConfig(filter->GetOutputConfig(), FMT_I420, 1280, 720, 30000, 1001, true));
  EXPECT_EQ("The output is set.", Text(IDC_OUTPUT_MESSAGE));
  EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
  EXPECT_EQ(S_OK, m_page->Deactivate());
  m_dialog = nullptr;
  EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
  EXPECT_EQ(0u, filter->Release());
}

// Wine's property frame applies no page: the page's own Set button does what Apply does.
TEST_F(OutputPageTest, TheSetButtonAppliesTheTypedValues) {
  CLiveVideoProcessor* filter = lvp_test::NewProcessor();
  Show(filter);
  Choose("NV12");
  Type("720", "576", "25");
  EXPECT_EQ(S_OK, m_page->IsPageDirty());
  Click(IDC_OUTPUT_SET);
  EXPECT_TRUE(SameConfig(filter->GetOutputConfig(), FMT_NV12, 720, 576, 25, 1, false));
  EXPECT_EQ("The output is set.", Text(IDC_OUTPUT_MESSAGE));
  EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
  // 29.97 is kept as typed, though the type SetFormat took cannot tell it from 30000/1001.
  Type("720", "576", "29.97");
  Click(IDC_OUTPUT_SET);
  // The frame durations are equal: 10000000 * 100 / 2997 and 10000000 * 1001 / 30000 both round to
  // 333667. The typed terms therefore cannot be recovered from the media type and must be stored
  // beside it.
  EXPECT_TRUE(SameConfig(filter->GetOutputConfig(), FMT_NV12, 720, 576, 2997, 100, false));
  Type("720", "576", "25");
  Click(IDC_OUTPUT_SET);
  EXPECT_TRUE(SameConfig(filter->GetOutputConfig(), FMT_NV12, 720, 576, 25, 1, false));
  // A value that cannot be used: named, nothing changes, the page stays to be mended.
  Type("721", "576", "25");
  Click(IDC_OUTPUT_SET);
  EXPECT_EQ("The width must be a multiple of 2 for NV12.", Text(IDC_OUTPUT_MESSAGE));
  EXPECT_TRUE(SameConfig(filter->GetOutputConfig(), FMT_NV12, 720, 576, 25, 1, false));
  EXPECT_EQ(S_OK, m_page->IsPageDirty());
  EXPECT_EQ(S_OK, m_page->Deactivate());
  m_dialog = nullptr;
  EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
  EXPECT_EQ(0u, filter->Release());
}

TEST_F(OutputPageTest, ValuesThatCannotBeUsedAreNamedAndChangeNothing) {
  struct Case {
    const char* format;
    const char* width;
    const char* height;
    const char* rate;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "1280", "720", "25", "Choose an output format."},
      {"I420", "1281", "720", "25", "The width must be a multiple of 2 for I420."},
      {"YUY2", "640", "480", "soon", "Write the frame rate like 30000/1001, 29.97 or 25."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets a new, open filter while the page is reused, so the page has to be
    // deactivated and cleared of its object before the next round.
    CLiveVideoProcessor* filter = lvp_test::NewProcessor();
    Show(filter);
    // With no format given nothing is selected, because an open, unconnected filter fills the page
    // with no choice.
    if (c.format != nullptr) Choose(c.format);
    Type(c.width, c.height, c.rate);
    EXPECT_TRUE(FAILED(m_page->Apply()));
    EXPECT_EQ(c.message, Text(IDC_OUTPUT_MESSAGE));
    EXPECT_TRUE(filter->GetOutputConfig().IsOpen());
    EXPECT_EQ(S_OK, m_page->IsPageDirty()) << "the values stay to be mended";
    EXPECT_EQ(S_OK, m_page->Deactivate());
    m_dialog = nullptr;
    EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
    EXPECT_EQ(0u, filter->Release());
  }
}

TEST_F(OutputPageTest, TheConfigurationIsShownAsItWasGivenAndClearOpensItAgain) {
  CLiveVideoProcessor* filter = lvp_test::NewProcessor();
  LiveVideoOutputConfig config;
  config.format = FMT_RGB24;
  config.width = 640;
  config.height = 360;
  config.rateNum = 2997;
  config.rateDen = 100;
  // Configured before Show, so the values below can only have come from the filter and not from
  // typing.
  ASSERT_EQ(S_OK, filter->SetOutputConfig(&config));
  Show(filter);
  char name[32] = {0};
  Send(IDC_OUTPUT_FORMAT, CB_GETLBTEXT, static_cast<WPARAM>(Send(IDC_OUTPUT_FORMAT, CB_GETCURSEL)),
       reinterpret_cast<LPARAM>(name));
  EXPECT_STREQ("RGB24", name);
  EXPECT_EQ("640", Text(IDC_OUTPUT_WIDTH));
  EXPECT_EQ("360", Text(IDC_OUTPUT_HEIGHT));
  // The stored terms are shown as a fraction, not turned back into 29.97, so applying the page
  // unchanged would keep the same rate.
  EXPECT_EQ("2997/100", Text(IDC_OUTPUT_RATE));
  EXPECT_EQ(BST_UNCHECKED, Send(IDC_OUTPUT_VIDEOINFO2, BM_GETCHECK));

  // Clear acts on the filter at once, without Apply, and empties the controls too.
  Click(IDC_OUTPUT_CLEAR);
  EXPECT_TRUE(filter->GetOutputConfig().IsOpen());
  EXPECT_EQ("The output follows the input again.", Text(IDC_OUTPUT_MESSAGE));
  EXPECT_EQ(CB_ERR, Send(IDC_OUTPUT_FORMAT, CB_GETCURSEL));
  EXPECT_EQ("", Text(IDC_OUTPUT_WIDTH));
  EXPECT_EQ("", Text(IDC_OUTPUT_RATE));
  EXPECT_EQ(S_OK, m_page->Deactivate());
  m_dialog = nullptr;
  EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
  EXPECT_EQ(0u, filter->Release());
}

// In the test graph: the reachable formats, the connection, Apply reconnecting the stopped graph
// and refused while it runs.
TEST_F(OutputPageTest, InAGraphApplyReconnectsTheOutput) {
  FilterChain chain;
  SourceConfig source;
  // 400000 units of 100 ns are 0.04 s, which the page shows as 25 frames per second. The script's
  // two frames are one such duration apart.
  source.type = WithFrameDuration(MakeVideoType(FMT_YUY2, 640, 480), 400000);
  source.image = {FMT_YUY2, 640, 480};
  source.script = {lvp_test::Frame(0), lvp_test::Frame(400000)};
  ASSERT_TRUE(chain.Build(source, CMediaType()));
  ASSERT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, chain.sink->ConnectionType().subtype));
  Show(chain.filter);

  VideoFormatId reachable[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  // The count goes in as the room in the array and comes back as the number of formats written.
  ASSERT_EQ(S_OK, chain.filter->GetReachableFormats(reachable, &count));
  EXPECT_EQ(count, Send(IDC_OUTPUT_FORMAT, CB_GETCOUNT));
  EXPECT_EQ("Connected: YUY2 640x480 at 25", Text(IDC_OUTPUT_STATE));
  // The connection's values until something is configured.
  EXPECT_EQ("640", Text(IDC_OUTPUT_WIDTH));
  EXPECT_EQ("25", Text(IDC_OUTPUT_RATE));

  Choose("I420");
  Type("1280", "720", "30000/1001");
  ASSERT_EQ(S_OK, m_page->Apply());
  EXPECT_TRUE(SameConfig(chain.filter->GetOutputConfig(), FMT_I420, 1280, 720, 30000, 1001, false));
  // The native graph reconnects on a thread of its own.
  bool reconnected = false;
  // Polls for at most 500 * 10 ms, about 5 s, and ends as soon as the new type is seen.
  for (int i = 0; i < 500 && !reconnected; ++i) {
    const CMediaType type = chain.sink->ConnectionType();
    const BITMAPINFOHEADER* header = GetBitmapHeader(&type);
    // The width is checked along with the subtype, so an I420 connection of another size does not
    // end the wait.
    reconnected = IsEqualGUID(MEDIASUBTYPE_I420, type.subtype) && header != nullptr && header->biWidth == 1280;
    if (!reconnected) Sleep(10);
  }
  ASSERT_TRUE(reconnected);
  // Reactivated, the page shows the new connection.
  ASSERT_EQ(S_OK, m_page->Deactivate());
  RECT where = {10, 10, 400, 250};
  ASSERT_EQ(S_OK, m_page->Activate(m_frame, &where, FALSE));
  // Activation creates a new dialog, so the old window handle must not be used any longer.
  m_dialog = GetWindow(m_frame, GW_CHILD);
  EXPECT_EQ("Connected: I420 1280x720 at 30000/1001", Text(IDC_OUTPUT_STATE));

  ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
  Choose("RGB32");
  Type("320", "240", "25");
  EXPECT_EQ(VFW_E_NOT_STOPPED, m_page->Apply());
  EXPECT_EQ("Stop the graph before changing the output.", Text(IDC_OUTPUT_MESSAGE));
  // The refused Apply leaves the earlier configuration whole; nothing of RGB32 at 320x240 is
  // stored.
  EXPECT_TRUE(SameConfig(chain.filter->GetOutputConfig(), FMT_I420, 1280, 720, 30000, 1001, false));
  ASSERT_TRUE(SUCCEEDED(chain.graph.Stop()));
  EXPECT_EQ(S_OK, m_page->Deactivate());
  m_dialog = nullptr;
  // The page lets go of the filter here, but the test does not release it as the others do,
  // because the filter belongs to the chain.
  EXPECT_EQ(S_OK, m_page->SetObjects(0, nullptr));
}

}  // namespace
