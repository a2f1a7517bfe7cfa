// CMediaType and the media type functions of the DirectShow base classes. Format blocks are
// task-allocator memory (CoTaskMemAlloc), so types can be handed across interfaces.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  // A copy that failed for lack of memory leaves an empty type and reports E_OUTOFMEMORY.
  CMediaType(const AM_MEDIA_TYPE& other, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& other, HRESULT* phr = nullptr);
  ~CMediaType();

  // Assignment keeps this type unchanged when the copy cannot be made.
  CMediaType& operator=(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  HRESULT Set(const CMediaType& other);
  HRESULT Set(const AM_MEDIA_TYPE& other);

  // Equal major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const;

  // Set when the major type is not GUID_NULL.
  BOOL IsValid() const;

  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  ULONG FormatLength() const { return cbFormat; }
  BYTE* Format() const { return pbFormat; }

  void SetType(const GUID* type);
  void SetSubtype(const GUID* type);
  void SetFormatType(const GUID* type);
  // A size of 0 means variable-size samples.
  void SetSampleSize(ULONG size);
  void SetVariableSize();
  void SetTemporalCompression(BOOL compressed);
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  // The fixed sample size, or 0 for variable-size samples.
  ULONG GetSampleSize() const;

  // Replaces the format block with a copy of length bytes; FALSE (unchanged) without memory.
  BOOL SetFormat(const BYTE* format, ULONG length);
  void ResetFormatBuffer();
  // A block of length bytes whose contents are undefined (the current one when the length is
  // already right); null, with the type unchanged, when memory runs out.
  BYTE* AllocFormatBuffer(ULONG length);
  // As AllocFormatBuffer, but the first min(old, new) bytes are kept.
  BYTE* ReallocFormatBuffer(ULONG length);

  // Empty format, fixed-size samples of 1 byte, all GUIDs null.
  void InitMediaType();
  // TRUE when every GUID that partial specifies (not GUID_NULL) equals ours, and its format
  // block, when it has one, matches ours.
  BOOL MatchesPartial(const CMediaType* partial) const;
  // TRUE when the major type or the format type is unspecified (GUID_NULL).
  BOOL IsPartiallySpecified() const;
};

// Releases the format block and the pUnk reference, leaving the record's GUIDs as they are.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then releases the record itself (task allocator). Null is allowed.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A new task-allocated copy of source, or null when memory runs out.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);
// Deep copy into target, whose previous contents are overwritten without being freed.
// E_OUTOFMEMORY leaves target with no format block.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
