// Private profile (INI) files of the native layer (see pl_profile.h).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string TrimLeading(const char* s) {
  while (IsBlank(*s)) ++s;
  return s;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of a profile file: its text without the line ending, and the ending as it was.
struct Line {
  std::string text;
  std::string ending;
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // a key's value, trimmed
};

void Classify(Line& line) {
  const std::string t = Trim(line.text);
  line.kind = Line::kOther;
  if (!t.empty() && t[0] == '[') {
    const size_t close = t.find(']');
    line.kind = Line::kSection;
    line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return;
  }
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return;
  line.kind = Line::kKey;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
}

struct Profile {
  std::vector<Line> lines;
  bool exists = false;
};

// The file's path: a bare name is a file of the Windows folder.
std::string ProfilePath(LPCSTR fileName) {
  std::string name = fileName != nullptr ? fileName : "win.ini";
  if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) {
    CreateDirectoryA("C:\\windows", nullptr);
    name = "C:\\windows\\" + name;
  }
  return name;
}

// Reads the file; false with the system's error when it cannot be read (a missing file is an
// empty profile that does not exist).
bool Load(const std::string& path, Profile& profile) {
  profile = Profile();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  profile.exists = true;
  // Lines end in CR LF, LF or a CR alone.
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    Line line;
    if (end == std::string::npos) {
      line.text = bytes.substr(start);
      start = bytes.size();
    } else {
      line.text = bytes.substr(start, end - start);
      const size_t next = bytes.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
      line.ending = bytes.substr(end, next - end);
      start = next;
    }
    Classify(line);
    profile.lines.push_back(std::move(line));
  }
  return true;
}

bool Save(const std::string& path, const Profile& profile) {
  std::string bytes;
  for (const Line& line : profile.lines) bytes += line.text + line.ending;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The first section of the name: [header, end) are its lines, header included. false if none.
bool FindSection(const Profile& profile, const std::string& name, size_t& header, size_t& end) {
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    if (profile.lines[i].kind != Line::kSection || !SameName(profile.lines[i].name, name)) continue;
    header = i;
    for (end = i + 1; end < profile.lines.size() && profile.lines[end].kind != Line::kSection; ++end) {
    }
    return true;
  }
  return false;
}

size_t FindKey(const Profile& profile, size_t header, size_t end, const std::string& name) {
  for (size_t i = header + 1; i < end; ++i)
    if (profile.lines[i].kind == Line::kKey && SameName(profile.lines[i].name, name)) return i;
  return std::string::npos;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

DWORD CopyValue(const std::string& value, LPSTR out, DWORD size) {
  if (size == 0) return 0;
  const DWORD n = std::min<DWORD>(static_cast<DWORD>(value.size()), size - 1);
  std::copy(value.begin(), value.begin() + n, out);
  out[n] = '\0';
  return n;
}

// Names, each with its zero, and one more zero; cut to fit with two zeros at the end.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  std::string all;
  for (const std::string& name : names) all += name + '\0';
  if (size == 0) return 0;
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  if (all.size() + 1 <= size) {
    std::copy(all.begin(), all.end(), out);
    out[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
  }
  std::copy(all.begin(), all.begin() + (size - 2), out);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

Line MakeLine(const std::string& text) {
  Line line;
  line.text = text;
  line.ending = "\r\n";
  Classify(line);
  return line;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr) nSize = 0;
  const std::string path = ProfilePath(lpFileName);
  Profile profile;
  Load(path, profile);
  if (lpAppName == nullptr) {
    std::vector<std::string> names;
    for (const Line& line : profile.lines)
      if (line.kind == Line::kSection) names.push_back(line.name);
    if (!profile.exists) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(names, lpReturnedString, nSize);
  }
  size_t header = 0, end = 0;
  const bool found = FindSection(profile, Trim(lpAppName), header, end);
  if (lpKeyName == nullptr && found) {
    std::vector<std::string> names;
    for (size_t i = header + 1; i < end; ++i)
      if (profile.lines[i].kind == Line::kKey && profile.lines[i].name.compare(0, 1, ";") != 0)
        names.push_back(profile.lines[i].name);
    return CopyList(names, lpReturnedString, nSize);
  }
  if (lpKeyName != nullptr && found) {
    const size_t key = FindKey(profile, header, end, Trim(lpKeyName));
    if (key != std::string::npos) return CopyValue(Unquote(profile.lines[key].value), lpReturnedString, nSize);
  }
  std::string fallback = lpDefault != nullptr ? lpDefault : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  if (!profile.exists) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (lpAppName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = ProfilePath(lpFileName);
  Profile profile;
  if (!Load(path, profile)) return FALSE;
  const std::string section = Trim(lpAppName);
  size_t header = 0, end = 0;
  const bool found = FindSection(profile, section, header, end);

  if (lpKeyName == nullptr || lpString == nullptr) {
    // Deleting what is not there changes nothing, and makes no file.
    if (!found) return TRUE;
    if (lpKeyName == nullptr) {
      profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(header),
                          profile.lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      const size_t key = FindKey(profile, header, end, Trim(lpKeyName));
      if (key == std::string::npos) return TRUE;
      profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(key));
    }
    return Save(path, profile) ? TRUE : FALSE;
  }

  const std::string keyName = Trim(lpKeyName);
  const Line entry = MakeLine(TrimLeading(lpKeyName) + "=" + TrimLeading(lpString));
  if (!found) {
    if (!profile.lines.empty() && profile.lines.back().ending.empty()) profile.lines.back().ending = "\r\n";
    profile.lines.push_back(MakeLine("[" + section + "]"));
    profile.lines.push_back(entry);
    return Save(path, profile) ? TRUE : FALSE;
  }
  const size_t key = FindKey(profile, header, end, keyName);
  if (key != std::string::npos) {
    // The key keeps the spelling the file gave it.
    const std::string ending = profile.lines[key].ending;
    profile.lines[key] = MakeLine(profile.lines[key].name + "=" + TrimLeading(lpString));
    if (!ending.empty()) profile.lines[key].ending = ending;
    return Save(path, profile) ? TRUE : FALSE;
  }
  // After the section's last line that is not blank.
  size_t at = end;
  while (at > header + 1 && Trim(profile.lines[at - 1].text).empty()) --at;
  if (profile.lines[at - 1].ending.empty()) profile.lines[at - 1].ending = "\r\n";
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
  return Save(path, profile) ? TRUE : FALSE;
}

}  // extern "C"
