// Whole conversions as the filter runs them (convert, scale and letterbox through
// CMediaTypeConverter), next to libyuv and libswscale doing the same work and a memcpy of the
// same bytes. livevp_bench times them in its rounds with the kernel cases.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_peers.h"

namespace lvp_bench {

class CChainCase {
 public:
  struct Impl;  // the converter, the peers' frames and contexts
  explicit CChainCase(std::unique_ptr<Impl> pImpl);
  ~CChainCase();
  CChainCase(const CChainCase&) = delete;
  CChainCase& operator=(const CChainCase&) = delete;

  // <Src>_<W>x<H>To<Dst>_<W>x<H>
  const std::string& Name() const;
  // The output frame's size.
  int Width() const;
  int Height() const;
  bool Has(Peer peer) const;
  // One frame by the peer; S_OK, or our converter's failure.
  HRESULT RunOnce(Peer peer);
  // Heap allocations during our frames after the converter's first one; -1 where this build
  // cannot count them.
  long AllocationsAfterFirstFrame() const;
  long AllocationsInFirstFrame() const;
  // Our converter has run at least once (the case was not filtered out).
  bool HasRun() const;

 private:
  std::unique_ptr<Impl> m_pImpl;
};

// The chain cases; their memcpy peer copies between two blocks of copyCapacity bytes.
std::vector<std::unique_ptr<CChainCase>> MakeChainCases(uint8_t* pCopyFrom, uint8_t* pCopyTo, size_t copyCapacity);

// One line per case that ran our converter; false when any frame after the first allocated.
bool ReportChainAllocations(const std::vector<const CChainCase*>& cases, FILE* pOut);

}  // namespace lvp_bench
