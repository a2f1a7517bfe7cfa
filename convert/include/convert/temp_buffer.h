// The work buffer of a chain stage: one image of a format, grown on demand and kept across
// frames so that a steady stream allocates nothing.
#pragma once
#include <windows.h>

#include "convert/format_list.h"

namespace XRCommon {

class CTempBuffer {
 public:
  CTempBuffer() = default;
  virtual ~CTempBuffer();
  CTempBuffer(const CTempBuffer&) = delete;
  CTempBuffer& operator=(const CTempBuffer&) = delete;

  // Makes room for a width x height image of the format (sizes rounded up to the format's
  // alignment). Reallocates, zero-filled, only when the image does not fit; never shrinks.
  // E_INVALIDARG for a size the format cannot hold, E_OUTOFMEMORY when the block cannot grow.
  HRESULT Reserve(VideoFormatId format, LONG width, LONG height);

  BYTE* Data() const { return m_pData; }
  LONG Stride() const { return m_nStride; }
  // Buffer rows of the reserved image: the height rounded up to the format's alignment, so
  // the chroma planes of planar formats start at Stride() * Rows().
  LONG Rows() const { return m_nRows; }
  DWORD Capacity() const { return m_cbCapacity; }
  VideoFormatId Format() const { return m_format; }

 private:
  VideoFormatId m_format = FMT_None;
  DWORD m_cbCapacity = 0;
  LONG m_nStride = 0;
  LONG m_nRows = 0;
  BYTE* m_pData = nullptr;
};

}  // namespace XRCommon
