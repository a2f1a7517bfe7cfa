// The scaler of one resize stage: drives the resizer over a packed image, or over the luma
// and chroma planes of a planar one (de-interleaving NV12 / P010 chroma on the way).
#pragma once
#include <windows.h>

#include "convert/format_list.h"
#include "convert/resize.h"
#include "base/buffer.h"

class CResizeEngine {
 public:
  CResizeEngine() = default;
  ~CResizeEngine();
  CResizeEngine(const CResizeEngine&) = delete;
  CResizeEngine& operator=(const CResizeEngine&) = delete;

  // Each setter marks the contexts for rebuilding only when a value really changes.
  void SetFormat(VideoFormatId format);
  void SetMode(LONG mode);
  void SetBitsPerPixel(LONG bitsPerPixel);
  void SetSource(LONG width, LONG height, LONG stride, LONG rows);
  void SetOutput(LONG width, LONG height, LONG stride, LONG rows);

  // Scales one frame from pSrc into pDst (the output's top-left pixel; for planar formats
  // the chroma planes follow the buffer rows given to SetOutput).
  HRESULT Process(const BYTE* pSrc, BYTE* pDst);

  // Scaling by strips of source rows, for a chain that makes its intermediate image a strip at
  // a time: BeginStrips once per frame, then ProcessStrip for each strip in order until
  // NextSourceRow() reaches the source height. A strip is luma rows [first, first + count)
  // at pStrip, in a buffer of stripRows rows of the source stride whose chroma planes follow
  // them, as a work buffer lays them out. The output is byte for byte Process's. Packed and
  // three-plane formats only (CanScaleStrips): pairs of chroma are split a whole frame at a
  // time.
  static bool CanScaleStrips(VideoFormatId format);
  HRESULT BeginStrips();
  HRESULT ProcessStrip(const BYTE* pStrip, LONG stripRows, LONG first, LONG count, BYTE* pDst);
  // The lowest source row that an output row not yet written reads; the source height once
  // every row is written.
  LONG NextSourceRow() const;
  // After BeginStrips: marks[r] (r below the source height) gets kLumaRead where an output row
  // reads source row r (of a packed image, or of the luma plane) and kChromaRead on row 2c where
  // one reads chroma row c. Rows left unmarked are never read.
  static constexpr BYTE kLumaRead = 1, kChromaRead = 2;
  HRESULT MarkSourceRows(BYTE* marks) const;

  VideoFormatId Format() const { return m_format; }
  LONG Mode() const { return m_nMode; }
  LONG BitsPerPixel() const { return m_nBitsPerPixel; }

 private:
  HRESULT Rebuild();
  HRESULT Prepare();
  void FreeContexts();
  HRESULT ProcessInterleavedChroma(const BYTE* pSrcChroma, BYTE* pDstChroma);
  HRESULT ProcessPlanarChroma(const BYTE* pSrcChroma, BYTE* pDstChroma);
  template <class T>
  void Set(T* field, T value) {
    if (*field != value) {
      *field = value;
      m_bChanged = true;
    }
  }

  ResizeContext* m_pMainContext = nullptr;
  ResizeContext* m_pChromaContext = nullptr;
  LONG m_nOutWidth = 0;
  LONG m_nOutHeight = 0;
  LONG m_nBitsPerPixel = 0;
  LONG m_nSrcWidth = 0;
  LONG m_nSrcHeight = 0;
  LONG m_nSrcStride = 0;
  LONG m_nSrcRows = 0;
  LONG m_nDstStride = 0;
  LONG m_nDstRows = 0;
  LONG m_nMode = 1;
  bool m_bChanged = true;
  LONG m_nNextRow = 0;        // strips: the next luma (or packed) output row
  LONG m_nNextChromaRow = 0;  // and chroma output row
  VideoFormatId m_format = FMT_None;
  // De-interleaved chroma of NV12 / P010: U and V planes of the source, then of the output.
  CBuffer m_srcChroma;
  CBuffer m_dstChroma;
};
