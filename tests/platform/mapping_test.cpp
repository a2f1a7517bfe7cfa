// Named file mappings over the paging file, as the trace log shares its sink through one.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string UniqueName(const char* what) {
  char name[96];
  snprintf(name, sizeof(name), "%08X.lvp-mapping-test.%s/c:/x.txt", (unsigned)GetCurrentProcessId(), what);
  return name;
}

TEST(MappingTest, SecondCreateOpensTheSameMemory) {
  std::string name = UniqueName("shared");
  HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE second = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);

  LONG* a = static_cast<LONG*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 8));
  LONG* b = static_cast<LONG*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 8));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a[0], 0);  // paging-file sections start zeroed
  EXPECT_EQ(InterlockedIncrement(&a[1]), 1);
  EXPECT_EQ(InterlockedIncrement(&b[1]), 2);
  a[0] = 0x12345678;
  EXPECT_EQ(b[0], 0x12345678);
  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_FALSE(UnmapViewOfFile(a));
  EXPECT_TRUE(UnmapViewOfFile(b));
  CloseHandle(first);
  CloseHandle(second);
}

TEST(MappingTest, LastHandleTakesTheNameAndViewsKeepTheirPages) {
  std::string name = UniqueName("lifetime");
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
  ASSERT_NE(mapping, nullptr);
  HANDLE second = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  LONG* view = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8));
  ASSERT_NE(view, nullptr);
  view[0] = 42;
  CloseHandle(mapping);

  // One handle left: the name still opens the same memory.
  HANDLE again = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  LONG* seen = static_cast<LONG*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 8));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen[0], 42);
  UnmapViewOfFile(seen);
  CloseHandle(again);
  CloseHandle(second);

  // No handle left: the view still works, the name is gone.
  view[1] = 7;
  EXPECT_EQ(view[0] + view[1], 49);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // made anew
  LONG* fresh = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh[0], 0);
  UnmapViewOfFile(fresh);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST(MappingTest, RejectsBadRequests) {
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, UniqueName("empty").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  HANDLE readOnly = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 8, UniqueName("ro").c_str());
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(readOnly);
  // A backslash names an object namespace, which does not exist.
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, "lvp\\no such namespace"), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace
