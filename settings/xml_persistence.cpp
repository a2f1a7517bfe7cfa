#include "settings/xml_persistence.h"

#include <oleauto.h>

#include <cstring>
#include <new>
#include <vector>

#include "settings/base64.h"
#include "settings/com_ptr.h"
#include "settings/text.h"

namespace XRCommon {

namespace {

const OLECHAR kParameters[] = OLESTR("PARAMETERS");

VARIANT BstrVariant(BSTR b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

VARIANT ElementType() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = NODE_ELEMENT;
  return v;
}

// Names compare with their ASCII letters in lower case, as the C run-time lowers them.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The first PARAMETERS element of the document, or none (S_FALSE).
HRESULT FindParameters(IXMLDOMDocument* document, CXRComPtr<IXMLDOMNode>& parameters) {
  CXRBstr tag(SysAllocString(kParameters));
  if (tag.Get() == nullptr) return E_OUTOFMEMORY;
  CXRComPtr<IXMLDOMNodeList> list;
  HRESULT hr = document->getElementsByTagName(tag.Get(), list.Receive());
  if (FAILED(hr)) return hr;
  if (!list) return S_FALSE;
  hr = list->get_item(0, parameters.Receive());
  if (FAILED(hr)) return hr;
  return parameters ? S_OK : S_FALSE;
}

}  // namespace

CXRXMLFilePersistence::CXRXMLFilePersistence(const char* pszFile, const char* pszTitle)
    : m_strFile(pszFile != nullptr ? pszFile : ""), m_strTitle(pszTitle != nullptr ? pszTitle : "") {}

CXRXMLFilePersistence::~CXRXMLFilePersistence() {
  if (m_pDocument == nullptr) return;
  if (m_nState == kWriting) {
    try {
      const size_t slash = m_strFile.find_last_of("\\/");
      if (slash != std::string::npos) CreateFolderChain(m_strFile.substr(0, slash + 1));
      CXRBstr path(XRAnsiToBstr(m_strFile.c_str()));
      if (path.Get() != nullptr) m_pDocument->save(BstrVariant(path.Get()));
    } catch (const std::bad_alloc&) {
      // Destruction has no result to report a failed save with.
    }
  }
  m_pDocument->Release();
}

std::string CXRXMLFilePersistence::MakeTemplate(const std::string& title) {
  std::string escaped;
  for (char c : title) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '\'': escaped += "&apos;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return "<?xml version='1.0'?>\n<doc title='" + escaped + "'>\n</doc>\n";
}

void CXRXMLFilePersistence::CreateFolderChain(const std::string& path) {
  if (path.empty()) return;
  // Both separators split the path; each folder is made with the separators the caller wrote,
  // which the system takes alike.
  std::string chain = path;
  if (chain.back() != '\\' && chain.back() != '/') chain += '\\';
  for (size_t at = chain.find_first_of("\\/"); at != std::string::npos; at = chain.find_first_of("\\/", at + 1)) {
    const std::string part = chain.substr(0, at);
    // A drive ("C:") and the empty part before a leading separator are not folders to make.
    if (part.empty() || part.back() == ':') continue;
    CreateDirectoryA(part.c_str(), nullptr);
  }
}

HRESULT CXRXMLFilePersistence::CreateDocument(IXMLDOMDocument** ppDocument) {
  if (ppDocument == nullptr) return E_POINTER;
  *ppDocument = nullptr;
  CXRComPtr<IXMLDOMDocument> document;
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(document.Receive()));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = document->put_validateOnParse(VARIANT_FALSE))) return hr;
  if (FAILED(hr = document->put_resolveExternals(VARIANT_FALSE))) return hr;
  if (FAILED(hr = document->put_preserveWhiteSpace(VARIANT_FALSE))) return hr;
  *ppDocument = document.Get();
  (*ppDocument)->AddRef();
  return S_OK;
}

bool CXRXMLFilePersistence::IsXmlFile(const char* pszFile) {
  if (pszFile == nullptr) return false;
  CXRComPtr<IXMLDOMDocument> document;
  if (FAILED(CreateDocument(document.Receive()))) return false;
  CXRBstr path(XRAnsiToBstr(pszFile));
  if (path.Get() == nullptr) return false;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  return document->load(BstrVariant(path.Get()), &loaded) == S_OK && loaded == VARIANT_TRUE;
}

HRESULT CXRXMLFilePersistence::Open(State mode) {
  if (m_nState != kNotOpened || m_pDocument != nullptr) {
    if (m_nState != mode) return E_FAIL;
    return m_pDocument != nullptr ? S_OK : E_FAIL;
  }
  m_nState = mode;
  CXRComPtr<IXMLDOMDocument> document;
  HRESULT hr = CreateDocument(document.Receive());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (mode == kReading) {
    if (FAILED(hr)) return E_FAIL;
    CXRBstr path(XRAnsiToBstr(m_strFile.c_str()));
    if (path.Get() == nullptr) return E_FAIL;
    if (document->load(BstrVariant(path.Get()), &loaded) != S_OK || loaded != VARIANT_TRUE) return E_FAIL;
  } else {
    if (FAILED(hr)) return hr;
    CXRBstr text(XRAnsiToBstr(MakeTemplate(m_strTitle).c_str()));
    if (text.Get() == nullptr) return E_OUTOFMEMORY;
    if (document->loadXML(text.Get(), &loaded) != S_OK || loaded != VARIANT_TRUE) return E_FAIL;
  }
  m_pDocument = document.Get();
  m_pDocument->AddRef();
  return S_OK;
}

HRESULT CXRXMLFilePersistence::AppendValue(const char* name, const std::string& text) {
  CXRComPtr<IXMLDOMNode> parameters;
  HRESULT hr = FindParameters(m_pDocument, parameters);
  if (FAILED(hr)) return E_FAIL;
  if (!parameters) {
    CXRComPtr<IXMLDOMElement> root;
    CXRBstr tag(SysAllocString(kParameters)), none(SysAllocString(OLESTR("")));
    CXRComPtr<IXMLDOMNode> created;
    if (m_pDocument->get_documentElement(root.Receive()) != S_OK || !root ||
        FAILED(m_pDocument->createNode(ElementType(), tag.Get(), none.Get(), created.Receive())) || !created ||
        FAILED(root->appendChild(created.Get(), parameters.Receive())) || !parameters)
      return E_FAIL;
  }
  CXRBstr elementName(XRAnsiToBstr(name)), none(SysAllocString(OLESTR(""))), value(XRAnsiToBstr(text.c_str()));
  if (elementName.Get() == nullptr || none.Get() == nullptr || value.Get() == nullptr) return E_OUTOFMEMORY;
  CXRComPtr<IXMLDOMNode> element, appended;
  if (FAILED(hr = m_pDocument->createNode(ElementType(), elementName.Get(), none.Get(), element.Receive()))) return hr;
  if (!element) return E_FAIL;
  if (FAILED(hr = parameters->appendChild(element.Get(), appended.Receive()))) return hr;
  if (!appended) return E_FAIL;
  return appended->put_text(value.Get());
}

HRESULT CXRXMLFilePersistence::WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  if (name == nullptr || size < 0) return E_FAIL;
  return XRNoThrow([&] {
    HRESULT hr = Open(kWriting);
    if (FAILED(hr)) return hr;
    std::string text;
    if (kind == XR_VALUE_SCALAR) {
      if (FAILED(XRScalarToText(data, size, vt, text)) || text.empty()) return E_FAIL;
    } else if (kind == XR_VALUE_STRING) {
      text = data != nullptr ? static_cast<const char*>(data) : "";
    } else if (kind == XR_VALUE_BINARY) {
      if (size > 0 && data == nullptr) return E_FAIL;
      CXRBase64Encoder coder;
      coder.Encode(static_cast<const BYTE*>(data), size, nullptr, 0);
      if (coder.GetInputPosition() != size || coder.Finish(nullptr, 0) < 0) return E_OUTOFMEMORY;
      text.assign(reinterpret_cast<const char*>(coder.GetData()), static_cast<size_t>(coder.GetSize()));
    } else {
      return E_FAIL;
    }
    return AppendValue(name, text);
  });
}

HRESULT CXRXMLFilePersistence::FindText(const char* name, std::string& text, bool& found) {
  found = false;
  CXRComPtr<IXMLDOMNode> parameters;
  if (FindParameters(m_pDocument, parameters) != S_OK) return S_OK;
  CXRBstr wanted(XRAnsiToBstr(LowerAscii(name).c_str()));
  if (wanted.Get() == nullptr) return E_OUTOFMEMORY;
  CXRComPtr<IXMLDOMNode> child;
  parameters->get_firstChild(child.Receive());
  while (child) {
    CXRBstr childName(nullptr);
    std::string ansiName;
    if (SUCCEEDED(child->get_nodeName(childName.Receive())) && SUCCEEDED(XRBstrToAnsi(childName.Get(), ansiName))) {
      CXRBstr lowered(XRAnsiToBstr(LowerAscii(ansiName).c_str()));
      if (lowered.Get() != nullptr && VarBstrCmp(wanted.Get(), lowered.Get(), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
        CXRBstr childText(nullptr);
        if (SUCCEEDED(child->get_text(childText.Receive())) && SysStringLen(childText.Get()) > 0) {
          found = true;
          return XRBstrToAnsi(childText.Get(), text);
        }
      }
    }
    CXRComPtr<IXMLDOMNode> next;
    child->get_nextSibling(next.Receive());
    child = std::move(next);
  }
  return S_OK;
}

HRESULT CXRXMLFilePersistence::ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  if (name == nullptr || size < 0) return E_FAIL;
  return XRNoThrow([&] {
    HRESULT hr = Open(kReading);
    if (FAILED(hr)) return hr;
    std::string text;
    bool found = false;
    if (FAILED(hr = FindText(name, text, found))) return hr;
    if (!found && kind != XR_VALUE_STRING) return E_FAIL;
    if (kind == XR_VALUE_SCALAR) return XRTextToScalar(text, data, size, vt);
    if (kind == XR_VALUE_STRING) return XRCopyString(text.data(), text.size(), data, size);
    if (kind == XR_VALUE_BINARY) {
      const LONGLONG capacity = CXRBase64Encoder::GetDecodedCapacity(static_cast<LONGLONG>(text.size()));
      if (capacity > 0x7FFFFFFF) return E_FAIL;
      std::vector<BYTE> block(static_cast<size_t>(capacity));
      CXRBase64Encoder coder;
      const LONG n = coder.Decode(text.data(), static_cast<LONG>(text.size()), block.data(), static_cast<LONG>(capacity));
      if (n > size || (n > 0 && data == nullptr)) return E_FAIL;
      if (n > 0) std::memcpy(data, block.data(), static_cast<size_t>(n));
    }
    return S_OK;
  });
}

}  // namespace XRCommon
