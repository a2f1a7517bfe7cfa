#include "tests/support/avi_writer.h"

#include <cstdio>

namespace lvp_test {

namespace {

constexpr DWORD Fcc(const char (&text)[5]) {
  return static_cast<DWORD>(static_cast<BYTE>(text[0])) | (static_cast<DWORD>(static_cast<BYTE>(text[1])) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(text[2])) << 16) | (static_cast<DWORD>(static_cast<BYTE>(text[3])) << 24);
}

// Little-endian RIFF building with chunk sizes patched once their content is known.
class RiffBuffer {
 public:
  void Dword(DWORD v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  void Word(WORD v) {
    m_bytes.push_back(static_cast<BYTE>(v));
    m_bytes.push_back(static_cast<BYTE>(v >> 8));
  }
  void Bytes(const std::vector<BYTE>& data) { m_bytes.insert(m_bytes.end(), data.begin(), data.end()); }
  // Opens a chunk (or a LIST/RIFF with its form type) and returns the position of its size.
  size_t Open(DWORD id, DWORD form = 0) {
    Dword(id);
    const size_t at = m_bytes.size();
    Dword(0);
    if (form != 0) Dword(form);
    return at;
  }
  void Close(size_t sizeAt) {
    const DWORD size = static_cast<DWORD>(m_bytes.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) m_bytes[sizeAt + i] = static_cast<BYTE>(size >> (8 * i));
    if (m_bytes.size() % 2 != 0) m_bytes.push_back(0);
  }
  size_t Size() const { return m_bytes.size(); }
  const std::vector<BYTE>& Data() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
};

}  // namespace

bool WriteAvi(const std::string& path, const AviVideo& video) {
  if (video.frames.empty() || video.rate == 0 || video.scale == 0) return false;
  const DWORD frameBytes = static_cast<DWORD>(video.frames[0].size());
  for (const std::vector<BYTE>& frame : video.frames) {
    if (frame.size() != frameBytes) return false;
  }
  const DWORD count = static_cast<DWORD>(video.frames.size());

  RiffBuffer riff;
  const size_t file = riff.Open(Fcc("RIFF"), Fcc("AVI "));
  const size_t hdrl = riff.Open(Fcc("LIST"), Fcc("hdrl"));
  const size_t avih = riff.Open(Fcc("avih"));
  riff.Dword(static_cast<DWORD>(1000000ull * video.scale / video.rate));  // microseconds per frame
  riff.Dword(frameBytes * video.rate / video.scale);                      // bytes per second
  riff.Dword(0);                                                          // padding granularity
  riff.Dword(0x10);                                                       // AVIF_HASINDEX
  riff.Dword(count);
  riff.Dword(0);  // initial frames
  riff.Dword(1);  // streams
  riff.Dword(frameBytes);
  riff.Dword(static_cast<DWORD>(video.width));
  riff.Dword(static_cast<DWORD>(video.height));
  for (int i = 0; i < 4; ++i) riff.Dword(0);
  riff.Close(avih);
  const size_t strl = riff.Open(Fcc("LIST"), Fcc("strl"));
  const size_t strh = riff.Open(Fcc("strh"));
  riff.Dword(Fcc("vids"));
  riff.Dword(video.fourcc);
  riff.Dword(0);  // flags
  riff.Word(0);   // priority
  riff.Word(0);   // language
  riff.Dword(0);  // initial frames
  riff.Dword(video.scale);
  riff.Dword(video.rate);
  riff.Dword(0);  // start
  riff.Dword(count);
  riff.Dword(frameBytes);
  riff.Dword(0xFFFFFFFF);  // quality: default
  riff.Dword(0);           // sample size: varies (one frame per chunk)
  riff.Word(0);
  riff.Word(0);
  riff.Word(static_cast<WORD>(video.width));
  riff.Word(static_cast<WORD>(video.height));
  riff.Close(strh);
  const size_t strf = riff.Open(Fcc("strf"));
  riff.Dword(40);
  riff.Dword(static_cast<DWORD>(video.width));
  riff.Dword(static_cast<DWORD>(video.height));
  riff.Word(1);
  riff.Word(video.bitCount);
  riff.Dword(video.fourcc);
  riff.Dword(frameBytes);
  for (int i = 0; i < 4; ++i) riff.Dword(0);
  riff.Close(strf);
  riff.Close(strl);
  riff.Close(hdrl);

  const size_t movi = riff.Open(Fcc("LIST"), Fcc("movi"));
  const size_t moviData = movi + 4;  // index offsets count from the list's form type
  std::vector<DWORD> offsets;
  for (const std::vector<BYTE>& frame : video.frames) {
    offsets.push_back(static_cast<DWORD>(riff.Size() - moviData));
    const size_t chunk = riff.Open(Fcc("00dc"));
    riff.Bytes(frame);
    riff.Close(chunk);
  }
  riff.Close(movi);
  const size_t idx1 = riff.Open(Fcc("idx1"));
  for (DWORD offset : offsets) {
    riff.Dword(Fcc("00dc"));
    riff.Dword(0x10);  // AVIIF_KEYFRAME
    riff.Dword(offset);
    riff.Dword(frameBytes);
  }
  riff.Close(idx1);
  riff.Close(file);

  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = fwrite(riff.Data().data(), 1, riff.Size(), out) == riff.Size();
  return fclose(out) == 0 && written;
}

}  // namespace lvp_test
