// The registry's tree, its file format and the locking between processes (see pl_registry.h).
//
// File format, one line each (text in double quotes is WTF-8 with '%', '"' and control bytes
// written as %XX, so any UTF-16 name survives):
//   LVP registry 1
//   next <first unused key id>
//   key <id> <last write time> "<path from the root, backslash-separated>" "<class>"
//   value "<name>" sz:"<text>" | expand:"<text>" | dword:<8 hex digits> | hex(<type>):<hex bytes>
// Values belong to the key line above them; a key's parent comes before it.
#include "pl_registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plreg {

namespace {

// Lowers A to Z and the Latin-1 capitals from 0xC0 to 0xDE, whose small forms lie 32 higher: 0xC4
// becomes 0xE4. 0xD7 is the multiplication sign and has no small form. Other letters stay as they
// are, so their case does matter.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return (char16_t)(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return (char16_t)(c + 32);
  return c;
}

// ---- the roots -------------------------------------------------------------------------------

struct CFixedKey {
  uint64_t id;
  uint64_t parentId;
  const char16_t* name;
};
// Parents stand before their children, because EnsureFixedKeys finds a parent by its id, which
// must exist by then. A parent of 0 means the nameless top of the tree.
const CFixedKey kFixedKeys[] = {
    {1, 0, u"HKEY_LOCAL_MACHINE"}, {2, 0, u"HKEY_CURRENT_USER"}, {3, 0, u"HKEY_USERS"},
    {4, 1, u"SOFTWARE"},           {5, 4, u"Classes"},          {6, 5, u"CLSID"},
    {7, 2, u"Software"},
};

// Depth-first search of the subtree including key itself; null when no key has the id.
CKey* FindId(CKey* key, uint64_t id) {
  if (key->id == id) return key;
  for (auto& sub : key->subkeys)
    if (CKey* found = FindId(sub.second.get(), id)) return found;
  return nullptr;
}

// Runs after each successful Refresh, so operations find the roots even when the file is missing
// or lacks them. Keys already there by name are left as they are. Added ones reach the file only
// with the next saved change.
void EnsureFixedKeys(CTree& tree) {
  for (const CFixedKey& fixed : kFixedKeys) {
    CKey* parent = fixed.parentId == 0 ? &tree.top : FindId(&tree.top, fixed.parentId);
    if (parent == nullptr) continue;
    auto it = parent->subkeys.find(fixed.name);
    if (it != parent->subkeys.end()) continue;
    CKey* key = tree.Add(parent, fixed.name);
    // Replaces the id that Add handed out. Ids below kFirstFreeId are what protects these keys
    // from deletion.
    key->id = fixed.id;
  }
}

// ---- text form -------------------------------------------------------------------------------

void PutUnit(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

// WTF-8: UTF-8 in which a lone surrogate is encoded like any other code point.
std::string Wtf8(const char16_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    // A high surrogate joins with a low one right after it, and ++i then consumes that second
    // unit: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. One without a partner goes
    // out alone.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    PutUnit(out, c);
  }
  return out;
}

// The reverse of Wtf8. Returns false on a bad lead byte, a sequence cut short, a bad continuation
// byte, an overlong form or a value above 0x10FFFF; out may then hold part of the text.
bool FromWtf8(const std::string& in, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const unsigned char b = (unsigned char)in[i];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + (size_t)extra >= in.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for one extra byte, 0x0F for two and
    // 0x07 for three.
    uint32_t cp = extra == 0 ? b : (uint32_t)(b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      const unsigned char c = (unsigned char)in[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejecting overlong forms leaves one spelling per code point. C0 80 would decode to 0, which
    // is below the minimum of 0x80 for two bytes.
    if (cp < kMin[extra] || cp > 0x10FFFF) return false;
    if (cp >= 0x10000) {
      out->push_back((char16_t)(0xD800 + ((cp - 0x10000) >> 10)));
      out->push_back((char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out->push_back((char16_t)cp);
    }
    i += (size_t)extra + 1;
  }
  return true;
}

const char kHex[] = "0123456789abcdef";

// Escaping control bytes keeps a line break inside a name from ending the line, and escaping the
// quote keeps it from ending the text: a"b is written as "a%22b".
void PutQuoted(std::string& out, const char16_t* s, size_t n) {
  out += '"';
  for (char c : Wtf8(s, n)) {
    const unsigned char b = (unsigned char)c;
    if (b < 0x20 || b == 0x7F || c == '%' || c == '"') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}
void PutQuoted(std::string& out, const std::u16string& s) { PutQuoted(out, s.data(), s.size()); }

// REG_SZ and REG_EXPAND_SZ data that is one terminated string is written as text.
bool IsPlainString(const CValue& value) {
  if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() < 2 || value.data.size() % 2)
    return false;
  const size_t units = value.data.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = (char16_t)(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    // The one zero unit must be the last. Data with an inner null or without a terminator goes out
    // as hex instead, because the text form always reads back with exactly one terminator.
    if ((c == 0) != (i + 1 == units)) return false;
  }
  return true;
}

void PutValue(std::string& out, const std::u16string& name, const CValue& value) {
  out += "value ";
  PutQuoted(out, name);
  char number[32];
  if (IsPlainString(value)) {
    out += value.type == REG_SZ ? " sz:" : " expand:";
    std::u16string text((value.data.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = (char16_t)(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    PutQuoted(out, text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    // The bytes are stored lowest first and printed as a number: 01 02 00 00 becomes
    // dword:00000201.
    const uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | ((uint32_t)value.data[3] << 24);
    snprintf(number, sizeof number, " dword:%08x", v);
    out += number;
  } else {
    snprintf(number, sizeof number, " hex(%u):", value.type);
    out += number;
    for (BYTE b : value.data) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  out += '\n';
}

// Writes a key, its values and then its subkeys, so a parent's line precedes those of its
// children, as Parse demands. path is one buffer for the whole recursion: each level appends its
// name and cuts it off again before returning.
void PutKey(std::string& out, const CKey& key, std::u16string& path) {
  const size_t base = path.size();
  if (key.parent != nullptr) {
    // No backslash in front of a root name: the parent of a root is the top, which has no parent
    // and no line of its own.
    if (key.parent->parent != nullptr) path += u'\\';
    path += key.name;
    char head[64];
    snprintf(head, sizeof head, "key %llu %llu ", (unsigned long long)key.id, (unsigned long long)key.writeTime);
    out += head;
    PutQuoted(out, path);
    out += ' ';
    PutQuoted(out, key.cls);
    out += '\n';
    for (const auto& value : key.values) PutValue(out, value.first, value.second);
  }
  for (const auto& sub : key.subkeys) PutKey(out, *sub.second, path);
  path.resize(base);
}

std::string Serialise(const CTree& tree) {
  std::string out = "LVP registry 1\nnext " + std::to_string(tree.nextId) + "\n";
  std::u16string path;
  PutKey(out, tree.top, path);
  return out;
}

// A cursor over one line of the file.
class CLine {
 public:
  // Keeps a reference to the text, which must outlive the cursor.
  explicit CLine(const std::string& text) : m_s(text) {}
  // Moves on only when the word matches, so callers can try one alternative after another at the
  // same place.
  bool Word(const char* word) {
    const size_t n = strlen(word);
    if (m_s.compare(m_i, n, word) != 0) return false;
    m_i += n;
    return true;
  }
  bool Number(uint64_t* v) {
    if (m_i >= m_s.size() || m_s[m_i] < '0' || m_s[m_i] > '9') return false;
    uint64_t n = 0;
    while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
      // Stops before n * 10 + 9 could pass UINT64_MAX. This also turns away the last few 64-bit
      // values: the largest number accepted is 18446744073709551609.
      if (n > (UINT64_MAX - 9) / 10) return false;
      n = n * 10 + (uint64_t)(m_s[m_i++] - '0');
    }
    *v = n;
    return true;
  }
  bool HexByte(BYTE* b) {
    int hi = Nibble(), lo = hi < 0 ? -1 : Nibble();
    if (lo < 0) return false;
    *b = (BYTE)(hi << 4 | lo);
    return true;
  }
  // Undoes PutQuoted: collects the bytes up to the closing quote, turning %XX back into bytes, and
  // decodes WTF-8 at the end, since one character may be spread over several escapes. A missing
  // closing quote fails.
  bool Quoted(std::u16string* out) {
    if (!Word("\"")) return false;
    std::string bytes;
    for (;;) {
      if (m_i >= m_s.size()) return false;
      const char c = m_s[m_i++];
      if (c == '"') break;
      if (c == '%') {
        BYTE b;
        if (!HexByte(&b)) return false;
        bytes += (char)b;
      } else {
        bytes += c;
      }
    }
    return FromWtf8(bytes, out);
  }
  bool AtEnd() const { return m_i == m_s.size(); }

 private:
  int Nibble() {
    if (m_i >= m_s.size()) return -1;
    const char c = m_s[m_i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v >= 0) ++m_i;
    return v;
  }
  const std::string& m_s;
  size_t m_i = 0;
};

// Stores the text lowest byte first and adds the terminator, which IsPlainString required and
// PutValue left out of the file.
void PutUtf16(std::vector<BYTE>& data, const std::u16string& text) {
  data.clear();
  for (char16_t c : text) {
    data.push_back((BYTE)(c & 0xFF));
    data.push_back((BYTE)(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

bool ParseValue(CLine& line, CKey* key) {
  std::u16string name, text;
  CValue value;
  if (!line.Word(" ") || !line.Quoted(&name) || !line.Word(" ")) return false;
  const bool plain = line.Word("sz:");
  if (plain || line.Word("expand:")) {
    value.type = plain ? REG_SZ : REG_EXPAND_SZ;
    if (!line.Quoted(&text)) return false;
    PutUtf16(value.data, text);
  } else if (line.Word("dword:")) {
    value.type = REG_DWORD;
    BYTE b[4];
    for (BYTE& byte : b)
      if (!line.HexByte(&byte)) return false;
    // The digits come highest byte first and the data is stored lowest first, so dword:00000201
    // gives back 01 02 00 00.
    value.data = {b[3], b[2], b[1], b[0]};
  } else if (line.Word("hex(")) {
    uint64_t type;
    if (!line.Number(&type) || type > 0xFFFFFFFFu || !line.Word("):")) return false;
    value.type = (DWORD)type;
    BYTE b;
    // The bytes run to the end of the line; none at all is valid and gives an empty value.
    while (!line.AtEnd()) {
      if (!line.HexByte(&b)) return false;
      value.data.push_back(b);
    }
  } else {
    return false;
  }
  // Leftover text makes the line invalid, and so does a name the key already has, compared without
  // case.
  return line.AtEnd() && key->values.emplace(name, std::move(value)).second;
}

// Splits at backslashes; empty components are not allowed in the file.
bool SplitStored(const std::u16string& path, CPath* parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(u'\\', start);
    const std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part.empty()) return false;
    parts->push_back(part);
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

// Rebuilds tree from the file text, one line at a time. The first bad line ends it with false and
// leaves the tree half filled, so the caller must not use it; Refresh marks the registry corrupt
// instead.
bool Parse(const std::string& text, CTree& tree) {
  tree.Clear();
  size_t pos = 0;
  int lineNumber = 0;
  CKey* current = nullptr;
  uint64_t maxId = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string lineText = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    CLine line(lineText);
    if (lineNumber == 1) {
      if (lineText != "LVP registry 1") return false;
    } else if (lineText.empty() || lineText[0] == '#') {
    } else if (line.Word("next ")) {
      if (!line.Number(&tree.nextId) || !line.AtEnd()) return false;
    } else if (line.Word("key ")) {
      uint64_t id, time;
      std::u16string path, cls;
      CPath parts;
      if (!line.Number(&id) || !line.Word(" ") || !line.Number(&time) || !line.Word(" ") || !line.Quoted(&path) ||
          !line.Word(" ") || !line.Quoted(&cls) || !line.AtEnd() || !SplitStored(path, &parts))
        return false;
      const std::u16string name = parts.back();
      parts.pop_back();
      CKey* parent = tree.Find(parts);
      // A child ahead of its parent is an error, as is a second key whose name differs only in
      // case.
      if (parent == nullptr || parent->subkeys.count(name) != 0) return false;
      current = tree.Add(parent, name);
      // The stored id must replace the one from Add: handles keep the id, and with another one
      // they would report their key as deleted after each reload.
      current->id = id;
      current->writeTime = time;
      current->cls = cls;
      if (id > maxId) maxId = id;
    } else if (line.Word("value")) {
      if (current == nullptr || !ParseValue(line, current)) return false;
    } else {
      return false;
    }
  }
  // An empty file lacks even the first line and counts as corrupt, unlike a missing file, which is
  // a new registry.
  if (lineNumber == 0) return false;
  // Keeps new ids apart from those in use, even if the file's next line is absent or too low: with
  // a highest id of 40 and next 12, the next key gets 41.
  if (tree.nextId <= maxId) tree.nextId = maxId + 1;
  if (tree.nextId < kFirstFreeId) tree.nextId = kFirstFreeId;
  return true;
}

// ---- the file and its lock -------------------------------------------------------------------

std::string RegistryPath() {
  // The environment variable wins when it is set and not empty. Otherwise the file lies beside the
  // drive root: "/home/u/drive/" gives "/home/u/registry", and "/drive" gives "/registry".
  if (const char* path = getenv("LVP_REGISTRY"); path != nullptr && *path != 0) return path;
  std::string root = PlDriveRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const size_t slash = root.rfind('/');
  if (slash == std::string::npos) return "registry";
  return root.substr(0, slash == 0 ? 1 : slash) + (slash == 0 ? "" : "/") + "registry";
}

// Makes each folder on the way to file, starting past a leading slash. Results are ignored, since
// mkdir also fails for folders that exist; a real failure shows when OpenLock opens the lock file.
void MakeFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    mkdir(file.substr(0, slash).c_str(), 0777);
}

// missing sets a file that does not exist apart from one that cannot be read: Refresh starts an
// empty registry for the first and reports corruption for the second.
bool ReadAll(const std::string& path, std::string* text, bool* missing) {
  *missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, (size_t)n);
  }
  close(fd);
  return true;
}

// write may take only part of the text, so the loop goes on from where it stopped.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

// The file's identity and times and the process id differ from run to run: their comparisons are
// kept out of a fuzzer's compare tracing (and not inlined into traced code), which would carry
// them into its inputs, and two runs of one seed would differ.
#if defined(__clang__)
#define PL_NOT_COMPARE_TRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define PL_NOT_COMPARE_TRACED
#endif

PL_NOT_COMPARE_TRACED bool IsThisProcess(pid_t pid) { return pid == getpid(); }

// Tells whether the file was replaced or edited without the change counter moving, for instance by
// hand. Two signatures of a missing file are equal.
struct CSignature {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  PL_NOT_COMPARE_TRACED bool operator==(const CSignature& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

CSignature SignatureOf(const std::string& path) {
  CSignature sig;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return sig;
  sig.exists = true;
  sig.dev = st.st_dev;
  sig.ino = st.st_ino;
  sig.size = st.st_size;
  sig.mtime = st.st_mtim;
  return sig;
}

// The lock file holds a change counter, so that a process sees another's change without
// reading the registry again each time.
class CStore {
 public:
  // Runs one operation under two locks: the mutex keeps out other threads, which share this
  // descriptor and so its flock, and the flock keeps out other processes. Readers share it, a
  // writer has it alone. The tree is refreshed first, and a change is saved before the locks go.
  LSTATUS Run(bool write, const std::function<LSTATUS(CTree&, bool&)>& fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LSTATUS status = OpenLock();
    if (status != ERROR_SUCCESS) return status;
    while (flock(m_lockFd, write ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return ERROR_CANTOPEN;
    status = Refresh();
    if (status == ERROR_SUCCESS) {
      bool changed = false;
      status = fn(m_tree, changed);
      // fn has already altered the tree in memory. Clearing m_bLoaded makes the next call read the
      // file again, which brings back the last saved state.
      if (changed && (!write || status != ERROR_SUCCESS)) {
        m_bLoaded = false;  // a change that is not saved is dropped
      } else if (changed && !Save()) {
        m_bLoaded = false;
        status = ERROR_CANTWRITE;
      }
    }
    flock(m_lockFd, LOCK_UN);
    return status;
  }
  std::mutex& Mutex() { return m_mutex; }

 private:
  LSTATUS OpenLock() {
    const std::string path = RegistryPath();
    // The open lock file is kept between calls, unless the registry's path has changed or the
    // process has forked since.
    if (m_lockFd >= 0 && path == m_path && IsThisProcess(m_lockPid)) return ERROR_SUCCESS;
    // A forked child must not share its parent's lock: flock belongs to the open file.
    if (m_lockFd >= 0) close(m_lockFd);
    m_path = path;
    m_bLoaded = false;
    MakeFolders(m_path);
    m_lockFd = open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    m_lockPid = getpid();
    return m_lockFd >= 0 ? ERROR_SUCCESS : ERROR_CANTOPEN;
  }

  uint64_t Generation() {
    // A new lock file is empty, so the short read counts as generation 0.
    uint64_t generation = 0;
    return pread(m_lockFd, &generation, sizeof generation, 0) == (ssize_t)sizeof generation ? generation : 0;
  }

  LSTATUS Refresh() {
    const uint64_t generation = Generation();
    const CSignature sig = SignatureOf(m_path);
    // The cached tree is used only if both the counter and the file's signature match what was
    // seen at the last load or save.
    if (!m_bLoaded || generation != m_generation || !(sig == m_signature)) {
      std::string text;
      bool missing = false;
      m_bCorrupt = false;
      if (ReadAll(m_path, &text, &missing)) {
        m_bCorrupt = !Parse(text, m_tree);
      } else {
        m_tree.Clear();
        m_bCorrupt = !missing;
      }
      m_generation = generation;
      m_signature = sig;
      m_bLoaded = true;
    }
    // The verdict is remembered, so calls keep failing without parsing again until the file or the
    // counter changes. Since fn does not run, a corrupt file is not overwritten.
    if (m_bCorrupt) return ERROR_REGISTRY_CORRUPT;
    EnsureFixedKeys(m_tree);
    return ERROR_SUCCESS;
  }

  bool Save() {
    // The new text goes to a second file that then takes the registry's place by rename, so a
    // failed write leaves the old registry whole.
    const std::string temp = m_path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, Serialise(m_tree));
    if (close(fd) != 0 || !written || rename(temp.c_str(), m_path.c_str()) != 0) {
      unlink(temp.c_str());
      return false;
    }
    const uint64_t generation = m_generation + 1;
    // The registry is already saved here, so a failure to store the counter is no error; this
    // process just reads the file again next time.
    if (pwrite(m_lockFd, &generation, sizeof generation, 0) == (ssize_t)sizeof generation)
      m_generation = generation;
    else
      m_bLoaded = false;
    // Taken after the rename, which gave the path another file. Otherwise the next call would take
    // its own save for a foreign change and reload.
    m_signature = SignatureOf(m_path);
    return true;
  }

  std::mutex m_mutex;
  std::string m_path;
  int m_lockFd = -1;
  pid_t m_lockPid = 0;
  bool m_bLoaded = false;
  bool m_bCorrupt = false;
  uint64_t m_generation = 0;
  CSignature m_signature;
  CTree m_tree;
};

}  // namespace

// Orders by folded units, and a name that is the start of another comes first. Both maps of a key
// use it, so "Software" and "SOFTWARE" are one entry, spelled as first stored.
bool CNoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// An empty path gives the top itself. The pointer is good until the key is deleted or the tree is
// cleared.
CKey* CTree::Find(const CPath& path) {
  CKey* key = &top;
  for (const std::u16string& name : path) {
    auto it = key->subkeys.find(name);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

// The parent must not have a subkey of that name yet: emplace does not replace an entry, and the
// new key would be destroyed while its pointer is returned. Callers look the name up first.
CKey* CTree::Add(CKey* parent, const std::u16string& name) {
  std::unique_ptr<CKey> key(new CKey);
  key->id = nextId++;
  key->writeTime = Now();
  key->name = name;
  key->parent = parent;
  CKey* raw = key.get();
  parent->subkeys.emplace(name, std::move(key));
  parent->writeTime = raw->writeTime;
  return raw;
}

void CTree::Clear() {
  top.subkeys.clear();
  top.values.clear();
  nextId = kFirstFreeId;
}

// Walks up to the top and puts each name in front. The top has no parent and is left out, so the
// result can be handed back to CTree::Find.
CPath PathOf(const CKey* key) {
  CPath path;
  for (; key != nullptr && key->parent != nullptr; key = key->parent) path.insert(path.begin(), key->name);
  return path;
}

uint64_t Now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // FILETIME counts steps of 100 ns from 1601, the system clock seconds from 1970; the constant is
  // the distance between the two. One second after the start of 1970 gives 116444736010000000.
  return (uint64_t)now.tv_sec * 10000000u + (uint64_t)now.tv_nsec / 100u + 116444736000000000ull;
}

LSTATUS WithTree(bool write, const std::function<LSTATUS(CTree& tree, bool& changed)>& fn) {
  return PlLasting<CStore>().Run(write, fn);
}

// For state kept beside the tree, such as the handle table: takes the mutex alone, with no file
// access. fn must not call WithTree or WithLock, which would wait for the same mutex.
void WithLock(const std::function<void()>& fn) {
  std::lock_guard<std::mutex> lock(PlLasting<CStore>().Mutex());
  fn();
}

}  // namespace plreg
