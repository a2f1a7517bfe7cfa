// The files and standard streams of livevp, through the Windows file API on both targets: a
// read error is told apart from the end of the input, a regular file's length and identity are
// known before anything is written, and an output that holds nothing can be removed.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What identifies a file whatever the path to it (links included).
struct FileIdentity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};

// The identity of an existing file by its path ("-" for standard input or output, whichever
// `output` says); false for a path that is not an existing file, or a pipe or device.
bool GetPathIdentity(const char* path, bool output, FileIdentity* identity);

// A file or standard input ("-"), read through a buffer that lets the reader look ahead.
class CInputStream {
 public:
  CInputStream() = default;
  ~CInputStream();
  CInputStream(const CInputStream&) = delete;
  CInputStream& operator=(const CInputStream&) = delete;

  // False with the cause in *error (no such file, a folder, standard input closed, ...).
  bool Open(const char* path, std::string* error);
  // The first n bytes still to be read, without consuming them; *got < n at the end.
  bool Peek(size_t n, const BYTE** bytes, size_t* got, std::string* error);
  // Up to n bytes; *got < n only at the end of the input. False on a read error.
  bool Read(BYTE* to, size_t n, size_t* got, std::string* error);
  // Appends n bytes to *to as they arrive (so memory follows what really comes); *got < n at
  // the end of the input.
  bool ReadAppend(std::vector<BYTE>* to, size_t n, size_t* got, std::string* error);
  // A line up to its '\n' (not kept). False at the end of the input before any byte (with an
  // empty *error), on a read error, or for a line longer than maxBytes.
  bool ReadLine(std::string* line, size_t maxBytes, std::string* error);
  // Bytes still to be read from a regular file; -1 for pipes and devices.
  LONGLONG Remaining() const;
  bool Identity(FileIdentity* identity) const;
  const std::string& Name() const { return m_name; }

 private:
  bool Fill(size_t atLeast, std::string* error);

  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  bool m_bOwned = false;
  bool m_bEnd = false;
  std::string m_name;
  LONGLONG m_nLeft = -1;  // of a regular file, from the start of the buffer's unread bytes
  std::vector<BYTE> m_buffer;
  size_t m_nStart = 0, m_nEnd = 0;  // unread bytes of the buffer
};

// A file created or truncated for writing, or standard output ("-"). Devices and pipes by name
// are written as they are.
class COutputStream {
 public:
  COutputStream() = default;
  ~COutputStream();
  COutputStream(const COutputStream&) = delete;
  COutputStream& operator=(const COutputStream&) = delete;

  // OpenKeeping, then Truncate.
  bool Open(const char* path, std::string* error);
  // Opens the output without changing what it holds: a missing file is made, an existing one
  // keeps its bytes until Truncate, so that a check that fails after the opening loses nothing.
  bool OpenKeeping(const char* path, std::string* error);
  // Empties a file opened by OpenKeeping (devices and pipes have nothing to empty).
  bool Truncate(std::string* error);
  bool Write(const void* bytes, size_t n, std::string* error);
  // Bytes written since the output was opened.
  LONGLONG Bytes() const { return m_nBytes; }
  // Cuts a file back to its first `bytes` written ones (a frame that was not completed); false
  // for standard output, devices and pipes, which keep what they were given.
  bool CutTo(LONGLONG bytes);
  bool Close(std::string* error);
  // Closes the output and deletes it when it is a file. False for standard output.
  bool Remove();
  // Closes an output that nothing was written to: a file that OpenKeeping made goes, one that
  // existed stays as it was unless Truncate emptied it (then it goes too).
  void Abandon();
  bool IsFile() const { return m_bOwned && m_bDisk; }
  bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
  const std::string& Name() const { return m_name; }
  // The identity of the open output; false for what has none (pipes, devices).
  bool Identity(FileIdentity* identity) const;

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  bool m_bOwned = false;
  bool m_bDisk = false;     // a regular file
  bool m_bMade = false;     // made by this stream
  bool m_bTruncated = false;
  LONGLONG m_nBytes = 0;
  std::string m_name;
};

// Text from an input, fit to be quoted in a message: control bytes (a NUL, a CR) are shown as
// \xNN instead of cutting the message short or moving its cursor.
std::string PrintableText(const std::string& text);
