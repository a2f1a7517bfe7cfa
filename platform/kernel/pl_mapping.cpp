// Named file mappings of the native layer (see pl_mapping.h).
//
// A segment starts with one header page of ours; views map the pages after it. The header
// counts the processes that use the segment, so the last one removes its name, and records
// its creator, so a segment whose creator died (and which may hold addresses of a dead
// process) is never joined.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const uint32_t kSegmentMagic = 0x4C56504Du;  // "MPVL"
const size_t kAllocationGranularity = 65536;

struct CSegmentHeader {
  uint32_t magic;
  int32_t users;  // processes holding the segment; changed atomically
  int32_t creatorPid;
  uint32_t reserved;
  uint64_t creatorStart;
  uint64_t size;
};

size_t PageSize() { return (size_t)sysconf(_SC_PAGESIZE); }

// Start time of a process in clock ticks since boot; 0 when it does not exist.
uint64_t ProcessStart(int pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (f == nullptr) return 0;
  char text[1024];
  size_t n = fread(text, 1, sizeof(text) - 1, f);
  fclose(f);
  text[n] = 0;
  // Field 22; the command name (field 2) may hold blanks and parentheses, so count from its end.
  const char* p = strrchr(text, ')');
  unsigned long long start = 0;
  for (int field = 2; p != nullptr && field < 22; field++) p = strchr(p + 1, ' ');
  if (p != nullptr) sscanf(p + 1, "%llu", &start);
  return start;
}

bool CreatorAlive(const CSegmentHeader* h) {
  return h->creatorPid > 0 && ProcessStart(h->creatorPid) == h->creatorStart;
}

// POSIX names are short and flat: two 64-bit FNV-1a hashes of the object name stand for it.
std::string SegmentName(const std::string& name) {
  uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  for (unsigned char c : name) {
    a = (a ^ c) * 0x100000001b3ull;
    b = (b ^ (unsigned char)~c) * 0x100000001b3ull;
  }
  char text[48];
  snprintf(text, sizeof(text), "/lvp.%016llx%016llx", (unsigned long long)a, (unsigned long long)b);
  return text;
}

std::recursive_mutex& Lock() { return PlLasting<std::recursive_mutex>(); }

class CSection;
struct CNamedSections {
  std::map<std::string, std::weak_ptr<CSection>> sections;
};
std::map<std::string, std::weak_ptr<CSection>>& Named() { return PlLasting<CNamedSections>().sections; }

class CSection {
 public:
  CSection(std::string name, std::string segment, int fd, CSegmentHeader* header, bool shared)
      : m_name(std::move(name)), m_segment(std::move(segment)), m_fd(fd), m_pHeader(header), m_bShared(shared) {}
  ~CSection() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!m_name.empty()) {
      auto it = Named().find(m_name);
      if (it != Named().end() && it->second.expired()) Named().erase(it);
    }
    if (m_bShared && __atomic_sub_fetch(&m_pHeader->users, 1, __ATOMIC_SEQ_CST) == 0) shm_unlink(m_segment.c_str());
    munmap(m_pHeader, PageSize());
    close(m_fd);
  }
  uint64_t Size() const { return m_pHeader->size; }
  int Fd() const { return m_fd; }

 private:
  std::string m_name;
  std::string m_segment;
  int m_fd;
  CSegmentHeader* m_pHeader;
  bool m_bShared;  // named: counted in the header's users
};

class CPlMapping : public CPlObject {
 public:
  CPlMapping(std::shared_ptr<CSection> section, bool writable) : m_pSection(std::move(section)), m_bWritable(writable) {}
  std::shared_ptr<CSection> m_pSection;
  bool m_bWritable;
};

// A view outlives the handles of its mapping (the pages stay mapped), but not its name.
struct CView {
  size_t length;
};
struct CViews {
  std::map<const void*, CView> views;
};
std::map<const void*, CView>& Views() { return PlLasting<CViews>().views; }

template <class R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

CSegmentHeader* MapHeader(int fd) {
  void* p = mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<CSegmentHeader*>(p);
}

// Creates a new segment; false with errno when it cannot (EEXIST: the name is taken).
std::shared_ptr<CSection> CreateSegment(const std::string& name, const std::string& segment, uint64_t size) {
  bool named = !name.empty();
  int fd = shm_open(segment.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return nullptr;
  if (!named) shm_unlink(segment.c_str());
  CSegmentHeader* h = nullptr;
  if (ftruncate(fd, (off_t)(PageSize() + size)) != 0 || (h = MapHeader(fd)) == nullptr) {
    int error = errno;
    if (named) shm_unlink(segment.c_str());
    close(fd);
    errno = error;
    return nullptr;
  }
  h->users = 1;
  h->creatorPid = (int32_t)getpid();
  h->creatorStart = ProcessStart(getpid());
  h->size = size;
  __atomic_store_n(&h->magic, kSegmentMagic, __ATOMIC_RELEASE);
  return std::make_shared<CSection>(name, segment, fd, h, named);
}

DWORD Win32ErrorFromShm(int error) {
  switch (error) {
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
    case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_GEN_FAILURE;
  }
}

enum JoinResult { kJoined, kGone, kStale, kError };

// Joins a segment another process made: counts this process among its users.
JoinResult JoinSegment(const std::string& name, const std::string& segment, std::shared_ptr<CSection>* out) {
  int fd = shm_open(segment.c_str(), O_RDWR, 0600);
  if (fd < 0) return errno == ENOENT ? kGone : kError;
  CSegmentHeader* h = MapHeader(fd);
  if (h == nullptr) {
    close(fd);
    return kError;
  }
  JoinResult result = kStale;
  // A creator may still be writing the header; give it a moment.
  for (int tries = 0; tries < 100 && __atomic_load_n(&h->magic, __ATOMIC_ACQUIRE) != kSegmentMagic; tries++) usleep(1000);
  if (__atomic_load_n(&h->magic, __ATOMIC_ACQUIRE) == kSegmentMagic && CreatorAlive(h)) {
    int32_t users = __atomic_load_n(&h->users, __ATOMIC_SEQ_CST);
    while (users > 0 && !__atomic_compare_exchange_n(&h->users, &users, users + 1, false, __ATOMIC_SEQ_CST,
                                                     __ATOMIC_SEQ_CST)) {
    }
    result = users > 0 ? kJoined : kGone;  // no users: its last one is removing it
  }
  if (result != kJoined) {
    munmap(h, PageSize());
    close(fd);
    return result;
  }
  *out = std::make_shared<CSection>(name, segment, fd, h, true);
  return kJoined;
}

// Finds or makes the section of a name; *existed tells which.
std::shared_ptr<CSection> OpenSection(const std::string& name, uint64_t size, bool create, bool* existed) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  *existed = false;
  if (!name.empty()) {
    auto it = Named().find(name);
    if (it != Named().end()) {
      if (std::shared_ptr<CSection> section = it->second.lock()) {
        *existed = true;
        return section;
      }
    }
  }
  // An unnamed section gets a name of its own only for the moment of its creation.
  static uint64_t s_unnamed = 0;
  std::string segment = SegmentName(name.empty() ? std::to_string(getpid()) + "?" + std::to_string(++s_unnamed) : name);
  for (int tries = 0; tries < 100; tries++) {
    std::shared_ptr<CSection> section;
    if (create) {
      section = CreateSegment(name, segment, size);
      if (section) {
        if (!name.empty()) Named()[name] = section;
        return section;
      }
      if (errno != EEXIST) return Fail(Win32ErrorFromShm(errno), nullptr);
    }
    if (name.empty()) continue;
    switch (JoinSegment(name, segment, &section)) {
      case kJoined:
        Named()[name] = section;
        *existed = true;
        return section;
      case kStale:
        shm_unlink(segment.c_str());
        break;
      case kGone:
        if (!create) return Fail(ERROR_FILE_NOT_FOUND, nullptr);
        usleep(1000);
        break;
      case kError:
        return Fail(ERROR_ACCESS_DENIED, nullptr);
    }
  }
  return Fail(ERROR_ACCESS_DENIED, nullptr);
}

// Windows object names may carry a "Local\" or "Global\" namespace; any other backslash names
// a namespace that does not exist.
bool ObjectName(LPCSTR name, std::string* out) {
  std::string n = name != nullptr ? name : "";
  for (const char* prefix : {"Local\\", "Global\\"})
    if (n.compare(0, strlen(prefix), prefix) == 0) n.erase(0, strlen(prefix));
  if (n.find('\\') != std::string::npos) return false;
  *out = n;
  return true;
}

}  // namespace

extern "C" {

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCSTR name) {
  if (file != INVALID_HANDLE_VALUE) return Fail(ERROR_CALL_NOT_IMPLEMENTED, (HANDLE) nullptr);
  DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE) return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
  uint64_t size = ((uint64_t)sizeHigh << 32) | sizeLow;
  if (size == 0) return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
  std::string objectName;
  if (!ObjectName(name, &objectName)) return Fail(ERROR_PATH_NOT_FOUND, (HANDLE) nullptr);
  bool existed = false;
  std::shared_ptr<CSection> section = OpenSection(objectName, size, true, &existed);
  if (!section) return nullptr;
  HANDLE handle = PlHandleInsert(std::make_shared<CPlMapping>(std::move(section), page == PAGE_READWRITE));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name) {
  std::string utf8;
  if (name != nullptr) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return Fail(ERROR_INVALID_NAME, (HANDLE) nullptr);
    utf8.resize((size_t)bytes);
    WideCharToMultiByte(CP_UTF8, 0, name, -1, &utf8[0], bytes, nullptr, nullptr);
  }
  return CreateFileMappingA(file, security, protect, sizeHigh, sizeLow, name != nullptr ? utf8.c_str() : nullptr);
}

HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  std::string objectName;
  if (name == nullptr || *name == 0) return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
  if (!ObjectName(name, &objectName)) return Fail(ERROR_PATH_NOT_FOUND, (HANDLE) nullptr);
  bool existed = false;
  std::shared_ptr<CSection> section = OpenSection(objectName, 0, false, &existed);
  if (!section) return nullptr;
  return PlHandleInsert(std::make_shared<CPlMapping>(std::move(section), (access & FILE_MAP_WRITE) != 0));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  std::shared_ptr<CPlMapping> m = PlHandleObject<CPlMapping>(mapping);
  if (!m) return nullptr;
  bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !m->m_bWritable) return Fail(ERROR_ACCESS_DENIED, (LPVOID) nullptr);
  uint64_t offset = ((uint64_t)offsetHigh << 32) | offsetLow;
  uint64_t size = m->m_pSection->Size();
  if (offset % kAllocationGranularity != 0) return Fail(ERROR_MAPPED_ALIGNMENT, (LPVOID) nullptr);
  if (offset >= size || bytes > size - offset) return Fail(ERROR_ACCESS_DENIED, (LPVOID) nullptr);
  size_t length = bytes != 0 ? bytes : (size_t)(size - offset);
  int prot = PROT_READ | (write ? PROT_WRITE : 0);
  void* p = mmap(nullptr, length, prot, MAP_SHARED, m->m_pSection->Fd(), (off_t)(PageSize() + offset));
  if (p == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY, (LPVOID) nullptr);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Views()[p] = CView{length};
  return p;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  size_t length;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = Views().find(address);
    if (it == Views().end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
    length = it->second.length;
    Views().erase(it);
  }
  munmap(const_cast<void*>(address), length);
  return TRUE;
}

}  // extern "C"
