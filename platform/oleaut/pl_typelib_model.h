// What a loaded type library holds (private to platform/): the descriptions the ITypeLib and
// ITypeInfo objects hand out, built once by the reader and never changed afterwards, so the
// TYPEATTR, FUNCDESC and TYPEDESC records point into this model for as long as the library lives.
#pragma once
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pl_typelib {

// Reference numbers (HREFTYPE) are the file's: a type of the same file is its offset in the type
// table (a multiple of 4), an imported type the offset of its import entry plus 1. Bit 1 set on a
// file's own type names the vtable side of a dual interface. Both low bits set name the standard
// OLE library's types, which this layer describes itself.
constexpr HREFTYPE kHrefDualSide = 0xfffffffe;  // GetRefTypeOfImplType(-1) of a dual interface
constexpr HREFTYPE kHrefVtableBit = 2;
constexpr HREFTYPE kHrefBuiltinGuid = 0x10003;
constexpr HREFTYPE kHrefBuiltinDispParams = 0x20003;
constexpr HREFTYPE kHrefBuiltinExcepInfo = 0x30003;
constexpr HREFTYPE kHrefBuiltinUnknown = 0x40003;
constexpr HREFTYPE kHrefBuiltinDispatch = 0x50003;

inline bool IsBuiltinHref(HREFTYPE href) { return (href & 3) == 3; }
inline bool IsImportHref(HREFTYPE href) { return (href & 3) == 1; }

struct Func {
  FUNCDESC desc = {};
  std::vector<ELEMDESC> params;          // desc.lprgelemdescParam points here
  // The function's name, then one per parameter (empty for a parameter without a name).
  std::vector<std::u16string> names;
  std::u16string doc;
  bool hasDoc = false;
  DWORD helpContext = 0;
  // A function of a dual interface's dispatch side: the index of the same function on the vtable
  // side (in the type named by vtableType), which Invoke calls. -1 otherwise.
  int vtableType = -1;
  int vtableFunc = -1;
};

struct Impl {
  HREFTYPE href = 0;
  INT flags = 0;
};

struct Type {
  TYPEATTR attr = {};
  std::u16string name;
  std::u16string doc;
  bool hasDoc = false;
  DWORD helpContext = 0;
  std::vector<Func> funcs;
  std::vector<Impl> impls;
  UINT index = 0;   // GetContainingTypeLib's index
  int other = -1;   // the other side of a dual interface (an index into Library::types)
};

struct Import {
  HREFTYPE href = 0;
  GUID library = {};
  GUID type = {};
};

struct Library {
  TLIBATTR attr = {};
  std::u16string name;
  std::u16string doc;
  bool hasDoc = false;
  std::u16string helpFile;
  bool hasHelpFile = false;
  DWORD helpContext = 0;
  // The first `count` types are the library's, in its order; the vtable sides of its dual
  // interfaces follow.
  UINT count = 0;
  std::vector<Type> types;
  std::vector<Import> imports;
  std::deque<TYPEDESC> typedescs;        // the targets of VT_PTR and VT_SAFEARRAY descriptions
  std::deque<PARAMDESCEX> defaults;      // default values of parameters

  ~Library();
};

// Reads a type library in the format widl and MIDL write ("MSFT"). Every offset and count is
// checked against the data: TYPE_E_INVDATAREAD for a file that does not hold together,
// TYPE_E_UNSUPFORMAT for another format or what this reader does not describe, E_OUTOFMEMORY.
HRESULT ReadLibrary(const uint8_t* data, size_t size, Library* out);

// The standard OLE library (stdole2) as far as the layer describes it: IUnknown and IDispatch.
const Library& StandardLibrary();
extern const GUID kStandardLibraryId;

// The dispatch and vtable forms of IUnknown's and IDispatch's functions (see pl_typelib_std.cpp),
// for the dispatch side of a dual interface, which lists them first.
void AppendStandardFunctions(Library* lib, bool dispatchSide, bool withDispatch, std::vector<Func>* out);

// Names compare as automation compares them: without case.
bool SameName(const std::u16string& a, const OLECHAR* b);

}  // namespace pl_typelib
