// Files and directories of the native layer (see pl_file.h).
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- paths -------------------------------------------------------------------------------------

// mkdir -p of a drive's folder: a Windows drive root always exists.
void EnsureFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

std::string Utf8FromWide(LPCWSTR text) {
  if (text == nullptr) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  out.resize((size_t)bytes - 1);
  return out;
}

// ---- errors ------------------------------------------------------------------------------------

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EPIPE: return ERROR_NO_DATA;  // the reader of a pipe has gone, as Windows says it
    default: return ERROR_GEN_FAILURE;
  }
}

// A missing name in an existing folder is "file not found"; a missing folder on the way is
// "path not found", as Windows tells them apart.
DWORD MissingError(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  return stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                 : ERROR_PATH_NOT_FOUND;
}

DWORD ErrorOfPath(int error, const std::string& path) {
  return error == ENOENT ? MissingError(path) : Win32ErrorFromErrno(error);
}

template <class R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

// ---- share modes -------------------------------------------------------------------------------
// Every handle holds a read lock on one byte per access it has and one byte per sharing it denies,
// far beyond any real data. An open conflicts when another handle holds the opposite byte.
enum AccessKind { kRead, kWrite, kDelete, kAccessKinds };
const off_t kLockBase = (off_t)0x7FFFFFFF00000000LL;
off_t HoldsByte(int kind) { return kLockBase + kind; }
off_t DeniesByte(int kind) { return kLockBase + kAccessKinds + kind; }

struct flock ByteLock(short type, off_t byte) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

// Testing for a write lock finds a lock of either kind held through another handle.
bool OtherHolds(int fd, off_t byte) {
  struct flock lock = ByteLock(F_WRLCK, byte);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool Hold(int fd, off_t byte) {
  struct flock lock = ByteLock(F_RDLCK, byte);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

struct CShareRequest {
  bool access[kAccessKinds];
  bool shares[kAccessKinds];
};

CShareRequest ShareRequestOf(DWORD access, DWORD share) {
  bool all = (access & GENERIC_ALL) != 0;
  return CShareRequest{{all || (access & GENERIC_READ) != 0, all || (access & GENERIC_WRITE) != 0,
                        all || (access & DELETE) != 0},
                       {(share & FILE_SHARE_READ) != 0, (share & FILE_SHARE_WRITE) != 0,
                        (share & FILE_SHARE_DELETE) != 0}};
}

// The check and the taking of the locks are not one atomic step between processes; within a
// process the mutex makes them one.
std::mutex& ShareLock() { return PlLasting<std::mutex>(); }

bool ShareConflicts(int fd, const CShareRequest& r) {
  for (int k = 0; k < kAccessKinds; k++) {
    if (r.access[k] && OtherHolds(fd, DeniesByte(k))) return true;
    if (!r.shares[k] && OtherHolds(fd, HoldsByte(k))) return true;
  }
  return false;
}

void TakeShareLocks(int fd, const CShareRequest& r) {
  for (int k = 0; k < kAccessKinds; k++) {
    if (r.access[k]) Hold(fd, HoldsByte(k));
    if (!r.shares[k]) Hold(fd, DeniesByte(k));
  }
}

class CPlFile : public CPlObject {
 public:
  explicit CPlFile(int fd) : m_fd(fd) {}
  ~CPlFile() override { close(m_fd); }
  int m_fd;
};

// 100-nanosecond intervals since 1601, from a POSIX time.
FILETIME FileTimeOf(const struct timespec& t) {
  const uint64_t ticks = ((uint64_t)t.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)t.tv_nsec / 100;
  FILETIME f;
  f.dwLowDateTime = (DWORD)ticks;
  f.dwHighDateTime = (DWORD)(ticks >> 32);
  return f;
}

HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD creation) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (existed && creation == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  if (!existed && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING))
    return Fail(MissingError(path), INVALID_HANDLE_VALUE);

  CShareRequest request = ShareRequestOf(access, share);
  // Devices and pipes have no bytes to keep or share: they are opened for exactly the access
  // asked (a writer of a FIFO that also held its read end would never see its reader go), and
  // are neither truncated nor locked.
  const bool regular = !existed || S_ISREG(st.st_mode);
  // Read access is always asked of the system for a file: the share-mode locks need it.
  int flags = O_CLOEXEC;
  if (!regular) {
    flags |= request.access[kWrite] ? (request.access[kRead] ? O_RDWR : O_WRONLY) : O_RDONLY;
  } else {
    flags |= request.access[kWrite] ? O_RDWR : O_RDONLY;
  }
  std::lock_guard<std::mutex> guard(ShareLock());
  // A file is removed after a refused open only if this open made it: another opener may have
  // made it since the look above, and its handle is writing there.
  bool created = false;
  int fd = -1;
  if (!existed) {
    fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      if (creation == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      existed = true;
    }
  }
  if (fd < 0 && existed) fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return Fail(ErrorOfPath(errno, path), INVALID_HANDLE_VALUE);
  if (regular && ShareConflicts(fd, request)) {
    close(fd);
    if (created) unlink(path.c_str());
    return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  bool truncate = regular && existed && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING);
  if (truncate && ftruncate(fd, 0) != 0) {
    DWORD error = Win32ErrorFromErrno(errno);
    close(fd);
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  if (regular) TakeShareLocks(fd, request);
  HANDLE handle = PlHandleInsert(std::make_shared<CPlFile>(fd));
  SetLastError(existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

BOOL DeletePath(const std::string& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(ErrorOfPath(errno, path), FALSE);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  std::lock_guard<std::mutex> guard(ShareLock());
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    bool denied = OtherHolds(fd, DeniesByte(kDelete));
    close(fd);
    if (denied) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  if (unlink(path.c_str()) != 0) return Fail(ErrorOfPath(errno, path), FALSE);
  return TRUE;
}

DWORD AttributesOf(const std::string& path) {
  struct stat st;
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  if (stat(path.c_str(), &st) != 0) return Fail(ErrorOfPath(errno, path), INVALID_FILE_ATTRIBUTES);
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL MakeDirectory(const std::string& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (mkdir(path.c_str(), 0777) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno), FALSE);
  }
  return TRUE;
}

BOOL RemoveFolder(const std::string& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (rmdir(path.c_str()) != 0) return Fail(ErrorOfPath(errno, path), FALSE);
  return TRUE;
}

std::shared_ptr<CPlFile> FileOf(HANDLE handle) { return PlHandleObject<CPlFile>(handle); }

}  // namespace

std::string PlDriveRoot() {
  if (const char* root = getenv("LVP_DRIVE_ROOT"); root != nullptr && *root != 0) return root;
  if (const char* data = getenv("XDG_DATA_HOME"); data != nullptr && *data != 0)
    return std::string(data) + "/livevp/drives";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/livevp/drives";
}

std::string PlNativePath(const char* windowsPath) {
  if (windowsPath == nullptr || *windowsPath == 0) return std::string();
  std::string path(windowsPath);
  bool rootOfDrive = path[0] == '\\';  // "\dir": the root of the current drive, taken as c:
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.compare(0, 2, "//") == 0) return std::string();  // no network shares here
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (!drive && !rootOfDrive) return path;  // native or relative paths stay as they are
  std::string letter(1, drive ? (char)(path[0] | 0x20) : 'c');
  std::string folder = PlDriveRoot() + "/" + letter;
  EnsureFolder(folder);
  std::string rest = drive ? path.substr(2) : path;
  if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
  return rest == "/" ? folder : folder + rest;
}

extern "C" {

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                   HANDLE) {
  return OpenFile(PlNativePath(Utf8FromWide(name).c_str()), access, share, creation);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                   HANDLE) {
  return OpenFile(PlNativePath(name), access, share, creation);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read != nullptr) *read = 0;
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FALSE;
  if (overlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (buffer == nullptr && toRead != 0) return Fail(ERROR_NOACCESS, FALSE);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->m_fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno == EBADF ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno), FALSE);
    if (n == 0) break;
    done += (DWORD)n;
  }
  if (read != nullptr) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written != nullptr) *written = 0;
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FALSE;
  if (overlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (buffer == nullptr && toWrite != 0) return Fail(ERROR_NOACCESS, FALSE);
  int mode = fcntl(f->m_fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return Fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(f->m_fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written != nullptr) *written = done;
      return Fail(Win32ErrorFromErrno(errno), FALSE);
    }
    done += (DWORD)n;
  }
  if (written != nullptr) *written = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  // Without a high part the distance is a signed 32-bit number.
  int64_t offset = distanceHigh != nullptr ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distance)
                                           : (int64_t)distance;
  off_t base = lseek(f->m_fd, 0, kWhence[method]);
  if (base < 0 || (int64_t)base + offset < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  off_t position = lseek(f->m_fd, (off_t)((int64_t)base + offset), SEEK_SET);
  if (position < 0) return Fail(Win32ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (distanceHigh != nullptr) {
    *distanceHigh = (LONG)((uint64_t)position >> 32);
  } else if ((uint64_t)position > 0xFFFFFFFEull) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  SetLastError(0);  // a position of 0xFFFFFFFF with a high part is told apart by the error
  return (DWORD)position;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->m_fd, &st) != 0) return Fail(Win32ErrorFromErrno(errno), INVALID_FILE_SIZE);
  if (sizeHigh != nullptr) *sizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
  SetLastError(0);
  return (DWORD)st.st_size;
}

BOOL SetEndOfFile(HANDLE file) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FALSE;
  off_t position = lseek(f->m_fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(f->m_fd, position) != 0)
    return Fail(errno == EBADF || errno == EINVAL ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FALSE;
  if (fsync(f->m_fd) != 0) return Fail(Win32ErrorFromErrno(errno), FALSE);
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  // Duplicates, so that closing a standard handle leaves the process's own descriptors alone;
  // a process started without one of them has no handle for it (null, as on Windows).
  auto handleOf = [](int fd) -> HANDLE {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return copy < 0 ? nullptr : PlHandleInsert(std::make_shared<CPlFile>(copy));
  };
  static const HANDLE kHandles[3] = {handleOf(0), handleOf(1), handleOf(2)};
  if (which == STD_INPUT_HANDLE) return kHandles[0];
  if (which == STD_OUTPUT_HANDLE) return kHandles[1];
  if (which == STD_ERROR_HANDLE) return kHandles[2];
  return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
}

DWORD GetFileType(HANDLE file) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->m_fd, &st) != 0) return Fail(Win32ErrorFromErrno(errno), (DWORD)FILE_TYPE_UNKNOWN);
  SetLastError(0);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  std::shared_ptr<CPlFile> f = FileOf(file);
  if (!f) return FALSE;
  if (information == nullptr) return Fail(ERROR_NOACCESS, FALSE);
  struct stat st;
  if (fstat(f->m_fd, &st) != 0) return Fail(Win32ErrorFromErrno(errno), FALSE);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Fail(ERROR_INVALID_FUNCTION, FALSE);
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  information->dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  information->ftCreationTime = FileTimeOf(st.st_ctim);
  information->ftLastAccessTime = FileTimeOf(st.st_atim);
  information->ftLastWriteTime = FileTimeOf(st.st_mtim);
  information->dwVolumeSerialNumber = (DWORD)((uint64_t)st.st_dev ^ ((uint64_t)st.st_dev >> 32));
  information->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
  information->nFileSizeLow = (DWORD)st.st_size;
  information->nNumberOfLinks = (DWORD)st.st_nlink;
  information->nFileIndexHigh = (DWORD)((uint64_t)st.st_ino >> 32);
  information->nFileIndexLow = (DWORD)st.st_ino;
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) { return DeletePath(PlNativePath(Utf8FromWide(name).c_str())); }
BOOL DeleteFileA(LPCSTR name) { return DeletePath(PlNativePath(name)); }
DWORD GetFileAttributesW(LPCWSTR name) { return AttributesOf(PlNativePath(Utf8FromWide(name).c_str())); }
DWORD GetFileAttributesA(LPCSTR name) { return AttributesOf(PlNativePath(name)); }
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) { return MakeDirectory(PlNativePath(Utf8FromWide(name).c_str())); }
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) { return MakeDirectory(PlNativePath(name)); }
BOOL RemoveDirectoryW(LPCWSTR name) { return RemoveFolder(PlNativePath(Utf8FromWide(name).c_str())); }
BOOL RemoveDirectoryA(LPCSTR name) { return RemoveFolder(PlNativePath(name)); }

}  // extern "C"
