// Structured-storage and object interfaces of the native layer: streams, persistence, monikers,
// property bags and the standard enumerators. Declarations only; the objects that implement them
// live with the piece that needs them (memory streams, the device enumerator). Written from the
// public COM documentation.
#pragma once
#include "pl_base.h"
#include "pl_com.h"
#include "pl_oaidl.h"

// ---- Streams -----------------------------------------------------------------------------------
typedef enum tagSTGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 } STGTY;
typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;
typedef enum tagSTATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 } STATFLAG;
typedef enum tagLOCKTYPE { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 } LOCKTYPE;
typedef enum tagSTGC {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8
} STGC;

#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L

typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

EXTERN_C const IID IID_ISequentialStream;
DECLARE_INTERFACE_(ISequentialStream, IUnknown) {
  STDMETHOD(Read)(THIS_ void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(THIS_ const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

EXTERN_C const IID IID_IStream;
DECLARE_INTERFACE_(IStream, ISequentialStream) {
  STDMETHOD(Seek)(THIS_ LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER * plibNewPosition) PURE;
  STDMETHOD(SetSize)(THIS_ ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(THIS_ IStream * pstm, ULARGE_INTEGER cb, ULARGE_INTEGER * pcbRead,
                    ULARGE_INTEGER * pcbWritten) PURE;
  STDMETHOD(Commit)(THIS_ DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)(THIS) PURE;
  STDMETHOD(LockRegion)(THIS_ ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(THIS_ ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(THIS_ STATSTG * pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(THIS_ IStream * *ppstm) PURE;
};
typedef IStream* LPSTREAM;

// ---- Persistence -------------------------------------------------------------------------------
EXTERN_C const IID IID_IPersist;
DECLARE_INTERFACE_(IPersist, IUnknown) {
  STDMETHOD(GetClassID)(THIS_ CLSID * pClassID) PURE;
};
typedef IPersist* LPPERSIST;

EXTERN_C const IID IID_IPersistStream;
DECLARE_INTERFACE_(IPersistStream, IPersist) {
  STDMETHOD(IsDirty)(THIS) PURE;
  STDMETHOD(Load)(THIS_ IStream * pStm) PURE;
  STDMETHOD(Save)(THIS_ IStream * pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(THIS_ ULARGE_INTEGER * pcbSize) PURE;
};

// ---- Enumerators -------------------------------------------------------------------------------
EXTERN_C const IID IID_IEnumUnknown;
DECLARE_INTERFACE_(IEnumUnknown, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG celt, IUnknown * *rgelt, ULONG * pceltFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG celt) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumUnknown * *ppenum) PURE;
};

EXTERN_C const IID IID_IEnumString;
DECLARE_INTERFACE_(IEnumString, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG celt, LPOLESTR * rgelt, ULONG * pceltFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG celt) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumString * *ppenum) PURE;
};

// ---- Monikers ----------------------------------------------------------------------------------
interface IMoniker;
interface IRunningObjectTable;

typedef struct tagBIND_OPTS {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
} BIND_OPTS, *LPBIND_OPTS;

EXTERN_C const IID IID_IBindCtx;
DECLARE_INTERFACE_(IBindCtx, IUnknown) {
  STDMETHOD(RegisterObjectBound)(THIS_ IUnknown * punk) PURE;
  STDMETHOD(RevokeObjectBound)(THIS_ IUnknown * punk) PURE;
  STDMETHOD(ReleaseBoundObjects)(THIS) PURE;
  STDMETHOD(SetBindOptions)(THIS_ BIND_OPTS * pbindopts) PURE;
  STDMETHOD(GetBindOptions)(THIS_ BIND_OPTS * pbindopts) PURE;
  STDMETHOD(GetRunningObjectTable)(THIS_ IRunningObjectTable * *pprot) PURE;
  STDMETHOD(RegisterObjectParam)(THIS_ LPOLESTR pszKey, IUnknown * punk) PURE;
  STDMETHOD(GetObjectParam)(THIS_ LPOLESTR pszKey, IUnknown * *ppunk) PURE;
  STDMETHOD(EnumObjectParam)(THIS_ IEnumString * *ppenum) PURE;
  STDMETHOD(RevokeObjectParam)(THIS_ LPOLESTR pszKey) PURE;
};
typedef IBindCtx* LPBC;

EXTERN_C const IID IID_IEnumMoniker;
DECLARE_INTERFACE_(IEnumMoniker, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG celt, IMoniker * *rgelt, ULONG * pceltFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG celt) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumMoniker * *ppenum) PURE;
};

EXTERN_C const IID IID_IMoniker;
DECLARE_INTERFACE_(IMoniker, IPersistStream) {
  STDMETHOD(BindToObject)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, REFIID riidResult,
                          void** ppvResult) PURE;
  STDMETHOD(BindToStorage)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, REFIID riid, void** ppvObj) PURE;
  STDMETHOD(Reduce)(THIS_ IBindCtx * pbc, DWORD dwReduceHowFar, IMoniker * *ppmkToLeft,
                    IMoniker * *ppmkReduced) PURE;
  STDMETHOD(ComposeWith)(THIS_ IMoniker * pmkRight, BOOL fOnlyIfNotGeneric, IMoniker * *ppmkComposite) PURE;
  STDMETHOD(Enum)(THIS_ BOOL fForward, IEnumMoniker * *ppenumMoniker) PURE;
  STDMETHOD(IsEqual)(THIS_ IMoniker * pmkOtherMoniker) PURE;
  STDMETHOD(Hash)(THIS_ DWORD * pdwHash) PURE;
  STDMETHOD(IsRunning)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, IMoniker * pmkNewlyRunning) PURE;
  STDMETHOD(GetTimeOfLastChange)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, FILETIME * pFileTime) PURE;
  STDMETHOD(Inverse)(THIS_ IMoniker * *ppmk) PURE;
  STDMETHOD(CommonPrefixWith)(THIS_ IMoniker * pmkOther, IMoniker * *ppmkPrefix) PURE;
  STDMETHOD(RelativePathTo)(THIS_ IMoniker * pmkOther, IMoniker * *ppmkRelPath) PURE;
  STDMETHOD(GetDisplayName)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, LPOLESTR * ppszDisplayName) PURE;
  STDMETHOD(ParseDisplayName)(THIS_ IBindCtx * pbc, IMoniker * pmkToLeft, LPOLESTR pszDisplayName,
                              ULONG * pchEaten, IMoniker * *ppmkOut) PURE;
  STDMETHOD(IsSystemMoniker)(THIS_ DWORD * pdwMksys) PURE;
};
typedef IMoniker* LPMONIKER;

// ---- Property bags -----------------------------------------------------------------------------
EXTERN_C const IID IID_IErrorLog;
DECLARE_INTERFACE_(IErrorLog, IUnknown) {
  STDMETHOD(AddError)(THIS_ LPCOLESTR pszPropName, EXCEPINFO * pExcepInfo) PURE;
};

EXTERN_C const IID IID_IPropertyBag;
DECLARE_INTERFACE_(IPropertyBag, IUnknown) {
  STDMETHOD(Read)(THIS_ LPCOLESTR pszPropName, VARIANT * pVar, IErrorLog * pErrorLog) PURE;
  STDMETHOD(Write)(THIS_ LPCOLESTR pszPropName, VARIANT * pVar) PURE;
};
