// The same bytes on both targets: the golden stream-format and XML files in data/ (saved by the
// native build, and byte for byte what msxml3 and the Windows build save) load into the sample
// object, and saving the sample gives them again.
#include "settings/persistence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/settings_test_util.h"
#include "tests/support/settings_sample.h"

namespace {

using namespace XRCommon;
using lvp_test::CSettingsSample;

const unsigned kStreamFields = lvp_test::kSampleAll & ~lvp_test::kSampleBstr;

std::string DataFile(const char* name) { return std::string(LVP_SETTINGS_DATA) + "/" + name; }

class GoldenTest : public testing::Test {
 protected:
  lvp_test::ComScope m_com;
  CXRPersistenceImpl m_engine;
  lvp_test::ScratchFolder m_folder{"golden"};
};

TEST_F(GoldenTest, StreamFileLoads) {
  CSettingsSample expected(kStreamFields);
  expected.Fill();
  CSettingsSample loaded(kStreamFields);
  loaded.Fill();
  loaded.Scramble();
  ASSERT_EQ(S_OK, m_engine.LoadFromFile(lvp_test::WidePath(DataFile("sample.bin")).data(), &loaded));
  EXPECT_TRUE(loaded.SameSettings(expected));
}

TEST_F(GoldenTest, SavingGivesTheStreamFile) {
  const std::vector<BYTE> golden = lvp_test::ReadFileBytes(DataFile("sample.bin"));
  ASSERT_EQ(240u, golden.size());
  CSettingsSample sample(kStreamFields);
  sample.Fill();
  std::vector<BYTE> saved(static_cast<size_t>(m_engine.GetSerializedSize(&sample)));
  ASSERT_EQ(S_OK, m_engine.SaveToBuffer(saved.data(), &sample));
  EXPECT_EQ(golden, saved);
}

TEST_F(GoldenTest, XmlFileLoads) {
  CSettingsSample expected;
  expected.Fill();
  CSettingsSample loaded;
  loaded.Fill();
  loaded.Scramble();
  ASSERT_EQ(S_OK, m_engine.LoadFromXmlFile(DataFile("sample.xml").c_str(), nullptr, &loaded));
  EXPECT_TRUE(loaded.SameSettings(expected));
}

TEST_F(GoldenTest, SavingGivesTheXmlFile) {
  CSettingsSample sample;
  sample.Fill();
  const std::string path = m_folder.Path("sample.xml");
  m_folder.Track(path);
  ASSERT_EQ(S_OK, m_engine.SaveToXmlFile(path.c_str(), "Sample settings", &sample));
  EXPECT_EQ(lvp_test::ReadFileBytes(DataFile("sample.xml")), lvp_test::ReadFileBytes(path));
}

}  // namespace
