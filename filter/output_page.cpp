// COutputProperties and the checks behind it (see output_page.h).
#include "filter/output_page.h"

#include <dvdmedia.h>
#include <ocidl.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "convert/frame_rate.h"
#include "convert/video_format.h"
#include "filter/output_config.h"
#include "filter/output_page_resource.h"
#include "framework/product_interfaces.h"

namespace {

// The id by which CTransformFilter::FindPin knows its output pin; it is not a display name.
const WCHAR kOutputPinId[] = {'O', 'u', 't', 0};

// A whole number of pixels, blanks around it allowed; false for anything else or past the limit.
bool ReadPixels(const char* text, LONG* pValue) {
  const char* p = text;
  while (*p == ' ') ++p;
  LONG value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    value = value * 10 + (*p - '0');
    // Tested after each digit, so value is within the limit before it is multiplied again and a
    // long row of digits cannot overflow.
    if (value > kMaxConfiguredDimension) return false;
  }
  while (*p == ' ') ++p;
  // Refuses a blank field, which has no digits, and anything left after the number, such as
  // "640px", "64 0" or a sign.
  if (digits == 0 || *p != 0) return false;
  *pValue = value;
  return true;
}

// On failure message holds a sentence for the user that names the side. *pValue may already be
// written by then, so the caller passes a field of a local choice.
bool ReadSide(const char* what, const char* text, LONG align, VideoFormatId format, LONG* pValue, char* message,
              size_t size) {
  // ReadPixels accepts 0, which means an open size in the configuration; the page wants a real
  // size, so 0 is refused here.
  if (!ReadPixels(text, pValue) || *pValue < 1) {
    snprintf(message, size, "The %s must be a whole number from 1 to %ld.", what, static_cast<long>(kMaxConfiguredDimension));
    return false;
  }
  // For example, 640 with an alignment of 6 leaves 4 and is refused, while 636 passes. The page
  // asks for another number instead of rounding silently.
  if (*pValue % align != 0) {
    snprintf(message, size, "The %s must be a multiple of %ld for %s.", what, static_cast<long>(align),
             GetFormatName(format));
    return false;
  }
  return true;
}

}  // namespace

// Turns the page's texts into a choice and stops at the first problem, with a message for it.
// Format, width and height are required; only the rate may be blank. *pChoice is written once
// everything has passed, so a failure leaves it as it was.
bool ReadOutputPageChoice(VideoFormatId format, const char* width, const char* height, const char* rate,
                          bool videoInfo2, OutputPageChoice* pChoice, char* message, size_t size) {
  if (GetVideoFormatInfo(format) == nullptr) {
    snprintf(message, size, "Choose an output format.");
    return false;
  }
  OutputPageChoice choice;
  choice.format = format;
  choice.videoInfo2 = videoInfo2;
  LONG alignH = 1, alignV = 1;
  GetFormatAlignment(format, &alignH, &alignV);
  if (!ReadSide("width", width, alignH, format, &choice.width, message, size) ||
      !ReadSide("height", height, alignV, format, &choice.height, message, size))
    return false;
  // Only looks for something other than blanks; a blank rate skips the checks and keeps the rate
  // terms of a new choice.
  const char* p = rate;
  while (*p == ' ') ++p;
  if (*p != 0) {
    if (!ParseFrameRate(rate, &choice.rateNum, &choice.rateDen)) {
      snprintf(message, size, "Write the frame rate like 30000/1001, 29.97 or 25.");
      return false;
    }
    // The range is checked on the duration, the same measure ValidateOutputConfig uses: 25 becomes
    // 400000 units of 100 ns.
    const REFERENCE_TIME duration = FrameDurationOfRate(choice.rateNum, choice.rateDen);
    if (duration < kMinConfiguredFrameDuration || duration > kMaxConfiguredFrameDuration) {
      snprintf(message, size, "The frame rate must be from 0.01 to 1000 frames per second.");
      return false;
    }
    // A pair can give a duration within range and still have terms that ValidateOutputConfig would
    // refuse, so they get their own message here.
    if (choice.rateNum > kMaxConfiguredRateTerm || choice.rateDen > kMaxConfiguredRateTerm) {
      snprintf(message, size, "Write the frame rate with numbers of at most %ld.", static_cast<long>(kMaxConfiguredRateTerm));
      return false;
    }
  }
  *pChoice = choice;
  message[0] = 0;
  return true;
}

// Puts into words the codes that ApplyOutputConfig and the validation return; any other code is
// shown as its hexadecimal value.
void DescribeOutputRefusal(HRESULT hr, char* message, size_t size) {
  switch (hr) {
    case VFW_E_NOT_STOPPED:
      snprintf(message, size, "Stop the graph before changing the output.");
      return;
    case VFW_E_TYPE_NOT_ACCEPTED:
      snprintf(message, size, "The input cannot be converted to this output.");
      return;
    case E_INVALIDARG:
      snprintf(message, size, "The filter cannot use these values.");
      return;
  }
  snprintf(message, size, "The filter refused this output (0x%08lX).", static_cast<unsigned long>(static_cast<ULONG>(hr)));
}

HRESULT BuildOutputPageType(const OutputPageChoice& choice, CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  // InitMediaType zeroes the structure without freeing a format block, so pmt must come in empty,
  // as ApplyChoice passes it.
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetFormatType(choice.videoInfo2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  return BuildVideoMediaType(pmt, GetSubtypeFromFormatId(choice.format), choice.width, choice.height,
                             FrameDurationOfRate(choice.rateNum, choice.rateDen), choice.format);
}

CUnknown* CALLBACK COutputProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  // The nothrow form returns null instead of throwing, since no exception may cross into the COM
  // caller; the failure goes out through phr.
  CUnknown* page = new (std::nothrow) COutputProperties(pUnk, phr);
  if (page == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return page;
}

COutputProperties::COutputProperties(LPUNKNOWN pUnk, HRESULT* phr)
    : CBasePropertyPage("Output", pUnk, IDD_OUTPUT_PAGE, IDS_OUTPUT_TITLE) {
  (void)phr;
}

COutputProperties::~COutputProperties() { ReleaseFilter(); }

// Each pointer is set to null after its release, so OnDisconnect, a new OnConnect and the
// destructor can call this in any order, and Load and ApplyChoice can see that nothing is
// connected.
void COutputProperties::ReleaseFilter() {
  if (m_pStreamConfig != nullptr) m_pStreamConfig->Release();
  if (m_pOutputPin != nullptr) m_pOutputPin->Release();
  if (m_pFilter != nullptr) m_pFilter->Release();
  m_pStreamConfig = nullptr;
  m_pOutputPin = nullptr;
  m_pFilter = nullptr;
}

HRESULT COutputProperties::OnConnect(IUnknown* pUnknown) {
  // Drops the references to an earlier object first, or connecting again would leak them.
  ReleaseFilter();
  HRESULT hr = pUnknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
  if (SUCCEEDED(hr)) hr = m_pFilter->FindPin(kOutputPinId, &m_pOutputPin);
  // The stream configuration interface belongs to the output pin, so it is reached through the
  // filter and then the pin, and each step runs only if the one before it succeeded.
  if (SUCCEEDED(hr)) hr = m_pOutputPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&m_pStreamConfig));
  if (FAILED(hr)) {
    // A failure at a later step leaves the earlier references held; they are released so that the
    // page is either fully connected or not at all.
    ReleaseFilter();
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT COutputProperties::OnDisconnect() {
  ReleaseFilter();
  return S_OK;
}

HRESULT COutputProperties::OnActivate() {
  Load();
  return S_OK;
}

void COutputProperties::SetMessage(const char* text) { SetDlgItemTextA(m_hwnd, IDC_OUTPUT_MESSAGE, text); }

void COutputProperties::MarkDirty() {
  // Filling an edit field sends EN_CHANGE just as typing does; without this test, Load would mark
  // an untouched page as changed.
  if (m_bLoading) return;
  m_bDirty = TRUE;
  if (m_pPageSite != nullptr) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void COutputProperties::ShowConnection() {
  char text[128] = "The output is not connected.";
  AM_MEDIA_TYPE mt = {};
  if (m_pOutputPin != nullptr && m_pOutputPin->ConnectionMediaType(&mt) == S_OK) {
    VideoFrameGeometry g = {};
    const VideoFormatId id = GetFormatIdFromMediaType(&mt);
    LONG num = 0, den = 0;
    REFERENCE_TIME duration = 0;
    // A type without a usable duration leaves 0/0, and the " at " below is printed only if
    // FormatFrameRate produced text.
    if (ReadAvgTimePerFrame(&mt, &duration) && duration > 0) FrameRateFromDuration(duration, &num, &den);
    char rate[32];
    FormatFrameRate(num, den, rate, sizeof rate);
    if (SUCCEEDED(GetVideoGeometry(&mt, &g)))
      snprintf(text, sizeof text, "Connected: %s %ldx%ld%s%s", GetFormatName(id), static_cast<long>(g.width),
               static_cast<long>(g.height), rate[0] != 0 ? " at " : "", rate);
    // ConnectionMediaType hands over a copy of the format block, so it is freed here on every path
    // that received one.
    FreeMediaType(mt);
  }
  SetDlgItemTextA(m_hwnd, IDC_OUTPUT_STATE, text);
}

void COutputProperties::Load() {
  // Both the window and the filter must be there: the window exists only while the page is active,
  // and the filter only between OnConnect and OnDisconnect.
  if (m_hwnd == nullptr || m_pStreamConfig == nullptr) return;
  m_bLoading = true;
  HWND list = GetDlgItem(m_hwnd, IDC_OUTPUT_FORMAT);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // The formats the output can take now, each once (Palette1's type is Gray1's: both are RGB1
  // with a black and white table); all of them when the filter cannot say.
  bool listed[kVideoFormatCount] = {};
  int count = 0, capsSize = 0;
  if (SUCCEEDED(m_pStreamConfig->GetNumberOfCapabilities(&count, &capsSize))) {
    // Sized by what the filter reports, with at least one byte so that data() points at real
    // storage.
    std::vector<BYTE> caps(capsSize > 0 ? static_cast<size_t>(capsSize) : 1);
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      if (m_pStreamConfig->GetStreamCaps(i, &pmt, caps.data()) != S_OK || pmt == nullptr) continue;
      const VideoFormatId id = GetFormatIdFromMediaType(pmt);
      // The id is used as an index into listed, so an id without format information, such as
      // FMT_None, must be kept out.
      if (GetVideoFormatInfo(id) != nullptr) listed[id] = true;
      // Each type from GetStreamCaps is allocated for the caller, so it is deleted on every turn
      // of the loop.
      DeleteMediaType(pmt);
    }
  } else {
    for (bool& b : listed) b = true;
  }
  for (int id = 0; id < kVideoFormatCount; ++id) {
    if (!listed[id]) continue;
    const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFormatName(static_cast<VideoFormatId>(id))));
    // The id travels with the entry as item data, so ApplyChoice gets the right format whatever
    // position the list gives the name.
    SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
  }

  // The configured type, else the connection's.
  char width[16] = "", height[16] = "", rate[32] = "";
  bool videoInfo2 = false;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (m_pStreamConfig->GetFormat(&pmt) == S_OK && pmt != nullptr) {
    const BITMAPINFOHEADER* header = GetBitmapHeader(pmt);
    const char* name = GetFormatName(GetFormatIdFromMediaType(pmt));
    // If the name is not listed, the search returns CB_ERR, which is -1, and selecting -1 clears
    // the selection.
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name))), 0);
    if (header != nullptr) {
      snprintf(width, sizeof width, "%ld", static_cast<long>(header->biWidth));
      // Shown without its sign, since ReadPixels takes digits only and would refuse the page's own
      // text otherwise.
      snprintf(height, sizeof height, "%ld", static_cast<long>(header->biHeight < 0 ? -header->biHeight : header->biHeight));
    }
    LONG num = 0, den = 0;
    REFERENCE_TIME duration = 0;
    if (ReadAvgTimePerFrame(pmt, &duration) && duration > 0) FrameRateFromDuration(duration, &num, &den);
    FormatFrameRate(num, den, rate, sizeof rate);
    videoInfo2 = pmt->formattype == FORMAT_VideoInfo2;
    DeleteMediaType(pmt);
  }
  // A configured rate is shown as it was given (29.97 stays 29.97, not the grid's 30000/1001).
  IXMVLiveProcOutput* pOutput = nullptr;
  if (SUCCEEDED(m_pFilter->QueryInterface(IID_IXMVLiveProcOutput, reinterpret_cast<void**>(&pOutput)))) {
    BSTR configured = nullptr;
    // Overwrites the rate derived from the duration only when one is configured; an open rate
    // leaves the text from the type in place.
    if (SUCCEEDED(pOutput->get_FrameRate(&configured)) && configured != nullptr && configured[0] != 0)
      WideCharToMultiByte(CP_ACP, 0, configured, -1, rate, sizeof rate, nullptr, nullptr);
    SysFreeString(configured);
    pOutput->Release();
  }
  SetDlgItemTextA(m_hwnd, IDC_OUTPUT_WIDTH, width);
  SetDlgItemTextA(m_hwnd, IDC_OUTPUT_HEIGHT, height);
  SetDlgItemTextA(m_hwnd, IDC_OUTPUT_RATE, rate);
  SendDlgItemMessageA(m_hwnd, IDC_OUTPUT_VIDEOINFO2, BM_SETCHECK, videoInfo2 ? BST_CHECKED : BST_UNCHECKED, 0);
  ShowConnection();
  m_bLoading = false;
}

HRESULT COutputProperties::OnApplyChanges() { return ApplyChoice(); }

// A media type carries the rate as a frame duration, which cannot tell 29.97 from 30000/1001;
// the configuration can, so the rate as typed goes to it by name once SetFormat took the type.
void COutputProperties::KeepExactRate(const OutputPageChoice& choice) {
  // No rate was typed, so there is nothing more exact to keep.
  if (choice.rateNum == 0) return;
  IXMVLiveProcOutput* pOutput = nullptr;
  // Returning quietly is enough here: SetFormat has already taken the output, and only the exact
  // spelling of the rate is lost.
  if (FAILED(m_pFilter->QueryInterface(IID_IXMVLiveProcOutput, reinterpret_cast<void**>(&pOutput)))) return;
  char text[32];
  FormatFrameRate(choice.rateNum, choice.rateDen, text, sizeof text);
  OLECHAR wide[32] = {0};
  // Widening character by character is right for ASCII only, which covers digits, a point and a
  // slash. The bound leaves the last element at zero as the terminator.
  for (size_t i = 0; text[i] != 0 && i + 1 < 32; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
  BSTR rate = SysAllocString(wide);
  // The typed rate has the same duration as the type just set, so an output connected with that
  // duration still matches the configuration and needs no second reconnect.
  if (rate != nullptr) pOutput->put_FrameRate(rate);
  SysFreeString(rate);
  pOutput->Release();
}

// Used by both the sheet's Apply and the page's own Set button. It reads the controls, checks
// them, builds a type and hands it to SetFormat; a failure at any step shows a message and returns
// before the exact rate is touched.
HRESULT COutputProperties::ApplyChoice() {
  if (m_hwnd == nullptr || m_pStreamConfig == nullptr) return E_UNEXPECTED;
  const LRESULT selected = SendDlgItemMessageA(m_hwnd, IDC_OUTPUT_FORMAT, CB_GETCURSEL, 0, 0);
  // No selection becomes FMT_None, which ReadOutputPageChoice answers by asking for a format.
  const VideoFormatId format =
      selected == CB_ERR ? FMT_None
                         : static_cast<VideoFormatId>(SendDlgItemMessageA(m_hwnd, IDC_OUTPUT_FORMAT, CB_GETITEMDATA,
                                                                          static_cast<WPARAM>(selected), 0));
  char width[32] = "", height[32] = "", rate[64] = "", message[160] = "";
  GetDlgItemTextA(m_hwnd, IDC_OUTPUT_WIDTH, width, sizeof width);
  GetDlgItemTextA(m_hwnd, IDC_OUTPUT_HEIGHT, height, sizeof height);
  GetDlgItemTextA(m_hwnd, IDC_OUTPUT_RATE, rate, sizeof rate);
  const bool videoInfo2 = SendDlgItemMessageA(m_hwnd, IDC_OUTPUT_VIDEOINFO2, BM_GETCHECK, 0, 0) == BST_CHECKED;
  OutputPageChoice choice;
  if (!ReadOutputPageChoice(format, width, height, rate, videoInfo2, &choice, message, sizeof message)) {
    SetMessage(message);
    return E_INVALIDARG;
  }
  CMediaType mt;
  HRESULT hr = BuildOutputPageType(choice, &mt);
  if (SUCCEEDED(hr)) hr = m_pStreamConfig->SetFormat(&mt);
  if (FAILED(hr)) {
    DescribeOutputRefusal(hr, message, sizeof message);
    SetMessage(message);
    return hr;
  }
  KeepExactRate(choice);
  SetMessage("The output is set.");
  ShowConnection();
  return S_OK;
}

INT_PTR COutputProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if ((code == EN_CHANGE && (id == IDC_OUTPUT_WIDTH || id == IDC_OUTPUT_HEIGHT || id == IDC_OUTPUT_RATE)) ||
        (code == CBN_SELCHANGE && id == IDC_OUTPUT_FORMAT) || (code == BN_CLICKED && id == IDC_OUTPUT_VIDEOINFO2)) {
      MarkDirty();
      return 1;
    }
    if (code == BN_CLICKED && id == IDC_OUTPUT_SET) {
      // The button applies at once, without the sheet's Apply, so the page site has to be told
      // that nothing is pending. After a failure the page stays dirty and the message gives the
      // reason.
      if (SUCCEEDED(ApplyChoice())) {
        m_bDirty = FALSE;
        if (m_pPageSite != nullptr) m_pPageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
      }
      return 1;
    }
    if (code == BN_CLICKED && id == IDC_OUTPUT_CLEAR && m_pStreamConfig != nullptr) {
      // In IAMStreamConfig a null type asks for the default again, which here means that no output
      // is configured.
      const HRESULT hr = m_pStreamConfig->SetFormat(nullptr);
      char message[160] = "The output follows the input again.";
      if (FAILED(hr)) {
        DescribeOutputRefusal(hr, message, sizeof message);
      } else {
        // Reads the page's fields again from the filter, so they no longer show the values just
        // cleared.
        Load();
        m_bDirty = FALSE;
      }
      SetMessage(message);
      return 1;
    }
  }
  // Messages not handled above go on to the base class, which does the page's standard processing.
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
