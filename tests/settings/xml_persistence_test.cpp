// The XML backend: the document layout, the title as an escaped attribute, the case-insensitive
// lookup, Base64 blocks, the folder chain and the file written only by a backend that wrote.
#include "settings/xml_persistence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/com_ptr.h"
#include "settings/text.h"
#include "tests/support/settings_test_util.h"
#include "tests/support/guarded_buffer.h"

namespace {

using namespace XRCommon;

class XmlBackendTest : public testing::Test {
 protected:
  // A backend over the test's file, destroyed (and so saved) when the holder goes.
  struct Backend {
    Backend(const std::string& file, const char* title) : p(new CXRXMLFilePersistence(file.c_str(), title)) { p->AddRef(); }
    ~Backend() { p->Release(); }
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    CXRXMLFilePersistence* operator->() const { return p; }
    CXRXMLFilePersistence* p;
  };

  std::string Contents(const std::string& path) {
    const std::vector<BYTE> bytes = lvp_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  CXRComPtr<IXMLDOMDocument> Load(const std::string& path) {
    CXRComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(S_OK, CXRXMLFilePersistence::CreateDocument(doc.Receive()));
    BSTR name = XRAnsiToBstr(path.c_str());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = name;
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(S_OK, doc->load(v, &ok));
    SysFreeString(name);
    return doc;
  }
  static std::string Ansi(BSTR b) {
    std::string s;
    XRBstrToAnsi(b, s);
    return s;
  }
  std::string Title(IXMLDOMDocument* doc) {
    CXRComPtr<IXMLDOMElement> root;
    if (doc->get_documentElement(root.Receive()) != S_OK) return "<no root>";
    BSTR attribute = SysAllocString(OLESTR("title"));
    VARIANT v;
    VariantInit(&v);
    root->getAttribute(attribute, &v);
    SysFreeString(attribute);
    const std::string title = v.vt == VT_BSTR ? Ansi(v.bstrVal) : "<none>";
    VariantClear(&v);
    return title;
  }
  // The names and texts of the children of each PARAMETERS element.
  std::vector<std::vector<std::string>> Parameters(IXMLDOMDocument* doc) {
    std::vector<std::vector<std::string>> all;
    CXRComPtr<IXMLDOMNodeList> list;
    BSTR tag = SysAllocString(OLESTR("PARAMETERS"));
    doc->getElementsByTagName(tag, list.Receive());
    SysFreeString(tag);
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
      CXRComPtr<IXMLDOMNode> params;
      list->get_item(i, params.Receive());
      std::vector<std::string> children;
      CXRComPtr<IXMLDOMNode> child;
      params->get_firstChild(child.Receive());
      while (child) {
        BSTR name = nullptr, text = nullptr;
        child->get_nodeName(&name);
        child->get_text(&text);
        children.push_back(Ansi(name) + "=" + Ansi(text));
        SysFreeString(name);
        SysFreeString(text);
        CXRComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.Receive());
        child = std::move(next);
      }
      all.push_back(children);
    }
    return all;
  }

  lvp_test::ComScope m_com;
  lvp_test::ScratchFolder m_folder{"xml"};
  std::string m_file = m_folder.Path("settings.xml");
  void SetUp() override { m_folder.Track(m_file); }
};

TEST_F(XmlBackendTest, SavesTheDocumentLayout) {
  {
    Backend backend(m_file, "Ostrel Video Live Processor");
    const LONG mode = 7;
    ASSERT_EQ(S_OK, backend->WriteValue(&mode, sizeof(mode), "Mode", XR_VALUE_SCALAR, VT_I4));
    ASSERT_EQ(S_OK, backend->WriteValue("Camera 1", 9, "Source", XR_VALUE_STRING, VT_EMPTY));
    EXPECT_FALSE(lvp_test::FileExists(m_file));  // written when the backend ends
  }
  CXRComPtr<IXMLDOMDocument> doc = Load(m_file);
  CXRComPtr<IXMLDOMElement> root;
  ASSERT_EQ(S_OK, doc->get_documentElement(root.Receive()));
  BSTR name = nullptr;
  root->get_nodeName(&name);
  EXPECT_EQ("doc", Ansi(name));
  SysFreeString(name);
  EXPECT_EQ("Ostrel Video Live Processor", Title(doc.Get()));
  EXPECT_EQ(std::vector<std::vector<std::string>>({{"Mode=7", "Source=Camera 1"}}), Parameters(doc.Get()));
  EXPECT_EQ(0u, Contents(m_file).find("<?xml version=\"1.0\"?>"));
}

TEST_F(XmlBackendTest, TitlesAreEscapedIntoOneAttribute) {
  EXPECT_EQ("<?xml version='1.0'?>\n<doc title='Plain title'>\n</doc>\n", CXRXMLFilePersistence::MakeTemplate("Plain title"));
  const char* titles[] = {"It's", "a < b", "R&D", "x' other='y", "\"quoted\"", "'><PARAMETERS><Injected>1</Injected></PARAMETERS><x a='"};
  for (const char* title : titles) {
    {
      Backend backend(m_file, title);
      ASSERT_EQ(S_OK, backend->WriteValue("v", 2, "Value", XR_VALUE_STRING, VT_EMPTY)) << title;
    }
    CXRComPtr<IXMLDOMDocument> doc = Load(m_file);
    EXPECT_EQ(title, Title(doc.Get()));
    EXPECT_EQ(std::vector<std::vector<std::string>>({{"Value=v"}}), Parameters(doc.Get())) << title;
  }
}

TEST_F(XmlBackendTest, NamesAreFoundWithoutRegardToCase) {
  {
    Backend backend(m_file, "t");
    const LONG mode = 7;
    ASSERT_EQ(S_OK, backend->WriteValue(&mode, sizeof(mode), "Mode", XR_VALUE_SCALAR, VT_I4));
  }
  Backend backend(m_file, nullptr);
  LONG read = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&read, sizeof(read), "mode", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(7, read);
  read = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&read, sizeof(read), "MODE", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(7, read);
}

TEST_F(XmlBackendTest, AFileWithoutParametersReadsAsNoText) {
  ASSERT_TRUE(lvp_test::WriteFileText(m_file, "<?xml version=\"1.0\"?>\n<doc title=\"t\"/>\n"));
  Backend backend(m_file, nullptr);
  LONG value = 5;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&value, sizeof(value), "Mode", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(5, value);
  char text[8] = "keep";
  ASSERT_EQ(S_OK, backend->ReadValue(text, sizeof(text), "Source", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("", text);
}

TEST_F(XmlBackendTest, BlocksAreBase64WithLinesOf72Characters) {
  BYTE block[100];
  for (int i = 0; i < 100; ++i) block[i] = static_cast<BYTE>(i * 13 + 5);
  {
    Backend backend(m_file, "t");
    ASSERT_EQ(S_OK, backend->WriteValue(block, sizeof(block), "Block", XR_VALUE_BINARY, VT_EMPTY));
  }
  const std::string contents = Contents(m_file);
  const size_t open = contents.find("<Block>"), close = contents.find("</Block>");
  ASSERT_NE(std::string::npos, open);
  const std::string text = contents.substr(open + 7, close - open - 7);
  ASSERT_EQ(137u, text.size());
  EXPECT_EQ('\n', text[72]);
  EXPECT_EQ(std::string::npos, text.find('\n', 73));
  Backend backend(m_file, nullptr);
  lvp_test::GuardedBuffer read(100);
  ASSERT_EQ(S_OK, backend->ReadValue(read.data(), 100, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_TRUE(read.Intact());
  EXPECT_EQ(0, std::memcmp(block, read.data(), 100));
}

TEST_F(XmlBackendTest, ABlockLargerThanTheStorageIsRefused) {
  BYTE block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  {
    Backend backend(m_file, "t");
    ASSERT_EQ(S_OK, backend->WriteValue(block, sizeof(block), "Block", XR_VALUE_BINARY, VT_EMPTY));
    ASSERT_EQ(S_OK, backend->WriteValue("abcdef", 7, "Text", XR_VALUE_STRING, VT_EMPTY));
  }
  Backend backend(m_file, nullptr);
  lvp_test::GuardedBuffer small(9, 0xEE);
  EXPECT_EQ(E_FAIL, backend->ReadValue(small.data(), 9, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_TRUE(small.Intact());
  EXPECT_EQ(0xEE, small.data()[0]);
  lvp_test::GuardedBuffer text(6, '#');
  EXPECT_EQ(E_FAIL, backend->ReadValue(text.data(), 6, "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_TRUE(text.Intact());
  EXPECT_EQ('#', text.data()[0]);
}

TEST_F(XmlBackendTest, SavingCreatesTheFolderChain) {
  const std::string folder = m_folder.Path("a");
  const std::string file = folder + "/b\\c\\settings.xml";
  m_folder.Track(folder);
  m_folder.Track(folder + "\\b");
  m_folder.Track(folder + "\\b\\c");
  m_folder.Track(file);
  {
    Backend backend(file, "t");
    ASSERT_EQ(S_OK, backend->WriteValue("x", 2, "Value", XR_VALUE_STRING, VT_EMPTY));
  }
  EXPECT_TRUE(lvp_test::FileExists(folder + "\\b\\c\\settings.xml"));
}

TEST_F(XmlBackendTest, ABackendThatWroteNothingLeavesTheFileAlone) {
  ASSERT_TRUE(lvp_test::WriteFileText(m_file, "not xml, and not to be touched"));
  { Backend backend(m_file, "t"); }
  EXPECT_EQ("not xml, and not to be touched", Contents(m_file));
  DeleteFileA(m_file.c_str());
  { Backend backend(m_file, "t"); }
  EXPECT_FALSE(lvp_test::FileExists(m_file));
}

TEST_F(XmlBackendTest, AReadingBackendCannotWriteNorTheReverse) {
  {
    Backend backend(m_file, "t");
    ASSERT_EQ(S_OK, backend->WriteValue("x", 2, "Value", XR_VALUE_STRING, VT_EMPTY));
    char text[4];
    EXPECT_EQ(E_FAIL, backend->ReadValue(text, sizeof(text), "Value", XR_VALUE_STRING, VT_EMPTY));
  }
  Backend backend(m_file, "t");
  char text[4];
  ASSERT_EQ(S_OK, backend->ReadValue(text, sizeof(text), "Value", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(E_FAIL, backend->WriteValue("y", 2, "Other", XR_VALUE_STRING, VT_EMPTY));
}

TEST_F(XmlBackendTest, AFailedOpenFailsEveryLaterRead) {
  Backend backend(m_file, nullptr);
  char text[4] = "abc";
  EXPECT_EQ(E_FAIL, backend->ReadValue(text, sizeof(text), "Value", XR_VALUE_STRING, VT_EMPTY));
  ASSERT_TRUE(lvp_test::WriteFileText(m_file, "<doc><PARAMETERS><Value>v</Value></PARAMETERS></doc>"));
  EXPECT_EQ(E_FAIL, backend->ReadValue(text, sizeof(text), "Value", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("abc", text);
}

TEST_F(XmlBackendTest, ANameWrittenTwiceIsAppendedTwice) {
  {
    Backend backend(m_file, "t");
    ASSERT_EQ(S_OK, backend->WriteValue("", 1, "Value", XR_VALUE_STRING, VT_EMPTY));
    ASSERT_EQ(S_OK, backend->WriteValue("second", 7, "Value", XR_VALUE_STRING, VT_EMPTY));
  }
  CXRComPtr<IXMLDOMDocument> doc = Load(m_file);
  EXPECT_EQ(std::vector<std::vector<std::string>>({{"Value=", "Value=second"}}), Parameters(doc.Get()));
  Backend backend(m_file, nullptr);
  char text[8];
  ASSERT_EQ(S_OK, backend->ReadValue(text, sizeof(text), "value", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("second", text);  // the first element with text
}

TEST_F(XmlBackendTest, ScalarsThatHaveNoTextFail) {
  Backend backend(m_file, "t");
  BSTR empty = nullptr;
  EXPECT_EQ(E_FAIL, backend->WriteValue(&empty, sizeof(empty), "Name", XR_VALUE_SCALAR, VT_BSTR));
  const LONG value = 1;
  EXPECT_EQ(E_FAIL, backend->WriteValue(&value, 4, "Kind", 9, VT_I4));
}

TEST(XmlFolderChainTest, CreatesEachFolderOfThePath) {
  lvp_test::ScratchFolder folder("chain");
  const std::string base = folder.Path("x");
  folder.Track(base);
  folder.Track(base + "\\y");
  folder.Track(base + "\\y\\z");
  CXRXMLFilePersistence::CreateFolderChain(base + "/y\\z/");
  EXPECT_TRUE(lvp_test::FileExists(base + "\\y\\z"));
  CXRXMLFilePersistence::CreateFolderChain(base + "/y\\z");  // existing folders are no failure
  CXRXMLFilePersistence::CreateFolderChain("");
}

TEST(XmlProbeTest, TellsXmlFilesFromOthers) {
  lvp_test::ComScope com;
  lvp_test::ScratchFolder folder("probe");
  const std::string xml = folder.Path("a.xml"), ini = folder.Path("a.ini");
  folder.Track(xml);
  folder.Track(ini);
  ASSERT_TRUE(lvp_test::WriteFileText(xml, "<?xml version=\"1.0\"?><doc/>"));
  ASSERT_TRUE(lvp_test::WriteFileText(ini, "[Ostrel Video Live Processor]\r\nMode=1\r\n"));
  EXPECT_TRUE(CXRXMLFilePersistence::IsXmlFile(xml.c_str()));
  EXPECT_FALSE(CXRXMLFilePersistence::IsXmlFile(ini.c_str()));
  EXPECT_FALSE(CXRXMLFilePersistence::IsXmlFile(folder.Path("missing.xml").c_str()));
}

}  // namespace
