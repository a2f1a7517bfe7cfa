// Resources of the native layer (see pl_resource.h): the .res images embedded as ELF notes, their
// parsing, and the resource and string functions over them.
#include "pl_resource_internal.h"

#include <cerrno>
#include <map>
#include <string>
#include <mutex>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "pl_module_map.h"

namespace {

constexpr uint32_t kNoteType = 0x4C565052;  // "LVPR"
// Limit on the note segments read from one file, added together: 256 MiB.
constexpr size_t kMaxFileResources = 256u << 20;

// Built byte by byte, so p needs no alignment and the value is little-endian on every host.
uint32_t U32(const BYTE* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const BYTE* p) { return (uint16_t)(p[0] | p[1] << 8); }
// Rounds n up to a multiple of a, which must be a power of two: Align(13, 4) is 16, Align(16, 4)
// stays 16.
size_t Align(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// Folds ASCII letters only; other characters must match exactly.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}
// Numbers are compared only when neither side has a name. A name never equals a number, since its
// length differs from that of the empty name.
bool SameId(const CPlResourceId& a, const CPlResourceId& b) {
  return a.name.empty() && b.name.empty() ? a.id == b.id : SameName(a.name, b.name);
}

// A type or name field of a resource header: 0xFFFF and a number, or a terminated string.
bool ReadId(const BYTE* p, size_t end, size_t* pos, CPlResourceId* id) {
  // Each read is checked against end first, and *pos moves only over what was consumed. The bytes
  // FF FF 06 00 give id 6 and advance by 4.
  if (*pos + 2 > end) return false;
  if (U16(p + *pos) == 0xFFFF) {
    if (*pos + 4 > end) return false;
    id->id = U16(p + *pos + 2);
    *pos += 4;
    return true;
  }
  for (;;) {
    if (*pos + 2 > end) return false;
    const char16_t c = U16(p + *pos);
    *pos += 2;
    // An empty string is malformed: an empty name is what marks an id as numeric.
    if (c == 0) return !id->name.empty();
    id->name += c;
  }
}

// Calls fn for each note of ours in a PT_NOTE segment.
template <typename F>
void EachNote(const BYTE* p, size_t size, size_t align, F fn) {
  // Values other than 8, such as 0 or 1, are treated as the usual 4-byte note alignment.
  if (align != 8) align = 4;
  size_t pos = 0;
  while (pos + 12 <= size) {
    const uint32_t nameSize = U32(p + pos), descSize = U32(p + pos + 4), type = U32(p + pos + 8);
    const size_t name = pos + 12;
    // Sizes are compared with the bytes that remain, so a huge value from the note cannot wrap a
    // sum. A note that does not fit ends the scan.
    if (nameSize > size - name) return;
    // Name and descriptor are padded separately. For a note at 0 with a 4-byte name, the
    // descriptor starts at Align(16, align), which is 16 for both alignments.
    const size_t desc = Align(name + nameSize, align);
    if (desc > size || descSize > size - desc) return;
    // The four bytes compared include the terminating zero of "LVP".
    if (type == kNoteType && nameSize == 4 && memcmp(p + name, "LVP", 4) == 0) fn(p + desc, (size_t)descSize);
    pos = Align(desc + descSize, align);
  }
}

// ---- loaded modules --------------------------------------------------------------------------

struct CModuleCache {
  // Guards the map and is also held while a module is parsed, so two threads do not build the same
  // set.
  std::mutex mutex;
  // By module: the first note's address tells a module loaded again at the same place.
  std::map<uintptr_t, std::pair<const BYTE*, std::unique_ptr<CPlResourceSet>>> modules;
};
CModuleCache& Cache() { return PlLasting<CModuleCache>(); }

// The returned set belongs to the cache. Its entries point straight into the module's mapped
// notes, so they can be read only while the module stays loaded.
const CPlResourceSet* LoadedModuleResources(HMODULE module) {
  CPlMappedModule mapped;
  if (!PlFindMappedModule(module, &mapped)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::pair<const BYTE*, size_t>> images;
  for (int i = 0; i < mapped.phnum; ++i) {
    const ElfW(Phdr)& ph = mapped.phdr[i];
    if (ph.p_type == PT_NOTE)
      EachNote(reinterpret_cast<const BYTE*>(mapped.bias + ph.p_vaddr), ph.p_memsz, ph.p_align,
               [&](const BYTE* res, size_t size) { images.emplace_back(res, size); });
  }
  if (images.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  CModuleCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto& slot = cache.modules[mapped.base];
  // A slot that was just created holds null and no set, so it fails this test and gets parsed. It
  // stays that way when parsing fails, and the next call tries again.
  if (slot.first == images[0].first && slot.second) return slot.second.get();
  std::unique_ptr<CPlResourceSet> set(new CPlResourceSet);
  // One malformed image fails the whole module, and the partly filled set is discarded.
  for (const auto& image : images)
    if (!set->AddImage(image.first, image.second)) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
  slot = {images[0].first, std::move(set)};
  return slot.second.get();
}

// ---- files -----------------------------------------------------------------------------------

bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  size_t done = 0;
  // pread may return less than asked, so it is repeated until size is reached. End of file or an
  // error before that fails the read.
  while (done < size) {
    const ssize_t n = pread(fd, static_cast<BYTE*>(buffer) + done, size - done, offset + (off_t)done);
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

// What a data file handle stands for: the HMODULE is the address of this object with bit 0 set.
struct CDataFile {
  std::unique_ptr<CPlResourceSet> resources;
};

}  // namespace

// Entries keep pointers into p, so the image must outlive the set. When this returns false,
// entries read before the bad one remain in the set.
bool CPlResourceSet::AddImage(const BYTE* p, size_t size) {
  size_t pos = 0;
  while (pos + 8 <= size) {
    const uint32_t dataSize = U32(p + pos), headerSize = U32(p + pos + 4);
    // 32 is the smallest header: 8 bytes of sizes, two numeric ids of 4 and 16 fixed bytes.
    // headerSize is checked first so that the last subtraction cannot wrap.
    if (headerSize < 32 || headerSize > size - pos || dataSize > size - pos - headerSize) return false;
    const size_t end = pos + headerSize;
    size_t h = pos + 8;
    CPlResource resource;
    if (!ReadId(p, end, &h, &resource.type) || !ReadId(p, end, &h, &resource.name)) return false;
    // The ids vary in length, so the fixed part starts at the next multiple of 4, counted from the
    // start of the image.
    h = Align(h, 4);
    if (h + 16 > end) return false;
    resource.language = U16(p + h + 6);
    resource.data = p + end;
    resource.size = dataSize;
    // The image starts with an empty entry that marks the 32-bit format.
    if (!(dataSize == 0 && resource.type.name.empty() && resource.type.id == 0)) m_entries.push_back(resource);
    // Data is padded to 4 bytes as well. The leading empty entry has a 32-byte header and no data,
    // so the next one starts at 32.
    pos = Align(end + dataSize, 4);
  }
  return true;
}

// The bytes are moved into the set before parsing, because the entries point into the stored copy.
bool CPlResourceSet::AddOwnedImage(std::vector<BYTE> bytes) {
  m_owned.push_back(std::move(bytes));
  return AddImage(m_owned.back().data(), m_owned.back().size());
}

const CPlResource* CPlResourceSet::Find(const CPlResourceId& type, const CPlResourceId& name, WORD language,
                                        DWORD* error) const {
  // *error is written only when nothing is found. The result points into m_entries and is not the
  // caller's to free.
  bool typeSeen = false;
  const CPlResource* candidates[3] = {};  // neutral, US English, first
  for (const CPlResource& r : m_entries) {
    if (!SameId(r.type, type)) continue;
    typeSeen = true;
    if (!SameId(r.name, name)) continue;
    // A specific language must match exactly, with no fallback; candidates then stays empty and
    // the code below only works out the error.
    if (PRIMARYLANGID(language) != LANG_NEUTRAL) {
      if (r.language == language) return &r;
      continue;
    }
    // For a neutral request the first entry of each kind is kept. With German and then US English
    // present and no neutral entry, the English one is returned.
    if (PRIMARYLANGID(r.language) == LANG_NEUTRAL && candidates[0] == nullptr) candidates[0] = &r;
    if (r.language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) && candidates[1] == nullptr) candidates[1] = &r;
    if (candidates[2] == nullptr) candidates[2] = &r;
  }
  for (const CPlResource* r : candidates)
    if (r != nullptr) return r;
  if (!typeSeen) {
    *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  } else {
    // Reached with nameSeen true only for a specific language, since a neutral request would have
    // filled candidates[2].
    bool nameSeen = false;
    for (const CPlResource& r : m_entries) nameSeen = nameSeen || (SameId(r.type, type) && SameId(r.name, name));
    *error = nameSeen ? ERROR_RESOURCE_LANG_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND;
  }
  return nullptr;
}

CPlResourceId PlResourceIdW(LPCWSTR text) {
  CPlResourceId id;
  // A small integer passed as a pointer must be caught before text is dereferenced.
  if (IS_INTRESOURCE(text)) {
    id.id = (WORD)(ULONG_PTR)text;
    return id;
  }
  if (text[0] == u'#') {
    unsigned value = 0;
    size_t i = 1;
    // Stops once the value passes 0xFFFF, so it cannot overflow however many digits follow. "#123"
    // gives id 123.
    for (; text[i] >= u'0' && text[i] <= u'9' && value <= 0xFFFF; ++i) value = value * 10 + (unsigned)(text[i] - u'0');
    // A bare "#", trailing characters as in "#12a", and values too large as in "#70000" are all
    // kept as names.
    if (text[i] == 0 && i > 1 && value <= 0xFFFF) {
      id.id = (WORD)value;
      return id;
    }
  }
  id.name = text;
  return id;
}

CPlResourceId PlResourceIdA(LPCSTR text) {
  if (IS_INTRESOURCE(text)) return PlResourceIdW(reinterpret_cast<LPCWSTR>(text));
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // After a failed conversion one zero unit remains, so the call below still gets a terminated,
  // empty text.
  std::u16string wide(units > 0 ? (size_t)units : 1, u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], units);
  return PlResourceIdW(wide.c_str());
}

// The caller does not own the set. That of a data file is gone after PlFreeDataFile.
const CPlResourceSet* PlResourcesOf(HMODULE module) {
  if (PlIsDataFile(module))
    return reinterpret_cast<const CDataFile*>((uintptr_t)module & ~(uintptr_t)1)->resources.get();
  return LoadedModuleResources(module);
}

std::unique_ptr<CPlResourceSet> PlReadFileResources(const char* path, DWORD* error) {
  *error = ERROR_RESOURCE_DATA_NOT_FOUND;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return nullptr;
  }
  std::unique_ptr<CPlResourceSet> set(new CPlResourceSet);
  // Both must hold at the end: at least one note of ours, and no image that failed to parse.
  bool found = false, wellFormed = true;
  ElfW(Ehdr) header;
  // e_phentsize must equal the structure's size because the table is read as an array, and the
  // bound on e_phnum keeps that allocation small.
  if (ReadAt(fd, &header, sizeof header, 0) && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum < 1024) {
    std::vector<ElfW(Phdr)> phdrs(header.e_phnum);
    size_t total = 0;
    if (ReadAt(fd, phdrs.data(), phdrs.size() * sizeof(ElfW(Phdr)), (off_t)header.e_phoff)) {
      for (const ElfW(Phdr)& ph : phdrs) {
        // total never passes the limit, so the subtraction cannot wrap. A segment that is too
        // large is skipped and later ones may still be read.
        if (ph.p_type != PT_NOTE || ph.p_filesz > kMaxFileResources - total) continue;
        total += ph.p_filesz;
        std::vector<BYTE> segment(ph.p_filesz);
        if (!ReadAt(fd, segment.data(), segment.size(), (off_t)ph.p_offset)) continue;
        EachNote(segment.data(), segment.size(), ph.p_align, [&](const BYTE* res, size_t size) {
          found = true;
          // AddOwnedImage stands left of && so that it runs for each image, even after an earlier
          // one failed. The copy is needed because segment ends with this iteration.
          wellFormed = set->AddOwnedImage(std::vector<BYTE>(res, res + size)) && wellFormed;
        });
      }
    }
  } else {
    *error = ERROR_BAD_FORMAT;
  }
  close(fd);
  if (!found || !wellFormed) return nullptr;
  return set;
}

HMODULE PlLoadDataFile(const char* path) {
  DWORD error = 0;
  std::unique_ptr<CPlResourceSet> resources = PlReadFileResources(path, &error);
  if (!resources) {
    // A missing file is reported as a missing module, as LoadLibraryExA does when dlopen fails.
    SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : error);
    return nullptr;
  }
  CDataFile* file = new CDataFile{std::move(resources)};
  // Mapped modules start on a page boundary and this object is aligned, so bit 0 is free to tell
  // the two kinds of handle apart.
  return reinterpret_cast<HMODULE>((uintptr_t)file | 1);
}

bool PlIsDataFile(HMODULE module) { return ((uintptr_t)module & 1) != 0; }

// Call only after PlIsDataFile, as FreeLibrary does. Resource handles and data pointers taken from
// this file become invalid here.
BOOL PlFreeDataFile(HMODULE module) {
  delete reinterpret_cast<CDataFile*>((uintptr_t)module & ~(uintptr_t)1);
  return TRUE;
}

// ---- the API ---------------------------------------------------------------------------------

namespace {

HRSRC Find(HMODULE module, const CPlResourceId& type, const CPlResourceId& name, WORD language) {
  const CPlResourceSet* set = PlResourcesOf(module);
  if (set == nullptr) return nullptr;
  DWORD error = 0;
  const CPlResource* resource = set->Find(type, name, language, &error);
  if (resource == nullptr) SetLastError(error);
  // The HRSRC is the address of the set's own entry, which LoadResource and SizeofResource cast
  // back; nothing has to be released.
  return reinterpret_cast<HRSRC>(const_cast<CPlResource*>(resource));
}

// The string uID of a string table: its characters in place, unterminated.
bool FindString(HINSTANCE instance, UINT id, const char16_t** text, size_t* length) {
  CPlResourceId type, block;
  type.id = 6;  // RT_STRING
  // Strings are stored in blocks of 16, numbered from 1: id 100 is in block 7 at index 4.
  block.id = (WORD)(id / 16 + 1);
  // Refuses ids from 1048560 on, whose block number would not fit the 16-bit id.
  if (id / 16 + 1 > 0xFFFF) return false;
  HRSRC found = Find(instance, type, block, 0);
  if (found == nullptr) return false;
  const CPlResource& r = *reinterpret_cast<const CPlResource*>(found);
  size_t pos = 0;
  for (UINT i = 0; i <= id % 16; ++i) {
    if (pos + 2 > r.size) return false;
    // Each string is a 16-bit length followed by that many UTF-16 units, so the ones before the
    // wanted index must be walked over. Both reads are checked against the block's size.
    const size_t n = U16(r.data + pos);
    pos += 2;
    if (n * 2 > r.size - pos) return false;
    if (i == id % 16) {
      *text = reinterpret_cast<const char16_t*>(r.data + pos);
      *length = n;
      // Unused places in a block have length 0, so an empty string counts as not found.
      return n != 0;
    }
    pos += n * 2;
  }
  return false;
}

}  // namespace

extern "C" {

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  if (lpType == nullptr || lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Find(hModule, PlResourceIdW(lpType), PlResourceIdW(lpName), wLanguage);
}
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  if (lpType == nullptr || lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Find(hModule, PlResourceIdA(lpType), PlResourceIdA(lpName), wLanguage);
}
// Name and type change places between this call and the Ex form. Language 0 is neutral and selects
// the fallback order in CPlResourceSet::Find.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) { return FindResourceExW(hModule, lpType, lpName, 0); }
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) { return FindResourceExA(hModule, lpType, lpName, 0); }

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  if (hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The handle is the data address itself, with no copy made, which is why LockResource can return
  // it unchanged.
  return (HGLOBAL)reinterpret_cast<const CPlResource*>(hResInfo)->data;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
  if (hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const CPlResource*>(hResInfo)->size;
}

// There is nothing to release; FALSE is this function's value for success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr) return 0;
  const char16_t* text = nullptr;
  size_t length = 0;
  const bool found = FindString(hInstance, uID, &text, &length);
  // With size 0, lpBuffer is the place for a pointer: it receives the address of the string inside
  // the resource. That text is not terminated, so the caller must use the returned length.
  if (cchBufferMax == 0) {
    *reinterpret_cast<const char16_t**>(lpBuffer) = found ? text : nullptr;
    return found ? (int)length : 0;
  }
  if (cchBufferMax < 0) return 0;
  if (!found) {
    lpBuffer[0] = 0;
    return 0;
  }
  // One unit is kept for the terminator: a 10-character string in a buffer of 4 gives 3 characters
  // and returns 3.
  const size_t n = length < (size_t)cchBufferMax - 1 ? length : (size_t)cchBufferMax - 1;
  memcpy(lpBuffer, text, n * sizeof(char16_t));
  lpBuffer[n] = 0;
  return (int)n;
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax <= 0) return 0;
  const char16_t* text = nullptr;
  size_t length = 0;
  if (!FindString(hInstance, uID, &text, &length)) {
    lpBuffer[0] = 0;
    return 0;
  }
  // The text in the table is not terminated, so its length is passed, and bytes then counts no
  // terminator either.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
  std::string ansi(bytes > 0 ? (size_t)bytes : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, (int)length, &ansi[0], bytes, nullptr, nullptr);
  // n is the cut position, and ansi[n] the first byte left out. For the bytes 61 C3 A9 and a
  // buffer of 3, n starts at 2, where A9 is a continuation byte, and moves back to 1, so only "a"
  // is copied.
  size_t n = ansi.size() < (size_t)cchBufferMax - 1 ? ansi.size() : (size_t)cchBufferMax - 1;
  // Never half a character: back up over UTF-8 continuation bytes of the cut one.
  if (n < ansi.size())
    while (n > 0 && ((unsigned char)ansi[n] & 0xC0) == 0x80) --n;
  memcpy(lpBuffer, ansi.data(), n);
  lpBuffer[n] = 0;
  return (int)n;
}

}  // extern "C"
