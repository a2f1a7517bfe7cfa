// The persistence engine: every storage place round-trips the sample object's settings, and the
// engine's own rules (file bytes, buffer and stream arguments, results of the object).
#include "settings/persistence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/com_ptr.h"
#include "tests/support/settings_test_util.h"
#include "tests/support/settings_sample.h"

namespace {

using namespace XRCommon;
using lvp_test::CSettingsSample;

// An object whose Serialize moves one 4-byte value (or none) and then reports a set result.
class CResultObject final : public IXRSerializable {
 public:
  CResultObject(HRESULT result, bool moveValue) : m_result(result), m_bMoveValue(moveValue) {}
  HRESULT Serialize(CXRArchive& ar) override {
    if (m_bMoveValue) {
      const HRESULT hr = ar.Exchange(&m_lValue, sizeof(m_lValue), "Value", XR_VALUE_SCALAR, VT_I4);
      if (FAILED(hr)) return hr;
    }
    return m_result;
  }
  LONG m_lValue = 42;

 private:
  HRESULT m_result;
  bool m_bMoveValue;
};

// Where one storage place keeps its data during a test.
struct PlaceContext {
  lvp_test::ComScope com;
  lvp_test::ScratchFolder folder{"engine"};
  lvp_test::ScratchKey key{"engine"};
  std::vector<BYTE> buffer;
  CXRComPtr<IStream> stream;
  std::string File(const char* extension) {
    const std::string path = folder.Path(std::string("settings.") + extension);
    folder.Track(path);
    return path;
  }
};

struct Place {
  const char* name;
  unsigned fields;  // what the place can hold of the sample
  HRESULT (*save)(CXRPersistenceImpl& engine, IXRSerializable* object, PlaceContext& ctx);
  HRESULT (*load)(CXRPersistenceImpl& engine, IXRSerializable* object, PlaceContext& ctx);
  // Whether the place holds anything after a save.
  bool (*exists)(PlaceContext& ctx);
};

const char kSection[] = "Sample";
const char kValueName[] = "Settings";

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

const unsigned kBinaryFields = lvp_test::kSampleAll & ~lvp_test::kSampleBstr;

const Place kPlaces[] = {
    {"File", kBinaryFields,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.SaveToFile(lvp_test::WidePath(c.File("bin")).data(), o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.LoadFromFile(lvp_test::WidePath(c.File("bin")).data(), o);
     },
     [](PlaceContext& c) { return lvp_test::FileExists(c.File("bin")); }},
    {"IniFile", lvp_test::kSampleAll & ~lvp_test::kSampleBlock,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.SaveToIniFile(c.File("ini").c_str(), kSection, o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.LoadFromIniFile(c.File("ini").c_str(), kSection, o);
     },
     [](PlaceContext& c) { return lvp_test::FileExists(c.File("ini")); }},
    {"XmlFile", lvp_test::kSampleAll,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.SaveToXmlFile(c.File("xml").c_str(), "Sample settings", o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.LoadFromXmlFile(c.File("xml").c_str(), nullptr, o);
     },
     [](PlaceContext& c) { return lvp_test::FileExists(c.File("xml")); }},
    {"RegistryValue", kBinaryFields,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.SaveToRegistryValue(HKEY_CURRENT_USER, c.key.Path().c_str(), kValueName, o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.LoadFromRegistryValue(HKEY_CURRENT_USER, c.key.Path().c_str(), kValueName, o);
     },
     [](PlaceContext& c) { return c.key.HasValue(kValueName); }},
    {"RegistryKey", lvp_test::kSampleAll,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.SaveToRegistryKey(HKEY_CURRENT_USER, c.key.Path().c_str(), o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       return e.LoadFromRegistryKey(HKEY_CURRENT_USER, c.key.Path().c_str(), o);
     },
     [](PlaceContext& c) { return c.key.Exists(); }},
    {"Buffer", kBinaryFields,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       c.buffer.assign(static_cast<size_t>(e.GetSerializedSize(o)) + 1, 0xEE);
       return e.SaveToBuffer(c.buffer.data(), o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) { return e.LoadFromBuffer(c.buffer.data(), o); },
     [](PlaceContext& c) { return c.buffer.size() > 1 && c.buffer[0] != 0xEE; }},
    {"Stream", kBinaryFields,
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       c.stream = CXRComPtr<IStream>(lvp_test::StreamOf({}));
       return e.SaveToStream(c.stream.Get(), o);
     },
     [](CXRPersistenceImpl& e, IXRSerializable* o, PlaceContext& c) {
       LARGE_INTEGER zero;
       zero.QuadPart = 0;
       c.stream->Seek(zero, STREAM_SEEK_SET, nullptr);
       return e.LoadFromStream(c.stream.Get(), o);
     },
     [](PlaceContext& c) { return !lvp_test::StreamBytes(c.stream.Get()).empty(); }},
};

class EngineRoundTripTest : public testing::TestWithParam<Place> {
 protected:
  CXRPersistenceImpl m_engine;
  PlaceContext m_ctx;
};

TEST_P(EngineRoundTripTest, RestoresEverySetting) {
  CSettingsSample saved(GetParam().fields);
  saved.Fill();
  ASSERT_EQ(S_OK, GetParam().save(m_engine, &saved, m_ctx));
  CSettingsSample loaded(GetParam().fields);
  loaded.Fill();
  loaded.Scramble();
  ASSERT_FALSE(loaded.SameSettings(saved));
  ASSERT_EQ(S_OK, GetParam().load(m_engine, &loaded, m_ctx));
  EXPECT_TRUE(loaded.SameSettings(saved));
}

TEST_P(EngineRoundTripTest, FailureOfTheObjectIsReturned) {
  CResultObject failing(E_ACCESSDENIED, true);
  EXPECT_EQ(E_ACCESSDENIED, GetParam().save(m_engine, &failing, m_ctx));
}

TEST_P(EngineRoundTripTest, AnObjectThatMovesNoValueCreatesNothing) {
  CResultObject object(E_NOTIMPL, false);
  EXPECT_EQ(E_NOTIMPL, GetParam().save(m_engine, &object, m_ctx));
  // A binary file is created before the object is asked for its settings, and stays, empty.
  if (std::string(GetParam().name) == "File") {
    EXPECT_TRUE(GetParam().exists(m_ctx));
    EXPECT_TRUE(lvp_test::ReadFileBytes(m_ctx.File("bin")).empty());
  } else {
    EXPECT_FALSE(GetParam().exists(m_ctx));
  }
}

TEST_P(EngineRoundTripTest, SuccessCodesOfTheObjectBecomeSOk) {
  CResultObject object(S_FALSE, true);
  ASSERT_EQ(S_OK, GetParam().save(m_engine, &object, m_ctx));
  object.m_lValue = 0;
  EXPECT_EQ(S_OK, GetParam().load(m_engine, &object, m_ctx));
  EXPECT_EQ(42, object.m_lValue);
}

INSTANTIATE_TEST_SUITE_P(Places, EngineRoundTripTest, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<Place>& i) { return std::string(i.param.name); });

// The sample's stream format: 68 bytes of scalars, the three strings with their 8-byte headers
// (13, 0 and 11 code units) and the 100-byte block.
const ULONGLONG kSampleStreamSize = 68 + (8 + 26) + 8 + (8 + 22) + 100;

TEST(EngineTest, SerializedSizeIsTheStreamFormatsLength) {
  CXRPersistenceImpl engine;
  CSettingsSample sample(kBinaryFields);
  sample.Fill();
  EXPECT_EQ(kSampleStreamSize, engine.GetSerializedSize(&sample));
}

TEST(EngineTest, SerializedSizeOfAFailingObjectIsZero) {
  CXRPersistenceImpl engine;
  CResultObject failing(E_NOTIMPL, false);
  EXPECT_EQ(0u, engine.GetSerializedSize(&failing));
  CResultObject late(E_FAIL, true);
  EXPECT_EQ(0u, engine.GetSerializedSize(&late));
}

TEST(EngineTest, FileHoldsExactlyTheStreamFormat) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchFolder folder("engine");
  const std::string path = folder.Path("exact.bin");
  folder.Track(path);
  CSettingsSample sample(kBinaryFields);
  sample.Fill();
  ASSERT_EQ(S_OK, engine.SaveToFile(lvp_test::WidePath(path).data(), &sample));
  std::vector<BYTE> buffer(static_cast<size_t>(kSampleStreamSize));
  ASSERT_EQ(S_OK, engine.SaveToBuffer(buffer.data(), &sample));
  EXPECT_EQ(buffer, lvp_test::ReadFileBytes(path));
}

TEST(EngineTest, SaveToBufferFillsExactlyTheSerializedSize) {
  CXRPersistenceImpl engine;
  CResultObject object(S_OK, true);
  BYTE block[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(S_OK, engine.SaveToBuffer(block, &object));
  const BYTE expected[6] = {42, 0, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(0, std::memcmp(expected, block, sizeof(block)));
}

TEST(EngineTest, NullBufferAndNullStreamAreRefused) {
  CXRPersistenceImpl engine;
  CResultObject object(S_OK, true);
  EXPECT_EQ(E_INVALIDARG, engine.SaveToBuffer(nullptr, &object));
  EXPECT_EQ(E_POINTER, engine.SaveToStream(nullptr, &object));
  EXPECT_EQ(E_POINTER, engine.LoadFromStream(nullptr, &object));
  EXPECT_EQ(E_POINTER, engine.LoadFromBuffer(nullptr, &object));
  EXPECT_EQ(42, object.m_lValue);
}

TEST(EngineTest, StreamsAreUsedAtTheirPositionAndNotRewound) {
  CXRPersistenceImpl engine;
  CXRComPtr<IStream> stream(lvp_test::StreamOf({7, 7, 7}));
  LARGE_INTEGER move;
  move.QuadPart = 3;
  stream->Seek(move, STREAM_SEEK_SET, nullptr);
  CResultObject object(S_OK, true);
  ASSERT_EQ(S_OK, engine.SaveToStream(stream.Get(), &object));
  EXPECT_EQ(7u, lvp_test::StreamPosition(stream.Get()));
  EXPECT_EQ(std::vector<BYTE>({7, 7, 7, 42, 0, 0, 0}), lvp_test::StreamBytes(stream.Get()));
  move.QuadPart = 3;
  stream->Seek(move, STREAM_SEEK_SET, nullptr);
  object.m_lValue = 0;
  ASSERT_EQ(S_OK, engine.LoadFromStream(stream.Get(), &object));
  EXPECT_EQ(42, object.m_lValue);
  EXPECT_EQ(7u, lvp_test::StreamPosition(stream.Get()));
}

TEST(EngineTest, FailingObjectLeavesAnEmptyFileBehind) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchFolder folder("engine");
  const std::string path = folder.Path("empty.bin");
  folder.Track(path);
  ASSERT_TRUE(lvp_test::WriteFileText(path, "old content"));
  CResultObject failing(E_NOTIMPL, false);
  EXPECT_EQ(E_NOTIMPL, engine.SaveToFile(lvp_test::WidePath(path).data(), &failing));
  EXPECT_TRUE(lvp_test::FileExists(path));
  EXPECT_TRUE(lvp_test::ReadFileBytes(path).empty());
}

TEST(EngineTest, LoadFromAMissingFileGivesTheSystemError) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchFolder folder("engine");
  CResultObject object(E_NOTIMPL, false);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            engine.LoadFromFile(lvp_test::WidePath(folder.Path("missing.bin")).data(), &object));
}

TEST(EngineTest, LoadFromAShortFileLoadsWhatWasRead) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchFolder folder("engine");
  const std::string path = folder.Path("short.bin");
  folder.Track(path);
  const BYTE two[2] = {0x34, 0x12};
  ASSERT_TRUE(lvp_test::WriteFileBytes(path, two, sizeof(two)));
  CResultObject object(S_OK, true);
  object.m_lValue = 0x7F000000;
  EXPECT_EQ(S_OK, engine.LoadFromFile(lvp_test::WidePath(path).data(), &object));
  EXPECT_EQ(0x7F001234, object.m_lValue);
}

TEST(EngineTest, LoadFromAMissingRegistryValueFails) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchKey key("engine");
  CResultObject object(E_NOTIMPL, false);
  EXPECT_EQ(E_FAIL, engine.LoadFromRegistryValue(HKEY_CURRENT_USER, key.Path().c_str(), kValueName, &object));
}

TEST(EngineTest, RegistryValueOfAnotherLengthIsRefused) {
  CXRPersistenceImpl engine;
  lvp_test::ScratchKey key("engine");
  CSettingsSample saved(kBinaryFields);
  saved.Fill();
  ASSERT_EQ(S_OK, engine.SaveToRegistryValue(HKEY_CURRENT_USER, key.Path().c_str(), kValueName, &saved));
  DWORD type = 0;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(key.Value(kValueName, &type, &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(kSampleStreamSize, bytes.size());
  bytes.pop_back();
  ASSERT_TRUE(key.SetValue(kValueName, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())));
  CSettingsSample loaded(kBinaryFields);
  loaded.Fill();
  loaded.Scramble();
  EXPECT_EQ(E_FAIL, engine.LoadFromRegistryValue(HKEY_CURRENT_USER, key.Path().c_str(), kValueName, &loaded));
  CSettingsSample untouched(kBinaryFields);
  untouched.Fill();
  untouched.Scramble();
  EXPECT_TRUE(loaded.SameSettings(untouched));
  ASSERT_TRUE(key.SetValue(kValueName, REG_SZ, "text", 5));
  EXPECT_EQ(E_FAIL, engine.LoadFromRegistryValue(HKEY_CURRENT_USER, key.Path().c_str(), kValueName, &loaded));
}

TEST(EngineTest, NullObjectIsRefused) {
  CXRPersistenceImpl engine;
  BYTE block[4];
  CXRComPtr<IStream> stream(lvp_test::StreamOf({}));
  EXPECT_EQ(E_POINTER, engine.SaveToBuffer(block, nullptr));
  EXPECT_EQ(E_POINTER, engine.SaveToStream(stream.Get(), nullptr));
  EXPECT_EQ(0u, engine.GetSerializedSize(nullptr));
}

}  // namespace
