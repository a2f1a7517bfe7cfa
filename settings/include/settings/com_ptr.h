// One owned COM reference or BSTR, released on every path out of a scope.
#pragma once
#include <objbase.h>
#include <oleauto.h>

namespace XRCommon {

template <class T>
class CXRComPtr {
 public:
  CXRComPtr() = default;
  // Takes over a reference the caller owns.
  explicit CXRComPtr(T* p) : m_p(p) {}
  ~CXRComPtr() { Reset(); }
  CXRComPtr(const CXRComPtr&) = delete;
  CXRComPtr& operator=(const CXRComPtr&) = delete;
  CXRComPtr(CXRComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  CXRComPtr& operator=(CXRComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // The slot for an out-parameter; what was held is released first.
  T** Receive() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (m_p != nullptr) m_p->Release();
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

// A BSTR owned by the scope.
class CXRBstr {
 public:
  CXRBstr() = default;
  explicit CXRBstr(BSTR b) : m_b(b) {}
  ~CXRBstr() { SysFreeString(m_b); }
  CXRBstr(const CXRBstr&) = delete;
  CXRBstr& operator=(const CXRBstr&) = delete;
  BSTR Get() const { return m_b; }
  // The slot for an out-parameter; what was held is freed first.
  BSTR* Receive() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }

 private:
  BSTR m_b = nullptr;
};

}  // namespace XRCommon
