#include "convert/temp_buffer.h"

#include <cstdlib>

#include "convert/video_format.h"

namespace XRCommon {

CTempBuffer::~CTempBuffer() { free(m_pData); }

HRESULT CTempBuffer::Reserve(VideoFormatId format, LONG width, LONG height) {
  VideoImageGeometry geometry;
  HRESULT hr = GetImageGeometry(format, width, height, true, &geometry);
  if (FAILED(hr)) return hr;
  const DWORD cbImage = static_cast<DWORD>(geometry.size);
  if (m_cbCapacity < cbImage) {
    // Zero-filled, so padding a kernel does not write never holds stale bytes.
    BYTE* pData = static_cast<BYTE*>(calloc(cbImage, 1));
    if (pData == nullptr) return E_OUTOFMEMORY;
    free(m_pData);
    m_pData = pData;
    m_cbCapacity = cbImage;
  }
  m_format = format;
  m_nStride = geometry.stride;
  m_nRows = geometry.height;
  return S_OK;
}

}  // namespace XRCommon
