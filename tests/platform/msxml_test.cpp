// The XML DOM (MSXML DOMDocument) as the settings backend and its probe use it. Runs on both
// targets: under Wine against msxml3, so the native DOM is held to it.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <msxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

BSTR B(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, n);
  return out;
}

std::string U(BSTR b) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), &s[0], n, nullptr, nullptr);
  return s;
}

// A BSTR argument freed at the end of the full expression.
struct Arg {
  explicit Arg(const char* utf8) : b(B(utf8)) {}
  ~Arg() { SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

VARIANT PathVariant(BSTR path) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = path;
  return v;
}

VARIANT ElementType() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = NODE_ELEMENT;
  return v;
}

class DomTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    char name[64];
    std::snprintf(name, sizeof(name), "lvp-dom-test-%u", static_cast<unsigned>(GetCurrentProcessId()));
    m_folder = name;
    CreateDirectoryA(m_folder.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::string& f : m_files) DeleteFileA(f.c_str());
    RemoveDirectoryA(m_folder.c_str());
    CoUninitialize();
  }
  std::string File(const char* name) {
    m_files.push_back(m_folder + "\\" + name);
    return m_files.back();
  }
  void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
  }
  std::string ReadBytes(const std::string& path) {
    std::string bytes;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<none>";
    char chunk[1024];
    DWORD read = 0;
    while (ReadFile(f, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(f);
    return bytes;
  }

  // A document with the settings backend's parser settings.
  IXMLDOMDocument* NewDocument(bool preserveWhiteSpace = false) {
    IXMLDOMDocument* doc = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     reinterpret_cast<void**>(&doc)));
    if (doc == nullptr) return nullptr;
    EXPECT_EQ(S_OK, doc->put_validateOnParse(VARIANT_FALSE));
    EXPECT_EQ(S_OK, doc->put_resolveExternals(VARIANT_FALSE));
    EXPECT_EQ(S_OK, doc->put_preserveWhiteSpace(preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE));
    return doc;
  }
  HRESULT LoadXml(IXMLDOMDocument* doc, const char* text, VARIANT_BOOL* ok) { return doc->loadXML(Arg(text), ok); }

  std::string Name(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_nodeName(&b);
    std::string s = U(b);
    SysFreeString(b);
    return s;
  }
  std::string Text(IXMLDOMNode* node) {
    BSTR b = nullptr;
    EXPECT_EQ(S_OK, node->get_text(&b));
    std::string s = U(b);
    SysFreeString(b);
    return s;
  }
  IXMLDOMNode* First(IXMLDOMDocument* doc, const char* tag) {
    IXMLDOMNodeList* list = nullptr;
    if (doc->getElementsByTagName(Arg(tag), &list) != S_OK) return nullptr;
    IXMLDOMNode* node = nullptr;
    list->get_item(0, &node);
    list->Release();
    return node;
  }
  // "name=text" of each child, in order.
  std::vector<std::string> Children(IXMLDOMNode* parent) {
    std::vector<std::string> out;
    IXMLDOMNode* child = nullptr;
    parent->get_firstChild(&child);
    while (child != nullptr) {
      out.push_back(Name(child) + "=" + Text(child));
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
    return out;
  }
  IXMLDOMNode* Append(IXMLDOMDocument* doc, IXMLDOMNode* parent, const char* name, const char* text) {
    IXMLDOMNode* node = nullptr;
    EXPECT_EQ(S_OK, doc->createNode(ElementType(), Arg(name), Arg(""), &node));
    if (node == nullptr) return nullptr;
    IXMLDOMNode* appended = nullptr;
    EXPECT_EQ(S_OK, parent->appendChild(node, &appended));
    EXPECT_EQ(node, appended);
    if (appended != nullptr) appended->Release();
    if (text != nullptr) {
      EXPECT_EQ(S_OK, node->put_text(Arg(text)));
    }
    return node;
  }

  std::string m_folder;
  std::vector<std::string> m_files;
};

const char kTemplate[] = "<?xml version='1.0'?>\n<doc title='My Title'>\n</doc>\n";

TEST_F(DomTest, BuildsSavesAndReadsTheSettingsLayout) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, kTemplate, &ok));
  EXPECT_EQ(VARIANT_TRUE, ok);
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(S_OK, doc->get_documentElement(&root));
  EXPECT_EQ("doc", Name(root));
  VARIANT title;
  VariantInit(&title);
  ASSERT_EQ(S_OK, root->getAttribute(Arg("title"), &title));
  ASSERT_EQ(VT_BSTR, title.vt);
  EXPECT_EQ("My Title", U(title.bstrVal));
  VariantClear(&title);
  EXPECT_EQ(S_FALSE, root->getAttribute(Arg("missing"), &title));
  EXPECT_EQ(VT_NULL, title.vt);

  IXMLDOMNodeList* none = nullptr;
  ASSERT_EQ(S_OK, doc->getElementsByTagName(Arg("PARAMETERS"), &none));
  LONG length = -1;
  EXPECT_EQ(S_OK, none->get_length(&length));
  EXPECT_EQ(0, length);
  IXMLDOMNode* item = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(S_FALSE, none->get_item(0, &item));
  EXPECT_EQ(nullptr, item);
  EXPECT_EQ(S_FALSE, none->get_item(-1, &item));
  none->Release();

  IXMLDOMNode* params = Append(doc, root, "PARAMETERS", nullptr);
  IXMLDOMNode* mode = Append(doc, params, "Mode", "7");
  IXMLDOMNode* source = Append(doc, params, "Source", "  spaced  text  ");
  IXMLDOMNode* blob = Append(doc, params, "Blob", "AAAA\nBBBB\n");
  IXMLDOMNode* special = Append(doc, params, "Special", "<a&b>\"'");
  IXMLDOMNode* accented = Append(doc, params, "\xC3\x9Cn\xC3\xAF", "K\xC3\xA4se \xE2\x82\xAC");
  EXPECT_EQ("7", Text(mode));
  EXPECT_EQ("spaced  text", Text(source));
  EXPECT_EQ("AAAA\nBBBB", Text(blob));
  EXPECT_EQ("<a&b>\"'", Text(special));

  const std::string path = File("layout.xml");
  Arg pathArg(path.c_str());
  ASSERT_EQ(S_OK, doc->save(PathVariant(pathArg)));
  EXPECT_EQ(
      "<?xml version=\"1.0\"?>\n<doc title=\"My Title\"><PARAMETERS><Mode>7</Mode><Source>  spaced  text  </Source>"
      "<Blob>AAAA\nBBBB\n</Blob><Special>&lt;a&amp;b&gt;\"'</Special><\xC3\x9Cn\xC3\xAF>K\xC3\xA4se \xE2\x82\xAC</\xC3\x9Cn\xC3\xAF>"
      "</PARAMETERS></doc>\n",
      ReadBytes(path));
  for (IXMLDOMNode* n : {params, mode, source, blob, special, accented}) n->Release();
  root->Release();
  doc->Release();

  IXMLDOMDocument* again = NewDocument();
  ASSERT_EQ(S_OK, again->load(PathVariant(pathArg), &ok));
  EXPECT_EQ(VARIANT_TRUE, ok);
  IXMLDOMNode* loaded = First(again, "PARAMETERS");
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(std::vector<std::string>({"Mode=7", "Source=spaced  text", "Blob=AAAA\nBBBB", "Special=<a&b>\"'",
                                      "\xC3\x9Cn\xC3\xAF=K\xC3\xA4se \xE2\x82\xAC"}),
            Children(loaded));
  IXMLDOMNode* last = nullptr;
  loaded->get_lastChild(&last);
  IXMLDOMNode* after = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(S_FALSE, last->get_nextSibling(&after));
  EXPECT_EQ(nullptr, after);
  last->Release();
  loaded->Release();
  again->Release();
}

TEST_F(DomTest, BlanksAndTextOnLoad) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc,
                          "<r>\n  <a>  x  y  </a>\n  <b>\n  line1\n  line2\n  </b><c><![CDATA[  cd  ]]></c><d>a<!--c-->b</d>"
                          "<e>&amp;&lt;&#65;</e><f>x<g> y </g>z</f>\n</r>",
                          &ok));
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(S_OK, doc->get_documentElement(&root));
  EXPECT_EQ(std::vector<std::string>({"a=x  y", "b=line1\n  line2", "c=  cd  ", "d=ab", "e=&<A", "f=x y z"}), Children(root));
  root->Release();
  doc->Release();

  IXMLDOMDocument* kept = NewDocument(true);
  ASSERT_EQ(S_OK, LoadXml(kept, "<r>\n  <a>  x  y  </a>\n</r>", &ok));
  ASSERT_EQ(S_OK, kept->get_documentElement(&root));
  EXPECT_EQ("\n    x  y  \n", Text(root));
  IXMLDOMNode* first = nullptr;
  ASSERT_EQ(S_OK, root->get_firstChild(&first));
  EXPECT_EQ("#text", Name(first));
  first->Release();
  root->Release();
  kept->Release();
}

TEST_F(DomTest, EscapedTitleIsOneAttribute) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, "<?xml version='1.0'?>\n<doc title='T &apos;x&apos; &lt;&amp;\"'>\n</doc>\n", &ok));
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(S_OK, doc->get_documentElement(&root));
  VARIANT title;
  VariantInit(&title);
  ASSERT_EQ(S_OK, root->getAttribute(Arg("title"), &title));
  EXPECT_EQ("T 'x' <&\"", U(title.bstrVal));
  VariantClear(&title);
  root->Release();
  doc->Release();
}

struct BadText {
  const char* name;
  const char* xml;
};

TEST_F(DomTest, TextThatIsNoDocumentFailsToLoad) {
  const BadText cases[] = {
      {"UnescapedQuoteInTitle", "<doc title='a'b'>\n</doc>"},
      {"NotXml", "not xml"},
      {"Empty", ""},
      {"TwoRoots", "<a/><b/>"},
      {"Unclosed", "<a><b></a>"},
  };
  for (const BadText& c : cases) {
    IXMLDOMDocument* doc = NewDocument();
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, LoadXml(doc, c.xml, &ok)) << c.name;
    EXPECT_EQ(VARIANT_FALSE, ok) << c.name;
    IXMLDOMElement* root = reinterpret_cast<IXMLDOMElement*>(1);
    EXPECT_EQ(S_FALSE, doc->get_documentElement(&root)) << c.name;
    EXPECT_EQ(nullptr, root) << c.name;
    doc->Release();
  }
}

TEST_F(DomTest, LoadsFilesByTheirEncoding) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  const std::string bom = File("bom.xml"), plain = File("plain.xml"), latin = File("latin.xml"), ini = File("x.ini");
  WriteBytes(bom, "\xEF\xBB\xBF<?xml version=\"1.0\"?><a>\xC3\xA9</a>");
  WriteBytes(plain, "<a>\xC3\xA9</a>");
  WriteBytes(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
  WriteBytes(ini, "[S]\r\nk=v\r\n");
  for (const std::string& path : {bom, plain, latin}) {
    Arg arg(path.c_str());
    ASSERT_EQ(S_OK, doc->load(PathVariant(arg), &ok)) << path;
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(S_OK, doc->get_documentElement(&root));
    EXPECT_EQ("\xC3\xA9", Text(root)) << path;
    root->Release();
  }
  Arg iniArg(ini.c_str());
  EXPECT_EQ(S_FALSE, doc->load(PathVariant(iniArg), &ok));
  EXPECT_EQ(VARIANT_FALSE, ok);
  Arg missing((m_folder + "\\missing.xml").c_str());
  EXPECT_EQ(S_FALSE, doc->load(PathVariant(missing), &ok));
  doc->Release();
}

TEST_F(DomTest, EntitiesAndExternalReferences) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, "<!DOCTYPE a [<!ENTITY e 'ent'>]><a>&e;</a>", &ok));
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(S_OK, doc->get_documentElement(&root));
  EXPECT_EQ("ent", Text(root));
  root->Release();
  // External DTDs and entities are not fetched: the document loads without them.
  EXPECT_EQ(S_OK, LoadXml(doc, "<!DOCTYPE a SYSTEM 'nonexistent.dtd'><a>x</a>", &ok));
  const std::string secret = File("secret.txt");
  WriteBytes(secret, "secret");
  const std::string xml = "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret + "'>]><a>x&e;y</a>";
  ok = 0;
  const HRESULT hr = LoadXml(doc, xml.c_str(), &ok);
  if (hr == S_OK) {
    ASSERT_EQ(S_OK, doc->get_documentElement(&root));
    EXPECT_EQ(std::string::npos, Text(root).find("secret"));
    root->Release();
  }
  doc->Release();
}

TEST_F(DomTest, NodesAndLists) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, "<r><a/><b></b><c> </c><A/></r>", &ok));
  IXMLDOMNodeList* all = nullptr;
  ASSERT_EQ(S_OK, doc->getElementsByTagName(Arg("*"), &all));
  LONG length = 0;
  all->get_length(&length);
  EXPECT_EQ(5, length);
  std::vector<std::string> names;
  for (IXMLDOMNode* n = nullptr; all->nextNode(&n) == S_OK; n->Release()) names.push_back(Name(n));
  EXPECT_EQ(std::vector<std::string>({"r", "a", "b", "c", "A"}), names);
  IXMLDOMNode* end = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(S_FALSE, all->nextNode(&end));
  EXPECT_EQ(nullptr, end);
  all->Release();
  IXMLDOMNodeList* upper = nullptr;
  ASSERT_EQ(S_OK, doc->getElementsByTagName(Arg("A"), &upper));
  upper->get_length(&length);
  EXPECT_EQ(1, length);
  upper->Release();

  EXPECT_EQ("#document", Name(doc));
  IXMLDOMNode* parent = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(S_FALSE, doc->get_parentNode(&parent));
  EXPECT_EQ(nullptr, parent);
  DOMNodeType type = NODE_INVALID;
  doc->get_nodeType(&type);
  EXPECT_EQ(NODE_DOCUMENT, type);

  IXMLDOMNode* a = First(doc, "a");
  ASSERT_NE(nullptr, a);
  a->get_nodeType(&type);
  EXPECT_EQ(NODE_ELEMENT, type);
  IXMLDOMElement* element = nullptr;
  EXPECT_EQ(S_OK, a->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)));
  if (element != nullptr) element->Release();
  IXMLDOMDocument* owner = nullptr;
  ASSERT_EQ(S_OK, a->get_ownerDocument(&owner));
  EXPECT_EQ("#document", Name(owner));
  owner->Release();
  ASSERT_EQ(S_OK, a->put_text(Arg("new")));
  EXPECT_EQ("new", Text(a));
  VARIANT_BOOL has = 0;
  EXPECT_EQ(S_OK, a->hasChildNodes(&has));
  EXPECT_EQ(VARIANT_TRUE, has);
  IXMLDOMNode* textNode = nullptr;
  ASSERT_EQ(S_OK, a->get_firstChild(&textNode));
  EXPECT_EQ("#text", Name(textNode));
  textNode->get_nodeType(&type);
  EXPECT_EQ(NODE_TEXT, type);
  EXPECT_EQ(E_NOINTERFACE, textNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)));
  // msxml3 of Wine frees the children put_text replaces, even those still held.
  textNode->Release();
  ASSERT_EQ(S_OK, a->put_text(Arg("")));
  a->hasChildNodes(&has);
  EXPECT_EQ(VARIANT_FALSE, has);
  IXMLDOMNode* firstChild = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(S_FALSE, a->get_firstChild(&firstChild));
  EXPECT_EQ(nullptr, firstChild);
  a->Release();
  doc->Release();
}

TEST_F(DomTest, CreateNodeRefusesWhatItCannotMake) {
  IXMLDOMDocument* doc = NewDocument();
  IXMLDOMNode* node = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(E_FAIL, doc->createNode(ElementType(), Arg(""), Arg(""), &node));
  VARIANT bogus;
  bogus.vt = VT_I4;
  bogus.lVal = 99;
  EXPECT_EQ(E_FAIL, doc->createNode(bogus, Arg("q"), Arg(""), &node));
  EXPECT_EQ(S_OK, doc->createNode(ElementType(), Arg("q"), nullptr, &node));
  EXPECT_EQ("q", Name(node));
  node->Release();
  doc->Release();
}

TEST_F(DomTest, SavingIntoAMissingFolderFails) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, "<r/>", &ok));
  Arg path((m_folder + "\\nodir\\x.xml").c_str());
  EXPECT_EQ(E_FAIL, doc->save(PathVariant(path)));
  doc->Release();
}

TEST_F(DomTest, SavesWithoutADeclarationWhenTheTextHadNone) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(S_OK, LoadXml(doc, "<r>\n\t<a>1</a>\n</r>", &ok));
  const std::string path = File("nodecl.xml");
  Arg arg(path.c_str());
  ASSERT_EQ(S_OK, doc->save(PathVariant(arg)));
  EXPECT_EQ("<r><a>1</a></r>\n", ReadBytes(path));
  doc->Release();
}

TEST_F(DomTest, NestedEntityExpansionIsRefused) {
  IXMLDOMDocument* doc = NewDocument();
  std::string xml = "<!DOCTYPE a [<!ENTITY e0 '0123456789'>";
  for (int i = 1; i < 9; ++i) {
    xml += "<!ENTITY e" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) xml += "&e" + std::to_string(i - 1) + ";";
    xml += "'>";
  }
  xml += "]><a>&e8;</a>";
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(S_FALSE, LoadXml(doc, xml.c_str(), &ok));
  EXPECT_EQ(VARIANT_FALSE, ok);
  doc->Release();
}

#ifndef _WIN32
// msxml3 of Wine takes any name and writes documents it cannot read back; names that are not XML
// names are refused here, as MSXML documents.
TEST_F(DomTest, ElementNamesMustBeXmlNames) {
  IXMLDOMDocument* doc = NewDocument();
  for (const char* name : {"1bad", "a b", "<x>", "a&b"}) {
    IXMLDOMNode* node = reinterpret_cast<IXMLDOMNode*>(1);
    EXPECT_EQ(E_FAIL, doc->createNode(ElementType(), Arg(name), Arg(""), &node)) << name;
    EXPECT_EQ(nullptr, node) << name;
  }
  doc->Release();
}

// Resolving externals would let a document read files it names.
TEST_F(DomTest, ExternalsAreNeverResolved) {
  IXMLDOMDocument* doc = NewDocument();
  EXPECT_EQ(E_NOTIMPL, doc->put_resolveExternals(VARIANT_TRUE));
  VARIANT_BOOL resolving = VARIANT_TRUE;
  EXPECT_EQ(S_OK, doc->get_resolveExternals(&resolving));
  EXPECT_EQ(VARIANT_FALSE, resolving);
  doc->Release();
}
#endif

}  // namespace
