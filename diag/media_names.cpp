// Names of media type GUIDs and one-line descriptions of media types (see names.h).
#include "diag/names.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <objbase.h>
#include <uuids.h>

#include "diag/name_buffers.h"
#include "base/media_guids.h"
#include "base/video_header_kinds.h"
#include "base/xgry_video_info.h"

// The family's own types: FourCC GUIDs 'XMRT' and 'XURL'; the UDP stream subtype, chosen once.
const GUID MEDIATYPE_XMRT = {0x54524D58, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID MEDIATYPE_XRUrlStream = {0x4C525558, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID MEDIASUBTYPE_UDPStream = {0x8BC8BA57, 0x83DE, 0x48D5, {0xB2, 0x14, 0x9C, 0xF0, 0xD8, 0xD9, 0x46, 0x2D}};

namespace {

// Platform major types that MinGW's headers do not declare, by their published values.
const GUID kMediaTypeDTVCCData = {0xFB77E152, 0x53B2, 0x499C, {0xB4, 0x6B, 0x50, 0x9F, 0xC3, 0x3E, 0xDF, 0xD7}};
const GUID kMediaTypeMSTVCaption = {0xB88B8A89, 0xB049, 0x4C80, {0xAD, 0xCF, 0x58, 0x98, 0x98, 0x5E, 0x22, 0xC1}};

struct CGuidName {
  const GUID* guid;
  LPCSTR name;
};

// Compared in this order.
const CGuidName kMajorTypes[] = {
    {&MEDIATYPE_Video, "MEDIATYPE_Video"},
    {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
    {&MEDIATYPE_Text, "MEDIATYPE_Text"},
    {&MEDIATYPE_Midi, "MEDIATYPE_Midi"},
    {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
    {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved"},
    {&MEDIATYPE_File, "MEDIATYPE_File"},
    {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand"},
    {&MEDIATYPE_AUXLine21Data, "MEDIATYPE_AUXLine21Data"},
    {&kMediaTypeDTVCCData, "MEDIATYPE_DTVCCData"},
    {&kMediaTypeMSTVCaption, "MEDIATYPE_MSTVCaption"},
    {&MEDIATYPE_VBI, "MEDIATYPE_VBI"},
    {&MEDIATYPE_Timecode, "MEDIATYPE_Timecode"},
    {&MEDIATYPE_XMRT, "MEDIATYPE_XMRT"},
    {&MEDIATYPE_XRUrlStream, "MEDIATYPE_URL_STREAM"},
};

const CGuidName kFormatTypes[] = {
    {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
    {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
    {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
    {&FORMAT_MPEG2Video, "FORMAT_MPEG2Video"},
    {&FORMAT_MPEG2Audio, "FORMAT_MPEG2Audio"},
    {&FORMAT_DVD_LPCMAudio, "FORMAT_DVD_LPCMAudio"},
    {&FORMAT_DolbyAC3, "FORMAT_DolbyAC3"},
    {&FORMAT_DvInfo, "FORMAT_DvInfo"},
    {&FORMAT_None, "FORMAT_None"},
    {&FORMAT_MPEGVideo, "FORMAT_MPEGVideo"},
    {&FORMAT_XGRYVideoInfo, "FORMAT_XGRYVideoInfo"},
    {&FORMAT_MPEGStreams, "FORMAT_MPEGStreams"},
};

template <size_t N>
LPCSTR NameOrGuidText(const CGuidName (&rows)[N], REFGUID guid) {
  for (const CGuidName& row : rows)
    if (IsEqualGUID(*row.guid, guid)) return row.name;
  return GetGuidText(guid);
}

// The last 12 bytes of {XXXXXXXX-0000-0010-8000-00AA00389B71}.
bool IsFourCCGuid(REFGUID guid) {
  static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  return guid.Data2 == 0x0000 && guid.Data3 == 0x0010 && memcmp(guid.Data4, kTail, sizeof(kTail)) == 0;
}

// The four characters of a FourCC, in the next buffer of the ring.
template <size_t N>
LPSTR FourCCText(CRotatingBuffers<N>& ring, DWORD code) {
  static_assert(N >= 5, "four characters and the terminator");
  LPSTR text = ring.Next();
  for (int i = 0; i < 4; i++) text[i] = (CHAR)((code >> (8 * i)) & 0xFF);
  text[4] = 0;
  return text;
}

bool IsLetterOrDigit(BYTE c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "RGB " and the like; other codes as their characters, or, when asked to check them and they
// are not all letters and digits, as a number.
LPCSTR CompressionText(DWORD compression, bool checkCharacters) {
  switch (compression) {
    case BI_RGB: return "RGB ";
    case BI_BITFIELDS: return "BITF";
    case BI_RLE4: return "RLE4";
    case BI_RLE8: return "RLE8";
  }
  CRotatingBuffers<20>& ring = ThreadNameBuffers().CompressionTexts;
  if (checkCharacters) {
    for (int i = 0; i < 4; i++) {
      if (!IsLetterOrDigit((BYTE)(compression >> (8 * i)))) {
        LPSTR text = ring.Next();
        return FormatInto(text, 20, "Comp=0x%08X", (unsigned)compression);
      }
    }
  }
  return FourCCText(ring, compression);
}

// A target rectangle that is neither empty nor of the picture's size. In 64 bits: the fields
// are the sender's and may be anything.
bool TargetMismatch(const RECT& target, const BITMAPINFOHEADER& bmi) {
  LONGLONG width = (LONGLONG)target.right - target.left;
  LONGLONG height = (LONGLONG)target.bottom - target.top;
  LONGLONG pictureHeight = bmi.biHeight < 0 ? -(LONGLONG)bmi.biHeight : bmi.biHeight;
  return (width != 0 && width != bmi.biWidth) || (height != 0 && height != pictureHeight);
}

// Appends to the text already in a description buffer.
void AppendTo(LPSTR text, size_t size, LPCSTR format, ...) {
  size_t used = strlen(text);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  _vsnprintf(text + used, size - used - 1, format, args);
  va_end(args);
  text[size - 1] = 0;
}

// The header is copied out of the block: the block need not be aligned.
template <class T>
T ReadHeader(const AM_MEDIA_TYPE& mt) {
  T header;
  memcpy(&header, mt.pbFormat, sizeof(T));
  return header;
}

bool HasBlock(const AM_MEDIA_TYPE& mt, size_t bytes) { return mt.pbFormat != nullptr && mt.cbFormat >= bytes; }

const size_t kDescriptionChars = 200;

LPCSTR DescribeVideoInfo(const AM_MEDIA_TYPE& mt, LPSTR text) {
  VIDEOINFOHEADER vih = ReadHeader<VIDEOINFOHEADER>(mt);
  const BITMAPINFOHEADER& bmi = vih.bmiHeader;
  FormatInto(text, kDescriptionChars, "Vid %s %d x %d x %d %I64d (%d bytes)", CompressionText(bmi.biCompression, true),
             (int)bmi.biWidth, (int)bmi.biHeight, (int)bmi.biBitCount, (LONGLONG)vih.AvgTimePerFrame,
             (int)bmi.biSizeImage);
  if (TargetMismatch(vih.rcTarget, bmi))
    AppendTo(text, kDescriptionChars, " rcTarget=(%d,%d,%d,%d)", (int)vih.rcTarget.left, (int)vih.rcTarget.top,
             (int)vih.rcTarget.right, (int)vih.rcTarget.bottom);
  // The bit range follows the bitmap header only in a block long enough to hold it.
  if (bmi.biCompression == kXgryFourCC && HasBlock(mt, offsetof(XGRYVIDEOINFO, highBit) + sizeof(LONG))) {
    LONG bits[2];
    memcpy(bits, mt.pbFormat + offsetof(XGRYVIDEOINFO, lowBit), sizeof(bits));
    AppendTo(text, kDescriptionChars, " lowBit=%d, highBit=%d", (int)bits[0], (int)bits[1]);
  }
  return text;
}

// FORMAT_VideoInfo2 and FORMAT_MPEG2Video, whose block begins with a VIDEOINFOHEADER2.
LPCSTR DescribeVideoInfo2(const AM_MEDIA_TYPE& mt, LPCSTR kind, LPSTR text) {
  VIDEOINFOHEADER2 vih = ReadHeader<VIDEOINFOHEADER2>(mt);
  const BITMAPINFOHEADER& bmi = vih.bmiHeader;
  FormatInto(text, kDescriptionChars, "%s %s %d x %d x %d %I64d (%d:%d)", kind, CompressionText(bmi.biCompression, false),
             (int)bmi.biWidth, (int)bmi.biHeight, (int)bmi.biBitCount, (LONGLONG)vih.AvgTimePerFrame,
             (int)vih.dwPictAspectRatioX, (int)vih.dwPictAspectRatioY);
  if (TargetMismatch(vih.rcTarget, bmi))
    AppendTo(text, kDescriptionChars, " rcTarget=(%d,%d %d,%d)", (int)vih.rcTarget.left, (int)vih.rcTarget.right,
             (int)vih.rcTarget.top, (int)vih.rcTarget.bottom);
  return text;
}

// WAVEFORMATEX by its documented offsets: no audio header is needed for six fields.
LPCSTR DescribeWaveFormat(const AM_MEDIA_TYPE& mt, LPSTR text) {
  if (!HasBlock(mt, 16)) return "";
  const BYTE* p = mt.pbFormat;
  WORD tag, channels, bits, extra = 0;
  DWORD rate, bytesPerSecond;
  memcpy(&tag, p + 0, 2);
  memcpy(&channels, p + 2, 2);
  memcpy(&rate, p + 4, 4);
  memcpy(&bytesPerSecond, p + 8, 4);
  memcpy(&bits, p + 14, 2);
  CHAR suffix[24] = "";
  if (HasBlock(mt, 18)) {
    memcpy(&extra, p + 16, 2);
    FormatInto(suffix, sizeof(suffix), ", cbSize=%u", (unsigned)extra);
  }
  return FormatInto(text, kDescriptionChars, "Aud tag=%u, chan=%u, %uHz, %u bits, %lu bytes/s%s", (unsigned)tag,
                    (unsigned)channels, (unsigned)rate, (unsigned)bits, (unsigned long)bytesPerSecond, suffix);
}

LPCSTR ShortBlock(const AM_MEDIA_TYPE& mt, LPSTR text) {
  return FormatInto(text, kDescriptionChars, "Vid cbFormat = %d pbFormat=0x%p", (int)mt.cbFormat, (void*)mt.pbFormat);
}

}  // namespace

CNameBuffers& ThreadNameBuffers() {
  static thread_local CNameBuffers t_buffers;
  return t_buffers;
}

LPCSTR GetMajorTypeName(REFGUID guid) { return NameOrGuidText(kMajorTypes, guid); }
LPCSTR GetFormatTypeName(REFGUID guid) { return NameOrGuidText(kFormatTypes, guid); }

LPCSTR GetSubtypeName(REFGUID guid) {
  if (!IsFourCCGuid(guid)) return GetGuidText(guid);
  static const LPCSTR kBitmapCompressions[] = {"RGB", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG"};
  if (guid.Data1 < sizeof(kBitmapCompressions) / sizeof(kBitmapCompressions[0])) return kBitmapCompressions[guid.Data1];
  CRotatingBuffers<30>& ring = ThreadNameBuffers().SubtypeTexts;
  CHAR characters[5];
  for (int i = 0; i < 4; i++) characters[i] = (CHAR)((guid.Data1 >> (8 * i)) & 0xFF);
  characters[4] = 0;
  return FormatInto(ring.Next(), 30, "0x%08X (%4s)", (unsigned)guid.Data1, characters);
}

LPCSTR GetGuidText(REFGUID guid) {
  if (IsEqualGUID(guid, GUID_NULL)) return "GUID_NULL";
  if (IsEqualGUID(guid, MEDIASUBTYPE_UDPStream)) return "MEDIASUBTYPE_UDPStream";
  LPSTR text = ThreadNameBuffers().GuidTexts.Next();
  OLECHAR wide[39];
  if (StringFromGUID2(guid, wide, 39) <= 0 || WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 39, nullptr, nullptr) <= 0)
    text[0] = 0;
  return text;
}

LPCSTR DescribeMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return "NULL";
  const AM_MEDIA_TYPE& mt = *pmt;
  LPSTR text = ThreadNameBuffers().Descriptions.Next();
  // A video block is described only when it holds its whole structure.
  const VideoHeaderKind* kind = FindVideoHeaderKind(mt.formattype);
  const bool whole = kind != nullptr && HasBlock(mt, kind->structLength);
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo)) return whole ? DescribeVideoInfo(mt, text) : ShortBlock(mt, text);
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2))
    return whole ? DescribeVideoInfo2(mt, "Vid", text) : ShortBlock(mt, text);
  // An MPEG-2 block is a VIDEOINFOHEADER2 followed by the sequence header fields.
  if (IsEqualGUID(mt.formattype, FORMAT_MPEG2Video))
    return whole ? DescribeVideoInfo2(mt, "MPEG2Vid", text) : ShortBlock(mt, text);
  if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx)) return DescribeWaveFormat(mt, text);
  if (IsEqualGUID(mt.majortype, GUID_NULL) && IsEqualGUID(mt.subtype, GUID_NULL) && IsEqualGUID(mt.formattype, GUID_NULL))
    return "(NULL)";
  return FormatInto(text, kDescriptionChars, "Type=%s, Subtype=%s, Format=%s", GetMajorTypeName(mt.majortype),
                    GetSubtypeName(mt.subtype), GetFormatTypeName(mt.formattype));
}
