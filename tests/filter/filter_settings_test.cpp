// The filter's settings: its output configuration through every storage place of the
// persistence engine, through IXMMCommon's entry points and IPersistStream; stored settings of
// another version, truncated or with hostile values refused with the configuration unchanged.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/product_identity.h"
#include "settings/persistence.h"
#include "tests/filter/filter_fixture.h"
#include "tests/support/settings_test_util.h"

namespace lvp_test {
namespace {

using XRCommon::CXRPersistenceImpl;
using XRCommon::IXRSerializable;

// The key is relative to HKEY_CURRENT_USER.
const char kFilterKey[] = "SOFTWARE\\Ostrel\\DShow\\Filters\\XMVLiveProc";
// The name that settings go under in a text file: the section of an INI file and the title of the
// XML document. The files written by hand below repeat it literally, so a change here must be made
// there too.
const char kSection[] = "Ostrel Video Live Processor";

// Every part set, none at a default: a load that drops one is seen.
const LiveVideoOutputConfig kStored = OutputConfig(FMT_RGB565, 800, -600, 24000, 1001, true);
// What the loading filter holds before, to see that a refused load leaves it.
const LiveVideoOutputConfig kBefore = OutputConfig(FMT_I420, 1280, 720, 30000, 1001, false);

// Any failure to open the key for reading counts as its absence.
bool KeyExists(const char* path) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

// The seven words of the settings block: version, format, width, height, rate num, rate den,
// VIDEOINFOHEADER2.
std::vector<BYTE> Block(const std::vector<LONG>& words) {
  std::vector<BYTE> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    // The unsigned copy keeps the shifts well defined for negative words. Bytes go out lowest
    // first: -600 is 0xFFFFFDA8 and becomes A8 FD FF FF.
    const DWORD v = static_cast<DWORD>(words[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<BYTE>(v >> (8 * b));
  }
  return bytes;
}

// Two filters with different configurations: the saver holds kStored and the loader kBefore. A
// test moves settings from one to the other, or feeds the loader bad ones, and then compares the
// loader with kStored (the load took effect) or with kBefore (it was refused as a whole).
class FilterSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, m_apartment.Result());
    m_pSaver = NewProcessor();
    m_pLoader = NewProcessor();
    ASSERT_NE(nullptr, m_pSaver);
    ASSERT_NE(nullptr, m_pLoader);
    ASSERT_EQ(S_OK, m_pSaver->SetOutputConfig(&kStored));
    ASSERT_EQ(S_OK, m_pLoader->SetOutputConfig(&kBefore));
  }
  void TearDown() override {
    if (m_pSaver != nullptr) m_pSaver->Release();
    if (m_pLoader != nullptr) m_pLoader->Release();
  }
  // A borrowed pointer: the cast takes no reference, so nothing is released after use.
  IXMMCommon* Common(CLiveVideoProcessor* pFilter) { return static_cast<IXMMCommon*>(pFilter); }
  void ExpectLoaded() { EXPECT_TRUE(m_pLoader->GetOutputConfig() == kStored); }
  void ExpectUnchanged() { EXPECT_TRUE(m_pLoader->GetOutputConfig() == kBefore); }

  ComApartment m_apartment;
  CLiveVideoProcessor* m_pSaver = nullptr;
  CLiveVideoProcessor* m_pLoader = nullptr;
  CXRPersistenceImpl m_engine;
  ScratchFolder m_folder{"filter-settings"};
};

// ---- Every storage place of the engine -----------------------------------------------------------

struct PlaceCase {
  // The name becomes the last part of the test's name, where gtest allows no spaces or
  // punctuation.
  const char* name;
  // One function does both directions, chosen by save, so that the two calls of a test are sure to
  // use the same place. Each place uses the file or the key, or neither.
  std::function<HRESULT(CXRPersistenceImpl&, IXRSerializable*, const std::string& file, const std::string& key, bool save)>
      move;
};

// The functions in the table below are built before any test runs and cannot capture a test's
// stream, so the stream place finds it here. The test sets it before the first move and clears it
// afterwards.
IStream* g_stream = nullptr;

const PlaceCase kPlaces[] = {
    {"BinaryFile",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string& file, const std::string&, bool save) {
       // The binary file calls take a wide path, unlike the INI and XML ones. The vector has to
       // stay alive until the call is over.
       const std::vector<OLECHAR> path = WidePath(file);
       return save ? e.SaveToFile(path.data(), o) : e.LoadFromFile(path.data(), o);
     }},
    {"IniFile",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string& file, const std::string&, bool save) {
       return save ? e.SaveToIniFile(file.c_str(), kSection, o) : e.LoadFromIniFile(file.c_str(), kSection, o);
     }},
    {"XmlFile",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string& file, const std::string&, bool save) {
       return save ? e.SaveToXmlFile(file.c_str(), kSection, o) : e.LoadFromXmlFile(file.c_str(), kSection, o);
     }},
    {"RegistryValue",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string&, const std::string& key, bool save) {
       return save ? e.SaveToRegistryValue(HKEY_CURRENT_USER, key.c_str(), "Settings", o)
                   : e.LoadFromRegistryValue(HKEY_CURRENT_USER, key.c_str(), "Settings", o);
     }},
    {"RegistryKey",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string&, const std::string& key, bool save) {
       return save ? e.SaveToRegistryKey(HKEY_CURRENT_USER, key.c_str(), o)
                   : e.LoadFromRegistryKey(HKEY_CURRENT_USER, key.c_str(), o);
     }},
    {"MemoryBlock",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string&, const std::string&, bool save) {
       // Static, so that what the saving call wrote is still there for the loading call. The
       // engine is given no length: 28 bytes are the seven words of 4 bytes, and a longer settings
       // block needs a larger array.
       static BYTE block[28];
       return save ? e.SaveToBuffer(block, o) : e.LoadFromBuffer(block, o);
     }},
    {"Stream",
     [](CXRPersistenceImpl& e, IXRSerializable* o, const std::string&, const std::string&, bool save) {
       if (save) return e.SaveToStream(g_stream, o);
       // Saving leaves the position behind the written bytes; without going back to the start the
       // load would find nothing to read.
       LARGE_INTEGER zero = {};
       g_stream->Seek(zero, STREAM_SEEK_SET, nullptr);
       return e.LoadFromStream(g_stream, o);
     }},
};

class StoragePlaceTest : public FilterSettingsTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(StoragePlaceTest, TheConfigurationMakesTheRoundTrip) {
  ScratchKey key("filter-settings");
  const std::string file = m_folder.Path("settings.bin");
  m_folder.Track(file);
  g_stream = StreamOf({});
  ASSERT_NE(nullptr, g_stream);
  // The size asked for in advance must be that of the seven words, which the array of the memory
  // place relies on.
  EXPECT_EQ(28u, m_engine.GetSerializedSize(m_pSaver));
  // The same engine, file and key serve both moves; only the object and the direction change.
  EXPECT_EQ(S_OK, GetParam().move(m_engine, m_pSaver, file, key.Path(), true));
  EXPECT_EQ(S_OK, GetParam().move(m_engine, m_pLoader, file, key.Path(), false));
  ExpectLoaded();
  g_stream->Release();
  g_stream = nullptr;
}

// Each row of the table becomes a test of its own, for example
// Places/StoragePlaceTest.TheConfigurationMakesTheRoundTrip/XmlFile.
INSTANTIATE_TEST_SUITE_P(Places, StoragePlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// ---- IXMMCommon's entry points ------------------------------------------------------------------

TEST_F(FilterSettingsTest, AnXmlFileSavedByOneFilterConfiguresAnother) {
  const std::string path = m_folder.Path("settings.xml");
  m_folder.Track(path);
  // The temporary string lives until the end of the full expression, so the pointer from Get is
  // good for the whole call.
  ASSERT_EQ(S_OK, Common(m_pSaver)->SaveSettingsToFile(AnsiBstr(path).Get()));
  const std::vector<BYTE> bytes = ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  // Two of the values are looked for as text, to pin the element names; a save and load that
  // agreed on wrong names would pass the round trip alone.
  EXPECT_NE(std::string::npos, text.find("<Width>800</Width>")) << text;
  EXPECT_NE(std::string::npos, text.find("<RateNum>24000</RateNum>")) << text;
  ASSERT_EQ(S_OK, Common(m_pLoader)->LoadSettingsFromFile(AnsiBstr(path).Get()));
  ExpectLoaded();
}

TEST_F(FilterSettingsTest, AnIniFileWrittenByHandIsReadByContent) {
  // The extension is neither ini nor xml, so the loader can only tell the format from the text
  // itself.
  const std::string path = m_folder.Path("settings.cfg");
  m_folder.Track(path);
  ASSERT_TRUE(WriteFileText(path, "[Ostrel Video Live Processor]\nVersion=1\nFormat=4\nWidth=800\nHeight=-600\n"
                                  "RateNum=24000\nRateDen=1001\nVideoInfo2=1\n"));
  ASSERT_EQ(S_OK, Common(m_pLoader)->LoadSettingsFromFile(AnsiBstr(path).Get()));
  ExpectLoaded();
}

TEST_F(FilterSettingsTest, FilesThatAreNoSettingsAreRefusedAndOnlyRead) {
  const struct {
    const char* name;
    std::string text;
    HRESULT expected;
  } kFiles[] = {
      {"width-only.xml", "<?xml version=\"1.0\"?>\n<doc title=\"Ostrel Video Live Processor\"><PARAMETERS>"
                         "<Width>640</Width></PARAMETERS></doc>\n", E_FAIL},
      {"width-only.ini", "[Ostrel Video Live Processor]\nWidth=640\n", E_FAIL},
      {"newer.ini", "[Ostrel Video Live Processor]\nVersion=2\nFormat=4\nWidth=800\nHeight=-600\n"
                    "RateNum=24000\nRateDen=1001\nVideoInfo2=1\n", HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH)},
      {"missing-last.ini", "[Ostrel Video Live Processor]\nVersion=1\nFormat=4\nWidth=800\nHeight=-600\n"
                           "RateNum=24000\nRateDen=1001\n", E_FAIL},
      {"odd-width.ini", "[Ostrel Video Live Processor]\nVersion=1\nFormat=23\nWidth=1281\nHeight=720\n"
                        "RateNum=25\nRateDen=1\nVideoInfo2=0\n", E_INVALIDARG},
  };
  // The rows fail for different reasons: values that are absent give E_FAIL, even if only the last
  // is missing; a version of 2 is refused although every other value is good; and a complete file
  // with an impossible value, the odd width 1281 for I420, gives E_INVALIDARG.
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    const std::string path = m_folder.Path(file.name);
    m_folder.Track(path);
    ASSERT_TRUE(WriteFileText(path, file.text));
    EXPECT_EQ(file.expected, Common(m_pLoader)->LoadSettingsFromFile(AnsiBstr(path).Get()));
    const std::vector<BYTE> after = ReadFileBytes(path);
    // The file must be the same byte for byte: a refused load may not rewrite or complete it.
    EXPECT_EQ(file.text, std::string(after.begin(), after.end()));
    // Checked after each file, so that a change shows up under the name of the file that made it.
    ExpectUnchanged();
  }
  const std::string missing = m_folder.Path("missing.ini");
  m_folder.Track(missing);
  // Which error it is does not matter here, but looking for the file must not create it.
  EXPECT_TRUE(FAILED(Common(m_pLoader)->LoadSettingsFromFile(AnsiBstr(missing).Get())));
  EXPECT_FALSE(FileExists(missing));
  ExpectUnchanged();
}

// The filter's own key is one for every test program: this is the only case that uses it.
TEST_F(FilterSettingsTest, TheRegistryKeyKeepsTheConfiguration) {
  // Removes what an interrupted run may have left. The result is ignored, since normally there is
  // no such key.
  RegDeleteKeyA(HKEY_CURRENT_USER, kFilterKey);
  ASSERT_EQ(S_OK, Common(m_pSaver)->SaveSettingsToRegistry());
  HKEY hKey = nullptr;
  // The right to set values is for the bad value written below through the same handle.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kFilterKey, 0, KEY_READ | KEY_SET_VALUE, &hKey));
  ASSERT_EQ(S_OK, Common(m_pLoader)->LoadSettingsFromRegistry());
  ExpectLoaded();

  // A hostile value there is refused, also when asked by name through IDispatch.
  ASSERT_EQ(S_OK, m_pLoader->SetOutputConfig(&kBefore));
  const char hostile[] = "-7";
  // The size of a REG_SZ value includes the closing zero, which sizeof of the array counts: 3
  // bytes for "-7". The other values stay good, so the refusal can only come from the format.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(hKey, "Format", 0, REG_SZ, reinterpret_cast<const BYTE*>(hostile), sizeof(hostile)));
  RegCloseKey(hKey);
  EXPECT_EQ(E_INVALIDARG, Common(m_pLoader)->LoadSettingsFromRegistry());
  ExpectUnchanged();
  IDispatch* pDispatch = static_cast<IXMMCommon*>(m_pLoader);
  OLECHAR name[] = OLESTR("LoadSettingsFromRegistry");
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  // The name is looked up at run time, as a script would do it; 0x0409 is the locale US English.
  ASSERT_EQ(S_OK, pDispatch->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id));
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  EXCEPINFO excepinfo = {};
  VARIANT result;
  VariantInit(&result);
  UINT argError = 0;
  // Invoke does not return the method's own error: it answers DISP_E_EXCEPTION and puts the
  // HRESULT of the method into scode. The strings it may have filled in belong to the caller;
  // SysFreeString accepts null for those it did not.
  EXPECT_EQ(DISP_E_EXCEPTION, pDispatch->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &params, &result, &excepinfo, &argError));
  EXPECT_EQ(E_INVALIDARG, excepinfo.scode);
  SysFreeString(excepinfo.bstrSource);
  SysFreeString(excepinfo.bstrDescription);
  SysFreeString(excepinfo.bstrHelpFile);
  VariantClear(&result);
  ExpectUnchanged();

  // Here the deletion must succeed, as the save made the key. The next run then starts without it.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, kFilterKey));
  EXPECT_FALSE(KeyExists(kFilterKey));
}

TEST_F(FilterSettingsTest, MemoryBlocksHoldTheSevenWords) {
  LONG size = 0;
  // A null block with a size pointer asks only for the number of bytes needed.
  ASSERT_EQ(S_OK, Common(m_pSaver)->SaveSettingsToBuffer(nullptr, &size));
  ASSERT_EQ(28, size);
  // Filled with a value other than zero, so that a byte the save leaves out shows up in the
  // comparison.
  std::vector<BYTE> block(static_cast<size_t>(size), 0xCD);
  // Reset so that the 28 below is sure to come from the second call and not from the first.
  size = 0;
  ASSERT_EQ(S_OK, Common(m_pSaver)->SaveSettingsToBuffer(block.data(), &size));
  EXPECT_EQ(28, size);
  EXPECT_EQ(Block({1, FMT_RGB565, 800, -600, 24000, 1001, 1}), block);
  // The call is given no length, so the caller must provide a whole block of 28 bytes.
  ASSERT_EQ(S_OK, Common(m_pLoader)->LoadSettingsFromBuffer(block.data()));
  ExpectLoaded();
  // With neither a block nor a size there is nothing to answer, which is an error and not a size
  // query.
  EXPECT_EQ(E_INVALIDARG, Common(m_pSaver)->SaveSettingsToBuffer(nullptr, nullptr));
}

struct HostileCase {
  const char* name;
  std::vector<LONG> words;
  HRESULT expected;
};

// Words in the order that Block describes, with the code each must give: a version other than 1 is
// a revision mismatch, even with good values after it, and values out of range are invalid
// arguments. Format 30 is refused as such, while 29 is refused only with a negative height. In
// TooFast, 1000000000 frames a second leave 10000000 / 1000000000 = 0.01 of a 100 ns unit for a
// frame, so the duration would round to zero.
const HostileCase kHostile[] = {
    {"Older", {0, 4, 800, -600, 24000, 1001, 1}, HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH)},
    {"Newer", {2, 4, 800, -600, 24000, 1001, 1}, HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH)},
    {"FormatPastTheList", {1, 30, 800, 600, 25, 1, 0}, E_INVALIDARG},
    {"NegativeFormat", {1, -1, 800, 600, 25, 1, 0}, E_INVALIDARG},
    {"OddI420", {1, 23, 1281, 720, 25, 1, 0}, E_INVALIDARG},
    {"HugeWidth", {1, 0, 0x7FFFFFFF, 600, 25, 1, 0}, E_INVALIDARG},
    // The most negative word is what a value that never arrived holds.
    {"MostNegativeHeight", {1, 0, 800, INT32_MIN, 25, 1, 0}, E_FAIL},
    {"NegativeHeightOfOpenFormat", {1, 29, 800, -600, 25, 1, 0}, E_INVALIDARG},
    {"ZeroDenominator", {1, 4, 800, 600, 25, 0, 0}, E_INVALIDARG},
    {"TooFast", {1, 4, 800, 600, 1000000000, 1, 0}, E_INVALIDARG},
    {"FlagNotABoolean", {1, 4, 800, 600, 25, 1, 2}, E_INVALIDARG},
};

class HostileBlockTest : public FilterSettingsTest, public ::testing::WithParamInterface<HostileCase> {};

// The same bytes go in through the buffer call and through IPersistStream, and both must give the
// same code. The configuration is checked after each, so that a change is laid to the right one.
TEST_P(HostileBlockTest, IsRefusedAndChangesNothing) {
  std::vector<BYTE> block = Block(GetParam().words);
  EXPECT_EQ(GetParam().expected, Common(m_pLoader)->LoadSettingsFromBuffer(block.data()));
  ExpectUnchanged();
  IPersistStream* pPersist = static_cast<IPersistStream*>(m_pLoader);
  IStream* pStream = StreamOf(block);
  ASSERT_NE(nullptr, pStream);
  EXPECT_EQ(GetParam().expected, pPersist->Load(pStream));
  pStream->Release();
  ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Blocks, HostileBlockTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// ---- IPersistStream -------------------------------------------------------------------------------

TEST_F(FilterSettingsTest, PersistStreamSavesLoadsAndKeepsTheDirtyFlag) {
  IPersistStream* pSaver = nullptr;
  // This query adds a reference, released at the end of the test; the loader's pointer further
  // down comes from a cast and is not released.
  ASSERT_EQ(S_OK, m_pSaver->NonDelegatingQueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pSaver)));
  CLSID clsid = {};
  ASSERT_EQ(S_OK, pSaver->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_XMVLiveProc, clsid));
  ULARGE_INTEGER max = {};
  ASSERT_EQ(S_OK, pSaver->GetSizeMax(&max));
  EXPECT_EQ(28u, max.QuadPart);
  EXPECT_EQ(E_POINTER, pSaver->GetSizeMax(nullptr));

  // Dirty already, because SetUp gave the saver a configuration that differs from the defaults.
  EXPECT_EQ(S_OK, pSaver->IsDirty());
  IStream* pStream = StreamOf({});
  ASSERT_NE(nullptr, pStream);
  // The second argument says whether to clear the dirty flag. A save with FALSE, as for a copy,
  // must leave it set; the next one with TRUE clears it.
  ASSERT_EQ(S_OK, pSaver->Save(pStream, FALSE));
  EXPECT_EQ(S_OK, pSaver->IsDirty());
  ASSERT_EQ(S_OK, pSaver->Save(pStream, TRUE));
  EXPECT_EQ(S_FALSE, pSaver->IsDirty());
  // Two saves follow each other in the stream, as a graph file holds one after another.
  const std::vector<BYTE> bytes = StreamBytes(pStream);
  // Twice 28 bytes: each save writes at the current position and adds nothing of its own around
  // the block.
  ASSERT_EQ(56u, bytes.size());
  EXPECT_EQ(Block({1, FMT_RGB565, 800, -600, 24000, 1001, 1}), std::vector<BYTE>(bytes.begin(), bytes.begin() + 28));
  pStream->Release();

  IPersistStream* pLoader = static_cast<IPersistStream*>(m_pLoader);
  pStream = StreamOf(std::vector<BYTE>(bytes.begin(), bytes.begin() + 28));
  ASSERT_EQ(S_OK, pLoader->Load(pStream));
  // The load must stop exactly behind its own 28 bytes, or whatever follows in a shared stream
  // would be read from the wrong place.
  EXPECT_EQ(28u, StreamPosition(pStream));
  pStream->Release();
  ExpectLoaded();
  // SetUp had made the loader dirty; a load clears that, since the filter now equals what is
  // stored.
  EXPECT_EQ(S_FALSE, pLoader->IsDirty());
  // The same configuration again changes nothing and so dirties nothing.
  ASSERT_EQ(S_OK, m_pLoader->SetOutputConfig(&kStored));
  EXPECT_EQ(S_FALSE, pLoader->IsDirty());
  // Going back to no configuration is a change from kStored, so the flag is set again.
  ASSERT_EQ(S_OK, m_pLoader->ClearOutputConfig());
  EXPECT_EQ(S_OK, pLoader->IsDirty());
  EXPECT_EQ(E_POINTER, pLoader->Load(nullptr));
  EXPECT_EQ(E_POINTER, pLoader->Save(nullptr, TRUE));
  pSaver->Release();
}

TEST_F(FilterSettingsTest, TruncatedStreamsAreRefusedAndChangeNothing) {
  const std::vector<BYTE> full = Block({1, FMT_RGB565, 800, -600, 24000, 1001, 1});
  IPersistStream* pLoader = static_cast<IPersistStream*>(m_pLoader);
  // The cuts are chosen by place: nothing at all, inside the version word, right after it, after
  // the height (4 words of 4 bytes), and one byte short of the end.
  for (size_t length : {0u, 3u, 4u, 16u, 27u}) {
    SCOPED_TRACE(length);
    IStream* pStream = StreamOf(std::vector<BYTE>(full.begin(), full.begin() + length));
    ASSERT_NE(nullptr, pStream);
    EXPECT_TRUE(FAILED(pLoader->Load(pStream)));
    pStream->Release();
    ExpectUnchanged();
  }
  // A binary file cut short likewise.
  const std::string path = m_folder.Path("short.bin");
  m_folder.Track(path);
  // 20 bytes are the first five words, up to the rate's numerator; the denominator and the flag
  // are missing.
  ASSERT_TRUE(WriteFileBytes(path, full.data(), 20));
  const std::vector<OLECHAR> wide = WidePath(path);
  EXPECT_EQ(E_FAIL, m_engine.LoadFromFile(wide.data(), m_pLoader));
  ExpectUnchanged();
}

TEST(FilterSettingsInGraphTest, SettingsAreTakenOnlyWhileStopped) {
  FilterChain chain;
  SourceConfig config;
  config.type = MakeVideoType(FMT_YUY2, 64, 48);
  config.image = {FMT_YUY2, 64, 48};
  // The sink gets an empty type, and the filter's own output configuration has not been touched
  // either.
  ASSERT_TRUE(chain.Build(config, CMediaType()));
  const std::vector<BYTE> block = Block({1, FMT_RGB32, 64, 48, 25, 1, 0});
  std::vector<BYTE> copy = block;
  // Run may return S_FALSE while the graph is still changing state, so any success code is
  // accepted.
  ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
  EXPECT_EQ(VFW_E_NOT_STOPPED, static_cast<IXMMCommon*>(chain.filter)->LoadSettingsFromBuffer(copy.data()));
  // The refused load left the configuration open, as it was when the graph was built.
  EXPECT_TRUE(chain.filter->GetOutputConfig().IsOpen());
  ASSERT_TRUE(SUCCEEDED(chain.graph.Stop()));
  // The same bytes are accepted once the graph has stopped, which shows that the refusal came from
  // the running state and not from the block.
  EXPECT_EQ(S_OK, static_cast<IXMMCommon*>(chain.filter)->LoadSettingsFromBuffer(copy.data()));
  EXPECT_EQ(FMT_RGB32, chain.filter->GetOutputConfig().format);
}

}  // namespace
}  // namespace lvp_test
