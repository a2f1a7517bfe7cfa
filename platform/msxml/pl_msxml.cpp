// The native DOMDocument over libxml2 (see pl_msxml.h).
#include <msxml.h>
#include <oleauto.h>

#include "pl_msxml.h"
#include "com/pl_refcounted.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Implements the MSXML document, node and node list interfaces on top of libxml2 trees.
// PlCreateDomDocument makes a document object, which owns the trees; a load parses text into a new
// tree and makes it current. Callers reach nodes through small wrapper objects that hold a
// reference on the document, so a tree outlives every wrapper into it. Strings cross the boundary
// as UTF-16 outside and UTF-8 inside. Nodes outside a tree are listed with the document and freed
// at its end, and methods that are not supported return E_NOTIMPL.
EXTERN_C const CLSID CLSID_DOMDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
EXTERN_C const IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
EXTERN_C const IID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
EXTERN_C const IID IID_IXMLDOMNodeList = {0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
EXTERN_C const IID IID_IXMLDOMElement = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace {

// ---- libxml2 set-up and text -----------------------------------------------------------------

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
// Stands in for libxml2's message printers, both the generic one and those of a validation
// context; failures reach callers through return values instead.
void IgnoreMessage(void*, const char*, ...) {}

// Once per process: documents never fetch anything from outside, and libxml2 prints nothing.
void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // The loader is a setting of the whole process, so other users of libxml2 in it lose external
    // entities and external DTDs too.
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
  });
}

// The pointer is valid only as long as s. A temporary such as X(Utf8(name)) lasts to the end of
// the full expression, which is enough for a call argument but not for a variable.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Converts in two calls, the first of which only measures: a single U+00E9 gives n = 2. Zero
// length returns early because WideCharToMultiByte treats it as an error. A failed conversion also
// gives an empty string, so callers cannot tell it from empty input.
std::string Utf8(const OLECHAR* text, UINT length) {
  std::string out;
  if (length == 0) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
  return out;
}
// SysStringLen gives 0 for a null BSTR, which therefore becomes an empty string.
std::string Utf8(BSTR text) { return Utf8(text, SysStringLen(text)); }

// Null means only that memory ran out, and Return depends on that: empty input and text that
// cannot be converted both give an allocated, empty BSTR.
BSTR Bstr(const char* utf8, size_t length) {
  if (length == 0) return SysAllocStringLen(nullptr, 0);
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
  if (out != nullptr && n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), out, n);
  return out;
}
BSTR Bstr(const std::string& utf8) { return Bstr(utf8.data(), utf8.size()); }
// A null libxml2 string, such as the content of an empty node, becomes an empty BSTR.
BSTR Bstr(const xmlChar* utf8) {
  const char* s = reinterpret_cast<const char*>(utf8);
  return Bstr(s != nullptr ? s : "", s != nullptr ? std::strlen(s) : 0);
}

// Hands a new BSTR to the caller, who then owns it, and turns the null of a failed allocation into
// an error code.
HRESULT Return(BSTR value, BSTR* out) {
  *out = value;
  return value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// XML 1.0 allows no control characters but tab, line feed and carriage return.
bool IsXmlText(const std::string& utf8) {
  // Testing single bytes is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
  // or above. A zero byte is refused as well, which matters because X passes the text on as a C
  // string that would end there.
  for (unsigned char c : utf8)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Tests for the four XML white space characters only; a no-break space counts as text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A file's bytes through the layer's file functions (drive paths included).
bool ReadWholeFile(BSTR path, std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char chunk[8192];
  // ReadFile reports the end of a file as success with zero bytes, so the loop below ends there
  // with ok true, and with ok false on an error.
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof(chunk), &read, nullptr) != FALSE) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(BSTR path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file at this point, before anything is written.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // An empty string skips the call and still succeeds, since written is 0 and so is the size. A
  // short write counts as a failure.
  const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Gives the name as it is written in markup: libxml2 stores the prefix apart, so prefix "a" and
// name "b" give "a:b". ElementsByTagName compares against this form.
std::string QualifiedName(xmlNodePtr node) {
  std::string name = node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
  if (node->ns != nullptr && node->ns->prefix != nullptr) name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  return name;
}

// The node's serialization; a document's starts with its declaration.
std::string Serialize(xmlNodePtr node) {
  // Works for a document as well, because an xmlDoc begins with the same fields as an xmlNode and
  // its doc field points to itself.
  xmlDocPtr doc = node->doc;
  const bool isDocument = node->type == XML_DOCUMENT_NODE;
  const bool declaredEncoding = isDocument && doc->encoding != nullptr;
  std::string out;
  // In libxml2 a standalone of -1 means that there was no declaration, as in a document from
  // xmlNewDoc, and -2 a declaration without that attribute. So -1 writes nothing, -2 gives version
  // alone and 1 adds standalone="yes".
  if (isDocument && !declaredEncoding && doc->standalone != -1) {
    out = "<?xml version=\"";
    out += doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
    out += "\"";
    if (doc->standalone >= 0) out += doc->standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    out += "?>\n";
  }
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return out;
  // A declared encoding is libxml2's to write, with its declaration; otherwise UTF-8.
  const char* encoding = declaredEncoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
  // With a declared encoding libxml2 writes the declaration itself; otherwise it is told not to,
  // since the one built above would then appear twice.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, declaredEncoding ? 0 : XML_SAVE_NO_DECL);
  if (save != nullptr) {
    if (isDocument) xmlSaveDoc(save, doc);
    else xmlSaveTree(save, node);
    // Closing flushes what is still pending, so the buffer is complete only after this call.
    xmlSaveClose(save);
    out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
  }
  xmlBufferFree(buffer);
  return out;
}

// Text pieces of a subtree in document order; CDATA sections keep their blanks.
struct TextPiece {
  // The text is copied, so TextOf can trim it without touching the tree.
  std::string text;
  bool cdata;
};

// Walks the given node and its following siblings, so callers pass the first child. Comments and
// processing instructions below an element add nothing: <a>x<b>y</b><!--c-->z</a> gives x, y and
// z.
void CollectText(xmlNodePtr node, std::vector<TextPiece>& pieces) {
  for (; node != nullptr; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
        if (node->content != nullptr) pieces.push_back({reinterpret_cast<const char*>(node->content), false});
        break;
      case XML_CDATA_SECTION_NODE:
        if (node->content != nullptr) pieces.push_back({reinterpret_cast<const char*>(node->content), true});
        break;
      case XML_ELEMENT_NODE:
      case XML_DOCUMENT_FRAG_NODE:
        CollectText(node->children, pieces);
        break;
      default:
        break;
    }
  }
}

// Collects the pieces first and trims afterwards, because the blanks at either end may be spread
// over several nodes. Blanks inside the text stay.
std::string TextOf(xmlNodePtr node, bool preserveWhiteSpace) {
  std::vector<TextPiece> pieces;
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      // Comments, processing instructions and CDATA sections are marked as cdata, which exempts
      // them from the trimming below.
      if (node->content != nullptr) pieces.push_back({reinterpret_cast<const char*>(node->content), node->type != XML_TEXT_NODE});
      break;
    case XML_DOCUMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      CollectText(node->children, pieces);
      break;
    default:
      break;
  }
  if (!preserveWhiteSpace) {
    // The blanks around the whole text go, up to the first and from the last CDATA section.
    for (TextPiece& p : pieces) {
      if (p.cdata) break;
      size_t b = 0;
      while (b < p.text.size() && IsBlank(p.text[b])) ++b;
      p.text.erase(0, b);
      // A piece that was all blanks is now empty, and trimming goes on into the next. With " ", "
      // a " and "b ", this pass leaves "", "a " and "b ", the pass from the end makes the last one
      // "b", and the result is "a b".
      if (!p.text.empty()) break;
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
      if (it->cdata) break;
      size_t e = it->text.size();
      while (e > 0 && IsBlank(it->text[e - 1])) --e;
      it->text.erase(e);
      if (!it->text.empty()) break;
    }
  }
  std::string text;
  for (const TextPiece& p : pieces) text += p.text;
  return text;
}

// The names returned by get_nodeTypeString; a type that is not listed gives an empty string.
const char* TypeString(xmlElementType type) {
  switch (type) {
    case XML_ELEMENT_NODE: return "element";
    case XML_ATTRIBUTE_NODE: return "attribute";
    case XML_TEXT_NODE: return "text";
    case XML_CDATA_SECTION_NODE: return "cdatasection";
    case XML_ENTITY_REF_NODE: return "entityreference";
    case XML_ENTITY_NODE: return "entity";
    case XML_PI_NODE: return "processinginstruction";
    case XML_COMMENT_NODE: return "comment";
    case XML_DOCUMENT_NODE: return "document";
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE: return "documenttype";
    case XML_DOCUMENT_FRAG_NODE: return "documentfragment";
    case XML_NOTATION_NODE: return "notation";
    default: return "";
  }
}

// Mapped case by case because the two numberings are not the same throughout: libxml2 has a
// separate value for a DTD node, which the DOM reports as a document type.
DOMNodeType DomType(xmlElementType type) {
  switch (type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
  }
}

std::string NodeName(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return QualifiedName(node);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    // Covers processing instructions, whose name in libxml2 is their target.
    default: return node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
  }
}

// Appends child as the last child of parent without merging text nodes (libxml2's own
// functions would merge, and free a node a caller still holds).
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
  // The child must already be unlinked from any earlier place, since its old parent and siblings
  // are not updated here. Both its links and the parent's first and last pointers are set, as
  // libxml2 walks the lists in both directions.
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last != nullptr) parent->last->next = child;
  else parent->children = child;
  parent->last = child;
}

// Drops the text nodes of blanks only, as MSXML does when it does not preserve white space
// (libxml2's own rule keeps them where an element holds nothing else).
void DropBlankText(xmlNodePtr node) {
  // Runs on a freshly parsed tree, before any wrapper points into it, so nodes can be freed
  // outright. Blank CDATA sections have another type and stay.
  for (xmlNodePtr child = node->children; child != nullptr;) {
    // Read before the child may be freed below.
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE) {
      const char* text = reinterpret_cast<const char*>(child->content);
      bool blank = true;
      // A text node without content is treated as blank.
      for (const char* p = text != nullptr ? text : ""; *p != 0 && blank; ++p) blank = IsBlank(*p);
      if (blank) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
    } else if (child->type == XML_ELEMENT_NODE) {
      // Only elements are entered, so the content of entity and DTD nodes is left alone.
      DropBlankText(child);
    }
    child = next;
  }
}

class CPlDomDocument;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The dispatch half of the DOM's dual interfaces: there is no type library natively, so
// automation clients get no type information and no names.
template <class Base>
class CPlNoDispatch : public Base {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_INVALIDARG;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    // The out pointer is cleared even on failure, so a caller that releases it without looking at
    // the result does not use a stray value.
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// What every node of the DOM answers, over the libxml2 node Node() of the document Owner().
template <class Base>
class CPlDomNodeImpl : public CPlNoDispatch<Base> {
 public:

  STDMETHODIMP get_nodeName(BSTR* name) override {
    if (name == nullptr) return E_INVALIDARG;
    return Return(Bstr(NodeName(Node())), name);
  }
  STDMETHODIMP get_nodeValue(VARIANT* value) override {
    if (value == nullptr) return E_INVALIDARG;
    VariantInit(value);
    const xmlElementType t = Node()->type;
    // Besides giving the DOM answer for elements and documents, which is null, this keeps the code
    // from reading content on a document: an xmlDoc shares only its leading fields with xmlNode,
    // and content is not among them.
    if (t != XML_TEXT_NODE && t != XML_CDATA_SECTION_NODE && t != XML_COMMENT_NODE && t != XML_PI_NODE) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    value->vt = VT_BSTR;
    return Return(Bstr(Node()->content), &value->bstrVal);
  }
  STDMETHODIMP put_nodeValue(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_nodeType(DOMNodeType* type) override {
    if (type == nullptr) return E_INVALIDARG;
    *type = DomType(Node()->type);
    return S_OK;
  }
  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override;
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** childList) override;
  STDMETHODIMP get_firstChild(IXMLDOMNode** firstChild) override;
  STDMETHODIMP get_lastChild(IXMLDOMNode** lastChild) override;
  STDMETHODIMP get_previousSibling(IXMLDOMNode** previousSibling) override;
  STDMETHODIMP get_nextSibling(IXMLDOMNode** nextSibling) override;
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** attributeMap) override {
    if (attributeMap != nullptr) *attributeMap = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode** outNewChild) override { return NotImplemented(outNewChild); }
  STDMETHODIMP replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode** outOldChild) override { return NotImplemented(outOldChild); }
  STDMETHODIMP removeChild(IXMLDOMNode*, IXMLDOMNode** oldChild) override { return NotImplemented(oldChild); }
  STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override;
  STDMETHODIMP hasChildNodes(VARIANT_BOOL* hasChild) override {
    if (hasChild == nullptr) return E_INVALIDARG;
    *hasChild = Node()->children != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
    // The answer is given twice, in *hasChild and in the return code, so a test with SUCCEEDED
    // alone does not tell whether there are children.
    return Node()->children != nullptr ? S_OK : S_FALSE;
  }
  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** document) override;
  STDMETHODIMP cloneNode(VARIANT_BOOL, IXMLDOMNode** cloneRoot) override { return NotImplemented(cloneRoot); }
  STDMETHODIMP get_nodeTypeString(BSTR* nodeType) override {
    if (nodeType == nullptr) return E_INVALIDARG;
    return Return(Bstr(std::string(TypeString(Node()->type))), nodeType);
  }
  STDMETHODIMP get_text(BSTR* text) override;
  STDMETHODIMP put_text(BSTR text) override;
  STDMETHODIMP get_specified(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_definition(IXMLDOMNode** definitionNode) override { return NotImplemented(definitionNode); }
  STDMETHODIMP get_nodeTypedValue(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_dataType(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_dataType(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_xml(BSTR* xmlString) override {
    if (xmlString == nullptr) return E_INVALIDARG;
    return Return(Bstr(Serialize(Node())), xmlString);
  }
  STDMETHODIMP transformNode(IXMLDOMNode*, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP selectNodes(BSTR, IXMLDOMNodeList** resultList) override {
    if (resultList != nullptr) *resultList = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP selectSingleNode(BSTR, IXMLDOMNode** resultNode) override { return NotImplemented(resultNode); }
  STDMETHODIMP get_parsed(VARIANT_BOOL* isParsed) override {
    if (isParsed == nullptr) return E_INVALIDARG;
    *isParsed = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP get_namespaceURI(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_prefix(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_baseName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }

  // Each class below supplies these two. For a document, Node() changes with every load, so its
  // result should not be kept across one.
  virtual xmlNodePtr Node() const = 0;
  virtual CPlDomDocument* Owner() const = 0;

 protected:
  // Shared by the unsupported methods that return a node; it clears the out pointer so that
  // callers find null there.
  static HRESULT NotImplemented(IXMLDOMNode** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  // The elements named name (all for "*") below the node, in document order.
  HRESULT ElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList);
  // A node next to this one (parent, child or sibling): S_FALSE and null when there is none.
  HRESULT Related(xmlNodePtr node, IXMLDOMNode** out);
};

// Every node but the document: elements answer IXMLDOMElement too.
class CPlDomNode final : public CPlRefCounted<CPlDomNodeImpl<IXMLDOMElement>> {
 public:
  CPlDomNode(CPlDomDocument* owner, xmlNodePtr node);
  ~CPlDomNode() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The class has the methods of IXMLDOMElement for every node type, but only elements admit to
    // that interface. Other nodes are offered as plain IXMLDOMNode.
    if (m_node->type == XML_ELEMENT_NODE)
      return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode, &IID_IXMLDOMElement});
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode});
  }

  STDMETHODIMP get_tagName(BSTR* tagName) override { return get_nodeName(tagName); }
  // A missing attribute gives VT_NULL with S_FALSE, while one that is present but empty gives an
  // empty string with S_OK.
  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override {
    if (value == nullptr) return E_INVALIDARG;
    VariantInit(value);
    xmlChar* text = xmlGetProp(m_node, X(Utf8(name)));
    if (text == nullptr) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    value->vt = VT_BSTR;
    value->bstrVal = Bstr(text);
    // xmlGetProp returns a copy that belongs to the caller, so it is freed as soon as the BSTR has
    // been made.
    xmlFree(text);
    return value->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
    VARIANT text;
    VariantInit(&text);
    // Accepts any value that converts to a string: a VT_I4 of 5 is stored as "5". A value that
    // does not convert fails before the element is touched.
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    // Both strings are copied out before VariantClear frees the converted BSTR.
    const std::string attribute = Utf8(name), content = Utf8(text.bstrVal);
    VariantClear(&text);
    // xmlValidateName returns 0 for a valid name. Without this check and the next, the tree could
    // hold text that no parser would read back after saving.
    if (xmlValidateName(X(attribute), 0) != 0) return E_FAIL;
    if (!IsXmlText(content)) return E_INVALIDARG;
    return xmlSetProp(m_node, X(attribute), X(content)) != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP removeAttribute(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP getAttributeNode(BSTR, IXMLDOMAttribute** attributeNode) override { return NoAttribute(attributeNode); }
  STDMETHODIMP setAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** attributeNode) override { return NoAttribute(attributeNode); }
  STDMETHODIMP removeAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** attributeNode) override { return NoAttribute(attributeNode); }
  STDMETHODIMP getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) override {
    return ElementsByTagName(tagName, resultList);
  }
  STDMETHODIMP normalize() override { return E_NOTIMPL; }

  xmlNodePtr Node() const override { return m_node; }
  CPlDomDocument* Owner() const override { return m_owner; }

 private:
  static HRESULT NoAttribute(IXMLDOMAttribute** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

  // Counted: the constructor takes a reference and the destructor returns it, which keeps the tree
  // under m_node alive.
  CPlDomDocument* m_owner;
  // Not owned; the document frees it. Several wrappers may point to the same node.
  xmlNodePtr m_node;
};

// A fixed list of nodes taken when it was asked for.
class CPlDomNodeList final : public CPlRefCounted<CPlNoDispatch<IXMLDOMNodeList>> {
 public:
  // Takes over the vector of plain node pointers and a reference on the document, which keeps
  // those nodes allocated even if they leave the tree later.
  CPlDomNodeList(CPlDomDocument* owner, std::vector<xmlNodePtr> nodes);
  ~CPlDomNodeList() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNodeList});
  }

  STDMETHODIMP get_item(LONG index, IXMLDOMNode** listItem) override;
  // Counts the nodes found when the list was made; later changes to the tree do not alter it.
  STDMETHODIMP get_length(LONG* listLength) override {
    if (listLength == nullptr) return E_INVALIDARG;
    *listLength = static_cast<LONG>(m_nodes.size());
    return S_OK;
  }
  STDMETHODIMP nextNode(IXMLDOMNode** nextItem) override {
    if (nextItem == nullptr) return E_INVALIDARG;
    const HRESULT hr = get_item(m_nNext, nextItem);
    // Moves on only after a node was delivered. At the end get_item returns S_FALSE and the
    // position stays, so further calls give S_FALSE again until reset.
    if (hr == S_OK) ++m_nNext;
    return hr;
  }
  STDMETHODIMP reset() override {
    m_nNext = 0;
    return S_OK;
  }
  STDMETHODIMP get__newEnum(IUnknown** ppUnk) override {
    if (ppUnk != nullptr) *ppUnk = nullptr;
    return E_NOTIMPL;
  }

 private:
  CPlDomDocument* m_owner;
  std::vector<xmlNodePtr> m_nodes;
  // Index of the node that the next call of nextNode returns.
  LONG m_nNext = 0;
};

// Owns the memory behind the DOM: the current tree, the trees of earlier loads and the nodes
// outside any tree. Wrappers and lists each hold a reference on it, so its destructor runs only
// when no caller can reach a node any more.
class CPlDomDocument final : public CPlRefCounted<CPlDomNodeImpl<IXMLDOMDocument>> {
 public:
  CPlDomDocument() : m_doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {}
  ~CPlDomDocument() override {
    // Nodes made here and never linked into a tree are freed first, while their document lives.
    std::vector<xmlNodePtr> loose;
    // The parents are tested before anything is freed, because freeing a node also frees its
    // children. If B was created and then appended to a loose A, freeing A first would leave B's
    // parent to be read from freed memory.
    for (xmlNodePtr node : m_orphans)
      if (node->parent == nullptr) loose.push_back(node);
    for (xmlNodePtr node : loose) xmlFreeNode(node);
    for (xmlDocPtr doc : m_retired) xmlFreeDoc(doc);
    if (m_doc != nullptr) xmlFreeDoc(m_doc);
  }
  // False when xmlNewDoc failed in the constructor. PlCreateDomDocument checks this once, and
  // Adopt never stores a null, so the other methods use m_doc without a test.
  bool Valid() const { return m_doc != nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode, &IID_IXMLDOMDocument});
  }

  STDMETHODIMP get_doctype(IXMLDOMDocumentType** documentType) override {
    if (documentType != nullptr) *documentType = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_implementation(IXMLDOMImplementation** impl) override {
    if (impl != nullptr) *impl = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_documentElement(IXMLDOMElement** element) override {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    // An empty document, such as a new one or one left by a failed load, has no root.
    if (root == nullptr) return S_FALSE;
    CPlDomNode* node = new (std::nothrow) CPlDomNode(this, root);
    if (node == nullptr) return E_OUTOFMEMORY;
    node->AddRef();
    *element = node;
    return S_OK;
  }
  STDMETHODIMP putref_documentElement(IXMLDOMElement*) override { return E_NOTIMPL; }
  STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** element) override {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    xmlNodePtr node = nullptr;
    // With an empty namespace the name is stored whole, so "a:b" becomes an element whose name
    // contains the colon.
    HRESULT hr = NewElement(Utf8(tagName), std::string(), &node);
    if (FAILED(hr)) return hr;
    CPlDomNode* wrapper = new (std::nothrow) CPlDomNode(this, node);
    // The node is not lost here, since NewElement has already listed it with the document.
    if (wrapper == nullptr) return E_OUTOFMEMORY;
    wrapper->AddRef();
    *element = wrapper;
    return S_OK;
  }
  STDMETHODIMP createDocumentFragment(IXMLDOMDocumentFragment** docFrag) override { return Nothing(docFrag); }
  STDMETHODIMP createTextNode(BSTR, IXMLDOMText** text) override { return Nothing(text); }
  STDMETHODIMP createComment(BSTR, IXMLDOMComment** comment) override { return Nothing(comment); }
  STDMETHODIMP createCDATASection(BSTR, IXMLDOMCDATASection** cdata) override { return Nothing(cdata); }
  STDMETHODIMP createProcessingInstruction(BSTR, BSTR, IXMLDOMProcessingInstruction** pi) override { return Nothing(pi); }
  STDMETHODIMP createAttribute(BSTR, IXMLDOMAttribute** attribute) override { return Nothing(attribute); }
  STDMETHODIMP createEntityReference(BSTR, IXMLDOMEntityReference** entityRef) override { return Nothing(entityRef); }
  STDMETHODIMP getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) override {
    return ElementsByTagName(tagName, resultList);
  }
  STDMETHODIMP createNode(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
  STDMETHODIMP nodeFromID(BSTR, IXMLDOMNode** node) override { return NotImplemented(node); }
  STDMETHODIMP load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override {
    // Cleared first, so the returns below for an unsupported source leave a defined answer.
    if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
    const VARIANT* source = &xmlSource;
    // Automation clients may pass a string variable by reference, which adds one more pointer to
    // follow.
    if (source->vt == (VT_BSTR | VT_BYREF)) {
      if (source->pbstrVal == nullptr) return E_INVALIDARG;
      return LoadFile(*source->pbstrVal, isSuccessful);
    }
    if (source->vt != VT_BSTR) return E_NOTIMPL;
    return LoadFile(source->bstrVal, isSuccessful);
  }
  STDMETHODIMP get_readyState(LONG* value) override {
    if (value == nullptr) return E_INVALIDARG;
    *value = 4;  // completed: loading is synchronous
    return S_OK;
  }
  STDMETHODIMP get_parseError(IXMLDOMParseError** errorObj) override {
    if (errorObj != nullptr) *errorObj = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_url(BSTR*) override { return E_NOTIMPL; }
  // The flag is only stored and read back; loading is synchronous whatever its value.
  STDMETHODIMP get_async(VARIANT_BOOL* isAsync) override { return GetFlag(m_bAsync, isAsync); }
  STDMETHODIMP put_async(VARIANT_BOOL isAsync) override { return PutFlag(m_bAsync, isAsync); }
  // Succeeds without doing anything, since no load is still running when a caller gets here.
  STDMETHODIMP abort() override { return S_OK; }
  STDMETHODIMP loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override {
    if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
    const std::string text = Utf8(bstrXML);
    // The text is Unicode whatever its declaration says, and keeps no encoding of its own.
    xmlDocPtr doc = Parse(text, "UTF-8");
    // With encoding null, Serialize writes its own declaration and UTF-8 text. A string that
    // declares version 1.0 and ISO-8859-1 is thus saved with <?xml version="1.0"?>.
    if (doc != nullptr && doc->encoding != nullptr) {
      xmlFree(const_cast<xmlChar*>(doc->encoding));
      doc->encoding = nullptr;
    }
    return Adopt(doc, isSuccessful);
  }
  STDMETHODIMP save(VARIANT destination) override {
    // Only a file path is accepted as the destination.
    if (destination.vt != VT_BSTR) return E_NOTIMPL;
    return WriteWholeFile(destination.bstrVal, Serialize(reinterpret_cast<xmlNodePtr>(m_doc))) ? S_OK : E_FAIL;
  }
  STDMETHODIMP get_validateOnParse(VARIANT_BOOL* v) override { return GetFlag(m_bValidate, v); }
  STDMETHODIMP put_validateOnParse(VARIANT_BOOL v) override { return PutFlag(m_bValidate, v); }
  STDMETHODIMP get_resolveExternals(VARIANT_BOOL* v) override { return GetFlag(false, v); }
  // Turning the option off is accepted because it is off already; turning it on is refused, as
  // InitLibxml blocks external entities for good.
  STDMETHODIMP put_resolveExternals(VARIANT_BOOL v) override { return v != VARIANT_FALSE ? E_NOTIMPL : S_OK; }
  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* v) override { return GetFlag(m_bPreserve, v); }
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL v) override { return PutFlag(m_bPreserve, v); }
  STDMETHODIMP put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP put_ontransformnode(VARIANT) override { return E_NOTIMPL; }

  // The cast relies on xmlDoc and xmlNode sharing their leading fields: type, name, children,
  // last, parent, next, prev and doc. Fields beyond these must not be read through this pointer
  // when the type is a document.
  xmlNodePtr Node() const override { return reinterpret_cast<xmlNodePtr>(m_doc); }
  CPlDomDocument* Owner() const override { return const_cast<CPlDomDocument*>(this); }

  bool Preserve() const { return m_bPreserve; }
  // Nodes taken out of a tree or never put in one; freed with the document.
  void AddOrphan(xmlNodePtr node) { m_orphans.push_back(node); }

  // A wrapper of node: the document itself for its document node, a new one otherwise.
  HRESULT Wrap(xmlNodePtr node, IXMLDOMNode** out) {
    *out = nullptr;
    // No node is a normal answer here, as for the sibling of a last child, and is reported with
    // S_FALSE and a null pointer.
    if (node == nullptr) return S_FALSE;
    if (node->type == XML_DOCUMENT_NODE) {
      if (node != Node()) return S_FALSE;  // the document of an earlier load
      AddRef();
      *out = this;
      return S_OK;
    }
    // Wrappers are not cached, so asking twice for one node gives two objects with different
    // addresses.
    CPlDomNode* wrapper = new (std::nothrow) CPlDomNode(this, node);
    if (wrapper == nullptr) return E_OUTOFMEMORY;
    wrapper->AddRef();
    *out = static_cast<IXMLDOMElement*>(wrapper);
    return S_OK;
  }

  HRESULT NewElement(const std::string& name, const std::string& namespaceUri, xmlNodePtr* out) {
    *out = nullptr;
    // The name has to be valid as a whole, including any prefix, before a node is made.
    if (name.empty() || xmlValidateName(X(name), 0) != 0) return E_FAIL;
    xmlNodePtr node = xmlNewDocNode(m_doc, nullptr, X(name), nullptr);
    if (node == nullptr) return E_OUTOFMEMORY;
    // Listed at once, so the node is freed with the document even if the caller never appends it.
    AddOrphan(node);
    if (!namespaceUri.empty()) {
      // With a namespace, "a:b" is split into prefix "a" and name "b"; the namespace is declared
      // on the element itself, so it does not depend on where the node is appended. A name without
      // a colon makes it the default namespace.
      const size_t colon = name.find(':');
      const std::string prefix = colon != std::string::npos ? name.substr(0, colon) : std::string();
      if (colon != std::string::npos) xmlNodeSetName(node, X(name.substr(colon + 1)));
      node->ns = xmlNewNs(node, X(namespaceUri), prefix.empty() ? nullptr : X(prefix));
    }
    *out = node;
    return S_OK;
  }

 private:
  template <class T>
  static HRESULT Nothing(T** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  static HRESULT GetFlag(bool flag, VARIANT_BOOL* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT PutFlag(bool& flag, VARIANT_BOOL value) {
    // Any value but VARIANT_FALSE counts as true, so a client that passes 1 instead of
    // VARIANT_TRUE is understood, and GetFlag then answers VARIANT_TRUE.
    flag = value != VARIANT_FALSE;
    return S_OK;
  }

  // A document of text in the given encoding (null: as the text declares), or null.
  xmlDocPtr Parse(const std::string& text, const char* encoding) const {
    InitLibxml();
    // xmlReadMemory takes the length as an int, hence the upper limit.
    if (text.empty() || text.size() > 0x7FFFFFFF) return nullptr;
    // XML_PARSE_NOENT replaces entity references by their text, so the tree holds plain text where
    // the source had a reference to an entity defined inside the document.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT;
    // This option drops part of the blank text while parsing, and DropBlankText removes what it
    // keeps. Both follow the flag as it is at load time, so changing it later does not bring
    // blanks back.
    if (!m_bPreserve) options |= XML_PARSE_NOBLANKS;
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, encoding, options);
    // The rest of the class takes a successful load to mean that there is a root element.
    if (doc != nullptr && xmlDocGetRootElement(doc) == nullptr) {
      xmlFreeDoc(doc);
      return nullptr;
    }
    if (doc != nullptr && !m_bPreserve) DropBlankText(reinterpret_cast<xmlNodePtr>(doc));
    // Validation needs both the flag and a DOCTYPE in the text; a document without one loads as if
    // the flag were off.
    if (doc != nullptr && m_bValidate && doc->intSubset != nullptr) {
      xmlValidCtxtPtr valid = xmlNewValidCtxt();
      // The comma expression silences the context before the validation runs. If no context could
      // be made, ok is false and the load fails instead of skipping the check.
      const bool ok = valid != nullptr && (valid->error = IgnoreMessage, valid->warning = IgnoreMessage,
                                           xmlValidateDocument(valid, doc) == 1);
      if (valid != nullptr) xmlFreeValidCtxt(valid);
      if (!ok) {
        xmlFreeDoc(doc);
        return nullptr;
      }
    }
    return doc;
  }

  HRESULT LoadFile(BSTR path, VARIANT_BOOL* isSuccessful) {
    std::string bytes;
    // A file that cannot be read is treated like one that cannot be parsed: the current document
    // is replaced by an empty one and the call returns S_FALSE, not an error code.
    if (!ReadWholeFile(path, bytes)) return Adopt(nullptr, isSuccessful);
    // With a null encoding, libxml2 goes by the byte order mark or the declaration in the file.
    return Adopt(Parse(bytes, nullptr), isSuccessful);
  }

  // A load's result becomes the document; a failed load leaves an empty one. The earlier
  // document stays alive for the nodes of it that callers still hold.
  HRESULT Adopt(xmlDocPtr doc, VARIANT_BOOL* isSuccessful) {
    const bool ok = doc != nullptr;
    if (!ok) doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    // Only the empty replacement can be null here, so no parsed tree is lost, and the current
    // document stays in place.
    if (doc == nullptr) return E_OUTOFMEMORY;
    // The old tree is kept until the destructor, so each load on the same object adds to the
    // memory it holds.
    m_retired.push_back(m_doc);
    m_doc = doc;
    if (isSuccessful != nullptr) *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
    // S_FALSE is a success code to SUCCEEDED, so callers have to compare with S_OK or read
    // *isSuccessful.
    return ok ? S_OK : S_FALSE;
  }

  // The current tree, replaced only by Adopt.
  xmlDocPtr m_doc;
  // Trees of earlier loads, into which wrappers may still point.
  std::vector<xmlDocPtr> m_retired;
  // May also list nodes that have since been appended to a tree; the destructor skips those that
  // have a parent.
  std::vector<xmlNodePtr> m_orphans;
  bool m_bValidate = false;
  bool m_bPreserve = false;
  bool m_bAsync = true;
};

#pragma GCC diagnostic pop

CPlDomNode::CPlDomNode(CPlDomDocument* owner, xmlNodePtr node) : m_owner(owner), m_node(node) { m_owner->AddRef(); }
// This may be the last reference, in which case the document and its trees, m_node included, are
// freed here.
CPlDomNode::~CPlDomNode() { m_owner->Release(); }

CPlDomNodeList::CPlDomNodeList(CPlDomDocument* owner, std::vector<xmlNodePtr> nodes)
    : m_owner(owner), m_nodes(std::move(nodes)) {
  m_owner->AddRef();
}
CPlDomNodeList::~CPlDomNodeList() { m_owner->Release(); }

STDMETHODIMP CPlDomNodeList::get_item(LONG index, IXMLDOMNode** listItem) {
  if (listItem == nullptr) return E_INVALIDARG;
  *listItem = nullptr;
  // An index outside the list is not an error: it gives S_FALSE and null, which nextNode uses as
  // its end mark.
  if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
  return m_owner->Wrap(m_nodes[static_cast<size_t>(index)], listItem);
}

// The node that implements an interface pointer of this DOM, or null for any other object.
xmlNodePtr NodeOf(IXMLDOMNode* node) {
  // CPlDomNode serves every node but the document, so these two casts cover both node classes
  // here. An object of another implementation matches neither, and appendChild then refuses it.
  if (auto* n = dynamic_cast<CPlDomNodeImpl<IXMLDOMElement>*>(node)) return n->Node();
  if (auto* d = dynamic_cast<CPlDomNodeImpl<IXMLDOMDocument>*>(node)) return d->Node();
  return nullptr;
}

template <class Base>
HRESULT CPlDomNodeImpl<Base>::Related(xmlNodePtr node, IXMLDOMNode** out) {
  if (out == nullptr) return E_INVALIDARG;
  return Owner()->Wrap(node, out);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_parentNode(IXMLDOMNode** parent) {
  // The parent of a root element is the libxml2 document node, for which Wrap returns the document
  // object itself. A node that is not in a tree gives S_FALSE.
  return Related(Node()->parent, parent);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_childNodes(IXMLDOMNodeList** childList) {
  if (childList == nullptr) return E_INVALIDARG;
  *childList = nullptr;
  std::vector<xmlNodePtr> nodes;
  // The pointers are copied now, so appending or removing children later does not disturb a caller
  // that walks the list.
  for (xmlNodePtr child = Node()->children; child != nullptr; child = child->next) nodes.push_back(child);
  CPlDomNodeList* list = new (std::nothrow) CPlDomNodeList(Owner(), std::move(nodes));
  if (list == nullptr) return E_OUTOFMEMORY;
  list->AddRef();
  *childList = list;
  return S_OK;
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_firstChild(IXMLDOMNode** firstChild) {
  return Related(Node()->children, firstChild);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_lastChild(IXMLDOMNode** lastChild) {
  return Related(Node()->last, lastChild);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_previousSibling(IXMLDOMNode** previousSibling) {
  // Asking a document for a sibling gives S_FALSE and null.
  return Related(Node()->type == XML_DOCUMENT_NODE ? nullptr : Node()->prev, previousSibling);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_nextSibling(IXMLDOMNode** nextSibling) {
  return Related(Node()->type == XML_DOCUMENT_NODE ? nullptr : Node()->next, nextSibling);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_ownerDocument(IXMLDOMDocument** document) {
  if (document == nullptr) return E_INVALIDARG;
  *document = nullptr;
  // A document belongs to no other document.
  if (Node()->type == XML_DOCUMENT_NODE) return S_FALSE;
  Owner()->AddRef();
  *document = Owner();
  return S_OK;
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) {
  if (outNewChild != nullptr) *outNewChild = nullptr;
  if (newChild == nullptr) return E_INVALIDARG;
  xmlNodePtr parent = Node();
  xmlNodePtr child = NodeOf(newChild);
  // Both nodes must belong to the same tree. A node from before the last load still has the
  // earlier xmlDoc and is refused, as is a node of another document object.
  if (child == nullptr || child->doc != parent->doc || child->type == XML_DOCUMENT_NODE) return E_INVALIDARG;
  if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE && parent->type != XML_DOCUMENT_FRAG_NODE)
    return E_FAIL;
  // Starts at the parent itself, which also covers appending a node to itself. With B inside A,
  // appending A to B visits B, then A, and fails; linking it would close a loop that tree walks
  // never leave.
  for (xmlNodePtr up = parent; up != nullptr; up = up->parent)
    if (up == child) return E_FAIL;  // a node cannot hold itself
  if (parent->type == XML_DOCUMENT_NODE) {
    // A document holds one element and no text.
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return E_FAIL;
    if (child->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(parent->doc);
      // The present root may be appended again, which only moves it behind comments and other
      // nodes at the top level.
      if (root != nullptr && root != child) return E_FAIL;
    }
  }
  // All checks come before this line, so a refused call leaves the tree as it was. A child that
  // already has a place is moved, not copied.
  xmlUnlinkNode(child);
  LinkLast(parent, child);
  if (outNewChild != nullptr) {
    // The caller gets back the pointer it passed in, with a reference of its own.
    newChild->AddRef();
    *outNewChild = newChild;
  }
  return S_OK;
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::get_text(BSTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  // Uses the white space flag as it is now, not as it was when the document was loaded.
  return Return(Bstr(TextOf(Node(), Owner()->Preserve())), text);
}

template <class Base>
STDMETHODIMP CPlDomNodeImpl<Base>::put_text(BSTR text) {
  const std::string content = Utf8(text);
  // Refused before anything changes, so an element keeps its old children when the new text is
  // invalid.
  if (!IsXmlText(content)) return E_INVALIDARG;
  xmlNodePtr node = Node();
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      xmlNodeSetContent(node, X(content));
      return S_OK;
    case XML_ELEMENT_NODE: {
      // The old children may still be held by callers: they are kept until the document ends.
      while (node->children != nullptr) {
        xmlNodePtr child = node->children;
        xmlUnlinkNode(child);
        Owner()->AddOrphan(child);
      }
      // An empty string leaves the element without children instead of with an empty text node.
      if (content.empty()) return S_OK;
      // The text is taken literally: "a & b" is stored as it stands and escaped only when it is
      // serialized.
      xmlNodePtr textNode = xmlNewDocTextLen(node->doc, X(content), static_cast<int>(content.size()));
      if (textNode == nullptr) return E_OUTOFMEMORY;
      LinkLast(node, textNode);
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

template <class Base>
HRESULT CPlDomNodeImpl<Base>::ElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) {
  if (resultList == nullptr) return E_INVALIDARG;
  *resultList = nullptr;
  const std::string name = Utf8(tagName);
  const bool all = name == "*";
  std::vector<xmlNodePtr> nodes;
  // Depth first, in document order, below the node.
  xmlNodePtr root = Node();
  for (xmlNodePtr n = root->children; n != nullptr;) {
    // Names are compared in their written form and with case, so "b" does not find an element
    // written as a:b.
    if (n->type == XML_ELEMENT_NODE && (all || QualifiedName(n) == name)) nodes.push_back(n);
    // Only elements are entered. Following the children of other nodes, such as an entity
    // reference, could lead out of this subtree.
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    // Climbs until some ancestor has a next sibling, and ends the walk on reaching the root. For a
    // root holding a and c, with b inside a, the order is a, b, back up to a, then c.
    while (n != nullptr && n->next == nullptr) {
      n = n->parent;
      if (n == root) n = nullptr;
    }
    if (n != nullptr) n = n->next;
  }
  CPlDomNodeList* list = new (std::nothrow) CPlDomNodeList(Owner(), std::move(nodes));
  if (list == nullptr) return E_OUTOFMEMORY;
  list->AddRef();
  *resultList = list;
  return S_OK;
}

STDMETHODIMP CPlDomDocument::createNode(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) {
  if (node == nullptr) return E_INVALIDARG;
  *node = nullptr;
  // Type names given as strings are refused before the conversion below, which would otherwise
  // accept a string such as "1" as a number.
  if (Type.vt == VT_BSTR || Type.vt == (VT_BSTR | VT_BYREF)) return E_INVALIDARG;
  VARIANT kind;
  VariantInit(&kind);
  // Accepts the other numeric variants, so a VT_I2 of 1 asks for an element just as a VT_I4 does.
  if (FAILED(VariantChangeType(&kind, &Type, 0, VT_I4))) return E_INVALIDARG;
  xmlNodePtr created = nullptr;
  switch (kind.lVal) {
    case NODE_ELEMENT: {
      const HRESULT hr = NewElement(Utf8(name), Utf8(namespaceURI), &created);
      if (FAILED(hr)) return hr;
      break;
    }
    case NODE_TEXT:
      // Text, comment and CDATA nodes start empty and ignore the name; the caller fills them with
      // put_text.
      created = xmlNewDocText(m_doc, X(std::string()));
      break;
    case NODE_COMMENT:
      created = xmlNewDocComment(m_doc, X(std::string()));
      break;
    case NODE_CDATA_SECTION:
      created = xmlNewCDataBlock(m_doc, X(std::string()), 0);
      break;
    // Types that the DOM knows but that are not supported here give E_NOTIMPL, to set them apart
    // from numbers that are no node type at all.
    case NODE_ATTRIBUTE:
    case NODE_ENTITY_REFERENCE:
    case NODE_ENTITY:
    case NODE_PROCESSING_INSTRUCTION:
    case NODE_DOCUMENT:
    case NODE_DOCUMENT_TYPE:
    case NODE_DOCUMENT_FRAGMENT:
    case NODE_NOTATION:
      return E_NOTIMPL;
    default:
      return E_FAIL;
  }
  if (created == nullptr) return E_OUTOFMEMORY;
  // NewElement has already listed its node, and a second entry would make the destructor free it
  // twice.
  if (kind.lVal != NODE_ELEMENT) AddOrphan(created);
  return Wrap(created, node);
}

}  // namespace

HRESULT PlCreateDomDocument(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  // Has to come before the constructor, which already calls into libxml2.
  InitLibxml();
  CPlDomDocument* document = new (std::nothrow) CPlDomDocument;
  if (document == nullptr) return E_OUTOFMEMORY;
  if (!document->Valid()) {
    // No reference has been taken yet, so the object is deleted directly and not released.
    delete document;
    return E_OUTOFMEMORY;
  }
  // This reference holds the object during QueryInterface. After the Release, either the caller's
  // reference remains or, if the interface was refused, the document is destroyed.
  document->AddRef();
  const HRESULT hr = document->QueryInterface(riid, ppv);
  document->Release();
  return hr;
}
