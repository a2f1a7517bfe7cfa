// The XML file backend: one element per setting in a document of this layout (line breaks and
// indentation are the DOM's):
//   <?xml version="1.0"?>
//   <doc title="the title"><PARAMETERS><Name>text</Name>...</PARAMETERS></doc>
// Scalars are their text (text.h), strings as they are, blocks Base64 with a line feed after
// every 72 characters. The document is MSXML's DOMDocument, created in process.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <msxml.h>

#include <string>

#include "settings/archive.h"

namespace XRCommon {

class CXRXMLFilePersistence : public CRefCountImpl<IXRPersistence> {
 public:
  enum State : LONG { kNotOpened = 0, kReading = 1, kWriting = 2 };

  // Opens nothing: the first value read loads the file, the first value written starts a new
  // document from the template. A backend that read cannot write, and the reverse (E_FAIL).
  CXRXMLFilePersistence(const char* pszFile, const char* pszTitle);
  // A backend that wrote a value saves the document here, after creating the file's folder chain;
  // one that wrote nothing leaves any existing file untouched. Save failures are not reported.
  ~CXRXMLFilePersistence() override;

  // Values are found by the first child of PARAMETERS whose name matches without regard to the
  // case of ASCII letters and whose text is not empty. Missing text fails (E_FAIL) but for
  // strings, which read as empty. A string longer than the caller's storage, or a block that
  // decodes to more than size bytes, fails with E_FAIL and changes nothing.
  HRESULT ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;
  // Appends an element named name (which must be an XML name) to PARAMETERS; writing a name
  // twice appends it twice. DOM failures are returned.
  HRESULT WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;

  // A DOM document with the parser settings of settings files: no validation, no external
  // resources, no white space kept.
  static HRESULT CreateDocument(IXMLDOMDocument** ppDocument);
  // Whether a file loads as an XML document with those settings (any failure: no).
  static bool IsXmlFile(const char* pszFile);
  // The text a new document starts from: the title is escaped as an attribute value, so that any
  // title gives one well-formed document with the title as it is.
  static std::string MakeTemplate(const std::string& title);
  // Creates every folder of path (a file's folder part, "\" or "/" separated), from the first
  // down; failures, existing folders included, are ignored.
  static void CreateFolderChain(const std::string& path);

 private:
  HRESULT Open(State mode);
  HRESULT FindText(const char* name, std::string& text, bool& found);
  HRESULT AppendValue(const char* name, const std::string& text);

  std::string m_strFile;
  std::string m_strTitle;
  IXMLDOMDocument* m_pDocument = nullptr;
  State m_nState = kNotOpened;
};

}  // namespace XRCommon
