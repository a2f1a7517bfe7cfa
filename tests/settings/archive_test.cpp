// The archive: its reference to the backend, its mode and version, and the direction Exchange
// takes.
#include "settings/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace XRCommon;

// A backend that records its calls and its destruction.
class CRecordingBackend : public CRefCountImpl<IXRPersistence> {
 public:
  explicit CRecordingBackend(std::vector<std::string>* log) : m_log(log) {}
  ~CRecordingBackend() override { m_log->push_back("destroyed"); }
  HRESULT ReadValue(void*, LONG size, const char* name, LONG kind, VARTYPE vt) override {
    m_log->push_back("read " + std::string(name) + " " + std::to_string(size) + " " + std::to_string(kind) + " " +
                     std::to_string(vt));
    return S_OK;
  }
  HRESULT WriteValue(const void*, LONG size, const char* name, LONG kind, VARTYPE vt) override {
    m_log->push_back("write " + std::string(name) + " " + std::to_string(size) + " " + std::to_string(kind) + " " +
                     std::to_string(vt));
    return E_ACCESSDENIED;
  }

 private:
  std::vector<std::string>* m_log;
};

TEST(ArchiveTest, EndOfArchiveDestroysAFreshBackend) {
  std::vector<std::string> log;
  CRecordingBackend* backend = new CRecordingBackend(&log);
  {
    const BYTE version = 0;
    CXRArchive archive(backend, XR_MODE_STORING, &version);
    EXPECT_EQ(backend, archive.GetPersistence());
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(std::vector<std::string>({"destroyed"}), log);
}

TEST(ArchiveTest, KeepsTheBackendWhileOthersHoldIt) {
  std::vector<std::string> log;
  CRecordingBackend* backend = new CRecordingBackend(&log);
  EXPECT_EQ(1, backend->AddRef());
  {
    CXRArchive archive(backend, XR_MODE_LOADING, nullptr);
    EXPECT_EQ(3, backend->AddRef());
    EXPECT_EQ(2, backend->Release());
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(0, backend->Release());
  EXPECT_EQ(std::vector<std::string>({"destroyed"}), log);
}

TEST(ArchiveTest, CopiesTheVersionByteAndTheMode) {
  const BYTE version = 7;
  CXRArchive storing(nullptr, XR_MODE_STORING, &version);
  EXPECT_EQ(7, storing.GetVersion());
  EXPECT_TRUE(storing.IsStoring());
  EXPECT_FALSE(storing.IsLoading());
  CXRArchive loading(nullptr, XR_MODE_LOADING, &version);
  EXPECT_EQ(XR_MODE_LOADING, loading.GetMode());
  EXPECT_TRUE(loading.IsLoading());
  EXPECT_EQ(nullptr, loading.GetPersistence());
}

TEST(ArchiveTest, ExchangeWritesWhenStoringAndReadsWhenLoading) {
  std::vector<std::string> log;
  CRecordingBackend* backend = new CRecordingBackend(&log);
  backend->AddRef();
  LONG value = 5;
  {
    CXRArchive archive(backend, XR_MODE_STORING, nullptr);
    EXPECT_EQ(E_ACCESSDENIED, archive.Exchange(&value, 4, "Mode", XR_VALUE_SCALAR, VT_I4));
  }
  {
    CXRArchive archive(backend, XR_MODE_LOADING, nullptr);
    EXPECT_EQ(S_OK, archive.Exchange(&value, 4, "Mode", XR_VALUE_SCALAR, VT_I4));
  }
  backend->Release();
  EXPECT_EQ(std::vector<std::string>({"write Mode 4 0 3", "read Mode 4 0 3", "destroyed"}), log);
}

TEST(ArchiveTest, ExchangeWithoutABackendFails) {
  CXRArchive archive(nullptr, XR_MODE_STORING, nullptr);
  LONG value = 0;
  EXPECT_EQ(E_POINTER, archive.Exchange(&value, 4, "v", XR_VALUE_SCALAR, VT_I4));
}

}  // namespace
