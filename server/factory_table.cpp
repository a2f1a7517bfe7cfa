#include <windows.h>
#include <strmif.h>

#include "about/about_page.h"
#include "filter/live_video_processor.h"
#include "filter/output_page.h"
#include "base/product_identity.h"
#include "server/module.h"

namespace {

constexpr WCHAR kFilterName[] = LVP_OLESTR(LVP_PRODUCT_NAME);

// The About page of this filter: its help is the filter's from the start.
CUnknown* CALLBACK CreateAboutPage(LPUNKNOWN pUnk, HRESULT* phr) {
  return CAboutProperties::CreateInstance(pUnk, phr, kFilterName);
}

}  // namespace

const AMOVIESETUP_FILTER g_sudXMVLiveProc = {&CLSID_XMVLiveProc, kFilterName, kFamilyMerit, 0, nullptr};

const CFactoryTemplate g_Templates[kTemplateCount] = {
    {kFilterName, &CLSID_XMVLiveProc, CLiveVideoProcessor::CreateInstance, nullptr, &g_sudXMVLiveProc},
    {LVP_OLESTR("About " LVP_PRODUCT_NAME), &CLSID_XMVLiveProcAboutPage, CreateAboutPage, nullptr, nullptr},
    {LVP_OLESTR(LVP_PRODUCT_NAME " Output"), &CLSID_XMVLiveProcOutputPage, COutputProperties::CreateInstance, nullptr,
     nullptr},
};
const int g_cTemplates = kTemplateCount;
