#include "settings/archive.h"

namespace XRCommon {

CXRArchive::CXRArchive(IXRPersistence* pPersistence, LONG nMode, const BYTE* pVersion)
    : m_nVersion(pVersion != nullptr ? *pVersion : 0), m_nMode(nMode), m_pPersistence(pPersistence) {
  if (m_pPersistence != nullptr) m_pPersistence->AddRef();
}

CXRArchive::~CXRArchive() {
  if (m_pPersistence != nullptr) m_pPersistence->Release();
}

HRESULT CXRArchive::Exchange(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  if (m_pPersistence == nullptr) return E_POINTER;
  return IsStoring() ? m_pPersistence->WriteValue(data, size, name, kind, vt)
                     : m_pPersistence->ReadValue(data, size, name, kind, vt);
}

}  // namespace XRCommon
