// Process and thread identity, debugger output (see pl_process.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Environment names compare without regard to case, as on Windows.
const char* FindVariable(const std::string& name) {
  // An exact match wins, so of two variables that differ only in case the one spelled as asked is
  // found.
  if (const char* value = getenv(name.c_str())) return value;
  // The '=' required right after the name keeps PATH from matching PATHEXT. The first entry that
  // fits is taken.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (strncasecmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=')
      return *entry + name.size() + 1;
  return nullptr;
}

// A %NAME% that names no variable stays as written, and the scan goes on after it.
std::string Expand(const std::string& source) {
  std::string out;
  for (size_t i = 0; i < source.size();) {
    // npos covers both an ordinary character and a '%' with no partner; either is copied as it is.
    const size_t close = source[i] == '%' ? source.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += source[i++];
      continue;
    }
    // For "%%" the name would be empty, so no lookup is made and both characters are kept.
    // Inserted values are not expanded again.
    const char* value = close > i + 1 ? FindVariable(source.substr(i + 1, close - i - 1)) : nullptr;
    out += value != nullptr ? std::string(value) : source.substr(i, close + 1 - i);
    // The closing '%' is used up even when the name is unknown: with A unset, "%A%HOME%" comes out
    // unchanged, because HOME has lost its opening '%'.
    i = close + 1;
  }
  return out;
}

std::u16string WideOf(const std::string& text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  std::u16string out(units > 0 ? (size_t)units : 0, u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &out[0], units);
  return out;
}

// Unlike WideOf, this converts up to the terminator, which is counted in bytes and so has to be
// popped off again.
std::string AnsiOf(LPCWSTR text) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? (size_t)bytes : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  if (!out.empty()) out.pop_back();
  return out;
}

template <class Info>
BOOL FillVersion(Info* info) {
  // The caller must fill in the size first. It has to match exactly, so a larger, extended
  // structure is refused and left unwritten.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(Info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Clears everything after the leading size field, so members not set below read as zero.
  memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof(Info) - sizeof(DWORD));
  // The version is fixed at 6.1, build 7601, and does not depend on the host system.
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}

}  // namespace

extern "C" {

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }
// The kernel's thread number, not a pthread_t; in the main thread it equals the process id.
DWORD GetCurrentThreadId(void) { return (DWORD)syscall(SYS_gettid); }

// The variable is read on each call. Unset or empty drops the message, "stderr" selects that
// stream, and other values are taken as the path of a file to append to.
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
  // The count includes the terminator, so the buffer needs no extra byte and a successful
  // conversion is at least 1.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  char* narrow = static_cast<char*>(malloc((size_t)bytes));
  if (narrow == nullptr) return;
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, bytes, nullptr, nullptr);
  OutputDebugStringA(narrow);
  free(narrow);
}

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  const char* value = lpName != nullptr ? getenv(lpName) : nullptr;
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const DWORD length = (DWORD)strlen(value);
  // A buffer that is too small gets nothing, and the result counts the terminator; on success it
  // does not. For "abc", nSize 3 returns 4 and nSize 4 returns 3.
  if (lpBuffer == nullptr || nSize <= length) return length + 1;
  memcpy(lpBuffer, value, length + 1);
  return length;
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (lpName == nullptr || *lpName == 0 || strchr(lpName, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable, while an empty string sets it to empty. Bad names were
  // refused above, so what fails here is reported as lack of memory.
  if ((lpValue != nullptr ? setenv(lpName, lpValue, 1) : unsetenv(lpName)) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  if (lpSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string out = Expand(lpSrc);
  // Counts the terminator and is returned whether or not the text was copied. The caller sees that
  // the buffer was too small by a result above nSize; the buffer is then untouched.
  const DWORD needed = (DWORD)out.size() + 1;
  if (lpDst != nullptr && nSize >= needed) memcpy(lpDst, out.c_str(), needed);
  return needed;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (lpSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string out = WideOf(Expand(AnsiOf(lpSrc)));
  const DWORD needed = (DWORD)out.size() + 1;
  // needed and nSize count UTF-16 units, so the copy has to scale to bytes.
  if (lpDst != nullptr && nSize >= needed) memcpy(lpDst, out.c_str(), needed * sizeof(char16_t));
  return needed;
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) { return FillVersion(lpVersionInformation); }
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) { return FillVersion(lpVersionInformation); }

}  // extern "C"
