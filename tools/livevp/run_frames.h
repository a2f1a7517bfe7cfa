// What livevp run plays and writes: frames from the built-in generator or from a raw or .y4m
// file, and presentation times in the "timestamp format v2" text form.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/media_type_converter.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/file_io.h"
#include "tools/livevp/y4m.h"

// Frames in the sample layout of a media type, one after the other.
class CFrameSource {
 public:
  virtual ~CFrameSource() = default;
  // The bytes of a frame of the current type, in its sample's layout (0 before SetType).
  virtual LONG FrameBytes() const = 0;
  // The next frame into pFrame, FrameBytes() bytes: a sample's buffer, written in place. False
  // at the end of the input (with *error empty) or on an error (said in *error); what pFrame
  // holds then is not a frame.
  virtual bool Next(BYTE* pFrame, std::string* error) = 0;
  // From the next frame on, frames of this type. False when the source cannot make them.
  virtual bool SetType(const CMediaType& type, std::string* error) = 0;
  // Frames still to come, when known; -1 otherwise.
  virtual LONGLONG Remaining() const { return -1; }
};

// Colour bars that move by a fixed step a frame, with the frame's number in the top left
// corner: drawn in RGB32, then converted to the frame type by the conversion engine.
class CBarsGenerator : public CFrameSource {
 public:
  explicit CBarsGenerator(LONGLONG frames) : m_nLeft(frames) {}
  LONG FrameBytes() const override;
  bool Next(BYTE* pFrame, std::string* error) override;
  bool SetType(const CMediaType& type, std::string* error) override;
  LONGLONG Remaining() const override { return m_nLeft; }

 private:
  void Draw(LONGLONG frame);

  LONGLONG m_nLeft;
  LONGLONG m_nFrame = 0;
  LONG m_nWidth = 0, m_nHeight = 0;
  CMediaType m_mtRgb;
  std::unique_ptr<CMediaTypeConverter> m_pConverter;
  std::vector<BYTE> m_rgb;
};

// Frames of a raw file (tight rows, planes back to back) or of a YUV4MPEG2 stream.
class CFileFrames : public CFrameSource {
 public:
  // Opens the input; a YUV4MPEG2 stream's header is read at once (Y4mHeader()).
  bool Open(const char* path, std::string* error);
  bool IsY4m() const { return m_bY4m; }
  const Y4mHeader& Header() const { return m_header; }
  // The type of the frames; its geometry gives the file's layout.
  bool SetType(const CMediaType& type, std::string* error) override;
  LONG FrameBytes() const override { return m_nImageBytes; }
  bool Next(BYTE* pFrame, std::string* error) override;
  LONGLONG Remaining() const override;
  CInputStream& Stream() { return m_input; }

 private:
  CInputStream m_input;
  bool m_bY4m = false;
  Y4mHeader m_header;
  VideoFormatId m_format = FMT_None;
  LONG m_nImageBytes = 0;
  std::vector<BYTE> m_raw;  // a frame in the file's rows, when they are not the sample's
  LONG m_nFrame = 0;
  RawFrameLayout m_layout = {};
};

// Stream times lie within this many milliseconds of 0 either way (about 31 years), so that the
// difference of any two, in nanoseconds, fits in 64 bits.
constexpr LONGLONG kMaxStreamTimeMs = 1000000000000LL;
constexpr REFERENCE_TIME kMaxStreamTime = kMaxStreamTimeMs * 10000;

// Reads "# timestamp format v2" text: the header line, then one time in milliseconds per line
// (blank lines and further comments are skipped). Times are kept in 100 ns units; pLines, when
// given, gets the line number of each.
bool ReadTimestampsV2(const char* path, std::vector<REFERENCE_TIME>* pTimes, std::string* error,
                      std::vector<long>* pLines = nullptr);

// A time in milliseconds with its 100 ns units as four decimals ("-40.0000"): read back, it gives
// the same time.
std::string MillisecondsText(REFERENCE_TIME time);

// Writes the same form, one line per call.
class CTimestampWriter {
 public:
  // OpenKeeping, then Begin.
  bool Open(const char* path, std::string* error);
  // Opens the file without changing it (COutputStream::OpenKeeping).
  bool OpenKeeping(const char* path, std::string* error);
  // Empties the file and writes the header line.
  bool Begin(std::string* error);
  bool Write(REFERENCE_TIME time, std::string* error);
  bool Close(std::string* error);
  bool IsOpen() const { return m_bOpen; }
  COutputStream& Stream() { return m_output; }

 private:
  COutputStream m_output;
  bool m_bOpen = false;
};
