// File version information (see pl_version.h): the VS_VERSION_INFO tree of nodes, each a
// length, a value length, a type, a key and a value, children following, all 4-byte aligned.
#include <windows.h>

#include <string>

#include "pl_resource_internal.h"

namespace {

// A block copied with room for ANSI strings (2 bytes per byte of the resource, behind it) says so
// in the two padding bytes after the root's key "VS_VERSION_INFO", so that VerQueryValueA never
// looks outside a block copied without it. A string at offset o goes to 2 o in the room.
const BYTE kRoomMark[2] = {'L', 'A'};
constexpr size_t kRootPadding = 6 + 16 * 2;  // after the header and the key with its terminator

uint16_t U16(const BYTE* p) { return (uint16_t)(p[0] | p[1] << 8); }
size_t Align4(size_t n) { return (n + 3) & ~(size_t)3; }

struct CNode {
  size_t start, end;  // offsets in the block
  std::u16string key;
  size_t value, valueBytes;
  WORD type;
  size_t children;
};

bool ReadNode(const BYTE* block, size_t start, size_t limit, CNode* node) {
  if (start + 6 > limit) return false;
  const size_t length = U16(block + start);
  if (length < 6 || length > limit - start) return false;
  node->start = start;
  node->end = start + length;
  const size_t valueLength = U16(block + start + 2);
  node->type = U16(block + start + 4);
  node->key.clear();
  size_t pos = start + 6;
  for (;; pos += 2) {
    if (pos + 2 > node->end) return false;
    const char16_t c = U16(block + pos);
    if (c == 0) break;
    node->key += c;
  }
  node->value = Align4(pos + 2);
  if (node->value > node->end) node->value = node->end;
  node->valueBytes = node->type == 1 ? valueLength * 2 : valueLength;
  // Some writers count a text value in bytes; never reach past the node.
  if (node->valueBytes > node->end - node->value) node->valueBytes = node->end - node->value;
  node->children = Align4(node->value + node->valueBytes);
  return true;
}

bool SameKey(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = (char16_t)(x - 32);
    if (y >= u'a' && y <= u'z') y = (char16_t)(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The node at a backslash-separated path below the root.
bool FindNode(const BYTE* block, const std::u16string& path, CNode* node) {
  if (!ReadNode(block, 0, U16(block), node)) return false;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    bool found = false;
    CNode child;
    for (size_t at = node->children; at < node->end; at = Align4(child.end)) {
      if (!ReadNode(block, at, node->end, &child)) return false;
      if (SameKey(child.key, part)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    *node = child;
  }
  return true;
}

const CPlResource* VersionResource(const CPlResourceSet& set) {
  CPlResourceId type, name;
  type.id = 16;  // RT_VERSION
  name.id = VS_VERSION_INFO;
  DWORD error = 0;
  const CPlResource* r = set.Find(type, name, 0, &error);
  if (r == nullptr) SetLastError(error);
  return r;
}

std::string Utf8(LPCWSTR text) {
  if (text == nullptr) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  if (!out.empty()) out.pop_back();
  return out;
}

std::unique_ptr<CPlResourceSet> ResourcesOfFile(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = 0;
  std::unique_ptr<CPlResourceSet> set = PlReadFileResources(PlNativePath(name).c_str(), &error);
  if (!set) SetLastError(error);
  return set;
}

DWORD SizeFor(const CPlResource& r) { return (DWORD)(Align4(r.size) * 3); }

}  // namespace

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle != nullptr) *lpdwHandle = 0;
  std::unique_ptr<CPlResourceSet> set = ResourcesOfFile(lptstrFilename);
  const CPlResource* r = set ? VersionResource(*set) : nullptr;
  return r != nullptr ? SizeFor(*r) : 0;
}

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  return GetFileVersionInfoSizeA(lptstrFilename != nullptr ? Utf8(lptstrFilename).c_str() : nullptr, lpdwHandle);
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (lpData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<CPlResourceSet> set = ResourcesOfFile(lptstrFilename);
  const CPlResource* r = set ? VersionResource(*set) : nullptr;
  if (r == nullptr || r->size < 6) {
    if (r != nullptr) SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  BYTE* block = static_cast<BYTE*>(lpData);
  const size_t copied = dwLen < r->size ? dwLen : r->size;
  memcpy(block, r->data, copied);
  // The root's length bounds every query: keep it inside what was copied.
  const size_t root = U16(block) < copied ? U16(block) : copied;
  if (copied >= 2) {
    block[0] = (BYTE)(root & 0xFF);
    block[1] = (BYTE)(root >> 8);
  }
  CNode node;
  if (dwLen >= SizeFor(*r) && ReadNode(block, 0, root, &node) && node.key == u"VS_VERSION_INFO" &&
      node.value == kRootPadding + 2)
    memcpy(block + kRootPadding, kRoomMark, 2);
  return TRUE;
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
  return GetFileVersionInfoA(lptstrFilename != nullptr ? Utf8(lptstrFilename).c_str() : nullptr, dwHandle, dwLen,
                             lpData);
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (puLen != nullptr) *puLen = 0;
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
  const BYTE* block = static_cast<const BYTE*>(pBlock);
  CNode node;
  if (!FindNode(block, lpSubBlock, &node)) return FALSE;
  *lplpBuffer = const_cast<BYTE*>(block + node.value);
  if (puLen != nullptr) *puLen = (UINT)(node.type == 1 ? node.valueBytes / 2 : node.valueBytes);
  return node.valueBytes != 0 || node.type == 1;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (puLen != nullptr) *puLen = 0;
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
  const int units = MultiByteToWideChar(CP_ACP, 0, lpSubBlock, -1, nullptr, 0);
  std::u16string path(units > 0 ? (size_t)units : 1, u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, lpSubBlock, -1, &path[0], units);
  path.resize(path.size() - 1);
  const BYTE* block = static_cast<const BYTE*>(pBlock);
  CNode node;
  if (!FindNode(block, path, &node)) return FALSE;
  if (node.type != 1) {
    *lplpBuffer = const_cast<BYTE*>(block + node.value);
    if (puLen != nullptr) *puLen = (UINT)node.valueBytes;
    return node.valueBytes != 0;
  }
  // A string: its ANSI copy goes to the room behind the block, if the block has one.
  const size_t room = 2 * (size_t)Align4(U16(block));
  if (U16(block) < kRootPadding + 2 || memcmp(block + kRootPadding, kRoomMark, 2) != 0) return FALSE;
  const int chars = (int)(node.valueBytes / 2);
  std::u16string text(chars, u'\0');
  // Whole characters only: an odd last byte would land on the copy's terminator.
  memcpy(&text[0], block + node.value, 2 * (size_t)chars);
  while (!text.empty() && text.back() == 0) text.pop_back();
  const std::string ansi = Utf8(text.c_str());
  const size_t at = 2 * node.value;
  if (at + ansi.size() + 1 > room) return FALSE;
  char* out = reinterpret_cast<char*>(const_cast<BYTE*>(block) + Align4(U16(block)) + at);
  memcpy(out, ansi.c_str(), ansi.size() + 1);
  *lplpBuffer = out;
  if (puLen != nullptr) *puLen = (UINT)ansi.size() + 1;
  return TRUE;
}

}  // extern "C"
