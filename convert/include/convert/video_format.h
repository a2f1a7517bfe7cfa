// Video format descriptors: the per-format table generated from format_list.h, the mapping
// between media types and format ids and frame geometries, media types built from an id, and
// the bit window and table of the extended grayscale (XGRY) block (its layout is in
// base/xgry_video_info.h).
//
// The readers of a media type answer from its description (video_type_info.h), read once per
// call. Every reader stays within cbFormat whatever the block's own fields claim, and computes
// sizes in 64 bits: a size that does not fit in 32 signed bits is a failure (E_INVALIDARG,
// FMT_None, 0 or false, as the function reports failure).
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstddef>
#include <cstdint>

#include "convert/format_list.h"
#include "base/media_guids.h"
#include "framework/media_type.h"
#include "base/xgry_video_info.h"

// The row of an id, or null for FMT_None and any other value outside 0..28.
const VideoFormatInfo* GetVideoFormatInfo(VideoFormatId id);
// The list's planar and resizable columns; false outside 0..28.
bool IsPlanar(VideoFormatId id);
bool IsResizable(VideoFormatId id);
// The format whose FourCC compression this is ('v210' counts as V210); FMT_None otherwise.
VideoFormatId GetFormatIdFromCompression(DWORD compression);
// The name of an id; "None" outside 0..28.
const char* GetFormatName(VideoFormatId id);
// The id of a name, case not significant ("i420" is I420); FMT_None for any other text.
VideoFormatId GetFormatIdFromName(const char* text);

// Frame geometry of a media type (all signed 32-bit).
struct VideoFrameGeometry {
  LONG width;          // picture size used for conversion
  LONG height;
  LONG stride;         // bytes per row of the first plane, of the full bitmap
  LONG rows;           // |biHeight|: rows the buffer really has
  LONG displayWidth;   // size at square pixels
  LONG displayHeight;
};

// Geometry of an image of one format at an aligned size.
struct VideoImageGeometry {
  LONG width;   // aligned
  LONG height;  // aligned
  LONG stride;
  LONG size;    // bytes of one image
  WORD bitCount;
  DWORD compression;
};


// The significant-bit window of an XGRY block: lowBit clamped at 0; a negative highBit is the
// sample size's default, except that -1 with a table is derived from the table size (the
// largest k <= 15 with 2^k < biClrUsed).
void GetXgryBitRange(const XGRYVIDEOINFO* info, LONG* lowBit, LONG* highBit);

// Rewrites D's table for D's bit window from S's table (nothing when S has none):
// D.biClrUsed = 2^(D's span + 1); equal spans copy, otherwise entries are resampled.
void CopyGrayTable(const XGRYVIDEOINFO* source, XGRYVIDEOINFO* destination);

// Bytes per row of the first plane of a width-pixel image by the id's row rule, in 64 bits; the
// planar flag stands for the plane rule where the id has none of its own.
int64_t GetRowBytes(VideoFormatId id, bool planar, int64_t width, int64_t bitCount);

// ---- media type to format id and geometry ---------------------------------------------------

// The id of a media type's subtype (and, for shared subtypes, its palette or bit count);
// FMT_None when unknown. Major type and format type are not examined.
VideoFormatId GetFormatIdFromMediaType(const AM_MEDIA_TYPE* mt);
// The subtype of an id; GUID_NULL outside 0..28.
const GUID& GetSubtypeFromFormatId(VideoFormatId id);
// VFW_E_INVALID_MEDIA_TYPE for an unknown id. Any out-pointer may be null.
HRESULT GetFormatBitCount(VideoFormatId id, WORD* bitCount, DWORD* compression, BOOL* planar);
// Alignment of an id (1 x 1 for FMT_None). Always S_OK.
HRESULT GetFormatAlignment(VideoFormatId id, LONG* alignH, LONG* alignV);
// Stride (and optionally size) of a width x height image: E_INVALIDARG for a width below 1
// or a size beyond 32 signed bits. |height| is used.
HRESULT ComputeStrideAndSize(VideoFormatId id, LONG width, LONG height, WORD bitCount, BOOL planar,
                             LONG* stride, LONG* size = nullptr);
// Aligns width and height down (or up with roundUp) and computes the image's geometry.
// E_INVALIDARG for an aligned size of 0, an unknown id or a size that does not fit.
HRESULT GetImageGeometry(VideoFormatId id, LONG width, LONG height, bool roundUp, VideoImageGeometry* geometry);

// The bitmap header inside the format block, or null when the block is too short for its type.
const BITMAPINFOHEADER* GetBitmapHeader(const AM_MEDIA_TYPE* mt);
BITMAPINFOHEADER* GetBitmapHeader(AM_MEDIA_TYPE* mt);
// Width, height, stride and rows (display size = picture size). E_INVALIDARG for other format
// types, short blocks, a width below 1, a height of 0 or a frame beyond 32 signed bits.
HRESULT GetVideoGeometry(const AM_MEDIA_TYPE* mt, VideoFrameGeometry* geometry);
// biWidth, biHeight and the picture aspect ratio. E_UNEXPECTED without a format block,
// E_INVALIDARG for other format types or short blocks. Any out-pointer may be null.
HRESULT GetPictureAspect(const AM_MEDIA_TYPE* mt, LONG* biWidth, LONG* biHeight, LONG* aspectX, LONG* aspectY);
bool IsSquarePixel(const AM_MEDIA_TYPE* mt);
// Id and full geometry including the display size. VFW_E_INVALID_MEDIA_TYPE for an unknown id.
HRESULT GetFormatInfo(const AM_MEDIA_TYPE* mt, VideoFormatId* id, VideoFrameGeometry* geometry);
// Only RGB and palette subtypes with a positive biHeight are stored bottom-up.
bool IsBottomUp(const AM_MEDIA_TYPE* mt);
bool HasPalette(const AM_MEDIA_TYPE* mt);
// A palette whose entries i are gray and within 2 of 255 * i / (count - 1).
bool IsGrayPalette(const AM_MEDIA_TYPE* mt);
// AvgTimePerFrame of any video header kind (VideoInfo, VideoInfo2, MPEG, MPEG-2, XGRY) whose
// block holds it; false, storing nothing, for other format types and shorter blocks.
bool ReadAvgTimePerFrame(const AM_MEDIA_TYPE* mt, REFERENCE_TIME* pTime);
// AvgTimePerFrame of the block, or 333 333 (30 frames per second) without one.
REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt);
constexpr REFERENCE_TIME kDefaultAvgTimePerFrame = 333333;
// Bytes of one sample, 0 when unknown.
ULONG GetMediaTypeSize(const AM_MEDIA_TYPE* mt);

// The block holds what its bitmap header declares after it: the three colour masks of
// BI_BITFIELDS, then biClrUsed colour entries (2^biBitCount when 0 for the indexed RGB8, RGB4
// and RGB1; none for 8-bit luma). A peer reads them from there, so a type without them is
// malformed; the masks of RGB555 and RGB565 must also be the ones their samples are written
// with. False without a bitmap header.
bool HoldsDeclaredTables(const AM_MEDIA_TYPE* mt);

// ---- building and adjusting media types -----------------------------------------------------

// Fills a video type whose format type (FORMAT_VideoInfo or FORMAT_VideoInfo2) is already set:
// aligned size, default colour table, sample size. VFW_E_TYPE_NOT_ACCEPTED for other format
// types; E_OUTOFMEMORY leaves the type unchanged.
HRESULT BuildVideoMediaType(CMediaType* mt, const GUID& subtype, LONG width, LONG height,
                            REFERENCE_TIME avgTimePerFrame, VideoFormatId id);
// Copies the source's colour table into the destination (same bit count, both blocks large
// enough), else E_INVALIDARG with nothing changed.
HRESULT CopyPalette(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
// Carries a VIDEOINFOHEADER2 input's interlace, protection and control flags and picture
// aspect into the output type being offered, or resizes a VIDEOINFOHEADER output to the
// input's display size.
HRESULT AdjustOutputForVideoInfo2(AM_MEDIA_TYPE* output, const AM_MEDIA_TYPE* input);
// The smallest enlargement of (width, height) whose ratio is aspectX : aspectY; the height
// keeps its sign. Unchanged for a ratio that is not positive or a result that does not fit.
void AdjustToAspect(LONG* width, LONG* height, LONG aspectX, LONG aspectY);

// The R, G, B masks BuildVideoMediaType writes for RGB555 and RGB565; false for other ids.
bool GetFormatMasks(VideoFormatId id, DWORD masks[3]);
// The colour table BuildVideoMediaType writes for an id of 8 bits or less (gray ramps,
// black/white, 3-3-2, 16 colours): fills 2^bitCount entries and returns their number, or 0.
LONG GetDefaultPalette(VideoFormatId id, RGBQUAD entries[256]);
