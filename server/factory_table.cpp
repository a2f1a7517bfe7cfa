#include <windows.h>
#include <strmif.h>

#include "about/about_page.h"
#include "filter/live_video_processor.h"
#include "framework/product_ids.h"
#include "server/module.h"

namespace {

constexpr WCHAR kFilterName[] = OLESTR("Ostrel Video Live Processor");

}  // namespace

const AMOVIESETUP_FILTER g_sudXMVLiveProc = {&CLSID_XMVLiveProc, kFilterName, MERIT_NORMAL, 0, nullptr};

const CFactoryTemplate g_Templates[kTemplateCount] = {
    {kFilterName, &CLSID_XMVLiveProc, CLiveVideoProcessor::CreateInstance, nullptr, &g_sudXMVLiveProc},
    {OLESTR("About Ostrel Video Live Processor"), &CLSID_XMVLiveProcAboutPage, CAboutProperties::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = kTemplateCount;
