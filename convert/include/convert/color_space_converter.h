// The stages of a conversion chain and the loop that runs a frame through them: at most four
// stages (convert, resize, place) over one format id pair and two sizes. It plans and builds
// what it is told; which plan, sizes, orientation and colour tables a media type pair needs is
// decided by its subclass CMediaTypeConverter (media_type_converter.h).
#pragma once
#include <windows.h>

#include "convert/format_list.h"
#include "convert/kernel.h"
#include "convert/resize_engine.h"
#include "convert/temp_buffer.h"

constexpr int MAX_OPERATION_COUNT = 4;

#ifndef XRMM_E_TOO_MANY_CONVERSIONS
// A chain would need more than MAX_OPERATION_COUNT stages.
#define XRMM_E_TOO_MANY_CONVERSIONS ((HRESULT)0x80050061L)
#endif

enum TransformKind : LONG {
  TRANSFORM_UNSET = 0,
  TRANSFORM_CONVERT = 1,  // one kernel of the conversion table, size unchanged
  TRANSFORM_RESIZE = 2,   // scales an image within one format
  TRANSFORM_PLACE = 3,    // centres a scaled picture in a black frame of the same format
};

// One stage of a chain. It owns its parameter block, work buffer and resize engine.
struct CTransform {
  CTransform() = default;
  ~CTransform();
  CTransform(const CTransform&) = delete;
  CTransform& operator=(const CTransform&) = delete;

  LONG m_nKind = TRANSFORM_UNSET;
  CKernelParams m_params;
  VideoFormatId m_format = FMT_None;  // the format the stage reads
  XRCommon::CTempBuffer m_buffer;
  PFN_CONVERT m_pfnKernel = nullptr;
  VideoFormatId m_dstFormat = FMT_None;  // the format a conversion stage writes
  LONG m_nAlignH = 1;
  LONG m_nAlignV = 1;
  CResizeEngine* m_pResizeEngine = nullptr;
  CBuffer m_rowMarks;  // strips: the source rows the resize after this stage reads
  LONG m_nTargetWidth = 0;  // 0: the final output size
  LONG m_nTargetHeight = 0;
  LONG m_nPlaceWidth = 0;  // 0: no placement
  LONG m_nPlaceHeight = 0;
};

// A stage as tests and `livevp plan` see it. The sizes after the stage's settings are those the
// chain computes for one frame (DescribeTransforms); GetTransformInfo leaves them 0.
struct TransformInfo {
  TransformKind kind;
  VideoFormatId format;
  VideoFormatId dstFormat;
  LONG targetWidth, targetHeight;
  LONG placeWidth, placeHeight;
  LONG outWidth = 0, outHeight = 0;          // the image the stage hands on
  LONG pictureLeft = 0, pictureTop = 0;      // where the placed picture lies in it
  LONG pictureWidth = 0, pictureHeight = 0;  // the picture placed, 0 without placement
};

// An image handed to the chain: row r at pData + r * stride; chroma planes of planar formats
// after `rows` rows.
struct ChainImage {
  BYTE* pData;
  LONG width, height, stride, rows;
};

class CColorSpaceConverter {
 public:
  CColorSpaceConverter() = default;
  virtual ~CColorSpaceConverter();
  CColorSpaceConverter(const CColorSpaceConverter&) = delete;
  CColorSpaceConverter& operator=(const CColorSpaceConverter&) = delete;

  // Plans source -> destination over the conversion table: one or two rows (indices into
  // g_conversionTable; *pSecondRow -1 for one) and where a resize goes (-1 none; 0 before the
  // first conversion, 1 after it, 2 after the second). Returns 0 with a plan, 1 without.
  static int PlanConversion(VideoFormatId source, VideoFormatId destination, BOOL bResize, int* pFirstRow,
                            int* pSecondRow, int* pResizePosition);

  // The output formats reachable from source, in the order the filter offers them. *pCount is
  // the list's capacity (at least kVideoFormatCount) on entry and the count on return; the rest
  // of the list is FMT_None.
  static HRESULT ListOutputFormats(VideoFormatId source, VideoFormatId* pList, LONG* pCount);

  // Builds the stages of a plan. Called once, on an empty chain.
  HRESULT BuildChain(int firstRow, int secondRow, int resizePosition);

  // Scales the picture to width x height output pixels and centres it in the output frame.
  HRESULT CenterOutputInRectangle(LONG width, LONG height);

  // Parameters of the first conversion stage: a colour table (at most 256 entries), or the
  // extended grayscale format blocks of the input and (optionally) the output. E_UNEXPECTED
  // when the chain has no conversion stage among its first two (HasConversionStage).
  HRESULT SetPalette(const RGBQUAD* pEntries, LONG count);
  HRESULT SetGrayInfo(const BYTE* pInput, DWORD cbInput, const BYTE* pOutput, DWORD cbOutput);

  // Runs every stage on one frame; the last stage writes into the destination.
  HRESULT ConvertChain(const BYTE* pSrc, LONG srcWidth, LONG srcHeight, LONG srcStride, LONG srcRows, BYTE* pDst,
                       LONG dstWidth, LONG dstHeight, LONG dstStride, LONG dstRows);

  LONG GetTransformCount() const { return m_nTransformCount; }
  // Whether a stage takes SetPalette and SetGrayInfo: a lone resize works on the indices or
  // samples themselves and needs neither.
  bool HasConversionStage() const { return FirstConversionStage() != nullptr; }
  HRESULT GetTransformInfo(LONG index, TransformInfo* pInfo) const;
  // Every stage with the sizes a frame of srcWidth x srcHeight into dstWidth x dstHeight gets
  // from it, by the same rules ConvertChain follows. count: the capacity of pInfos, at least the
  // stage count.
  HRESULT DescribeTransforms(LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, TransformInfo* pInfos,
                             LONG count) const;
  // S_OK when every stage of such a frame has a picture to work on: a conversion at least one
  // whole pixel group of its source and destination formats (kernels convert whole groups
  // only), a resize and a placement a picture that is not empty. VFW_E_TYPE_NOT_ACCEPTED
  // otherwise: a 1 x 1 Y800 picture through a 4:2:0 stage, or a 2 x 2 I420 frame into 1 x 1.
  HRESULT CheckFrameSizes(LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight) const;

  // Rows of the intermediate image a strip holds where a conversion feeds a resize: the
  // conversion makes a strip, the resize scales what it can from it, and the image between them
  // never leaves the caches. kAutoStripRows sizes strips for the caches; 0 runs every stage on
  // the whole frame (tests compare the two). Other values are rounded up to 8 rows, a multiple of
  // every pixel group.
  static constexpr LONG kAutoStripRows = -1;
  void SetStripRows(LONG rows) { m_nStripRows = rows; }
  // Whether stage index and the resize after it run in strips.
  bool RunsInStrips(LONG index) const;

  // Appends a fresh stage (XRMM_E_TOO_MANY_CONVERSIONS beyond MAX_OPERATION_COUNT).
  HRESULT AddTransform(CTransform** ppTransform);
  // Drops the first identity conversion of a chain of two or more stages.
  void RemoveIdentityStage();

 private:
  HRESULT AddConversionStage(int row);
  HRESULT AddResizeStage(VideoFormatId format);
  CTransform* FirstConversionStage() const;
  HRESULT RunConversion(CTransform* pStage, bool bLast, ChainImage* pCurrent, const ChainImage& destination);
  HRESULT RunResize(CTransform* pStage, bool bLast, ChainImage* pCurrent, const ChainImage& destination);
  HRESULT RunPlacement(CTransform* pStage, bool bLast, ChainImage* pCurrent, const ChainImage& destination);
  bool CanRunInStrips(LONG index) const;
  HRESULT RunInStrips(CTransform* pConvert, CTransform* pResize, bool bLast, ChainImage* pCurrent,
                      const ChainImage& destination);

  CTransform* m_pTransforms[MAX_OPERATION_COUNT] = {};
  LONG m_nTransformCount = 0;
  LONG m_nStripRows = kAutoStripRows;
};

// Top-left corner of a place-size picture centred in a frame of the format; even on planar
// formats so that chroma stays aligned.
void GetCenteredOrigin(VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG frameWidth, LONG frameHeight,
                       LONG* pLeft, LONG* pTop);

// Letterboxing for the resize and placement stages, in the stage's format.
// Paints black everything of the frame outside the centred place-size rectangle and returns
// the rectangle's top-left address in *ppRect (luma plane for planar formats).
HRESULT FillBorders(BYTE* pFrame, VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG frameWidth,
                    LONG frameHeight, LONG stride, LONG rows, BYTE** ppRect);
// Copies the top-left place-size pixels of the source into the centred rectangle of the frame.
HRESULT PlaceImage(const BYTE* pSrc, VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG srcStride,
                   LONG srcRows, BYTE* pFrame, LONG frameWidth, LONG frameHeight, LONG frameStride, LONG frameRows);
