#include "tools/livevp/file_io.h"

#include <cstdio>
#include <cstring>

namespace {

// Regular files are read in blocks of this many bytes; pipes as far as the reader needs.
constexpr size_t kBlock = 64 * 1024;
// ReadAppend grows its vector by at most this much at a time.
constexpr size_t kAppendStep = 4 * 1024 * 1024;

std::string ErrorText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_FILE_TOO_LARGE: return "the file would pass the size a file may have here";
    case ERROR_INVALID_NAME: return "the name is not a valid file name";
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE: return "the pipe was closed by its reader";
    case ERROR_INVALID_PARAMETER: return "the system refused the request (invalid parameter)";
    default: {
      char text[32];
      std::snprintf(text, sizeof(text), "system error %lu", static_cast<unsigned long>(code));
      return text;
    }
  }
}

bool IsFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IdentityOf(HANDLE file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (file == nullptr || file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file, &info)) {
    return false;
  }
  *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// Reads until n bytes or the end; ReadFile may return fewer bytes from a pipe.
bool ReadFully(HANDLE file, BYTE* to, size_t n, size_t* got, DWORD* error) {
  size_t done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < 0x40000000 ? n - done : 0x40000000);
    DWORD read = 0;
    if (!ReadFile(file, to + done, ask, &read, nullptr)) {
      *error = GetLastError();
      // A pipe whose writer has gone is the end of the input, as on Windows.
      if (*error != ERROR_BROKEN_PIPE) return false;
      break;
    }
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return true;
}

}  // namespace

bool GetPathIdentity(const char* path, bool output, FileIdentity* identity) {
  if (std::strcmp(path, "-") == 0) return IdentityOf(GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE), identity);
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(file, identity);
  CloseHandle(file);
  return known;
}

// --- CInputStream -------------------------------------------------------------------------

CInputStream::~CInputStream() {
  if (m_bOwned && m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

bool CInputStream::Open(const char* path, std::string* error) {
  if (std::strcmp(path, "-") == 0) {
    m_name = "standard input";
    m_hFile = GetStdHandle(STD_INPUT_HANDLE);
    if (m_hFile == nullptr || m_hFile == INVALID_HANDLE_VALUE) {
      m_hFile = INVALID_HANDLE_VALUE;
      *error = "standard input is closed";
      return false;
    }
  } else {
    m_name = std::string("'") + path + "'";
    if (IsFolder(path)) {
      *error = m_name + " is a folder";
      return false;
    }
    m_hFile = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
      *error = "cannot open " + m_name + " for reading: " + ErrorText(GetLastError());
      return false;
    }
    m_bOwned = true;
  }
  if (GetFileType(m_hFile) == FILE_TYPE_DISK) {
    DWORD high = 0;
    const DWORD low = GetFileSize(m_hFile, &high);
    LONG positionHigh = 0;
    const DWORD position = SetFilePointer(m_hFile, 0, &positionHigh, FILE_CURRENT);
    if ((low != INVALID_FILE_SIZE || GetLastError() == 0) && (position != INVALID_SET_FILE_POINTER || GetLastError() == 0)) {
      const LONGLONG size = static_cast<LONGLONG>((static_cast<ULONGLONG>(high) << 32) | low);
      const LONGLONG at = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(positionHigh)) << 32) | position);
      m_nLeft = size > at ? size - at : 0;
    }
  }
  return true;
}

bool CInputStream::Fill(size_t atLeast, std::string* error) {
  if (m_nEnd - m_nStart >= atLeast || m_bEnd) return true;
  if (m_nStart > 0) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_nStart, m_nEnd - m_nStart);
    m_nEnd -= m_nStart;
    m_nStart = 0;
  }
  // Files in whole blocks; pipes no further than asked, so a reader never waits for more.
  const size_t want = m_nLeft >= 0 ? (atLeast > kBlock ? atLeast : kBlock) : atLeast;
  if (m_buffer.size() < want) m_buffer.resize(want);
  size_t got = 0;
  DWORD code = 0;
  if (!ReadFully(m_hFile, m_buffer.data() + m_nEnd, want - m_nEnd, &got, &code)) {
    *error = "cannot read " + m_name + ": " + ErrorText(code);
    return false;
  }
  if (m_nLeft >= 0) m_nLeft = m_nLeft > static_cast<LONGLONG>(got) ? m_nLeft - static_cast<LONGLONG>(got) : 0;
  m_nEnd += got;
  if (m_nEnd < atLeast) m_bEnd = true;
  return true;
}

bool CInputStream::Peek(size_t n, const BYTE** bytes, size_t* got, std::string* error) {
  if (!Fill(n, error)) return false;
  *bytes = m_buffer.data() + m_nStart;
  *got = m_nEnd - m_nStart < n ? m_nEnd - m_nStart : n;
  return true;
}

bool CInputStream::Read(BYTE* to, size_t n, size_t* got, std::string* error) {
  size_t done = m_nEnd - m_nStart < n ? m_nEnd - m_nStart : n;
  std::memcpy(to, m_buffer.data() + m_nStart, done);
  m_nStart += done;
  if (done < n && !m_bEnd) {
    size_t more = 0;
    DWORD code = 0;
    if (!ReadFully(m_hFile, to + done, n - done, &more, &code)) {
      *error = "cannot read " + m_name + ": " + ErrorText(code);
      return false;
    }
    if (m_nLeft >= 0) m_nLeft = m_nLeft > static_cast<LONGLONG>(more) ? m_nLeft - static_cast<LONGLONG>(more) : 0;
    if (more < n - done) m_bEnd = true;
    done += more;
  }
  *got = done;
  return true;
}

bool CInputStream::ReadAppend(std::vector<BYTE>* to, size_t n, size_t* got, std::string* error) {
  size_t done = 0;
  while (done < n) {
    const size_t step = n - done < kAppendStep ? n - done : kAppendStep;
    const size_t at = to->size();
    to->resize(at + step);
    size_t read = 0;
    if (!Read(to->data() + at, step, &read, error)) {
      to->resize(at);
      return false;
    }
    to->resize(at + read);
    done += read;
    if (read < step) break;
  }
  *got = done;
  return true;
}

bool CInputStream::ReadLine(std::string* line, size_t maxBytes, std::string* error) {
  line->clear();
  error->clear();
  bool any = false;
  for (;;) {
    if (!Fill(1, error)) return false;
    if (m_nStart == m_nEnd) return any;  // the end: a last line without its '\n', or none
    any = true;
    const BYTE* begin = m_buffer.data() + m_nStart;
    const BYTE* newline = static_cast<const BYTE*>(std::memchr(begin, '\n', m_nEnd - m_nStart));
    const size_t take = newline != nullptr ? static_cast<size_t>(newline - begin) : m_nEnd - m_nStart;
    if (line->size() + take > maxBytes) {
      *error = "a line of " + m_name + " is longer than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    line->append(reinterpret_cast<const char*>(begin), take);
    m_nStart += take + (newline != nullptr ? 1 : 0);
    if (newline != nullptr) return true;
  }
}

LONGLONG CInputStream::Remaining() const {
  return m_nLeft >= 0 ? m_nLeft + static_cast<LONGLONG>(m_nEnd - m_nStart) : -1;
}

bool CInputStream::Identity(FileIdentity* identity) const { return IdentityOf(m_hFile, identity); }

// --- COutputStream ------------------------------------------------------------------------

COutputStream::~COutputStream() {
  if (m_bOwned && m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

bool COutputStream::Open(const char* path, std::string* error) {
  return OpenKeeping(path, error) && Truncate(error);
}

bool COutputStream::OpenKeeping(const char* path, std::string* error) {
  if (std::strcmp(path, "-") == 0) {
    m_name = "standard output";
    m_hFile = GetStdHandle(STD_OUTPUT_HANDLE);
    if (m_hFile == nullptr || m_hFile == INVALID_HANDLE_VALUE) {
      m_hFile = INVALID_HANDLE_VALUE;
      *error = "standard output is closed";
      return false;
    }
    return true;
  }
  m_name = std::string("'") + path + "'";
  if (IsFolder(path)) {
    *error = m_name + " is a folder";
    return false;
  }
  m_hFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + m_name + " for writing: " + ErrorText(GetLastError());
    return false;
  }
  m_bMade = GetLastError() != ERROR_ALREADY_EXISTS;
  m_bOwned = true;
  m_bDisk = GetFileType(m_hFile) == FILE_TYPE_DISK;
  return true;
}

bool COutputStream::Truncate(std::string* error) {
  if (!IsFile() || m_bMade) return true;
  m_bTruncated = true;
  if (SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(m_hFile)) {
    *error = "cannot empty " + m_name + ": " + ErrorText(GetLastError());
    return false;
  }
  return true;
}

bool COutputStream::CutTo(LONGLONG bytes) {
  if (!IsFile() || m_hFile == INVALID_HANDLE_VALUE || bytes < 0 || bytes > m_nBytes) return false;
  LONG high = static_cast<LONG>(static_cast<ULONGLONG>(bytes) >> 32);
  const DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(static_cast<DWORD>(bytes)), &high, FILE_BEGIN);
  if ((low == INVALID_SET_FILE_POINTER && GetLastError() != 0) || !SetEndOfFile(m_hFile)) return false;
  m_nBytes = bytes;
  return true;
}

bool COutputStream::Identity(FileIdentity* identity) const { return IdentityOf(m_hFile, identity); }

bool COutputStream::Write(const void* bytes, size_t n, std::string* error) {
  size_t done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < 0x40000000 ? n - done : 0x40000000);
    DWORD written = 0;
    if (!WriteFile(m_hFile, static_cast<const BYTE*>(bytes) + done, ask, &written, nullptr) || written == 0) {
      *error = "cannot write " + m_name + ": " + ErrorText(GetLastError());
      return false;
    }
    done += written;
    m_nBytes += written;
  }
  return true;
}

bool COutputStream::Close(std::string* error) {
  if (!m_bOwned || m_hFile == INVALID_HANDLE_VALUE) return true;
  const bool closed = CloseHandle(m_hFile) != FALSE;
  m_hFile = INVALID_HANDLE_VALUE;
  if (!closed) *error = "cannot write " + m_name + ": " + ErrorText(GetLastError());
  return closed;
}

bool COutputStream::Remove() {
  if (!IsFile()) return false;
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  // The path without its quotes.
  return DeleteFileA(m_name.substr(1, m_name.size() - 2).c_str()) != FALSE;
}

void COutputStream::Abandon() {
  if (m_bMade || m_bTruncated) {
    Remove();
    return;
  }
  if (m_bOwned && m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

std::string PrintableText(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}
