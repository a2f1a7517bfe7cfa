// The registry functions of the native layer (see pl_registry.h) over the tree of
// pl_registry_store.cpp. The W functions are the core; the A ones convert names and string data.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "pl_registry_store.h"

using namespace plreg;

namespace {

// ---- handles ---------------------------------------------------------------------------------

// A handle names its key by path and id: the tree is rebuilt whenever another process changes
// the file, and a key deleted and made again is another key.
struct CHandleEntry {
  // The path starts with a root name such as HKEY_LOCAL_MACHINE and is looked up again on each
  // use, so no CKey pointer outlives one locked call.
  CPath path;
  uint64_t id;
  // Rights as MapAccess made them when the handle was opened; ResolveFor tests operations against
  // these bits.
  REGSAM access;
};
// Shared by the threads of this process and guarded by the store's mutex: Resolve and NewHandle
// run inside WithTree, and RegCloseKey takes WithLock.
struct CHandleTable {
  std::map<uintptr_t, CHandleEntry> entries;
  // The counter only moves forward, so a closed handle's value does not come back for another key.
  // The first handles are 0x1000, 0x1004, 0x1008.
  uintptr_t next = 0x1000;
};
CHandleTable& Handles() { return PlLasting<CHandleTable>(); }

// Returns false, with path untouched, for a handle that has to be looked up in the table.
// HKEY_CLASSES_ROOT is no root of its own here: it is an alias of SOFTWARE\Classes under
// HKEY_LOCAL_MACHINE, so both routes reach the same CKey.
bool PredefinedPath(HKEY h, CPath* path) {
  if (h == HKEY_LOCAL_MACHINE) *path = {u"HKEY_LOCAL_MACHINE"};
  else if (h == HKEY_CURRENT_USER) *path = {u"HKEY_CURRENT_USER"};
  else if (h == HKEY_USERS) *path = {u"HKEY_USERS"};
  else if (h == HKEY_CLASSES_ROOT) *path = {u"HKEY_LOCAL_MACHINE", u"SOFTWARE", u"Classes"};
  else return false;
  return true;
}

// The key pointer holds only while the WithTree callback runs, since a later call may reload the
// tree and destroy the key.
struct CRef {
  CKey* key = nullptr;
  REGSAM access = 0;
};

// Turns a handle into a key of the tree as it is now. Must run under the registry's lock, because
// it reads both the handle table and the tree.
LSTATUS Resolve(CTree& tree, HKEY h, CRef* ref) {
  CPath path;
  if (PredefinedPath(h, &path)) {
    ref->key = tree.Find(path);
    // Predefined handles have no table entry and so no stored rights; they count as opened with
    // full access.
    ref->access = KEY_ALL_ACCESS;
    return ref->key != nullptr ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  auto it = Handles().entries.find((uintptr_t)h);
  if (it == Handles().entries.end()) return ERROR_INVALID_HANDLE;
  ref->key = tree.Find(it->second.path);
  ref->access = it->second.access;
  // A path that still exists is not enough: if the key was deleted and created again, the new one
  // has another id, and the old handle must report ERROR_KEY_DELETED instead of acting on it.
  if (ref->key == nullptr || ref->key->id != it->second.id) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

LSTATUS ResolveFor(CTree& tree, HKEY h, REGSAM needed, CRef* ref) {
  const LSTATUS status = Resolve(tree, h, ref);
  if (status != ERROR_SUCCESS) return status;
  // All the needed bits must be present. With needed == 0 this passes for whatever rights the
  // handle has, which is how the open, create and delete operations call it.
  return (ref->access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Runs fn(tree, key, changed) on the key of h, which must have the access rights needed.
template <class F>
LSTATUS WithKey(bool write, HKEY h, REGSAM needed, F fn) {
  // The handle is resolved inside the callback, after the store has taken its locks and refreshed
  // the tree, so fn sees a current key. The mutex is not recursive: fn must not call WithTree,
  // WithLock or RegCloseKey.
  return WithTree(write, [&](CTree& tree, bool& changed) {
    CRef ref;
    const LSTATUS status = ResolveFor(tree, h, needed, &ref);
    return status != ERROR_SUCCESS ? status : (LSTATUS)fn(tree, ref.key, changed);
  });
}

// Call under the registry's lock, with access already passed through MapAccess. The entry copies
// the path and id, so it does not depend on key staying alive.
HKEY NewHandle(const CKey* key, REGSAM access) {
  CHandleTable& table = Handles();
  const uintptr_t value = table.next;
  table.next += 4;
  table.entries[value] = CHandleEntry{PathOf(key), key->id, access};
  return (HKEY)value;
}

// Keys made read-only by PlSetKeyReadOnlyForTesting, by path; used under the registry's lock.
std::vector<CPath>& ReadOnlyKeys() { return PlLasting<std::vector<CPath>>(); }

// CNoCaseLess gives only an order, so two names count as equal when neither sorts before the
// other. Paths thus compare by the same case rule as the subkey maps.
bool SamePath(const CPath& a, const CPath& b) {
  if (a.size() != b.size()) return false;
  const CNoCaseLess less;
  for (size_t i = 0; i < a.size(); ++i)
    if (less(a[i], b[i]) || less(b[i], a[i])) return false;
  return true;
}

bool IsReadOnly(const CKey* key) {
  const std::vector<CPath>& keys = ReadOnlyKeys();
  // Skips building the path in the usual case where no key has been made read-only.
  if (keys.empty()) return false;
  const CPath path = PathOf(key);
  return std::any_of(keys.begin(), keys.end(), [&](const CPath& p) { return SamePath(p, path); });
}

// Any right beyond reading is refused on a read-only key.
bool RefusedOn(const CKey* key, REGSAM access) { return (access & ~(REGSAM)KEY_READ) != 0 && IsReadOnly(key); }

// Turns the generic rights into registry rights and strips the WOW64 view bits, so that later
// tests see only plain key rights. For example GENERIC_READ becomes KEY_READ, and MAXIMUM_ALLOWED
// becomes KEY_ALL_ACCESS, which RefusedOn then rejects for a read-only key.
REGSAM MapAccess(REGSAM sam) {
  REGSAM access = sam & ~(REGSAM)(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                  MAXIMUM_ALLOWED);
  if (sam & GENERIC_READ) access |= KEY_READ;
  if (sam & GENERIC_WRITE) access |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  if (sam & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
  return access;
}

// ---- text ------------------------------------------------------------------------------------

std::u16string Wide(LPCWSTR s) { return s != nullptr ? std::u16string(s) : std::u16string(); }

// Converts n bytes, or up to and including the terminator when n is -1. Null, empty or
// unconvertible input gives an empty string. The n == 0 test is needed because MultiByteToWideChar
// treats a zero length as an error.
std::u16string WideOfAnsi(const char* s, int n) {
  if (s == nullptr || n == 0) return std::u16string();
  // The first call only measures; the second fills a buffer of exactly that many units.
  const int units = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string out((size_t)units, u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, n, &out[0], units);
  return out;
}
// For names: a null pointer reads as the empty name, which is the default value of a key or the
// key itself, depending on the caller.
std::u16string WideOfAnsi(LPCSTR s) {
  std::u16string out = WideOfAnsi(s, -1);
  if (!out.empty()) out.pop_back();  // the terminator
  return out;
}

// The length is explicit and no terminator is added, so nulls inside the text, as in REG_MULTI_SZ
// data, are converted along with the rest.
std::string AnsiOfWide(const char16_t* s, size_t n) {
  if (n == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_ACP, 0, s, (int)n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, s, (int)n, &out[0], bytes, nullptr, nullptr);
  return out;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data of the A functions is ANSI; the tree keeps UTF-16 (an odd last byte is dropped).
std::vector<BYTE> AnsiData(const std::vector<BYTE>& wide) {
  // The bytes are copied into a u16string instead of being read through a cast pointer, since a
  // byte vector promises no alignment for char16_t.
  std::u16string units(wide.size() / 2, u'\0');
  if (!units.empty()) memcpy(&units[0], wide.data(), units.size() * 2);
  const std::string ansi = AnsiOfWide(units.data(), units.size());
  return std::vector<BYTE>(ansi.begin(), ansi.end());
}
// Nulls within size are converted like other characters, so the terminators the caller counted are
// kept: the 3 bytes of "ab" with its null become 6 bytes. A size of 0 gives empty data.
std::vector<BYTE> WideData(const BYTE* ansi, DWORD size) {
  const std::u16string units = WideOfAnsi((const char*)ansi, (int)size);
  std::vector<BYTE> out(units.size() * 2);
  if (!out.empty()) memcpy(out.data(), units.data(), out.size());
  return out;
}

// Copies a name with its terminator when *count (characters, terminator included) allows.
LSTATUS PutName(const std::u16string& name, void* buffer, LPDWORD count, bool ansi) {
  if (ansi) {
    const std::string text = AnsiOfWide(name.data(), name.size());
    // Nothing is written on failure, not even *count. On success *count leaves out the terminator:
    // "Run" needs a count of at least 4 and returns 3.
    if ((size_t)*count < text.size() + 1) return ERROR_MORE_DATA;
    memcpy(buffer, text.c_str(), text.size() + 1);
    *count = (DWORD)text.size();
  } else {
    if ((size_t)*count < name.size() + 1) return ERROR_MORE_DATA;
    memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *count = (DWORD)name.size();
  }
  return ERROR_SUCCESS;
}

// Length without the terminator, in the units the caller counts in. The ANSI length can differ
// from the UTF-16 one, since a character may take more than one byte, so the name really is
// converted.
size_t NameLength(const std::u16string& name, bool ansi) {
  return ansi ? AnsiOfWide(name.data(), name.size()).size() : name.size();
}

// Serves three kinds of call: no size gives just the type, a size without data reports the bytes
// needed, and both together copy the value. The type is stored first, so a caller that gets
// ERROR_MORE_DATA knows it already.
LSTATUS PutData(const CValue& value, LPDWORD type, LPBYTE data, LPDWORD size, bool ansi) {
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const std::vector<BYTE> converted = ansi && IsStringType(value.type) ? AnsiData(value.data) : std::vector<BYTE>();
  // Binds to one of two existing vectors, so UTF-16 and binary data are not copied. converted must
  // stay a named local, because bytes refers to it until the end.
  const std::vector<BYTE>& bytes = ansi && IsStringType(value.type) ? converted : value.data;
  if (data != nullptr && *size < bytes.size()) {
    *size = (DWORD)bytes.size();
    // *size has just been set to the full length, so the caller can allocate that much and ask
    // again.
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && !bytes.empty()) memcpy(data, bytes.data(), bytes.size());
  *size = (DWORD)bytes.size();
  return ERROR_SUCCESS;
}

// Subkey names between backslashes; empty ones are skipped, as Windows skips them.
CPath SplitPath(const std::u16string& path) {
  CPath parts;
  size_t start = 0;
  // start may equal the length, for an empty path or one ending in a backslash; that round finds
  // no name and ends the loop. "a\\b\" (two backslashes, then one) gives {a, b}, and an empty path
  // gives no names.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// No parts returns key itself, so an empty subkey path names the key of the handle. Nothing is
// created; one missing step gives null.
CKey* Walk(CKey* key, const CPath& parts) {
  for (const std::u16string& name : parts) {
    auto it = key->subkeys.find(name);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

// Ids below kFirstFreeId belong to the built-in keys. The search covers the whole subtree, so a
// tree cannot be deleted when a built-in key sits deep inside it.
bool HoldsFixedKey(const CKey* key) {
  if (key->id < kFirstFreeId) return true;
  for (const auto& sub : key->subkeys)
    if (HoldsFixedKey(sub.second.get())) return true;
  return false;
}

template <class T>
const T& ValueAt(const std::map<std::u16string, T, CNoCaseLess>& map, DWORD index, const std::u16string** name) {
  // The caller must have checked index against the size. Entries come in the map's
  // case-insensitive order, so adding or deleting one shifts the indexes after it, and each call
  // steps from the start.
  auto it = map.begin();
  std::advance(it, index);
  *name = &it->first;
  return it->second;
}

// ---- the operations, on UTF-16 names -----------------------------------------------------------

LSTATUS OpenKey(HKEY h, const std::u16string& sub, REGSAM sam, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Paths are relative; only HKEY_CLASSES_ROOT takes (and skips) one leading backslash.
  const bool rooted = !sub.empty() && sub[0] == u'\\';
  // Under HKEY_CLASSES_ROOT "\CLSID" is accepted, while a lone "\" and a path starting with two
  // backslashes are refused. SplitPath later drops the one that was let through.
  if (rooted && (h != HKEY_CLASSES_ROOT || (sub.size() > 1 && sub[1] == u'\\') || sub.size() == 1))
    return ERROR_BAD_PATHNAME;
  // Opening needs no right on the base handle; the rights asked for concern the key that is found.
  return WithKey(false, h, 0, [&](CTree&, CKey* base, bool&) -> LSTATUS {
    CKey* key = Walk(base, SplitPath(sub));
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    // Read-only keys are checked here and in CreateKey, when a handle is made. A handle that is
    // already open keeps the rights it was given.
    if (RefusedOn(key, MapAccess(sam))) return ERROR_ACCESS_DENIED;
    *result = NewHandle(key, MapAccess(sam));
    return ERROR_SUCCESS;
  });
}

LSTATUS CreateKey(HKEY h, const std::u16string& sub, const std::u16string& cls, DWORD options, REGSAM sam,
                  PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // The tree is written to the file as a whole, with nothing to mark a volatile key or a link, so
  // these options are refused instead of being silently ignored.
  if (options & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE))
    return ERROR_CALL_NOT_IMPLEMENTED;
  if (!sub.empty() && sub[0] == u'\\') return ERROR_BAD_PATHNAME;
  return WithKey(true, h, 0, [&](CTree& tree, CKey* base, bool& changed) -> LSTATUS {
    CKey* key = base;
    // Missing keys are added along the way, so creating "a\b\c" where only a exists adds b and c.
    // Once one is missing, the ones below it are new as well.
    for (const std::u16string& name : SplitPath(sub)) {
      auto it = key->subkeys.find(name);
      if (it != key->subkeys.end()) {
        key = it->second.get();
        continue;
      }
      key = tree.Add(key, name);
      changed = true;
    }
    // Keys may have been added above by now. Returning an error with changed set makes the store
    // drop its tree and read the file again, so they are not kept.
    if (RefusedOn(key, MapAccess(sam))) return ERROR_ACCESS_DENIED;
    // The class goes to the last key of the path, and only if something was created; opening an
    // existing key leaves its class alone, and new keys in between get none.
    if (changed) key->cls = cls;
    if (disposition != nullptr) *disposition = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(key, MapAccess(sam));
    return ERROR_SUCCESS;
  });
}

// Creates or replaces the value; the empty name is the key's default value. Data must already be
// in stored form, with strings in UTF-16. When a value is replaced, the map keeps the spelling of
// the name it was first stored under.
LSTATUS SetValue(HKEY h, const std::u16string& name, DWORD type, std::vector<BYTE> data) {
  return WithKey(true, h, KEY_SET_VALUE, [&](CTree&, CKey* ref, bool& changed) -> LSTATUS {
    CValue& value = ref->values[name];
    value.type = type;
    value.data = std::move(data);
    ref->writeTime = Now();
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS SetValueEx(HKEY h, const std::u16string& name, DWORD type, const BYTE* data, DWORD size, bool ansi) {
  // Null data is fine with size 0 and stores an empty value. With any other size there would be
  // nothing to read, so the call stops before taking the lock.
  if (data == nullptr && size != 0) return ERROR_NOACCESS;
  if (ansi && IsStringType(type)) return SetValue(h, name, type, WideData(data, size));
  return SetValue(h, name, type, std::vector<BYTE>(data, data + size));
}

LSTATUS QueryValueEx(HKEY h, const std::u16string& name, LPDWORD type, LPBYTE data, LPDWORD size, bool ansi) {
  // Without a size there is no way to tell how much room data has.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return WithKey(false, h, KEY_QUERY_VALUE, [&](CTree&, CKey* ref, bool&) -> LSTATUS {
    auto it = ref->values.find(name);
    if (it == ref->values.end()) return ERROR_FILE_NOT_FOUND;
    return PutData(it->second, type, data, size, ansi);
  });
}

LSTATUS DeleteValue(HKEY h, const std::u16string& name) {
  return WithKey(true, h, KEY_SET_VALUE, [&](CTree&, CKey* ref, bool& changed) -> LSTATUS {
    // Returning before changed is set means a missing value does not cause the file to be
    // rewritten.
    if (ref->values.erase(name) == 0) return ERROR_FILE_NOT_FOUND;
    ref->writeTime = Now();
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Removes key with everything below it, as the parent's map owns it. key must have a parent; no
// handle resolves to the nameless top of the tree, so keys reached through Walk do.
void Unlink(CKey* key) {
  CKey* parent = key->parent;
  const std::u16string name = key->name;  // erasing destroys key
  parent->writeTime = Now();
  parent->subkeys.erase(name);
}

// Deletes one key without subkeys. An empty path means the key of h itself. Handles still open on
// the deleted key get ERROR_KEY_DELETED from Resolve afterwards.
LSTATUS DeleteKey(HKEY h, const std::u16string& sub) {
  return WithKey(true, h, 0, [&](CTree&, CKey* base, bool& changed) -> LSTATUS {
    CKey* key = Walk(base, SplitPath(sub));
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    if (key->id < kFirstFreeId || !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
    Unlink(key);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// A null sub empties the key of h but keeps the key, whereas a path, even an empty one, removes
// the key it names together with its subtree.
LSTATUS DeleteTree(HKEY h, const std::u16string* sub) {
  return WithKey(true, h, 0, [&](CTree&, CKey* base, bool& changed) -> LSTATUS {
    CKey* key = sub != nullptr ? Walk(base, SplitPath(*sub)) : base;
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    if (sub == nullptr) {
      // Every child is checked before anything is cleared, so a refusal leaves the key as it was.
      for (const auto& child : key->subkeys)
        if (HoldsFixedKey(child.second.get())) return ERROR_ACCESS_DENIED;
      key->subkeys.clear();
      key->values.clear();
      key->writeTime = Now();
    } else {
      if (HoldsFixedKey(key)) return ERROR_ACCESS_DENIED;
      Unlink(key);
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Splits the 64-bit count into the two halves of a FILETIME. A null out means the caller does not
// want the time.
void PutTime(uint64_t time, PFILETIME out) {
  if (out == nullptr) return;
  out->dwLowDateTime = (DWORD)time;
  out->dwHighDateTime = (DWORD)(time >> 32);
}

LSTATUS EnumKey(HKEY h, DWORD index, void* name, LPDWORD nameCount, void* cls, LPDWORD clsCount, PFILETIME time,
                bool ansi) {
  if (name == nullptr || nameCount == nullptr || (cls != nullptr && clsCount == nullptr)) return ERROR_INVALID_PARAMETER;
  return WithKey(false, h, KEY_ENUMERATE_SUB_KEYS, [&](CTree&, CKey* ref, bool&) -> LSTATUS {
    // Callers enumerate by raising index from 0 until they get this status.
    if (index >= ref->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string* keyName;
    const CKey* key = ValueAt(ref->subkeys, index, &keyName).get();
    DWORD count = *nameCount, classCount = clsCount != nullptr ? *clsCount : 0;
    // Both buffers are checked before either is written, so ERROR_MORE_DATA leaves the name, the
    // class and their counts untouched. The two PutName calls below therefore cannot run out of
    // room.
    if (NameLength(key->name, ansi) + 1 > count ||
        (cls != nullptr && NameLength(key->cls, ansi) + 1 > classCount))
      return ERROR_MORE_DATA;
    PutName(key->name, name, nameCount, ansi);
    if (cls != nullptr) PutName(key->cls, cls, clsCount, ansi);
    PutTime(key->writeTime, time);
    return ERROR_SUCCESS;
  });
}

LSTATUS EnumValue(HKEY h, DWORD index, void* name, LPDWORD nameCount, LPDWORD type, LPBYTE data, LPDWORD size,
                  bool ansi) {
  if (name == nullptr || nameCount == nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  return WithKey(false, h, KEY_QUERY_VALUE, [&](CTree&, CKey* ref, bool&) -> LSTATUS {
    if (index >= ref->values.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string* valueName;
    const CValue& value = ValueAt(ref->values, index, &valueName);
    // The name's room is checked first and the name itself written last. If the data does not fit,
    // PutData reports the size needed and the name buffer and count stay unchanged, ready for
    // another try.
    if (NameLength(*valueName, ansi) + 1 > *nameCount) return ERROR_MORE_DATA;
    const LSTATUS status = PutData(value, type, data, size, ansi);
    if (status != ERROR_SUCCESS) return status;
    return PutName(*valueName, name, nameCount, ansi);
  });
}

LSTATUS QueryInfoKey(HKEY h, void* cls, LPDWORD clsCount, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                     LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                     LPDWORD securityDescriptor, PFILETIME time, bool ansi) {
  if (cls != nullptr && clsCount == nullptr) return ERROR_INVALID_PARAMETER;
  return WithKey(false, h, 0, [&](CTree&, CKey* ref, bool&) -> LSTATUS {
    const CKey& key = *ref;
    if (cls != nullptr) {
      // The class comes first because it is the one output that can fail; on ERROR_MORE_DATA none
      // of the others has been set.
      const LSTATUS status = PutName(key.cls, cls, clsCount, ansi);
      if (status != ERROR_SUCCESS) return status;
    } else if (clsCount != nullptr) {
      *clsCount = (DWORD)NameLength(key.cls, ansi);
    }
    // Name and class maxima leave out the terminator, so a caller needs room for one more
    // character. Data sizes are in bytes and include whatever terminators are stored.
    size_t maxKey = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& sub : key.subkeys) {
      maxKey = std::max(maxKey, NameLength(sub.second->name, ansi));
      maxClass = std::max(maxClass, NameLength(sub.second->cls, ansi));
    }
    for (const auto& value : key.values) {
      maxName = std::max(maxName, NameLength(value.first, ansi));
      size_t bytes = value.second.data.size();
      // For string data the ANSI form reports the larger of the stored and the converted size:
      // "ab" with its terminator takes 6 bytes stored and 3 converted, so 6 is reported.
      if (ansi && IsStringType(value.second.type)) bytes = std::max(bytes, AnsiData(value.second.data).size());
      maxData = std::max(maxData, bytes);
    }
    if (subKeys != nullptr) *subKeys = (DWORD)key.subkeys.size();
    if (maxSubKeyLen != nullptr) *maxSubKeyLen = (DWORD)maxKey;
    if (maxClassLen != nullptr) *maxClassLen = (DWORD)maxClass;
    if (values != nullptr) *values = (DWORD)key.values.size();
    if (maxValueNameLen != nullptr) *maxValueNameLen = (DWORD)maxName;
    if (maxValueLen != nullptr) *maxValueLen = (DWORD)maxData;
    if (securityDescriptor != nullptr) *securityDescriptor = 0;
    PutTime(key.writeTime, time);
    return ERROR_SUCCESS;
  });
}

// The default value of a subkey, as RegQueryValue reads it.
LSTATUS QueryDefault(HKEY h, const std::u16string& sub, void* data, PLONG size, bool ansi) {
  if (size == nullptr && data != nullptr) return ERROR_INVALID_PARAMETER;
  HKEY key;
  LSTATUS status = OpenKey(h, sub, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  // LONG is signed, so a negative size is treated as no room instead of turning into a huge DWORD.
  DWORD type = REG_NONE, bytes = size != nullptr ? (DWORD)std::max(*size, (LONG)0) : 0;
  status = QueryValueEx(key, std::u16string(), &type, (LPBYTE)data, size != nullptr ? &bytes : nullptr, ansi);
  // Closing waits until QueryValueEx has returned, because RegCloseKey takes the same mutex.
  RegCloseKey(key);
  // Size in bytes of one terminator, which is all an empty string consists of.
  const DWORD unit = ansi ? 1 : 2;
  if (status == ERROR_FILE_NOT_FOUND) {
    // A key without a default value reads as an empty string.
    if (size != nullptr && data != nullptr && (DWORD)std::max(*size, (LONG)0) < unit) {
      *size = (LONG)unit;
      return ERROR_MORE_DATA;
    }
    if (data != nullptr) memset(data, 0, unit);
    if (size != nullptr) *size = (LONG)unit;
    return ERROR_SUCCESS;
  }
  // The type is judged only after a successful read. When the buffer was too small, the status and
  // the needed size go back to the caller first.
  if (status == ERROR_SUCCESS && type != REG_SZ) return ERROR_INVALID_DATA;
  if (size != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) *size = (LONG)bytes;
  return status;
}

// Creates the subkey when it is missing, then writes its default value through a temporary handle
// that has KEY_SET_VALUE and no other right.
LSTATUS SetDefault(HKEY h, const std::u16string& sub, DWORD type, std::vector<BYTE> data) {
  if (type != REG_SZ) return ERROR_INVALID_PARAMETER;
  HKEY key;
  LSTATUS status = CreateKey(h, sub, std::u16string(), 0, KEY_SET_VALUE, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = SetValue(key, std::u16string(), REG_SZ, std::move(data));
  RegCloseKey(key);
  return status;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, Wide(lpSubKey), samDesired, phkResult);
}
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, WideOfAnsi(lpSubKey), samDesired, phkResult);
}

// The old forms hand back hKey itself for an empty path.
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  // The result is the same handle, not a second one: it keeps the rights of hKey, and closing it
  // closes hKey. hKey is not checked here.
  if (phkResult != nullptr && (lpSubKey == nullptr || *lpSubKey == 0)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return OpenKey(hKey, Wide(lpSubKey), MAXIMUM_ALLOWED, phkResult);
}
LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult != nullptr && (lpSubKey == nullptr || *lpSubKey == 0)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return OpenKey(hKey, WideOfAnsi(lpSubKey), MAXIMUM_ALLOWED, phkResult);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return CreateKey(hKey, Wide(lpSubKey), Wide(lpClass), dwOptions, samDesired, phkResult, lpdwDisposition);
}
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return CreateKey(hKey, WideOfAnsi(lpSubKey), WideOfAnsi(lpClass), dwOptions, samDesired, phkResult,
                   lpdwDisposition);
}
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (phkResult != nullptr && (lpSubKey == nullptr || *lpSubKey == 0)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return CreateKey(hKey, Wide(lpSubKey), std::u16string(), 0, MAXIMUM_ALLOWED, phkResult, nullptr);
}
LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult != nullptr && (lpSubKey == nullptr || *lpSubKey == 0)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return CreateKey(hKey, WideOfAnsi(lpSubKey), std::u16string(), 0, MAXIMUM_ALLOWED, phkResult, nullptr);
}

// Predefined handles can be closed any number of times without effect. Others leave the table, so
// a second close gives ERROR_INVALID_HANDLE. The tree is not needed, so the mutex is enough and
// the file is not read.
LSTATUS RegCloseKey(HKEY hKey) {
  CPath path;
  if (PredefinedPath(hKey, &path)) return ERROR_SUCCESS;
  LSTATUS status = ERROR_INVALID_HANDLE;
  WithLock([&] {
    if (Handles().entries.erase((uintptr_t)hKey) != 0) status = ERROR_SUCCESS;
  });
  return status;
}

// Each successful write has saved the file before it returned, so nothing is left to flush; the
// call just reports whether the handle is still good.
LSTATUS RegFlushKey(HKEY hKey) {
  return WithTree(false, [&](CTree& tree, bool&) {
    CRef ref;
    return Resolve(tree, hKey, &ref);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  return SetValueEx(hKey, Wide(lpValueName), dwType, lpData, cbData, false);
}
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  return SetValueEx(hKey, WideOfAnsi(lpValueName), dwType, lpData, cbData, true);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return QueryValueEx(hKey, Wide(lpValueName), lpType, lpData, lpcbData, false);
}
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return QueryValueEx(hKey, WideOfAnsi(lpValueName), lpType, lpData, lpcbData, true);
}

LSTATUS RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (lpData == nullptr) return ERROR_INVALID_PARAMETER;
  const std::u16string text = Wide(lpData);
  const BYTE* bytes = (const BYTE*)text.c_str();
  // The length parameter is ignored: the text runs to its first null, and the terminator is stored
  // with it. "ab" is 3 units, so 6 bytes.
  return SetDefault(hKey, Wide(lpSubKey), dwType, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2));
}
LSTATUS RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (lpData == nullptr) return ERROR_INVALID_PARAMETER;
  // The + 1 takes in the terminator, which WideData turns into the two zero bytes that end a
  // stored string.
  return SetDefault(hKey, WideOfAnsi(lpSubKey), dwType, WideData((const BYTE*)lpData, (DWORD)strlen(lpData) + 1));
}
LSTATUS RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
  return QueryDefault(hKey, Wide(lpSubKey), lpData, lpcbData, false);
}
LSTATUS RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  return QueryDefault(hKey, WideOfAnsi(lpSubKey), lpData, lpcbData, true);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValue(hKey, Wide(lpValueName)); }
LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValue(hKey, WideOfAnsi(lpValueName)); }

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return lpSubKey != nullptr ? DeleteKey(hKey, Wide(lpSubKey)) : ERROR_INVALID_PARAMETER;
}
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return lpSubKey != nullptr ? DeleteKey(hKey, WideOfAnsi(lpSubKey)) : ERROR_INVALID_PARAMETER;
}
// There is just one view of the tree, so the WOW64 choice in the REGSAM parameter changes nothing.
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyW(hKey, lpSubKey); }
LSTATUS RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyA(hKey, lpSubKey); }

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  const std::u16string sub = Wide(lpSubKey);
  // The original pointer decides, not the string: Wide makes null and "" alike, but DeleteTree
  // treats them differently.
  return DeleteTree(hKey, lpSubKey != nullptr ? &sub : nullptr);
}
LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  const std::u16string sub = WideOfAnsi(lpSubKey);
  return DeleteTree(hKey, lpSubKey != nullptr ? &sub : nullptr);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return EnumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime, false);
}
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return EnumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime, true);
}
LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // cchName is this function's own copy, so the length EnumKey stores there is dropped; the caller
  // finds the end of the name by its terminator.
  return EnumKey(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, false);
}
LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  return EnumKey(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, true);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData, false);
}
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData, true);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  return QueryInfoKey(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                      lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime, false);
}
LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  return QueryInfoKey(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                      lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime, true);
}

}  // extern "C"

// Marks a key, or unmarks it when readOnly is false. The mark lives in this process only and is
// not saved. It goes by path, so it also covers a key later created again in the same place, but
// not the key's subkeys.
LSTATUS PlSetKeyReadOnlyForTesting(HKEY hKey, LPCSTR lpSubKey, BOOL readOnly) {
  return WithKey(false, hKey, 0, [&](CTree&, CKey* base, bool&) -> LSTATUS {
    const CKey* key = Walk(base, SplitPath(WideOfAnsi(lpSubKey)));
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    const CPath path = PathOf(key);
    std::vector<CPath>& keys = ReadOnlyKeys();
    // Removing the path first keeps it from being listed twice and does the whole job of
    // unmarking.
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const CPath& p) { return SamePath(p, path); }), keys.end());
    if (readOnly) keys.push_back(path);
    return ERROR_SUCCESS;
  });
}
