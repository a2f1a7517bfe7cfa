// Frames of one media type into frames of another: CMediaTypeConverter is one converter for a
// fixed (input, output) pair; CMediaTypeConverter2 holds the filter's current pair and builds a
// converter for it on demand.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "convert/video_type_info.h"
#include "framework/media_type.h"

struct IMediaSample;

class CMediaTypeConverter : public CColorSpaceConverter {
 public:
  // Plans and builds the chain for the pair. *phr: S_OK, S_FALSE when no chain exists (the
  // converter then converts nothing), or the failure (E_NOTIMPL: letterboxing finds no format
  // of the chain it can paint black; VFW_E_TYPE_NOT_ACCEPTED: the picture is too small for a
  // stage's pixel groups); a failed object is only deleted.
  CMediaTypeConverter(const CMediaType* pInput, const CMediaType* pOutput, HRESULT* phr);
  ~CMediaTypeConverter() override = default;

  // Converts one frame. E_INVALIDARG, with nothing written, when either buffer is shorter
  // than its media type's image.
  HRESULT Convert(const BYTE* pSrc, LONG srcLength, BYTE* pDst, LONG dstLength);

  // Validation of input and output types alike: a video type whose geometry is sound and
  // whose samples hold a whole image.
  static HRESULT IsValidInputMediaType(const CMediaType* pType);

  VideoFormatId InputFormat() const { return m_inputFormat; }
  VideoFormatId OutputFormat() const { return m_outputFormat; }
  // Bytes a sample of each side must hold.
  LONG InputImageSize() const { return m_cbInputImage; }
  LONG OutputImageSize() const { return m_cbOutputImage; }
  // Geometry of each side; a stride is negative where that side is walked from its last row.
  const VideoFrameGeometry& InputGeometry() const { return m_input; }
  const VideoFrameGeometry& OutputGeometry() const { return m_output; }

  // The stages with the sizes each one hands on when a frame of this pair is converted.
  HRESULT DescribeStages(TransformInfo* pInfos, LONG count) const {
    return DescribeTransforms(m_input.width, m_input.height, m_output.width, m_output.height, pInfos, count);
  }

 private:
  friend class CMediaTypeConverter2;
  // For a pair whose descriptions are already read; they describe the copies as well.
  CMediaTypeConverter(const CMediaType& input, const VideoTypeInfo& inInfo, const CMediaType& output,
                      const VideoTypeInfo& outInfo, HRESULT* phr);
  HRESULT Initialize(const VideoTypeInfo& inInfo, const VideoTypeInfo& outInfo);
  HRESULT HandStageParameters(const VideoTypeInfo& inInfo);
  HRESULT PlaceForAspect();

  CMediaType m_mtInput;
  CMediaType m_mtOutput;
  VideoFormatId m_inputFormat = FMT_None;
  VideoFormatId m_outputFormat = FMT_None;
  VideoFrameGeometry m_input = {};
  VideoFrameGeometry m_output = {};
  LONG m_cbInputImage = 0;
  LONG m_cbOutputImage = 0;
};

class CMediaTypeConverter2 {
 public:
  // name: the owner's module name; trace lines carry it followed by "Cvt2".
  explicit CMediaTypeConverter2(LPCSTR name);
  virtual ~CMediaTypeConverter2();
  CMediaTypeConverter2(const CMediaTypeConverter2&) = delete;
  CMediaTypeConverter2& operator=(const CMediaTypeConverter2&) = delete;

  // Validates and stores the input or output type; a different type drops the converter.
  HRESULT SetConverterMediaType(BOOL bOutput, const CMediaType* pType);
  HRESULT SetConverterMediaTypeCopy(BOOL bOutput, const AM_MEDIA_TYPE* pType);
  // Called by the owner after it took up a type attached to a sample.
  virtual HRESULT OnMediaTypeChanged(BOOL bOutput, IMediaSample* pSample, CMediaType* pStoredType);
  // Builds the converter for the stored pair (nothing while either type is missing).
  HRESULT CreateAndInitConverter();
  // S_OK: both valid and the pair's converter builds; S_FALSE: valid but no chain (none planned,
  // or none that can be built for these sizes); else the validation code (or E_OUTOFMEMORY).
  static HRESULT CanConvert(const CMediaType* pInput, const CMediaType* pOutput);
  // True when storing b in place of a changes nothing the converter depends on.
  static bool IsSameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

  const CMediaType& InputType() const { return m_mtInput; }
  const CMediaType& OutputType() const { return m_mtOutput; }
  LPCSTR Name() const { return m_szName; }

 protected:
  CMediaType m_mtInput;
  CMediaType m_mtOutput;

 public:
  // The converter lock (recursive) and the converter: the owner's delivery loop takes the lock
  // around the check for a converter, CreateAndInitConverter and Convert.
  CRITICAL_SECTION m_csConverter;
  CMediaTypeConverter* m_pConverter = nullptr;

 private:
  CHAR m_szName[200];
};

// Holds the converter lock (CMediaTypeConverter2::m_csConverter) for its own lifetime.
class CAutoConverterLock {
 public:
  explicit CAutoConverterLock(CRITICAL_SECTION* pLock) : m_pLock(pLock) { EnterCriticalSection(m_pLock); }
  ~CAutoConverterLock() { LeaveCriticalSection(m_pLock); }
  CAutoConverterLock(const CAutoConverterLock&) = delete;
  CAutoConverterLock& operator=(const CAutoConverterLock&) = delete;

 private:
  CRITICAL_SECTION* m_pLock;
};
