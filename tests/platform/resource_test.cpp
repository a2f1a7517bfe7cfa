// Resources and version information: the test server's and this program's .rc, read from the
// loaded module, from a data-file handle and from the file on disk.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/test_server.h"

namespace {

std::string ServerPath() { return ProgramFolder() + LVP_TEST_SERVER_FILE; }

std::string Bytes(HMODULE module, HRSRC found) {
  const void* data = LockResource(LoadResource(module, found));
  return data != nullptr ? std::string(static_cast<const char*>(data), SizeofResource(module, found)) : "";
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(m_module = LoadLibraryA(ServerPath().c_str()), nullptr); }
  void TearDown() override { FreeLibrary(m_module); }
  HMODULE m_module = nullptr;
};

TEST_F(ResourceTest, FoundByNumberNameAndLanguage) {
  HRSRC byNumber = FindResourceA(m_module, MAKEINTRESOURCEA(7), RT_RCDATA);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(Bytes(m_module, byNumber), std::string("\1\0\0\0\2\0\0\0", 8));
  EXPECT_EQ(FindResourceA(m_module, "#7", RT_RCDATA), byNumber) << "\"#7\" is the number 7";

  HRSRC english = FindResourceExA(m_module, RT_RCDATA, "MYDATA", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  HRSRC german = FindResourceExA(m_module, RT_RCDATA, "mydata", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  ASSERT_NE(english, nullptr);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(Bytes(m_module, english), "abc\x34\x12");
  EXPECT_EQ(Bytes(m_module, german), "de");
  EXPECT_EQ(FindResourceA(m_module, "MyData", RT_RCDATA), english) << "names compare without case";

  SetLastError(0);
  EXPECT_EQ(FindResourceA(m_module, "NODATA", RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(FindResourceA(m_module, MAKEINTRESOURCEA(1), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST_F(ResourceTest, EachModuleHasItsOwn) {
  HRSRC program = FindResourceA(nullptr, MAKEINTRESOURCEA(5), RT_RCDATA);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(Bytes(nullptr, program), "program");
  EXPECT_EQ(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5), RT_RCDATA), program);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(7), RT_RCDATA), nullptr) << "the server's are not the program's";
  EXPECT_EQ(FindResourceA(m_module, MAKEINTRESOURCEA(5), RT_RCDATA), nullptr);
}

TEST_F(ResourceTest, StringsOfTheStringTable) {
  char text[32];
  EXPECT_EQ(LoadStringA(m_module, 1, text, sizeof text), 5);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(LoadStringA(m_module, 100, text, 8), 7) << "cut to the buffer";
  EXPECT_STREQ(text, "a longe");
  memset(text, 'x', sizeof text);
  EXPECT_EQ(LoadStringA(m_module, 2, text, sizeof text), 0) << "an empty slot of an existing block";
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(LoadStringA(m_module, 999, text, sizeof text), 0) << "no such block";

  WCHAR wide[32];
  EXPECT_EQ(LoadStringW(m_module, 17, wide, 32), 9);
  EXPECT_EQ(memcmp(wide, OLESTR("seventeen"), 20), 0);
  const WCHAR* inPlace = nullptr;
  EXPECT_EQ(LoadStringW(m_module, 18, reinterpret_cast<LPWSTR>(&inPlace), 0), 4) << "a pointer to the string itself";
  ASSERT_NE(inPlace, nullptr);
  EXPECT_EQ(inPlace[3], (WCHAR)0x00E9);
#ifndef _WIN32
  // The ANSI code page is UTF-8 here: a cut never leaves half of the two bytes of U+00E9.
  EXPECT_EQ(LoadStringA(m_module, 18, text, 5), 3);
  EXPECT_STREQ(text, "caf");
#endif
}

TEST_F(ResourceTest, ADataFileHandleReadsResourcesWithoutLoading) {
  FreeLibrary(m_module);
  m_module = nullptr;
  HMODULE file = LoadLibraryExA(ServerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetModuleHandleA(ServerPath().c_str()), nullptr) << "nothing of it runs";
  HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(7), RT_RCDATA);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Bytes(file, found), std::string("\1\0\0\0\2\0\0\0", 8));
  char text[8];
  EXPECT_EQ(LoadStringA(file, 1, text, sizeof text), 5);
  EXPECT_EQ(GetProcAddress(file, "DllCanUnloadNow"), nullptr);
  EXPECT_TRUE(FreeLibrary(file));
  m_module = LoadLibraryA(ServerPath().c_str());
}

TEST(VersionTest, FixedInfoTranslationAndStringsOfAFile) {
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeA(ServerPath().c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(ServerPath().c_str(), 0, size, &block[0]));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(length, (UINT)sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
  EXPECT_EQ(fixed->dwFileFlags, (DWORD)VS_FF_PRERELEASE);
  EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_DLL);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x409);
  EXPECT_EQ(translation[1], 1200);

  char* text = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_STREQ(text, "1.2.3.4");
  WCHAR* wide = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), OLESTR("\\StringFileInfo\\040904B0\\FileDescription"),
                             reinterpret_cast<void**>(&wide), &length));
  EXPECT_EQ(length, 12u) << "characters with the terminator";
  EXPECT_EQ(memcmp(wide, OLESTR("Test server"), 24), 0);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\NoSuchName", reinterpret_cast<void**>(&text),
                              &length));
}

#ifndef _WIN32
// The native reader on a block whose string node ends inside a character (a writer counting
// bytes oddly): the ANSI value holds the whole characters inside the node and nothing beyond.
TEST(VersionTest, StringEndingInsideACharacterKeepsTheWholeOnes) {
  const DWORD size = GetFileVersionInfoSizeA(ServerPath().c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(ServerPath().c_str(), 0, size, &block[0]));
  const std::u16string key = u"FileVersion";
  const std::string keyBytes(reinterpret_cast<const char*>(key.c_str()), (key.size() + 1) * 2);
  const size_t at = block.find(keyBytes);
  ASSERT_NE(at, std::string::npos);
  // The node: length, value length (characters), type 1, the key, padding, "1.2.3.4" and its
  // terminator (16 bytes at offset 32). 45 bytes end it in the middle of the '4'.
  const size_t node = at - 6;
  ASSERT_EQ((BYTE)block[node], 48);
  block[node] = 45;
  char* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_STREQ(text, "1.2.3.");
  EXPECT_EQ(length, 7u);
}

// A string value whose node ends in the middle of a character (a writer that counts bytes, a
// damaged file): the odd byte is left out of the ANSI copy. Natively only: this is our reader's
// answer to a damaged block, which Wine's need not share.
TEST(VersionTest, AStringEndingInHalfACharacterLosesTheHalf) {
  std::vector<BYTE> block(3 * 64, 0);
  auto put16 = [&](size_t at, unsigned v) {
    block[at] = (BYTE)v;
    block[at + 1] = (BYTE)(v >> 8);
  };
  auto putKey = [&](size_t at, const char* key) {
    for (; *key; ++key, at += 2) put16(at, (BYTE)*key);
  };
  const char text[] = "ABCDEFGHI";
  const size_t textBytes = 2 * (sizeof text - 1) + 1;  // nine characters and half of a tenth
  const size_t child = 40, value = child + 12, end = value + textBytes;
  put16(0, (unsigned)end);  // the root: VS_VERSION_INFO, no value of its own
  putKey(6, "VS_VERSION_INFO");
  block[38] = 'L';  // the room GetFileVersionInfo leaves for the ANSI strings
  block[39] = 'A';
  put16(child, (unsigned)(end - child));
  put16(child + 2, 200);  // characters claimed, more than the node holds
  put16(child + 4, 1);    // text
  putKey(child + 6, "x");
  for (size_t i = 0; i < textBytes; ++i) block[value + i] = (i % 2 == 0) ? (BYTE)text[i / 2] : 0;
  block[value + textBytes - 1] = 'J';  // the half character

  char* out = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\x", reinterpret_cast<void**>(&out), &length));
  EXPECT_STREQ(out, text);
  EXPECT_EQ(length, (UINT)sizeof text);
}
#endif

TEST(VersionTest, FilesWithoutVersionInformation) {
  DWORD handle = 0;
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA((ProgramFolder() + "no_such_file.dll").c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA((ProgramFolder() + LVP_TEST_PLAIN_FILE).c_str(), &handle), 0u);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace
