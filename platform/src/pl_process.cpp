// Process and thread identity, debugger output (see pl_process.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }
DWORD GetCurrentThreadId(void) { return (DWORD)syscall(SYS_gettid); }

void OutputDebugStringA(LPCSTR text) {
  const char* target = getenv("LVP_DEBUG_OUTPUT");
  if (text == nullptr || target == nullptr || *target == 0) return;
  size_t length = strlen(text);
  if (strcmp(target, "stderr") == 0) {
    fwrite(text, 1, length, stderr);
    return;
  }
  // One write of an O_APPEND descriptor keeps concurrent messages whole.
  int fd = open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t written = write(fd, text, length);
  (void)written;
  close(fd);
}

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  char* narrow = static_cast<char*>(malloc((size_t)bytes));
  if (narrow == nullptr) return;
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, bytes, nullptr, nullptr);
  OutputDebugStringA(narrow);
  free(narrow);
}

}  // extern "C"
