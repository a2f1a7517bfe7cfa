// The trace log: nothing at all with the shipped options word; with output bits on, the line
// formats, prefixes, file writer rules and the sink shared by the modules of a process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "diag/names.h"
#include "diag/trace.h"
#include "tests/diag/trace/trace_fixture.h"

namespace {

// ---- the shipped options word -------------------------------------------------------------------

TEST_F(TraceFileTest, ShippedOptionsEmitNothingAndCreateNothing) {
  static_assert(kTraceOptions == 0, "this program ships with every trace output off");
  DWORD handlesBefore = 0, handlesAfter = 0;
  BOOL counted = GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
  TracePrint("\n%s.Test: %d", "CShipped", 1);
  TraceLine("\nline");
  {
    CStopwatch watch("\nreport %s", -1);
  }
  Sleep(600);  // a timer, had one been made, would have written by now
  if (counted && GetProcessHandleCount(GetCurrentProcess(), &handlesAfter)) {
    EXPECT_EQ(handlesAfter, handlesBefore);
  }
  EXPECT_FALSE(Exists(kTracePath));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, MappingName().c_str()), nullptr);
  ReleaseTraceSink();
  EXPECT_FALSE(Exists(kTracePath));
  // Without the master switch result codes have no names.
  EXPECT_STREQ(GetResultCodeName(E_FAIL), "");
  EXPECT_STREQ(GetResultCodeName((HRESULT)0x80072746), "");
}

// ---- exact file contents (file bit only) ----------------------------------------------------------

struct ContentCase {
  const char* name;
  std::string (*trace)(const CTraceProbe& probe);  // returns what the file must hold after the mark
};

std::string Text(int count, char c) { return std::string((size_t)count, c); }

const ContentCase kContentCases[] = {
    {"NewLineStartsLineAndTextContinues",
     [](const CTraceProbe& p) {
       p.Print("\nabc");
       p.Print("abc");
       p.Print("\n\n%s.%s: %d", "CLive", "Receive", 7);
       return std::string("\r\nabcabc\r\n\r\nCLive.Receive: 7");
     }},
    {"LineEndsBecomeCrLf",
     [](const CTraceProbe& p) {
       p.Line("\none\ntwo\rthree\r\nfour");
       p.Line("\r\n");
       return std::string("\r\none\r\ntwo\r\nthree\r\nfour\r\n");
     }},
    {"MicrosoftFormatDialect",
     [](const CTraceProbe& p) {
       p.Print("\n%I64d %S", (LONGLONG)1 << 40, OLESTR("wide"));
       return std::string("\r\n1099511627776 wide");
     }},
    {"LongMessageIsCut",
     [](const CTraceProbe& p) {
       std::string text = Text(3000, 'a');
       p.Print("\n%s", text.c_str());
       // 2047 characters of message, "\n" among them; the line, "\r\n" and the rest, is cut to 2047.
       return "\r\n" + Text(2045, 'a');
     }},
    {"ManyLineFeedsAreCutToThePrefix",
     [](const CTraceProbe& p) {
       p.Print("%s", (Text(30, '\n') + "z").c_str());
       std::string breaks;
       for (int i = 0; i < 24; i++) breaks += "\r\n";
       return breaks + "z";
     }},
    {"NullFormatIsIgnored",
     [](const CTraceProbe& p) {
       p.Print(nullptr);
       p.Line(nullptr);
       p.Print("\nafter");
       return std::string("\r\nafter");
     }},
};

class TraceContentTest : public TraceFileTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(TraceContentTest, FileHoldsTheLines) {
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  std::string expected = GetParam().trace(*module.operator->());
  module->Release();  // writes what is pending
  EXPECT_EQ(ReadFile(kTracePath), kMark + expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceContentTest, ::testing::ValuesIn(kContentCases),
                         [](const ::testing::TestParamInfo<ContentCase>& i) { return std::string(i.param.name); });

// ---- file writer rules ----------------------------------------------------------------------------

TEST_F(TraceFileTest, ExistingFileIsAppendedWithoutMark) {
  WriteFile(kTracePath, "old\r\n");
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->Print("\nnew");
  module->Release();
  module->Print("\nagain");  // a released module attaches again
  module->Release();
  EXPECT_EQ(ReadFile(kTracePath), "old\r\n\r\nnew\r\nagain");
}

TEST_F(TraceFileTest, FolderOfTheFileNameTakesTheFile) {
  ASSERT_TRUE(CreateDirectoryW(kTracePath, nullptr));
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->Print("\ninside");
  module->Release();
  EXPECT_EQ(ReadFile(kNestedPath), kMark + "\r\ninside");
  EXPECT_NE(GetFileAttributesW(kTracePath) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(TraceFileTest, TimerWritesWithoutRelease) {
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->Print("\ntimed");
  EXPECT_TRUE(WaitForText(kTracePath, "\r\ntimed", 5000));
  module->Print("\nsecond");
  EXPECT_TRUE(WaitForText(kTracePath, "\r\ntimed\r\nsecond", 5000));
  module->Release();
  EXPECT_EQ(ReadFile(kTracePath), kMark + "\r\ntimed\r\nsecond");
}

TEST_F(TraceFileTest, LockedFileIsRetriedForASecond) {
  WriteFile(kTracePath, "");
  HANDLE locked = CreateFileW(kTracePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->Print("\nwaited");
  // The clock starts before the unlocker, so a slow module load cannot eat into the wait.
  DWORD start = GetTickCount();
  std::thread unlock([locked] {
    Sleep(300);
    CloseHandle(locked);
  });
  module->Release();
  DWORD took = GetTickCount() - start;
  unlock.join();
  EXPECT_EQ(ReadFile(kTracePath), kMark + "\r\nwaited");
  EXPECT_GE(took, 250u);
}

TEST_F(TraceFileTest, FileLockedLongerThanASecondDropsTheBatch) {
  WriteFile(kTracePath, "");
  HANDLE locked = CreateFileW(kTracePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->Print("\nlost");
  DWORD start = GetTickCount();
  module->Release();
  DWORD took = GetTickCount() - start;
  CloseHandle(locked);
  EXPECT_GE(took, 900u);
  module->Print("\nkept");
  module->Release();
  EXPECT_EQ(ReadFile(kTracePath), kMark + "\r\nkept");
}

// ---- stamps ---------------------------------------------------------------------------------------

const char kStamp[] = "\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3}: ";

TEST_F(TraceFileTest, TimeStampsAndPauseLine) {
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_STAMPED));
  module->Print("\nabc");
  module->Print("abc");
  module->Print("\nnext");
  Sleep(200);
  module->Print("\nlate");
  module->Release();
  std::string s = kStamp;
  std::regex expected(kMark + "\r\n" + s + "abcabc\r\n" + s + "next\r\n\r\n" + s + "late");
  std::string text = ReadFile(kTracePath);
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  // The first stamp is the time of day.
  SYSTEMTIME now;
  GetLocalTime(&now);
  int hours = atoi(text.c_str() + kMark.size() + 2);
  EXPECT_TRUE(hours == now.wHour || (hours + 1) % 24 == now.wHour) << text;
}

TEST_F(TraceFileTest, StopwatchReportsAboveItsThreshold) {
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_FILE));
  module->TimeSleep("\nwaited %s", 10, 40);
  module->TimeSleep("\nquick %s", 60000, 0);
  module->Release();
  std::string text = ReadFile(kTracePath);
  EXPECT_TRUE(std::regex_match(text, std::regex(kMark + "\r\nwaited 0[4-9]\\dms"))) << text;
}

// Debugger output: natively the platform appends it to the file LVP_DEBUG_OUTPUT names; on
// Windows it arrives as the debug-print exception, which a vectored handler sees first.
class CDebugCapture {
 public:
  CDebugCapture();
  ~CDebugCapture();
  std::string Text();

 private:
#ifdef _WIN32
  static LONG CALLBACK OnException(EXCEPTION_POINTERS* info);
  static std::string s_text;
  void* m_hHandler;
#else
  std::string m_path;
#endif
};

#ifdef _WIN32
std::string CDebugCapture::s_text;
CDebugCapture::CDebugCapture() {
  s_text.clear();
  m_hHandler = AddVectoredExceptionHandler(1, OnException);
}
CDebugCapture::~CDebugCapture() { RemoveVectoredExceptionHandler(m_hHandler); }
LONG CALLBACK CDebugCapture::OnException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  s_text += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  return EXCEPTION_CONTINUE_EXECUTION;
}
std::string CDebugCapture::Text() { return s_text; }
#else
CDebugCapture::CDebugCapture() {
  char path[64];
  snprintf(path, sizeof(path), "debug-output-%u.txt", (unsigned)GetCurrentProcessId());
  m_path = path;
  remove(m_path.c_str());
  setenv("LVP_DEBUG_OUTPUT", m_path.c_str(), 1);
}
CDebugCapture::~CDebugCapture() {
  unsetenv("LVP_DEBUG_OUTPUT");
  remove(m_path.c_str());
}
std::string CDebugCapture::Text() {
  std::string text;
  if (FILE* f = fopen(m_path.c_str(), "rb")) {
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) text.append(chunk, n);
    fclose(f);
  }
  return text;
}
#endif

TEST_F(TraceFileTest, EveryPrefixAndTheDebugger) {
  CProbeModule module;
  ASSERT_TRUE(module.Load(LVP_PROBE_EVERYTHING));
  CDebugCapture debug;
  module->Print("\n%s", "all");
  module->Print(" more");
  module->Release();
  char thread[16];
  snprintf(thread, sizeof(thread), "%08x: ", (unsigned)GetCurrentThreadId());
  // Time of day, the handle count in four places or more, the thread.
  std::string line = "\r\n" + std::string(kStamp) + "[ -]*\\d+ " + thread + "all";
  std::string text = ReadFile(kTracePath);
  EXPECT_TRUE(std::regex_match(text, std::regex(kMark + line + " more"))) << text;
  std::string debugText = debug.Text();
  EXPECT_TRUE(std::regex_match(debugText, std::regex(line + " more"))) << debugText;
}

// ---- two modules, one sink ------------------------------------------------------------------------

// Reads the shared word through a handle of the test's own, which keeps the block alive.
class CSharedBlock {
 public:
  explicit CSharedBlock(const std::string& name) {
    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CSharedWord), name.c_str());
    m_pView = m_hMapping != nullptr ? static_cast<CSharedWord*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  }
  ~CSharedBlock() {
    if (m_pView != nullptr) UnmapViewOfFile(m_pView);
    if (m_hMapping != nullptr) CloseHandle(m_hMapping);
  }
  bool Valid() const { return m_pView != nullptr; }
  void* Sink() const { return m_pView->sink; }
  LONG Spin() const { return m_pView->spin; }

 private:
  HANDLE m_hMapping;
  CSharedWord* m_pView;
};

TEST_F(TraceFileTest, TwoModulesShareOneSink) {
  CSharedBlock shared(MappingName());
  ASSERT_TRUE(shared.Valid());
  EXPECT_EQ(shared.Sink(), nullptr);
  CProbeModule a, b;
  ASSERT_TRUE(a.Load(LVP_PROBE_FILE));
  ASSERT_TRUE(b.Load(LVP_PROBE_FILE_B));
  ASSERT_NE(a.operator->(), b.operator->());  // two copies of the code

  a->Print("\nfrom A");
  void* sink = shared.Sink();
  EXPECT_NE(sink, nullptr);
  b->Print("\nfrom B");
  EXPECT_EQ(shared.Sink(), sink);
  EXPECT_EQ(shared.Spin(), 0);
  EXPECT_TRUE(WaitForText(kTracePath, "\r\nfrom A\r\nfrom B", 5000));

  // A made the timer; unloading A takes it away, and B's next line makes another.
  a.Unload();
  EXPECT_EQ(shared.Sink(), sink);
  b->Print("\nB alone");
  EXPECT_TRUE(WaitForText(kTracePath, "\r\nfrom B\r\nB alone", 5000));
  b.Unload();
  EXPECT_EQ(shared.Sink(), nullptr);
  EXPECT_EQ(ReadFile(kTracePath), kMark + "\r\nfrom A\r\nfrom B\r\nB alone");
}

// A module of another layout number reads another sink: neither ever sees the other's.
TEST_F(TraceFileTest, ModulesOfTwoLayoutsKeepTheirOwnSinks) {
  CSharedBlock ours(MappingName());
  CSharedBlock other(MappingName(322));
  ASSERT_TRUE(ours.Valid());
  ASSERT_TRUE(other.Valid());
  CProbeModule a, c;
  ASSERT_TRUE(a.Load(LVP_PROBE_FILE));
  ASSERT_TRUE(c.Load(LVP_PROBE_LAYOUT_322));
  EXPECT_EQ(a->layout, kTraceLayoutNumber);
  EXPECT_EQ(c->layout, 322);
  EXPECT_NE(kTraceLayoutNumber, 322) << "our sink carries the file path: a layout of its own";

  a->Print("\nfrom ours");
  c->Print("\nfrom 322");
  EXPECT_NE(ours.Sink(), nullptr);
  EXPECT_NE(other.Sink(), nullptr);
  EXPECT_NE(ours.Sink(), other.Sink());
  // Both sinks append to the one file; a writer that finds it open waits for the other.
  EXPECT_TRUE(WaitForText(kTracePath, "\r\nfrom ours", 5000));
  EXPECT_TRUE(WaitForText(kTracePath, "\r\nfrom 322", 5000));

  void* sink = ours.Sink();
  c.Unload();
  EXPECT_EQ(other.Sink(), nullptr);
  EXPECT_EQ(ours.Sink(), sink);
  a->Print("\nours again");
  EXPECT_TRUE(WaitForText(kTracePath, "\r\nours again", 5000));
  a.Unload();
  EXPECT_EQ(ours.Sink(), nullptr);
}

TEST_F(TraceFileTest, LastModuleReleasingRemovesTheBlock) {
  {
    CProbeModule a, b;
    ASSERT_TRUE(a.Load(LVP_PROBE_FILE));
    ASSERT_TRUE(b.Load(LVP_PROBE_FILE_B));
    a->Print("\none");
    b->Print("\ntwo");
    HANDLE open = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName().c_str());
    EXPECT_NE(open, nullptr);
    if (open != nullptr) CloseHandle(open);
    b->Release();
    a->Print("\nthree");  // A's share keeps the sink
    a->Release();
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName().c_str()), nullptr);
  }
  EXPECT_EQ(ReadFile(kTracePath), kMark + "\r\none\r\ntwo\r\nthree");
}

}  // namespace
