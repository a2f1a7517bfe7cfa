// A media type read once: its video format block as plain values, as a GstVideoInfo is read
// from caps. The readers of video_format.h, the converter's validation and geometry and the
// filter's frame duration answer from it.
//
// It is filled only from what the block really holds, whatever cbFormat or the block's own
// fields claim: a part the block does not reach stays zero and its flag says so. It keeps
// offsets into the block, not pointers, so it stays true for any copy of the same bytes.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "base/video_header_kinds.h"
#include "convert/format_list.h"
#include "convert/video_format.h"

struct VideoTypeInfo {
  VideoFormatId id;             // by subtype, and by the block where formats share a subtype
  const VideoHeaderKind* kind;  // null for a format type whose block is not a video info header
  ULONG blockLength;            // cbFormat; 0 without a block

  // rcSource, rcTarget and AvgTimePerFrame, at the same place in every kind.
  bool hasTarget;
  RECT rcSource;
  RECT rcTarget;
  bool hasFrameDuration;
  REFERENCE_TIME frameDuration;

  // The bitmap header at the kind's offset, when the block holds all of its 40 bytes.
  bool hasHeader;
  ULONG headerOffset;
  LONG width;        // biWidth
  LONG height;       // biHeight with its sign: positive is bottom-up for the RGB subtypes
  WORD bitCount;
  DWORD compression;
  DWORD headerSize;  // biSize
  DWORD sizeImage;
  DWORD clrUsed;
  // A picture: biWidth at least 1, biHeight neither 0 nor INT32_MIN. Its size is rcTarget
  // clipped to the bitmap, or the bitmap's (|height| rows) when rcTarget is empty.
  bool hasPicture;
  LONG pictureWidth;
  LONG pictureHeight;
  // With a picture: a row and the whole bitmap fit in 32 signed bits, and the bytes per row of
  // the whole bitmap by its compression.
  bool frameFits;
  LONG stride;
  // The block's own ratio (VideoInfo2 layout), else the bitmap's biWidth : biHeight.
  LONG aspectX;
  LONG aspectY;

  // The colour table the converter hands on: right after the 40 header bytes, biClrUsed
  // entries when 1..256, else 2^biBitCount; only in kinds with a colour table and only when the
  // block holds every entry (0 entries otherwise).
  ULONG paletteOffset;
  LONG paletteEntries;
  // For the indexed subtypes (RGB8, RGB4, RGB1): the table is a gray ramp by IsGrayPalette's
  // rule, which tells Gray8 from Palette8 and so on.
  bool grayPalette;

  // The significant-bit window of an extended gray id, as the kernels read it (a biSize below
  // 48 carries none: the defaults), with GetXgryBitRange's rules applied.
  bool hasGrayWindow;
  LONG grayLowBit;
  LONG grayHighBit;
};

// Reads mt's description. False (with an empty description, id FMT_None) only for a null type.
bool ReadVideoTypeInfo(const AM_MEDIA_TYPE* mt, VideoTypeInfo* info);
// The same, by value.
VideoTypeInfo ReadVideoTypeInfo(const AM_MEDIA_TYPE* mt);

// The readers of video_format.h over a description already read (same results and codes).
HRESULT GetVideoGeometry(const VideoTypeInfo& info, VideoFrameGeometry* geometry);
HRESULT GetFormatInfo(const VideoTypeInfo& info, VideoFormatId* id, VideoFrameGeometry* geometry);
bool IsSquarePixel(const VideoTypeInfo& info);
bool IsBottomUp(const VideoTypeInfo& info);
const BITMAPINFOHEADER* GetBitmapHeader(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info);
ULONG GetMediaTypeSize(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info);
bool HoldsDeclaredTables(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info);
