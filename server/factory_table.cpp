#include <windows.h>
#include <strmif.h>

#include "filter/live_video_processor.h"
#include "framework/product_ids.h"
#include "server/module.h"

namespace {

constexpr WCHAR kFilterName[] = OLESTR("Ostrel Video Live Processor");

// The About page is not built into this module yet.
CUnknown* CALLBACK CreateAboutProperties(LPUNKNOWN, HRESULT* phr) {
  *phr = E_NOTIMPL;
  return nullptr;
}

}  // namespace

const AMOVIESETUP_FILTER g_sudXMVLiveProc = {&CLSID_XMVLiveProc, kFilterName, MERIT_NORMAL, 0, nullptr};

const CFactoryTemplate g_Templates[kTemplateCount] = {
    {kFilterName, &CLSID_XMVLiveProc, CLiveVideoProcessor::CreateInstance, nullptr, &g_sudXMVLiveProc},
    {OLESTR("About Ostrel Video Live Processor"), &CLSID_XMVLiveProcAboutPage, CreateAboutProperties, nullptr, nullptr},
};
const int g_cTemplates = kTemplateCount;
