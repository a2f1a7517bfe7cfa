// CXDAVCmnImp over an object with real settings: files (XML written, XML or INI read by what the
// file holds), the registry key, memory blocks, the settings key, and the defaults a filter
// keeps when it does not answer.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/common_interface.h"
#include "settings/persistence.h"
#include "settings/text.h"
#include "tests/support/settings_sample.h"
#include "tests/support/settings_test_util.h"

namespace lvp_test {
namespace {

const char kFilterName[] = "Sample filter";

LVP_BEGIN_COM_CLASSES

// A filter of the family in miniature: it names itself, has one pin each way, and its settings
// are a CSettingsSample of the given fields (none: it keeps the implementation's Serialize).
class CCommonSample : public CUnknown, public CXDAVCmnImp {
 public:
  CCommonSample(LPCSTR pszKey, unsigned fields, HRESULT* phr = nullptr)
      : CUnknown(NAME("Common sample"), nullptr), CXDAVCmnImp(pszKey, phr), m_settings(fields ? fields : kSampleAll),
        m_bSettings(fields != 0) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IXMMCommon) || IsEqualIID(riid, IID_IXMMCommon1) || IsEqualIID(riid, IID_IDispatch)) {
      return GetInterface(static_cast<IXMMCommon*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP GetFilterName(BSTR* pbstrName) override {
    if (!m_bNamed) return CXDAVCmnImp::GetFilterName(pbstrName);
    if (FAILED(m_hrName)) return m_hrName;
    *pbstrName = XRCommon::XRAnsiToBstr(kFilterName);
    return S_OK;
  }
  STDMETHODIMP GetInputPinCount(LONG* pn) override { return One(pn); }
  STDMETHODIMP GetOutputPinCount(LONG* pn) override { return One(pn); }
  STDMETHODIMP GetInputPinName(LONG, BSTR*) override { return E_FAIL; }
  STDMETHODIMP GetOutputPinName(LONG, BSTR*) override { return E_FAIL; }
  STDMETHODIMP IsInputPinConnected(LONG, VARIANT_BOOL*) override { return S_FALSE; }
  STDMETHODIMP IsOutputPinConnected(LONG, VARIANT_BOOL*) override { return S_FALSE; }
  STDMETHODIMP GetInputPinCode(LONG, LONG* pn) override { return One(pn); }
  STDMETHODIMP GetOutputPinCode(LONG, LONG* pn) override { return One(pn); }

  HRESULT Serialize(XRCommon::CXRArchive& archive) override {
    ++m_nSerializeCalls;
    return m_bSettings ? m_settings.Serialize(archive) : CXDAVCmnImp::Serialize(archive);
  }

  CSettingsSample m_settings;
  bool m_bSettings;
  bool m_bNamed = true;
  HRESULT m_hrName = S_OK;
  int m_nSerializeCalls = 0;

 private:
  static HRESULT One(LONG* pn) {
    *pn = 1;
    return S_OK;
  }
};

LVP_END_COM_CLASSES

// A sample object with one reference, released at the end of the scope.
class Sample {
 public:
  explicit Sample(LPCSTR pszKey, unsigned fields = kSampleAll) : m_p(new CCommonSample(pszKey, fields, &m_hr)) {
    m_p->NonDelegatingAddRef();
  }
  ~Sample() { m_p->NonDelegatingRelease(); }
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  CCommonSample* operator->() const { return m_p; }
  CCommonSample* Get() const { return m_p; }
  HRESULT ConstructionResult() const { return m_hr; }

 private:
  HRESULT m_hr = S_OK;
  CCommonSample* m_p;
};

std::string FileText(const std::string& path) {
  const std::vector<BYTE> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class CommonInterfaceTest : public ::testing::Test {
 protected:
  ComScope m_com;
  ScratchFolder m_folder{"common"};
};

TEST_F(CommonInterfaceTest, SettingsFilesAreWrittenAsXmlTitledWithTheFiltersName) {
  const std::string path = m_folder.Path("settings.dat");
  m_folder.Track(path);
  Sample saved(nullptr);
  saved->m_settings.Fill();
  ASSERT_EQ(S_OK, saved->SaveSettingsToFile(AnsiBstr(path).Get()));

  const std::string text = FileText(path);
  EXPECT_EQ(0u, text.find("<?xml")) << text;
  EXPECT_NE(std::string::npos, text.find("title=\"Sample filter\"")) << text;
  EXPECT_NE(std::string::npos, text.find("<I4>-2000000000</I4>")) << text;

  Sample loaded(nullptr);
  ASSERT_EQ(S_OK, loaded->LoadSettingsFromFile(AnsiBstr(path).Get()));
  EXPECT_TRUE(loaded->m_settings.SameSettings(saved->m_settings));
}

// What a settings file holds decides how it is read, whatever it is called: the XML reader fails
// on an INI file and the INI reader finds nothing in an XML file, so only the right choice loads
// the values.
struct FileCase {
  const char* name;
  const char* file;
  bool xml;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileProbeTest : public CommonInterfaceTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileProbeTest, LoadsByWhatTheFileHolds) {
  const FileCase& c = GetParam();
  // INI files keep no binary blocks.
  const unsigned fields = c.xml ? kSampleAll : kSampleScalars | kSampleStrings | kSampleBstr;
  const std::string path = m_folder.Path(c.file);
  m_folder.Track(path);
  CSettingsSample written(fields);
  written.Fill();
  XRCommon::CXRPersistenceImpl engine;
  ASSERT_EQ(S_OK, c.xml ? engine.SaveToXmlFile(path.c_str(), "another title", &written)
                        : engine.SaveToIniFile(path.c_str(), kFilterName, &written));
  const std::vector<BYTE> before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());

  Sample loaded(nullptr, fields);
  ASSERT_EQ(S_OK, loaded->LoadSettingsFromFile(AnsiBstr(path).Get()));
  EXPECT_TRUE(loaded->m_settings.SameSettings(written));
  EXPECT_EQ(before, ReadFileBytes(path)) << "loading changes nothing";
}

const FileCase kFileCases[] = {
    {"XmlNamedXml", "s.xml", true},
    {"XmlNamedIni", "s.ini", true},
    {"IniNamedIni", "s.ini", false},
    {"IniNamedXml", "s.xml", false},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileProbeTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(CommonInterfaceTest, ASettingsFileThatIsNotThereIsReadAsAnIniFileAndStaysAbsent) {
  const std::string path = m_folder.Path("missing.ini");
  m_folder.Track(path);
  Sample loaded(nullptr, kSampleScalars);
  CSettingsSample reference(kSampleScalars);
  XRCommon::CXRPersistenceImpl engine;
  const HRESULT expected = engine.LoadFromIniFile(path.c_str(), kFilterName, &reference);
  EXPECT_EQ(expected, loaded->LoadSettingsFromFile(AnsiBstr(path).Get()));
  EXPECT_TRUE(loaded->m_settings.SameSettings(reference));
  EXPECT_FALSE(FileExists(path));
}

TEST_F(CommonInterfaceTest, RegistrySettingsLiveInTheSettingsKeyOfTheCurrentUser) {
  ScratchKey key("common");
  Sample saved(key.Path().c_str());
  saved->m_settings.Fill();
  ASSERT_EQ(S_OK, saved->SaveSettingsToRegistry());
  EXPECT_TRUE(key.Exists());
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(key.Value("Text", &type, &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  Sample loaded(key.Path().c_str());
  ASSERT_EQ(S_OK, loaded->LoadSettingsFromRegistry());
  EXPECT_TRUE(loaded->m_settings.SameSettings(saved->m_settings));
}

TEST_F(CommonInterfaceTest, WithoutASettingsKeyTheRegistryIsNotImplemented) {
  Sample sample(nullptr);
  sample->m_settings.Fill();
  BSTR key = reinterpret_cast<BSTR>(&sample);
  EXPECT_EQ(E_NOTIMPL, sample->GetRegistryKeyName(&key));
  EXPECT_EQ(reinterpret_cast<BSTR>(&sample), key);
  EXPECT_EQ(E_NOTIMPL, sample->SaveSettingsToRegistry());
  EXPECT_EQ(E_NOTIMPL, sample->LoadSettingsFromRegistry());
  EXPECT_EQ(0, sample->m_nSerializeCalls);
}

TEST_F(CommonInterfaceTest, TheSettingsKeyIsHandedOutAsANewCopy) {
  // A key outside ASCII, in the thread's code page, comes back as the same UTF-16 text.
  const std::string ansiKey = AnsiOf(OLESTR("Software\\K\u00e4se\\Filter"));
  Sample sample(ansiKey.c_str());
  EXPECT_EQ(S_OK, sample.ConstructionResult());
  BSTR first = nullptr;
  BSTR second = nullptr;
  ASSERT_EQ(S_OK, sample->GetRegistryKeyName(&first));
  ASSERT_EQ(S_OK, sample->GetRegistryKeyName(&second));
  EXPECT_NE(first, second);
  const std::basic_string<OLECHAR> expected = OLESTR("Software\\K\u00e4se\\Filter");
  EXPECT_EQ(expected, std::basic_string<OLECHAR>(first, SysStringLen(first)));
  EXPECT_EQ(expected, std::basic_string<OLECHAR>(second, SysStringLen(second)));
  SysFreeString(first);
  SysFreeString(second);
  EXPECT_EQ(E_POINTER, sample->GetRegistryKeyName(nullptr));
}

TEST_F(CommonInterfaceTest, MemoryBlocksAreSizedFirstThenWritten) {
  const unsigned fields = kSampleScalars | kSampleStrings | kSampleBlock;
  Sample saved(nullptr, fields);
  saved->m_settings.Fill();
  CSettingsSample reference(fields);
  reference.Fill();
  XRCommon::CXRPersistenceImpl engine;
  const ULONGLONG expectedSize = engine.GetSerializedSize(&reference);
  ASSERT_GT(expectedSize, 0u);
  std::vector<BYTE> expected(static_cast<size_t>(expectedSize));
  ASSERT_EQ(S_OK, engine.SaveToBuffer(expected.data(), &reference));

  LONG size = -5;
  ASSERT_EQ(S_OK, saved->SaveSettingsToBuffer(nullptr, &size));
  EXPECT_EQ(static_cast<LONG>(expectedSize), size);
  // One byte more, which must stay as it was.
  std::vector<BYTE> block(static_cast<size_t>(size) + 1, 0xCD);
  size = -5;
  ASSERT_EQ(S_OK, saved->SaveSettingsToBuffer(block.data(), &size));
  EXPECT_EQ(static_cast<LONG>(expectedSize), size);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
  EXPECT_EQ(0xCD, block.back());
  // Without a size pointer the block is written all the same.
  std::vector<BYTE> again(block.size(), 0xCD);
  ASSERT_EQ(S_OK, saved->SaveSettingsToBuffer(again.data(), nullptr));
  EXPECT_EQ(block, again);

  Sample loaded(nullptr, fields);
  loaded->m_settings.Fill();
  loaded->m_settings.Scramble();
  ASSERT_EQ(S_OK, loaded->LoadSettingsFromBuffer(block.data()));
  EXPECT_TRUE(loaded->m_settings.SameSettings(saved->m_settings));

  const int calls = saved->m_nSerializeCalls;
  EXPECT_EQ(E_INVALIDARG, saved->SaveSettingsToBuffer(nullptr, nullptr));
  EXPECT_EQ(calls, saved->m_nSerializeCalls);
}

TEST_F(CommonInterfaceTest, AFailingNameStopsTheFileMethodsBeforeAnythingIsTouched) {
  const std::string path = m_folder.Path("named.xml");
  m_folder.Track(path);
  Sample sample(nullptr);
  sample->m_settings.Fill();
  sample->m_hrName = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, sample->SaveSettingsToFile(AnsiBstr(path).Get()));
  EXPECT_FALSE(FileExists(path));
  ASSERT_TRUE(WriteFileText(path, "[Sample filter]\nI4=7\n"));
  EXPECT_EQ(E_ACCESSDENIED, sample->LoadSettingsFromFile(AnsiBstr(path).Get()));
  EXPECT_EQ(0, sample->m_nSerializeCalls);
  EXPECT_EQ(-2000000000, sample->m_settings.m_lI4);
}

// A filter that answers none of the optional methods and keeps no settings.
TEST_F(CommonInterfaceTest, DefaultsAreNotImplementedAndTouchNothing) {
  const std::string path = m_folder.Path("bare.xml");
  m_folder.Track(path);
  ScratchKey key("bare");
  Sample bare(key.Path().c_str(), 0);
  bare->m_bNamed = false;
  BSTR name = reinterpret_cast<BSTR>(&bare);
  EXPECT_EQ(E_NOTIMPL, bare->GetFilterName(&name));
  EXPECT_EQ(reinterpret_cast<BSTR>(&bare), name);

  IXMMCommon* p = bare.Get();
  typedef HRESULT (STDMETHODCALLTYPE IXMMCommon::*IndexedMethod)(LONG, LONG*);
  const IndexedMethod kIndexed[] = {
      &IXMMCommon::GetInputWidth,    &IXMMCommon::GetInputHeight, &IXMMCommon::GetOutputWidth,
      &IXMMCommon::GetOutputHeight,  &IXMMCommon::GetInputBitCount, &IXMMCommon::GetOutputBitCount,
      &IXMMCommon::Reserved1,        &IXMMCommon::Reserved2,      &IXMMCommon::Reserved3,
      &IXMMCommon::Reserved4,        &IXMMCommon::Reserved5,      &IXMMCommon::Reserved6,
      &IXMMCommon::Reserved7,        &IXMMCommon::Reserved8,      &IXMMCommon::Reserved9,
  };
  for (size_t i = 0; i < sizeof(kIndexed) / sizeof(kIndexed[0]); ++i) {
    LONG value = 77;
    EXPECT_EQ(E_NOTIMPL, (p->*kIndexed[i])(0, &value)) << "method " << i;
    EXPECT_EQ(77, value) << "method " << i;
  }
  LONG state = 77;
  EXPECT_EQ(E_NOTIMPL, p->GetGraphState(&state));
  EXPECT_EQ(77, state);

  // The file methods stop at the missing name; the others reach Serialize, which has nothing.
  EXPECT_EQ(E_NOTIMPL, p->SaveSettingsToFile(AnsiBstr(path).Get()));
  EXPECT_EQ(E_NOTIMPL, p->LoadSettingsFromFile(AnsiBstr(path).Get()));
  EXPECT_EQ(0, bare->m_nSerializeCalls);
  EXPECT_EQ(E_NOTIMPL, p->SaveSettingsToRegistry());
  EXPECT_EQ(E_NOTIMPL, p->LoadSettingsFromRegistry());
  BYTE block[4] = {1, 2, 3, 4};
  EXPECT_EQ(E_NOTIMPL, p->LoadSettingsFromBuffer(block));
  EXPECT_EQ(E_NOTIMPL, p->SaveSettingsToBuffer(block, nullptr));
  EXPECT_EQ(1, block[0]);
  EXPECT_EQ(4, block[3]);
  EXPECT_GT(bare->m_nSerializeCalls, 0);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(key.Exists());
}

}  // namespace
}  // namespace lvp_test
