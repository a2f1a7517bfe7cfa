// The reader of type libraries in the "MSFT" format (pl_typelib_model.h). Layout, as widl and
// MIDL write it: a header of 0x54 bytes (4 more when a help DLL is named), one offset per type,
// a directory of 15 segments (offset, length), the segments, and per type one block of function
// and variable records followed by their member ids, names and record offsets. Every read is
// checked against the segment or block it belongs to.
#include "pl_typelib_model.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace pl_typelib {
namespace {

// The first four bytes of the file, read as a little-endian word: 4d 53 46 54 spells "MSFT". The
// SLTG value is known only so that Read can answer "unsupported format" for it instead of "invalid
// data".
constexpr uint32_t kMagicMsft = 0x5446534d;
constexpr uint32_t kMagicSltg = 0x47544c53;
constexpr uint32_t kFormatVersion = 0x00010002;
constexpr size_t kHeaderSize = 0x54;
constexpr uint32_t kHelpDllFlag = 0x100;
// Also the step between references to the file's own types: a reference divided by this is the
// type's index, which InvokeMember relies on too.
constexpr size_t kTypeSize = 0x64;
constexpr size_t kSegmentCount = 15;
// The part of a function record that must be present, up to and including the two parameter counts
// at 0x14 and 0x16.
constexpr size_t kFuncFixedSize = 0x18;
constexpr size_t kParamSize = 12;
constexpr int kMaxTypeDepth = 16;
constexpr uint32_t kHasDefaults = 0x1000;

// Indices into Reader::m_seg, in directory order. The numbers left out belong to segments that are
// bounds-checked with the others but not read.
enum SegmentId {
  kSegTypes = 0,
  kSegImports = 1,
  kSegImportFiles = 2,
  kSegRefs = 3,
  kSegGuids = 5,
  kSegNames = 7,
  kSegStrings = 8,
  kSegTypeDescs = 9,
  kSegCustomData = 11,
};

// A bounded piece of the file.
struct Span {
  // Borrowed, not owned: the file's bytes must outlive the span.
  const uint8_t* data = nullptr;
  size_t size = 0;

  // Compares by subtraction because offset + length could wrap around. With size 100, offset 96
  // and length 4 pass (4 <= 100 - 96), while offset 97 fails.
  bool Has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
  // For offsets as the file stores them: a negative one, including the "absent" mark -1, is
  // refused before the cast could turn it into a huge positive number.
  bool Has(int32_t offset, size_t length) const { return offset >= 0 && Has((size_t)offset, length); }
  // Not bounds-checked: the caller must have asked Has first. The copy through memcpy is needed
  // because offsets in the file need not be aligned.
  uint32_t U32(size_t offset) const {
    uint32_t v;
    memcpy(&v, data + offset, 4);
    return v;
  }
  int32_t I32(size_t offset) const { return (int32_t)U32(offset); }
  uint16_t U16(size_t offset) const {
    uint16_t v;
    memcpy(&v, data + offset, 2);
    return v;
  }
  // Unchecked like the readers above; a piece cut without a prior Has would carry a wrong size
  // into later checks.
  Span Sub(size_t offset, size_t length) const { return Span{data + offset, length}; }
};

// Both macros return from the enclosing function, so they fit only in one that returns HRESULT.
// The do/while makes each a single statement, usable under an if or for without braces.
#define PL_TLB_REQUIRE(condition)           \
  do {                                      \
    if (!(condition)) return TYPE_E_INVDATAREAD; \
  } while (0)
#define PL_TLB_TRY(expression)         \
  do {                                 \
    const HRESULT hr_ = (expression);  \
    if (FAILED(hr_)) return hr_;       \
  } while (0)

// Plain automation types a description may name directly.
bool IsPlainType(VARTYPE vt) {
  // VT_PTR, VT_SAFEARRAY, VT_CARRAY and VT_USERDEFINED are absent on purpose: they need a target
  // or reference beside the type number, which an inline description has no room for. ReadTypeDesc
  // handles them before it asks here.
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT:
    case VT_UNKNOWN: case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT: case VT_VOID: case VT_HRESULT: case VT_LPSTR:
    case VT_LPWSTR: case VT_RECORD: case VT_INT_PTR: case VT_UINT_PTR:
      return true;
    default:
      return false;
  }
}

// Converts in two passes, one to measure and one to fill. The length is passed explicitly, so the
// bytes need no terminator and the result counts none. A failed conversion gives an empty string,
// not an error.
std::u16string Text(const uint8_t* bytes, size_t length) {
  std::u16string out;
  if (length == 0) return out;
  const int n = MultiByteToWideChar(CP_ACP, 0, (LPCSTR)bytes, (int)length, nullptr, 0);
  if (n <= 0) return out;
  out.resize((size_t)n);
  MultiByteToWideChar(CP_ACP, 0, (LPCSTR)bytes, (int)length, (LPWSTR)&out[0], n);
  return out;
}

// Fills a Library in two steps. ReadHeader locates the segments, on which the later lookups
// depend, then ReadTypes reads one record per type with its functions and finally splits dual
// interfaces into two sides. Strings and GUIDs are copied, so the model keeps no pointer into the
// file's bytes. The first failed check ends the read and leaves the Library partly filled.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size, Library* lib) : m_file{data, size}, m_lib(lib) {}

  HRESULT Read() {
    // The magic is checked on its own before the full header, so that a short file of the other
    // format is still recognised.
    PL_TLB_REQUIRE(m_file.Has((size_t)0, 4));
    const uint32_t magic = m_file.U32(0);
    if (magic == kMagicSltg) return TYPE_E_UNSUPFORMAT;
    PL_TLB_REQUIRE(magic == kMagicMsft);
    // Covers the fixed header once; ReadHeader then reads its fields without further checks.
    PL_TLB_REQUIRE(m_file.Has((size_t)0, kHeaderSize));
    if (m_file.U32(0x04) != kFormatVersion) return TYPE_E_UNSUPFORMAT;
    PL_TLB_TRY(ReadHeader());
    PL_TLB_TRY(ReadTypes());
    return S_OK;
  }

 private:
  HRESULT ReadHeader() {
    const uint32_t varFlags = m_file.U32(0x14);
    const uint32_t count = m_file.U32(0x20);
    // Type counts are 16-bit in TLIBATTR-style indexing, and the bound keeps the size products
    // below small.
    PL_TLB_REQUIRE(count <= 0xffff);
    m_count = count;
    // Start of the segment directory. With 3 types and no help DLL it is 84 + 0 + 12 = 96; with
    // one it is 100.
    size_t at = kHeaderSize + ((varFlags & kHelpDllFlag) ? 4 : 0) + 4 * (size_t)count;
    PL_TLB_REQUIRE(m_file.Has(at, kSegmentCount * 16));
    for (size_t i = 0; i < kSegmentCount; ++i, at += 16) {
      const int32_t offset = m_file.I32(at);
      const int32_t length = m_file.I32(at + 4);
      // An absent segment stays an empty span, so a later lookup into it fails its Has check
      // rather than reading elsewhere.
      if (offset == -1) continue;
      PL_TLB_REQUIRE(length >= 0 && m_file.Has(offset, (size_t)length));
      m_seg[i] = m_file.Sub((size_t)offset, (size_t)length);
    }
    // Makes the per-type slices taken in ReadTypes valid without a check of their own.
    PL_TLB_REQUIRE(m_seg[kSegTypes].Has((size_t)0, kTypeSize * count));

    TLIBATTR& attr = m_lib->attr;
    PL_TLB_TRY(ReadGuid(m_file.I32(0x08), &attr.guid));
    attr.lcid = m_file.U32(0x10);
    const uint32_t syskind = varFlags & 0xf;
    // Checked while still a number, before it is cast to the enumeration.
    PL_TLB_REQUIRE(syskind <= SYS_WIN64);
    attr.syskind = (SYSKIND)syskind;
    // Pointer size of the library's target, not of this process; it sizes the IDispatch vtable
    // reported for dispatch types.
    m_pointer = attr.syskind == SYS_WIN64 ? 8 : 4;
    const uint32_t version = m_file.U32(0x18);
    // Major version in the low word, minor in the high: 0x00030001 is version 1.3.
    attr.wMajorVerNum = (WORD)(version & 0xffff);
    attr.wMinorVerNum = (WORD)(version >> 16);
    // Loaded from a file, as every library here is.
    attr.wLibFlags = (WORD)((m_file.U32(0x1c) & 0xffff) | LIBFLAG_FHASDISKIMAGE);
    PL_TLB_TRY(ReadString(m_file.I32(0x24), &m_lib->doc, &m_lib->hasDoc));
    m_lib->helpContext = m_file.U32(0x2c);
    bool named = false;
    PL_TLB_TRY(ReadName(m_file.I32(0x38), &m_lib->name, &named));
    PL_TLB_TRY(ReadString(m_file.I32(0x3c), &m_lib->helpFile, &m_lib->hasHelpFile));
    // Kept unchecked here; ReadType passes it through CheckHref when a dispinterface uses it.
    m_dispatchHref = m_file.U32(0x4c);
    return S_OK;
  }

  HRESULT ReadGuid(int32_t offset, GUID* out) {
    *out = GUID_NULL;
    // No GUID is not an error: the output stays GUID_NULL.
    if (offset == -1) return S_OK;
    PL_TLB_REQUIRE(m_seg[kSegGuids].Has(offset, 16));
    memcpy(out, m_seg[kSegGuids].data + offset, 16);
    return S_OK;
  }

  // A name table entry: reference (4), hash chain (4), length (1), flags (1), hash (2), bytes.
  HRESULT ReadName(int32_t offset, std::u16string* out, bool* present) {
    // Outputs are reset first, so an absent name (-1) succeeds with empty text and present false.
    out->clear();
    *present = false;
    if (offset == -1) return S_OK;
    const Span& names = m_seg[kSegNames];
    PL_TLB_REQUIRE(names.Has(offset, 12));
    // A single byte, so a name is at most 255 bytes long.
    const size_t length = names.data[offset + 8];
    PL_TLB_REQUIRE(names.Has((size_t)offset + 12, length));
    *out = Text(names.data + offset + 12, length);
    *present = true;
    return S_OK;
  }

  // A string table entry: length (2), bytes.
  HRESULT ReadString(int32_t offset, std::u16string* out, bool* present) {
    // The flag tells an absent string from one that is present with length 0; the text is empty in
    // both cases.
    out->clear();
    *present = false;
    if (offset == -1) return S_OK;
    const Span& strings = m_seg[kSegStrings];
    PL_TLB_REQUIRE(strings.Has(offset, 2));
    const size_t length = strings.U16((size_t)offset);
    PL_TLB_REQUIRE(strings.Has((size_t)offset + 2, length));
    *out = Text(strings.data + offset + 2, length);
    *present = true;
    return S_OK;
  }

  // A reference: a type of this file or an imported one (whose identifiers are kept).
  HRESULT CheckHref(HREFTYPE href) {
    // Own types must point exactly at a record: 300 is index 3 (300 / 0x64), valid when the
    // library has more than 3 types; 301 is taken as an import and 304 is refused. The index is
    // checked against the count, not against what was read so far, so forward references work.
    if ((href & 3) == 0) {
      PL_TLB_REQUIRE(href % kTypeSize == 0 && href / kTypeSize < m_count);
      return S_OK;
    }
    // Refuses low bits 2 and 3. Those values mark vtable sides and built-in types, which this
    // layer assigns itself and does not accept from a file.
    PL_TLB_REQUIRE(IsImportHref(href));
    // One Import per reference, however often the file uses it.
    for (const Import& known : m_lib->imports)
      if (known.href == href) return S_OK;
    // Import entry: index (2), flags (1), kind (1), file entry, type GUID (when flags bit 0).
    const Span& imports = m_seg[kSegImports];
    // Without the low bits the reference is the entry's offset: 0x19 gives 0x18. A value too large
    // for int32_t turns negative and fails the Has check.
    const int32_t at = (int32_t)(href & ~3u);
    PL_TLB_REQUIRE(imports.Has(at, 12));
    Import entry;
    entry.href = href;
    const bool byGuid = (imports.data[at + 2] & 1) != 0;
    // An import not named by GUID keeps GUID_NULL as its type, so StandardBase cannot match it.
    if (byGuid) PL_TLB_TRY(ReadGuid(imports.I32((size_t)at + 8), &entry.type));
    // Import file entry: library GUID, locale, versions, name.
    const int32_t file = imports.I32((size_t)at + 4);
    PL_TLB_REQUIRE(m_seg[kSegImportFiles].Has(file, 4));
    PL_TLB_TRY(ReadGuid(m_seg[kSegImportFiles].I32((size_t)file), &entry.library));
    // Added only after its parts have been read, so a failed check leaves no half-filled entry.
    m_lib->imports.push_back(entry);
    return S_OK;
  }

  // Resolves a type description recursively. A negative number holds the type itself in its low
  // word: 0x80030003 is VT_I4 (3). Otherwise it is the offset of an 8-byte entry: the type, then a
  // word whose meaning depends on that type.
  HRESULT ReadTypeDesc(int32_t encoded, int depth, TYPEDESC* out) {
    *out = TYPEDESC{};
    if (encoded < 0) {
      out->vt = (VARTYPE)(encoded & 0xffff);
      PL_TLB_REQUIRE(IsPlainType(out->vt));
      return S_OK;
    }
    // Also ends a chain of entries that refers back to itself, which would otherwise recurse
    // without end.
    PL_TLB_REQUIRE(depth < kMaxTypeDepth);
    const Span& descs = m_seg[kSegTypeDescs];
    PL_TLB_REQUIRE(descs.Has(encoded, 8));
    out->vt = (VARTYPE)(descs.U32((size_t)encoded) & 0xffff);
    const int32_t next = descs.I32((size_t)encoded + 4);
    switch (out->vt) {
      case VT_PTR:
      case VT_SAFEARRAY: {
        // The deque keeps its elements in place as it grows, so lptdesc stays valid while the
        // recursion and later types add more. A vector would leave it dangling.
        m_lib->typedescs.emplace_back();
        TYPEDESC* inner = &m_lib->typedescs.back();
        out->lptdesc = inner;
        return ReadTypeDesc(next, depth + 1, inner);
      }
      case VT_USERDEFINED:
        // Here the second word is a type reference, not another encoded description. CheckHref
        // also records it if it is an import.
        out->hreftype = (HREFTYPE)next;
        return CheckHref(out->hreftype);
      case VT_CARRAY:
        return TYPE_E_UNSUPFORMAT;
      default:
        PL_TLB_REQUIRE(IsPlainType(out->vt));
        return S_OK;
    }
  }

  // A default value: inline (high bit, type in bits 26-30, value below) or a custom data entry
  // (type (2), value).
  HRESULT ReadDefault(int32_t encoded, VARIANT* out) {
    // Must come before the first possible failure: the value already sits in Library::defaults,
    // and ~Library clears it whatever the outcome.
    VariantInit(out);
    if (encoded < 0) {
      const uint32_t bits = (uint32_t)encoded;
      // For example 0x8c000005: bits 26 to 30 hold 3, VT_I4, and the low 26 bits hold 5. The value
      // is then converted from VT_UI4 to the named type; a failed conversion is an unsupported
      // format.
      const VARTYPE vt = (VARTYPE)((bits >> 26) & 0x1f);
      VARIANT raw;
      VariantInit(&raw);
      raw.vt = VT_UI4;
      raw.ulVal = bits & 0x3ffffff;
      return SUCCEEDED(VariantChangeType(out, &raw, 0, vt)) ? S_OK : TYPE_E_UNSUPFORMAT;
    }
    const Span& data = m_seg[kSegCustomData];
    // Two bytes of type and four of value or string length, which covers the reads below up to the
    // string's text.
    PL_TLB_REQUIRE(data.Has(encoded, 6));
    const VARTYPE vt = data.U16((size_t)encoded);
    const size_t at = (size_t)encoded + 2;
    switch (vt) {
      case VT_I2: case VT_UI2: case VT_BOOL: case VT_I1: case VT_UI1:
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR:
        out->vt = vt;
        out->lVal = data.I32(at);
        // Only the low bits of a narrow type count; the rest of the word is rebuilt by sign or
        // zero extension. A stored 0x0000ffff becomes -1 as VT_I2 and 65535 as VT_UI2.
        if (vt == VT_I2 || vt == VT_BOOL) out->lVal = (SHORT)out->lVal;
        if (vt == VT_UI2) out->lVal = (USHORT)out->lVal;
        if (vt == VT_I1 || vt == VT_UI1) out->lVal = vt == VT_I1 ? (LONG)(CHAR)out->lVal : (LONG)(BYTE)out->lVal;
        return S_OK;
      case VT_BSTR: {
        const uint32_t length = data.U32(at);
        PL_TLB_REQUIRE(data.Has(at + 4, length));
        const std::u16string text = Text(data.data + at + 4, length);
        out->bstrVal = SysAllocStringLen((const OLECHAR*)text.data(), (UINT)text.size());
        if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
        // Set only once the string exists. After a failed allocation the VARIANT is still VT_EMPTY
        // and clearing it frees nothing.
        out->vt = VT_BSTR;
        return S_OK;
      }
      default:
        return TYPE_E_UNSUPFORMAT;
    }
  }

  // Three passes whose order matters: records first, then vtable sides, then dispatch sides.
  HRESULT ReadTypes() {
    const Span& table = m_seg[kSegTypes];
    m_lib->count = m_count;
    // Sized in one go, so the references ReadType holds into the vector stay valid while it runs.
    m_lib->types.resize(m_count);
    m_base.assign(m_count, 0);
    for (UINT i = 0; i < m_count; ++i) PL_TLB_TRY(ReadType(table.Sub(i * kTypeSize, kTypeSize), i));
    // Every vtable side first, so that each dispatch side can list its bases' functions.
    for (UINT i = 0; i < m_count; ++i)
      if (IsDual(i)) AddVtableSide(i);
    // Runs over the file's own types only, not the vtable sides appended above. Each dispatch side
    // draws on vtable sides and plain interfaces, never on another rewritten dispatch side, so the
    // order within this loop does not matter.
    for (UINT i = 0; i < m_count; ++i)
      if (IsDual(i)) PL_TLB_TRY(BuildDispatchSide(i));
    return S_OK;
  }

  HRESULT ReadType(const Span& base, UINT index) {
    Type& type = m_lib->types[index];
    type.index = index;
    TYPEATTR& attr = type.attr;
    const uint32_t kind = base.U32(0x00);
    // The low four bits are the kind and bits 11 to 15 the alignment: 0x2123 is TKIND_INTERFACE
    // (3) with alignment 4.
    PL_TLB_REQUIRE((kind & 0xf) < TKIND_MAX);
    attr.typekind = (TYPEKIND)(kind & 0xf);
    attr.cbAlignment = (WORD)((kind >> 11) & 0x1f);
    attr.lcid = m_lib->attr.lcid;
    attr.memidConstructor = MEMBERID_NIL;
    attr.memidDestructor = MEMBERID_NIL;
    const uint32_t elements = base.U32(0x18);
    // Functions in the low word, variables in the high: 0x00020005 means 5 functions and 2
    // variables.
    attr.cFuncs = (WORD)(elements & 0xffff);
    attr.cVars = (WORD)(elements >> 16);
    PL_TLB_TRY(ReadGuid(base.I32(0x2c), &attr.guid));
    attr.wTypeFlags = (WORD)(base.U32(0x30) & 0xffff);
    bool named = false;
    PL_TLB_TRY(ReadName(base.I32(0x34), &type.name, &named));
    const uint32_t version = base.U32(0x38);
    attr.wMajorVerNum = (WORD)(version & 0xffff);
    attr.wMinorVerNum = (WORD)(version >> 16);
    PL_TLB_TRY(ReadString(base.I32(0x3c), &type.doc, &type.hasDoc));
    type.helpContext = base.U32(0x44);
    attr.cImplTypes = base.U16(0x4c);
    attr.cbSizeVft = base.U16(0x4e);
    attr.cbSizeInstance = base.U32(0x50);
    // Its meaning depends on the kind: an offset in the reference table for a coclass, the base's
    // reference for an interface or dispinterface, an encoded type description for an alias.
    const int32_t first = base.I32(0x54);

    switch (attr.typekind) {
      case TKIND_COCLASS:
        PL_TLB_TRY(ReadImplementedTypes(first, &type));
        break;
      case TKIND_INTERFACE:
      case TKIND_DISPATCH:
        // An interface has at most one base, which lets BuildDispatchSide follow a single chain.
        PL_TLB_REQUIRE(attr.cImplTypes <= 1);
        if (attr.cImplTypes == 1) {
          // A dispinterface of its own names IDispatch through the header.
          const HREFTYPE href = first == -1 && attr.typekind == TKIND_DISPATCH ? m_dispatchHref : (HREFTYPE)first;
          PL_TLB_TRY(CheckHref(href));
          type.impls.push_back(Impl{href, 0});
          // Kept apart from impls because AddVtableSide and BuildDispatchSide rewrite those, while
          // the walk to the root needs the file's original reference. A type without a base leaves
          // 0 here, which looks like type 0, so cImplTypes must be tested first.
          m_base[index] = href;
        }
        // A dispatch side's vtable is IDispatch's (a dual interface's other side keeps the file's).
        if (attr.typekind == TKIND_DISPATCH && !(attr.wTypeFlags & TYPEFLAG_FDUAL))
          attr.cbSizeVft = (WORD)(7 * m_pointer);
        break;
      case TKIND_ALIAS:
        // No implemented types are read for this kind, so the count is cleared to agree with the
        // empty impls.
        attr.cImplTypes = 0;
        PL_TLB_TRY(ReadTypeDesc(first, 0, &attr.tdescAlias));
        break;
      default:
        attr.cImplTypes = 0;
        break;
    }
    return ReadMembers(base.I32(0x04), &type);
  }

  // Reference table entries: reference, flags, custom data, next entry.
  HRESULT ReadImplementedTypes(int32_t at, Type* type) {
    const Span& refs = m_seg[kSegRefs];
    // Follows a linked list, but by count: a list that loops still ends, and one that stops early
    // fails the Has check on its -1.
    for (WORD i = 0; i < type->attr.cImplTypes; ++i) {
      PL_TLB_REQUIRE(refs.Has(at, 16));
      Impl impl{refs.U32((size_t)at), refs.I32((size_t)at + 4)};
      PL_TLB_TRY(CheckHref(impl.href));
      type->impls.push_back(impl);
      at = refs.I32((size_t)at + 12);
    }
    return S_OK;
  }

  // The member block: records' length, the records, then member ids, names and record offsets
  // of the functions and the variables.
  HRESULT ReadMembers(int32_t offset, Type* type) {
    const size_t members = (size_t)type->attr.cFuncs + type->attr.cVars;
    // Without members the offset is not looked at, so it may hold anything.
    if (members == 0) return S_OK;
    PL_TLB_REQUIRE(m_file.Has(offset, 4));
    const uint32_t length = m_file.U32((size_t)offset);
    // Three tables of 4 bytes per member follow the records, hence 12.
    PL_TLB_REQUIRE(m_file.Has((size_t)offset + 4, (size_t)length + 12 * members));
    const Span records = m_file.Sub((size_t)offset + 4, length);
    const Span tables = m_file.Sub((size_t)offset + 4 + length, 12 * members);
    type->funcs.resize(type->attr.cFuncs);
    for (size_t i = 0; i < type->attr.cFuncs; ++i) {
      Func& func = type->funcs[i];
      // Each table lists functions before variables. With 2 functions and 1 variable, function 1
      // has its id at 4, its name at 16 and its record offset at 28.
      func.desc.memid = tables.I32(4 * i);
      // names[0] is the function's own name and exists even if empty; DispatchForm reads it
      // without a check.
      func.names.emplace_back();
      bool named = false;
      PL_TLB_TRY(ReadName(tables.I32(4 * (members + i)), &func.names[0], &named));
      const int32_t at = tables.I32(4 * (2 * members + i));
      PL_TLB_REQUIRE(records.Has(at, kFuncFixedSize));
      const size_t size = records.U32((size_t)at) & 0xffff;
      // Guarantees ReadFunc the fixed fields and confines it to this one record.
      PL_TLB_REQUIRE(size >= kFuncFixedSize && records.Has((size_t)at, size));
      PL_TLB_TRY(ReadFunc(records.Sub((size_t)at, size), &func));
    }
    return S_OK;
  }

  // A function record: size (low word), return type, function flags, vtable offset (2), its
  // description's size (2), kind/invocation/calling convention bits, parameter counts (2 + 2),
  // optional fields (help context, help string, ...), default values, parameters (type, name,
  // flags).
  HRESULT ReadFunc(const Span& record, Func* func) {
    FUNCDESC& desc = func->desc;
    // Bits 0 to 2 are the function kind, 3 to 6 the invocation kind, 8 to 11 the calling
    // convention, and bit 12 tells of default values. 0x1411 is a pure virtual (1) property get
    // (2), stdcall (4), with defaults.
    const uint32_t bits = record.U32(0x10);
    // Checked as numbers before they become enumerations.
    const uint32_t funckind = bits & 7, invkind = (bits >> 3) & 0xf, callconv = (bits >> 8) & 0xf;
    PL_TLB_REQUIRE(funckind <= FUNC_DISPATCH && callconv < CC_MAX);
    PL_TLB_REQUIRE(invkind == INVOKE_FUNC || invkind == INVOKE_PROPERTYGET || invkind == INVOKE_PROPERTYPUT ||
                   invkind == INVOKE_PROPERTYPUTREF);
    desc.funckind = (FUNCKIND)funckind;
    desc.invkind = (INVOKEKIND)invkind;
    desc.callconv = (CALLCONV)callconv;
    desc.wFuncFlags = (WORD)(record.U32(0x08) & 0xffff);
    desc.oVft = (SHORT)record.U16(0x0c);
    desc.cParams = (SHORT)record.U16(0x14);
    desc.cParamsOpt = (SHORT)record.U16(0x16);
    // A count above 0x7fff has become negative in the cast and is refused. An optional count of -1
    // is allowed: automation uses it for a variable argument list.
    PL_TLB_REQUIRE(desc.cParams >= 0 && desc.cParamsOpt >= -1 && desc.cParamsOpt <= desc.cParams);
    const size_t params = (size_t)desc.cParams;
    const size_t defaults = (bits & kHasDefaults) ? 4 * params : 0;
    PL_TLB_REQUIRE(record.size >= kFuncFixedSize + kParamSize * params + defaults);
    // The record is measured from its end: parameters last, defaults before them, and what remains
    // after the fixed part is optional fields. With 64 bytes, 2 parameters and defaults, 64 - 24 -
    // 24 - 8 leaves 8 bytes, so 2 fields; parameters start at 40 and defaults at 32.
    const size_t optional = (record.size - kFuncFixedSize - kParamSize * params - defaults) / 4;
    if (optional > 0) func->helpContext = record.U32(kFuncFixedSize);
    if (optional > 1) PL_TLB_TRY(ReadString(record.I32(kFuncFixedSize + 4), &func->doc, &func->hasDoc));
    PL_TLB_TRY(ReadTypeDesc(record.I32(0x04), 0, &desc.elemdescFunc.tdesc));

    const size_t paramAt = record.size - kParamSize * params;
    const size_t defaultAt = paramAt - defaults;
    func->params.resize(params);
    for (size_t p = 0; p < params; ++p) {
      const size_t at = paramAt + kParamSize * p;
      ELEMDESC& elem = func->params[p];
      PL_TLB_TRY(ReadTypeDesc(record.I32(at), 0, &elem.tdesc));
      // An unnamed parameter gets an entry too, so that parameter p is always names[p + 1].
      func->names.emplace_back();
      bool named = false;
      PL_TLB_TRY(ReadName(record.I32(at + 4), &func->names.back(), &named));
      elem.paramdesc.wParamFlags = (USHORT)(record.U32(at + 8) & 0xffff);
      const int32_t value = defaults != 0 ? record.I32(defaultAt + 4 * p) : -1;
      if ((elem.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) && value != -1) {
        // In a deque for the same reason as typedescs: pparamdescex points at the element. The
        // Library owns the value, and copies of the function share it.
        m_lib->defaults.emplace_back();
        PARAMDESCEX* ex = &m_lib->defaults.back();
        ex->cBytes = sizeof(PARAMDESCEX);
        PL_TLB_TRY(ReadDefault(value, &ex->varDefaultValue));
        elem.paramdesc.pparamdescex = ex;
      } else {
        // A flag without a value is dropped, so after reading, PARAMFLAG_FHASDEFAULT implies a
        // non-null pparamdescex.
        elem.paramdesc.wParamFlags &= (USHORT)~PARAMFLAG_FHASDEFAULT;
      }
    }
    desc.lprgelemdescParam = func->params.empty() ? nullptr : func->params.data();
    return S_OK;
  }

  // A dual interface is one record; it is seen as two types: the dispatch side (the library's
  // entry: IUnknown's and IDispatch's functions and those of every interface it derives from, in
  // dispatch form) and the vtable side (its own functions as declared).
  bool IsDual(UINT index) const {
    // False for the appended vtable sides, whose kind AddVtableSide changes to TKIND_INTERFACE.
    const TYPEATTR& attr = m_lib->types[index].attr;
    return attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL);
  }

  void AddVtableSide(UINT index) {
    // A full copy rather than a reference, since push_back may move the vector. The copied
    // functions still point at the original's parameters until ReadLibrary sets those pointers
    // again.
    Type vtable = m_lib->types[index];
    vtable.attr.typekind = TKIND_INTERFACE;
    for (Impl& impl : vtable.impls)
      if ((impl.href & 3) == 0 && IsDual(impl.href / kTypeSize)) impl.href |= kHrefVtableBit;
    vtable.other = (int)index;
    // Links the two sides both ways. The size before push_back is the new side's index: with 5
    // types, dual type 2 gets other = 5 and its vtable side other = 2.
    m_lib->types[index].other = (int)m_lib->types.size();
    m_lib->types.push_back(std::move(vtable));
  }

  HRESULT BuildDispatchSide(UINT index) {
    // Interfaces from the most derived one up to the root, which must be one of the standard
    // library's.
    std::vector<UINT> chain;
    HREFTYPE root = 0;
    for (UINT at = index;;) {
      // A chain longer than the number of types must contain a cycle.
      PL_TLB_REQUIRE(chain.size() < m_count);
      chain.push_back(at);
      const Type& link = m_lib->types[at];
      // Tested before m_base is used, whose 0 would otherwise be taken for type 0.
      if (link.attr.cImplTypes == 0) return TYPE_E_UNSUPFORMAT;
      const HREFTYPE href = m_base[at];
      // An import ends the walk; bases inside this library are followed by index, which CheckHref
      // has already bounded.
      if ((href & 3) != 0) {
        root = href;
        break;
      }
      at = href / kTypeSize;
      PL_TLB_REQUIRE(m_lib->types[at].attr.typekind == TKIND_INTERFACE || IsDual(at));
    }
    bool withDispatch = false;
    if (!StandardBase(root, &withDispatch)) return TYPE_E_LIBNOTREGISTERED;

    std::vector<Func> funcs;
    AppendStandardFunctions(m_lib, true, withDispatch, &funcs);
    // Backwards, so the functions of the root-most interface come first: a chain of C, B, A is
    // listed as A, B, C after the standard ones.
    for (size_t c = chain.size(); c-- > 0;) {
      const UINT owner = chain[c];
      // A dual interface's declared functions are taken from its vtable side, because its dispatch
      // entry may already have been replaced by this method.
      const int target = IsDual(owner) ? m_lib->types[owner].other : (int)owner;
      const std::vector<Func>& own = m_lib->types[(size_t)target].funcs;
      for (size_t f = 0; f < own.size(); ++f) {
        funcs.push_back(DispatchForm(own[f]));
        // InvokeMember follows this pair from the dispatch form back to the function whose vtable
        // slot it calls.
        funcs.back().vtableType = target;
        funcs.back().vtableFunc = (int)f;
      }
    }
    // cFuncs is 16 bits wide, and inherited functions can push the total past what one record
    // could declare.
    PL_TLB_REQUIRE(funcs.size() <= 0xffff);
    Type& dispatch = m_lib->types[index];
    dispatch.attr.wTypeFlags &= (WORD)~TYPEFLAG_FOLEAUTOMATION;
    // IDispatch has 7 functions, three of them IUnknown's: 28 bytes with 4-byte pointers, 56 with
    // 8-byte ones.
    dispatch.attr.cbSizeVft = (WORD)(7 * m_pointer);
    dispatch.impls.assign(1, Impl{root, 0});
    dispatch.funcs = std::move(funcs);
    dispatch.attr.cFuncs = (WORD)dispatch.funcs.size();
    return S_OK;
  }

  bool StandardBase(HREFTYPE href, bool* withDispatch) const {
    for (const Import& import : m_lib->imports) {
      // Both GUIDs must match; a type of the same name from another library does not count.
      // withDispatch is only ever set to true here, so the caller starts it at false.
      if (import.href != href || import.library != kStandardLibraryId) continue;
      if (import.type == IID_IDispatch) *withDispatch = true;
      return import.type == IID_IDispatch || import.type == IID_IUnknown;
    }
    return false;
  }

  // The dispatch form of a vtable function: no locale parameter, the [retval] parameter as the
  // result, an HRESULT result dropped.
  Func DispatchForm(const Func& in) {
    Func out = in;
    out.desc.funckind = FUNC_DISPATCH;
    out.params.clear();
    out.names.assign(1, in.names[0]);
    const size_t count = in.params.size();
    const bool hresult = in.desc.elemdescFunc.tdesc.vt == VT_HRESULT;
    out.desc.elemdescFunc = ELEMDESC{};
    out.desc.elemdescFunc.tdesc.vt = hresult ? (VARTYPE)VT_VOID : in.desc.elemdescFunc.tdesc.vt;
    if (!hresult) out.desc.elemdescFunc.tdesc = in.desc.elemdescFunc.tdesc;
    for (size_t p = 0; p < count; ++p) {
      const ELEMDESC& elem = in.params[p];
      const USHORT flags = elem.paramdesc.wParamFlags;
      // This and the [retval] test below must stay the same as those in Call::Prepare, which maps
      // the caller's arguments onto the vtable function by the same rules.
      if (flags & PARAMFLAG_FLCID) continue;
      if ((flags & PARAMFLAG_FRETVAL) && hresult && p + 1 == count && elem.tdesc.vt == VT_PTR) {
        // HRESULT f(long, [out, retval] long*) becomes a function with one parameter that returns
        // long: the pointer's target is the result type.
        out.desc.elemdescFunc.tdesc = *elem.tdesc.lptdesc;
        continue;
      }
      out.params.push_back(elem);
      out.names.push_back(in.names[p + 1]);
    }
    out.desc.cParams = (SHORT)out.params.size();
    // Dropped parameters may have been counted as optional; the count must not exceed what is
    // left.
    if (out.desc.cParamsOpt > out.desc.cParams) out.desc.cParamsOpt = out.desc.cParams;
    out.desc.lprgelemdescParam = out.params.empty() ? nullptr : out.params.data();
    return out;
  }

  Span m_file;
  // Indexed by SegmentId; empty where the file has no such segment.
  Span m_seg[kSegmentCount];
  Library* m_lib;
  UINT m_count = 0;
  WORD m_pointer = 4;
  HREFTYPE m_dispatchHref = 0;
  std::vector<HREFTYPE> m_base;  // each interface's base as the file names it
};

}  // namespace

Library::~Library() {
  // Frees the strings that ReadDefault allocated. A Library must therefore not be copied by value,
  // or two would free the same strings.
  for (PARAMDESCEX& ex : defaults) VariantClear(&ex.varDefaultValue);
}

// Turns an allocation failure inside the containers into an HRESULT, so std::bad_alloc does not
// reach the caller. On failure the output may be partly filled; it can be destroyed but should not
// be used.
HRESULT ReadLibrary(const uint8_t* data, size_t size, Library* out) {
  try {
    Reader reader(data, size, out);
    const HRESULT hr = reader.Read();
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Vectors settle only now: point the descriptions at their parameters.
  for (Type& type : out->types)
    for (Func& func : type.funcs) func.desc.lprgelemdescParam = func.params.empty() ? nullptr : func.params.data();
  return S_OK;
}

}  // namespace pl_typelib
