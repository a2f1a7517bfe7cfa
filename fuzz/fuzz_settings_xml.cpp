// Feeds arbitrary XML files to the XML backend through the engine (LoadFromXmlFile of the sample
// object with real settings) and to the file probe, and the same bytes as text to the DOM's
// loadXML with a walk over what it built.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <msxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_settings_files.h"
#include "settings/com_ptr.h"
#include "settings/persistence.h"
#include "settings/xml_persistence.h"
#include "tests/support/settings_sample.h"

namespace {

using XRCommon::CXRComPtr;

void Walk(IXMLDOMNode* node, int depth) {
  BSTR text = nullptr;
  if (SUCCEEDED(node->get_text(&text))) SysFreeString(text);
  BSTR name = nullptr;
  if (SUCCEEDED(node->get_nodeName(&name))) SysFreeString(name);
  if (depth > 64) return;
  CXRComPtr<IXMLDOMNode> child;
  node->get_firstChild(child.Receive());
  while (child) {
    Walk(child.Get(), depth + 1);
    CXRComPtr<IXMLDOMNode> next;
    child->get_nextSibling(next.Receive());
    child = std::move(next);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const HRESULT com = CoInitialize(nullptr);
  static const std::string path = FuzzScratchFile("xml");
  if (FAILED(com) || !FuzzWriteFile(path, data, size)) return 0;

  XRCommon::CXRPersistenceImpl engine;
  lvp_test::CSettingsSample loaded;
  loaded.Fill();
  engine.LoadFromXmlFile(path.c_str(), nullptr, &loaded);
  if (std::memchr(loaded.m_szNonAscii, 0, sizeof(loaded.m_szNonAscii)) == nullptr) std::abort();
  XRCommon::CXRXMLFilePersistence::IsXmlFile(path.c_str());

  CXRComPtr<IXMLDOMDocument> doc;
  if (FAILED(XRCommon::CXRXMLFilePersistence::CreateDocument(doc.Receive()))) return 0;
  std::vector<OLECHAR> wide(size + 1);
  const int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), static_cast<int>(size), wide.data(),
                                    static_cast<int>(wide.size()));
  BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(n > 0 ? n : 0));
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->loadXML(text, &ok);
  SysFreeString(text);
  if (ok == VARIANT_TRUE) {
    Walk(doc.Get(), 0);
    BSTR xml = nullptr;
    if (SUCCEEDED(doc->get_xml(&xml))) SysFreeString(xml);
    CXRComPtr<IXMLDOMNodeList> all;
    BSTR star = SysAllocString(OLESTR("*"));
    doc->getElementsByTagName(star, all.Receive());
    SysFreeString(star);
  }
  return 0;
}
