// Image resize: scales one plane (or one packed image) from a source size to a destination
// size. A context is made once per geometry and reused for every frame; resizing a frame
// allocates nothing.
#pragma once
#include <windows.h>

struct ResizeContext;

// Result codes of the three operations (the chain maps -1 to E_OUTOFMEMORY, -814 to
// E_POINTER and anything else negative to E_FAIL).
enum ResizeResult : LONG {
  RESIZE_OK = 1,
  RESIZE_E_OUTOFMEMORY = -1,
  RESIZE_E_INVALIDARG = -13,
  RESIZE_E_POINTER = -814,
};

enum ResizeMode : LONG {
  // Point sampling at 1, 4, 8, 12 (packed XGRY12), 16, 24 and 32 bits per pixel.
  RESIZE_MODE_POINT = 0,
  // Enlargement by half-phase averaging of neighbours, reduction by point sampling;
  // 8, 12 (packed XGRY12), 16 (words, or RGB555/RGB565 by pixel type), 24 and 32 bits.
  RESIZE_MODE_AVERAGE = 1,
  // Modes 2 and 4 are accepted for callers that name them, but no caller needs a third
  // filter: 2 runs RESIZE_MODE_AVERAGE and 4 runs RESIZE_MODE_POINT, with the same rules.
  RESIZE_MODE_AVERAGE_ALIAS = 2,
  RESIZE_MODE_POINT_ALIAS = 4,
};

// Creates a context that scales srcWidth x srcHeight to dstWidth x dstHeight. Strides are
// bytes from one row to the next (negative for rows walked upwards; the image pointer is
// always the top row) and must hold a row's pixel bytes. pixelType is a VideoFormatId:
// FMT_RGB555 / FMT_RGB565 select 5-bit averaging at 16 bits, FMT_XGRY12 the packed 12-bit
// layout (and requires 12 bits); any other id means byte or 16-bit word components.
// Returns RESIZE_OK and stores the context, or:
//   RESIZE_E_POINTER      ppContext is null;
//   RESIZE_E_INVALIDARG   a size is not positive, a stride is shorter than a row, the mode,
//                         pixel type or bit count is unknown or not served by the mode;
//   RESIZE_E_OUTOFMEMORY  the tables could not be allocated.
// On any failure nothing is allocated and *ppContext is left as it was.
LONG CreateResizeContext(ResizeContext** ppContext, LONG dstWidth, LONG dstHeight, LONG bitsPerPixel, LONG srcWidth,
                         LONG srcHeight, LONG srcStride, LONG dstStride, LONG pixelType, LONG mode);

// Scales one frame. Equal sizes copy the rows. Reads only the source's rows and writes only
// the pixel bytes of the destination's rows (the rest of each stride is not touched).
// RESIZE_E_POINTER for a null argument.
LONG ResizeImage(const BYTE* pSrc, BYTE* pDst, ResizeContext* pContext);

// Scaling by strips, for a source made a few rows at a time: the output rows from *pNextRow on
// whose source rows all lie below endRow, read from pSrc, which holds source row firstRow (rows
// above it are not read; the next output row must not need one). *pNextRow moves past the rows
// written, which are the bytes ResizeImage writes there. RESIZE_E_POINTER for a null argument,
// RESIZE_E_INVALIDARG when the next output row reads a row above firstRow.
LONG ResizeImageRows(const BYTE* pSrc, LONG firstRow, LONG endRow, BYTE* pDst, ResizeContext* pContext,
                     LONG* pNextRow);
// The first source row that output row y reads; the source height for a y past the last row.
LONG ResizeFirstSourceRow(const ResizeContext* pContext, LONG y);

// Sets `mark` in marks[step * r] for every source row r that some output row reads.
void ResizeMarkSourceRows(const ResizeContext* pContext, BYTE* marks, LONG step, BYTE mark);

// Frees a context. RESIZE_E_POINTER for a null context.
LONG FreeResizeContext(ResizeContext* pContext);
