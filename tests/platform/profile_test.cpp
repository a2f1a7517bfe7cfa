// Private profile (INI) functions: sections, keys, deletion and the buffer rules. Runs on both
// targets, so the native layer is held to what kernel32 does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    std::snprintf(name, sizeof(name), "lvp-profile-test-%u", static_cast<unsigned>(GetCurrentProcessId()));
    m_folder = name;
    CreateDirectoryA(m_folder.c_str(), nullptr);
    m_file = m_folder + "\\test.ini";
    DeleteFileA(m_file.c_str());
  }
  void TearDown() override {
    DeleteFileA(m_file.c_str());
    RemoveDirectoryA(m_folder.c_str());
  }

  std::string Contents() const {
    std::string bytes;
    HANDLE file = CreateFileA(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    char chunk[1024];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
  }
  void SetContents(const std::string& bytes) {
    HANDLE file = CreateFileA(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Reads into a buffer of size bytes prefilled with '#'; returns the count and the first
  // 'shown' bytes with zeros as '|'.
  DWORD Read(LPCSTR section, LPCSTR key, LPCSTR fallback, DWORD size, std::string* shown, size_t show) {
    char buffer[512];
    std::memset(buffer, '#', sizeof(buffer));
    const DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, size, m_file.c_str());
    shown->clear();
    for (size_t i = 0; i < show; ++i) *shown += buffer[i] == 0 ? '|' : buffer[i];
    return n;
  }
  std::string Value(LPCSTR section, LPCSTR key) {
    char buffer[512];
    GetPrivateProfileStringA(section, key, "<default>", buffer, sizeof(buffer), m_file.c_str());
    return buffer;
  }
  BOOL Write(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileStringA(section, key, value, m_file.c_str());
  }

  std::string m_folder;
  std::string m_file;
};

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  std::string shown;
  SetLastError(0);
  EXPECT_EQ(3u, Read("s", "k", "def", 10, &shown, 5));
  EXPECT_EQ("def|#", shown);
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(0u, Read("s", "k", nullptr, 10, &shown, 2));
  EXPECT_EQ("|#", shown);
  EXPECT_EQ(3u, Read("s", "k", "def  ", 10, &shown, 5));
  EXPECT_EQ("def|#", shown);
  EXPECT_EQ(5u, Read("s", "k", "  def", 10, &shown, 7));
  EXPECT_EQ("  def|#", shown);
  EXPECT_EQ(4u, Read("s", "k", "defaultlong", 5, &shown, 6));
  EXPECT_EQ("defa|#", shown);
}

TEST_F(ProfileTest, DeletingFromAMissingFileSucceedsAndCreatesNothing) {
  EXPECT_TRUE(Write("s", nullptr, nullptr));
  EXPECT_TRUE(Write("s", "k", nullptr));
  EXPECT_EQ("<none>", Contents());
}

TEST_F(ProfileTest, WritesBuildTheFileSectionBySection) {
  ASSERT_TRUE(Write("Sec", "Key", "Value"));
  EXPECT_EQ("[Sec]\r\nKey=Value\r\n", Contents());
  ASSERT_TRUE(Write("Sec", "Key2", "two"));
  ASSERT_TRUE(Write("Other", "a", "1"));
  EXPECT_EQ("[Sec]\r\nKey=Value\r\nKey2=two\r\n[Other]\r\na=1\r\n", Contents());
  ASSERT_TRUE(Write("sec", "KEY", "New"));
  EXPECT_EQ("[Sec]\r\nKey=New\r\nKey2=two\r\n[Other]\r\na=1\r\n", Contents());
  ASSERT_TRUE(Write("Sec", "Empty", ""));
  EXPECT_EQ("[Sec]\r\nKey=New\r\nKey2=two\r\nEmpty=\r\n[Other]\r\na=1\r\n", Contents());
  ASSERT_TRUE(Write(" Sec ", "Key3", "x"));
  EXPECT_EQ("[Sec]\r\nKey=New\r\nKey2=two\r\nEmpty=\r\nKey3=x\r\n[Other]\r\na=1\r\n", Contents());
}

TEST_F(ProfileTest, ValuesAreFoundWithoutRegardToCase) {
  ASSERT_TRUE(Write("Sec", "Key", "Value"));
  ASSERT_TRUE(Write("Sec", "Spaced", " spaced value "));
  ASSERT_TRUE(Write("Sec", "Empty", ""));
  EXPECT_EQ("Value", Value("SEC", "key"));
  EXPECT_EQ("spaced value", Value("Sec", "Spaced"));
  std::string shown;
  EXPECT_EQ(0u, Read("Sec", "Empty", "d", 10, &shown, 2));
  EXPECT_EQ("|#", shown);
  EXPECT_EQ("<default>", Value("Sec", "Missing"));
  EXPECT_EQ("<default>", Value("Missing", "Key"));
}

TEST_F(ProfileTest, ReturnedValuesFollowTheBufferRules) {
  ASSERT_TRUE(Write("Sec", "Key", "New"));
  std::string shown;
  EXPECT_EQ(2u, Read("Sec", "Key", "", 3, &shown, 4));
  EXPECT_EQ("Ne|#", shown);
  EXPECT_EQ(0u, Read("Sec", "Key", "", 1, &shown, 2));
  EXPECT_EQ("|#", shown);
  EXPECT_EQ(0u, Read("Sec", "Key", "", 0, &shown, 2));
  EXPECT_EQ("##", shown);
}

TEST_F(ProfileTest, ListsKeysAndSections) {
  ASSERT_TRUE(Write("Sec", "Key", "1"));
  ASSERT_TRUE(Write("Sec", "Key2", "2"));
  ASSERT_TRUE(Write("Sec", "Empty", ""));
  ASSERT_TRUE(Write("Other", "a", "1"));
  std::string shown;
  EXPECT_EQ(15u, Read("Sec", nullptr, "", 100, &shown, 17));
  EXPECT_EQ("Key|Key2|Empty||#", shown);
  // Cut to fit: the last name is cut and the count is two less than the size.
  EXPECT_EQ(6u, Read("Sec", nullptr, "", 8, &shown, 7));
  EXPECT_EQ("Key|Ke|", shown);
  EXPECT_EQ(10u, Read(nullptr, nullptr, "", 100, &shown, 12));
  EXPECT_EQ("Sec|Other||#", shown);
  EXPECT_EQ(3u, Read(nullptr, nullptr, "", 5, &shown, 4));
  EXPECT_EQ("Sec|", shown);
  EXPECT_EQ(2u, Read("Missing", nullptr, "dd", 100, &shown, 4));
  EXPECT_EQ("dd|#", shown);
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  ASSERT_TRUE(Write("Sec", "Key", "1"));
  ASSERT_TRUE(Write("Sec", "Key2", "2"));
  ASSERT_TRUE(Write("Other", "a", "1"));
  ASSERT_TRUE(Write("Sec", "key2", nullptr));
  EXPECT_EQ("[Sec]\r\nKey=1\r\n[Other]\r\na=1\r\n", Contents());
  ASSERT_TRUE(Write("SEC", nullptr, nullptr));
  EXPECT_EQ("[Other]\r\na=1\r\n", Contents());
  ASSERT_TRUE(Write("Other", nullptr, nullptr));
  EXPECT_EQ("", Contents());
  EXPECT_TRUE(Write("Missing", nullptr, nullptr));
  EXPECT_EQ("", Contents());
}

TEST_F(ProfileTest, ReadsHandWrittenFiles) {
  SetContents(
      "; comment\r\n[A]\r\nx = 1 \r\ny=\"quoted\"\r\nz='single'\r\nw=\"half\r\nnoequals\r\n;c=2\r\n  [ B ]  \r\nq=1\r\n"
      "[A]\r\nx=dup\r\nv=2\n[C]\nlast=end");
  EXPECT_EQ("1", Value("A", "x"));
  EXPECT_EQ("quoted", Value("A", "y"));
  EXPECT_EQ("single", Value("A", "z"));
  EXPECT_EQ("\"half", Value("A", "w"));
  EXPECT_EQ("<default>", Value("A", "noequals"));
  EXPECT_EQ("2", Value("A", ";c"));
  EXPECT_EQ("<default>", Value("A", "v"));  // only the first section of a name counts
  EXPECT_EQ("1", Value("b", "q"));
  EXPECT_EQ("end", Value("C", "last"));
  std::string shown;
  EXPECT_EQ(8u, Read("A", nullptr, "", 100, &shown, 10));
  EXPECT_EQ("x|y|z|w||#", shown);
  EXPECT_EQ(8u, Read(nullptr, nullptr, "", 100, &shown, 10));
  EXPECT_EQ("A|B|A|C||#", shown);
}

TEST_F(ProfileTest, WritesIntoHandWrittenFilesKeepOtherValues) {
  SetContents("; comment\r\n[A]\r\nx = 1 \r\n\r\n[B]\nq=1\n[A]\r\nv=2\r\n[C]\nlast=end");
  ASSERT_TRUE(Write("A", "v", "3"));
  ASSERT_TRUE(Write("B", "r", "2"));
  ASSERT_TRUE(Write("C", "more", "yes"));
  ASSERT_TRUE(Write("D", "new", "n"));
  EXPECT_EQ("1", Value("A", "x"));
  EXPECT_EQ("3", Value("A", "v"));
  EXPECT_EQ("1", Value("B", "q"));
  EXPECT_EQ("2", Value("B", "r"));
  EXPECT_EQ("end", Value("C", "last"));
  EXPECT_EQ("yes", Value("C", "more"));
  EXPECT_EQ("n", Value("D", "new"));
  ASSERT_TRUE(Write("A", nullptr, nullptr));
  EXPECT_EQ("<default>", Value("A", "x"));
  EXPECT_EQ("1", Value("B", "q"));
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  std::string value(300, 'a');
  value[258] = 'X';
  value[259] = 'Y';
  ASSERT_TRUE(Write("L", "k", value.c_str()));
  char buffer[260];
  std::memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(259u, GetPrivateProfileStringA("L", "k", nullptr, buffer, sizeof(buffer), m_file.c_str()));
  EXPECT_EQ(value.substr(0, 259), std::string(buffer));
}

TEST_F(ProfileTest, ValuesAreWrittenAsTheyAre) {
  ASSERT_TRUE(Write("S", "k=x", "v"));
  ASSERT_TRUE(Write("S", "m", "a;b"));
  EXPECT_EQ("[S]\r\nk=x=v\r\nm=a;b\r\n", Contents());
  EXPECT_EQ("x=v", Value("S", "k"));
}

TEST_F(ProfileTest, ALastLineWithoutLineEndIsEndedBeforeAdding) {
  SetContents("[S]\nk=v");
  ASSERT_TRUE(Write("S", "k2", "v2"));
  EXPECT_EQ("v", Value("S", "k"));
  EXPECT_EQ("v2", Value("S", "k2"));
  SetContents("[S]\nk=v");
  ASSERT_TRUE(Write("T", "m", "1"));
  EXPECT_EQ("v", Value("S", "k"));
  EXPECT_EQ("1", Value("T", "m"));
}

TEST_F(ProfileTest, ACarriageReturnAloneEndsALine) {
  SetContents("[S]\rk=v\r[T]\rm=1");
  EXPECT_EQ("v", Value("S", "k"));
  EXPECT_EQ("1", Value("T", "m"));
  SetContents("\r");
  ASSERT_TRUE(Write("Sample", "I1", "5"));
  EXPECT_EQ("5", Value("Sample", "I1"));
}

TEST_F(ProfileTest, RefusesWhatCannotBeWritten) {
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", m_file.c_str()));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (m_folder + "\\nodir\\x.ini").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

#ifndef _WIN32
// The native drives of this test live in the working folder, not in the user's data folder.
class ScratchDrives {
 public:
  ScratchDrives() {
    const char* previous = getenv("LVP_DRIVE_ROOT");
    if (previous != nullptr) m_previous = previous;
    m_root = "lvp-profile-drives-" + std::to_string(GetCurrentProcessId());
    setenv("LVP_DRIVE_ROOT", m_root.c_str(), 1);
  }
  ~ScratchDrives() {
    RemoveDirectoryA("C:\\windows");
    if (m_previous.empty()) unsetenv("LVP_DRIVE_ROOT");
    else setenv("LVP_DRIVE_ROOT", m_previous.c_str(), 1);
    rmdir((m_root + "/c").c_str());
    rmdir(m_root.c_str());
  }

 private:
  std::string m_root, m_previous;
};
#endif

TEST(ProfileFolderTest, ABareNameIsAFileOfTheWindowsFolder) {
#ifndef _WIN32
  ScratchDrives drives;
#endif
  char name[64];
  std::snprintf(name, sizeof(name), "lvp-profile-%u.ini", static_cast<unsigned>(GetCurrentProcessId()));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", name));
  const std::string path = std::string("C:\\windows\\") + name;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  char buffer[16];
  EXPECT_EQ(1u, GetPrivateProfileStringA("S", "k", "", buffer, sizeof(buffer), name));
  EXPECT_STREQ("v", buffer);
  DeleteFileA(path.c_str());
}

}  // namespace
