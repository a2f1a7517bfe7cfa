// Files, share modes and directories as the product relies on them. Runs on both targets, so
// the native layer is held to what Windows (Wine) does.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Relative paths: the same folder on both targets, inside the test's working folder.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    snprintf(name, sizeof(name), "lvp-file-test-%u", (unsigned)GetCurrentProcessId());
    m_folder = name;
    ASSERT_TRUE(CreateDirectoryA(m_folder.c_str(), nullptr));
  }
  void TearDown() override {
    DeleteFileA(Path("a.txt").c_str());
    RemoveDirectoryA(Path("sub").c_str());
    RemoveDirectoryA(m_folder.c_str());
  }
  std::string Path(const char* name) const { return m_folder + "\\" + name; }
  std::string m_folder;
};

struct ShareCase {
  const char* name;
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  DWORD expectedError;  // 0: the second open succeeds
};

const ShareCase kShareCases[] = {
    {"ReadersShareReading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, 0},
    {"WriterDeniedByReadOnlySharing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
    {"ReaderOfTraceFileSharing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
    {"ReaderMustShareExistingWrite", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ,
     ERROR_SHARING_VIOLATION},
    {"ExclusiveDeniesAll", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
     ERROR_SHARING_VIOLATION},
};

class FileShareTest : public FileTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(FileShareTest, SecondOpenFollowsShareModes) {
  const ShareCase& c = GetParam();
  std::string path = Path("a.txt");
  HANDLE first = CreateFileA(path.c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = CreateFileA(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = second == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  EXPECT_EQ(error, c.expectedError);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  CloseHandle(first);
  // Closing the first handle lifts its restrictions.
  second = CreateFileA(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileShareTest, ::testing::ValuesIn(kShareCases),
                         [](const ::testing::TestParamInfo<ShareCase>& i) { return std::string(i.param.name); });

TEST_F(FileTest, CreatesAppendsAndReadsBack) {
  std::string path = Path("a.txt");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);  // a new file
  DWORD written = 0, high = 7;
  ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(file);

  file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(file, &high), 3u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 3u);
  ASSERT_TRUE(WriteFile(file, "de", 2, &written, nullptr));
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
  char text[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, text, sizeof(text), &read, nullptr));
  EXPECT_EQ(read, 4u);
  EXPECT_STREQ(text, "bcde");
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
}

// Two writers that find no file and make it at once, each shutting the other out while it
// appends (as two trace sinks do): the one refused waits its turn, and no byte is lost.
TEST_F(FileTest, WritersRacingToMakeAFileBothKeepTheirBytes) {
  const std::string path = Path("a.txt");
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(round);
    DeleteFileA(path.c_str());
    std::atomic<bool> go(false);
    auto append = [&](char byte) {
      while (!go.load()) {
      }
      for (;;) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          if (GetLastError() != ERROR_SHARING_VIOLATION) return;
          Sleep(0);
          continue;
        }
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_END);
        WriteFile(file, &byte, 1, &written, nullptr);
        CloseHandle(file);
        return;
      }
    };
    std::thread a(append, 'a'), b(append, 'b');
    go = true;
    a.join();
    b.join();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char text[4] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof(text), &read, nullptr);
    CloseHandle(file);
    ASSERT_EQ(read, 2u);
    EXPECT_TRUE((text[0] == 'a' && text[1] == 'b') || (text[0] == 'b' && text[1] == 'a')) << text;
  }
}

// Two paths to one file give one identity (volume serial number and file index); another file
// gives another. Files are disk files; the standard handles stay the same handle.
TEST_F(FileTest, IdentityTypeAndStandardHandles) {
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  const std::string path = Path("a.txt"), other = Path("sub\\b.txt"), roundabout = Path("sub\\..\\a.txt");
  auto open = [](const std::string& p, DWORD creation) {
    return CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE a = open(path, CREATE_ALWAYS), b = open(other, CREATE_ALWAYS);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(a, "12345", 5, &written, nullptr));
  HANDLE again = open(roundabout, OPEN_EXISTING);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION ia = {}, ib = {}, iagain = {};
  ASSERT_TRUE(GetFileInformationByHandle(a, &ia));
  ASSERT_TRUE(GetFileInformationByHandle(b, &ib));
  ASSERT_TRUE(GetFileInformationByHandle(again, &iagain));
  EXPECT_EQ(ia.dwVolumeSerialNumber, iagain.dwVolumeSerialNumber);
  EXPECT_EQ(ia.nFileIndexLow, iagain.nFileIndexLow);
  EXPECT_EQ(ia.nFileIndexHigh, iagain.nFileIndexHigh);
  EXPECT_FALSE(ia.nFileIndexLow == ib.nFileIndexLow && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber);
  EXPECT_EQ(iagain.nFileSizeLow, 5u);
  EXPECT_EQ(iagain.nFileSizeHigh, 0u);
  EXPECT_EQ(GetFileType(a), (DWORD)FILE_TYPE_DISK);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(again);
  DeleteFileA(other.c_str());

  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  EXPECT_NE(errors, INVALID_HANDLE_VALUE);
  EXPECT_NE(errors, nullptr);
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), errors);
}

TEST_F(FileTest, DirectoriesAndMissingPaths) {
  std::string sub = Path("sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  DWORD attributes = GetFileAttributesA(sub.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A folder cannot be opened as a file: the trace writer's access-denied rule depends on it.
  HANDLE file = CreateFileA(sub.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

  EXPECT_EQ(GetFileAttributesA(Path("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryA(Path("none\\deeper").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  file = CreateFileA(Path("none\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, HandleCountFollowsOpenHandles) {
  DWORD before = 0, during = 0, after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  HANDLE file = CreateFileA(Path("a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &during));
  CloseHandle(file);
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  if (during == 0) GTEST_SKIP() << "this system does not count handles (Wine reports 0)";
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(after, before);
}

#ifndef _WIN32
// Devices and pipes are written as they are: nothing to truncate, no share locks, and a pipe is
// held by its writer alone, so that its reader sees the end and the writer sees the reader go.
struct DeviceCase {
  const char* name;
  const char* path;
  DWORD creation;
  DWORD writeError;  // 0: the write succeeds
};

const DeviceCase kDeviceCases[] = {
    {"NullCreatedAlways", "/dev/null", CREATE_ALWAYS, 0},
    {"NullTruncatedExisting", "/dev/null", TRUNCATE_EXISTING, 0},
    {"FullSaysTheDiskIsFull", "/dev/full", CREATE_ALWAYS, ERROR_DISK_FULL},
};

class DeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTest, OpensAndWrites) {
  const DeviceCase& c = GetParam();
  HANDLE file = CreateFileA(c.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_EQ(GetFileType(file), (DWORD)FILE_TYPE_CHAR);
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, "frame", 5, &written, nullptr);
  if (c.writeError == 0) {
    EXPECT_TRUE(wrote);
    EXPECT_EQ(written, 5u);
  } else {
    EXPECT_FALSE(wrote);
    EXPECT_EQ(GetLastError(), c.writeError);
  }
  // A second writer of the same device is no sharing violation.
  HANDLE second = CreateFileA(c.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  CloseHandle(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceTest, ::testing::ValuesIn(kDeviceCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

class FifoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    snprintf(name, sizeof(name), "lvp-fifo-test-%u", (unsigned)GetCurrentProcessId());
    m_path = name;
    unlink(m_path.c_str());
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
  }
  void TearDown() override { unlink(m_path.c_str()); }
  std::string m_path;
};

TEST_F(FifoTest, ReaderSeesTheBytesAndTheEnd) {
  std::string got;
  std::thread reader([&] {
    const int fd = open(m_path.c_str(), O_RDONLY);
    char buffer[16];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) got.append(buffer, (size_t)n);
    close(fd);
  });
  HANDLE file = CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_EQ(GetFileType(file), (DWORD)FILE_TYPE_PIPE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "frames", 6, &written, nullptr));
  CloseHandle(file);
  reader.join();  // ends only when the writer's handle was the pipe's last writer
  EXPECT_EQ(got, "frames");
}

TEST_F(FifoTest, WriterSeesTheReaderGo) {
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  std::thread reader([&] { close(open(m_path.c_str(), O_RDONLY)); });
  HANDLE file = CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  reader.join();
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(file, "frames", 6, &written, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_DATA);
  CloseHandle(file);
  signal(SIGPIPE, previous);
}
#endif

}  // namespace
