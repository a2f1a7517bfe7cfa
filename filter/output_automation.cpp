// The output configuration by name (IXMVLiveProcOutput) and the filter's class information, for
// scripts: a thin shell over Get/Set/ClearOutputConfig.
#include <windows.h>
#include <oleauto.h>

#include "convert/frame_rate.h"
#include "convert/video_format.h"
#include "filter/live_video_processor.h"

namespace {

// The ANSI text of a BSTR, at most size - 1 characters; false when it does not fit.
bool NarrowText(BSTR text, char* out, int size) {
  // Set first, so a null or empty BSTR, which COM treats as the same value, gives an empty string.
  out[0] = 0;
  if (text == nullptr || text[0] == 0) return true;
  // The length of -1 converts the terminator as well, so text that fits comes back terminated and
  // text that does not fit makes the call return 0.
  return WideCharToMultiByte(CP_ACP, 0, text, -1, out, size, nullptr, nullptr) > 0;
}

HRESULT NewText(const char* text, BSTR* pbstr) {
  OLECHAR wide[64] = {0};
  // Empty text skips the conversion, since the zeroed array already is the empty string. Other
  // text has 63 characters of room before the terminator.
  if (text[0] != 0 && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) == 0) return E_FAIL;
  *pbstr = SysAllocString(wide);
  // The new BSTR belongs to the caller, who frees it with SysFreeString.
  return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// "" is the open format; otherwise one of the 29 names.
bool ReadFormat(BSTR text, VideoFormatId* pId) {
  char name[32];
  if (!NarrowText(text, name, sizeof name)) return false;
  *pId = name[0] == 0 ? FMT_None : GetFormatIdFromName(name);
  // FMT_None means failure unless the text was empty; without the first test, clearing the format
  // would be refused like an unknown name.
  return name[0] == 0 || *pId != FMT_None;
}

// "" is the open rate (0/0).
bool ReadRate(BSTR text, LONG* pNum, LONG* pDen) {
  char rate[64];
  if (!NarrowText(text, rate, sizeof rate)) return false;
  if (rate[0] == 0) {
    *pNum = *pDen = 0;
    return true;
  }
  return ParseFrameRate(rate, pNum, pDen);
}

}  // namespace

STDMETHODIMP CLiveVideoProcessor::get_Format(BSTR* pbstrFormat) {
  CheckPointer(pbstrFormat, E_POINTER);
  const VideoFormatId id = GetOutputConfig().format;
  return NewText(id == FMT_None ? "" : GetFormatName(id), pbstrFormat);
}

// Like the other setters, this changes one field in a copy of the whole configuration and applies
// the copy. The new value is therefore judged together with the present ones, and a refused value
// leaves the stored configuration as it was.
STDMETHODIMP CLiveVideoProcessor::put_Format(BSTR bstrFormat) {
  LiveVideoOutputConfig config = GetOutputConfig();
  if (!ReadFormat(bstrFormat, &config.format)) return E_INVALIDARG;
  return SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessor::get_Width(LONG* pnWidth) {
  CheckPointer(pnWidth, E_POINTER);
  *pnWidth = GetOutputConfig().width;
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessor::put_Width(LONG nWidth) {
  LiveVideoOutputConfig config = GetOutputConfig();
  config.width = nWidth;
  return SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessor::get_Height(LONG* pnHeight) {
  CheckPointer(pnHeight, E_POINTER);
  *pnHeight = GetOutputConfig().height;
  return S_OK;
}

// A negative height passes validation only beside a format that allows it, so a script sets the
// format first or uses SetOutput.
STDMETHODIMP CLiveVideoProcessor::put_Height(LONG nHeight) {
  LiveVideoOutputConfig config = GetOutputConfig();
  config.height = nHeight;
  return SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessor::get_FrameRate(BSTR* pbstrRate) {
  CheckPointer(pbstrRate, E_POINTER);
  const LiveVideoOutputConfig config = GetOutputConfig();
  char text[32];
  FormatFrameRate(config.rateNum, config.rateDen, text, sizeof text);
  return NewText(text, pbstrRate);
}

STDMETHODIMP CLiveVideoProcessor::put_FrameRate(BSTR bstrRate) {
  LiveVideoOutputConfig config = GetOutputConfig();
  if (!ReadRate(bstrRate, &config.rateNum, &config.rateDen)) return E_INVALIDARG;
  return SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessor::get_VideoInfo2(VARIANT_BOOL* pbVideoInfo2) {
  CheckPointer(pbVideoInfo2, E_POINTER);
  *pbVideoInfo2 = GetOutputConfig().videoInfo2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessor::put_VideoInfo2(VARIANT_BOOL bVideoInfo2) {
  LiveVideoOutputConfig config = GetOutputConfig();
  // VARIANT_TRUE is -1, but a caller may pass 1, so anything except VARIANT_FALSE counts as true.
  config.videoInfo2 = bVideoInfo2 != VARIANT_FALSE;
  return SetOutputConfig(&config);
}

// Applies format, size and rate together, so a pair that is valid only in combination needs no
// valid step in between, and the output is reconnected at most once. videoInfo2 keeps its present
// value.
STDMETHODIMP CLiveVideoProcessor::SetOutput(BSTR bstrFormat, LONG nWidth, LONG nHeight, BSTR bstrRate) {
  LiveVideoOutputConfig config = GetOutputConfig();
  if (!ReadFormat(bstrFormat, &config.format) || !ReadRate(bstrRate, &config.rateNum, &config.rateDen))
    return E_INVALIDARG;
  config.width = nWidth;
  config.height = nHeight;
  return SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessor::ClearOutput() { return ClearOutputConfig(); }

STDMETHODIMP CLiveVideoProcessor::GetClassInfo(ITypeInfo** ppTI) {
  // A null result is set before the type library is asked, so a failed lookup does not leave the
  // caller's old pointer there.
  CheckPointer(ppTI, E_POINTER);
  *ppTI = nullptr;
  return CModuleTypeLibrary::GetTypeInfoOfGuid(CLSID_XMVLiveProc, ppTI);
}
