// Processor features, read once per process. The processor level picks the defined YUV-to-RGB24
// formula; the feature mask picks the SIMD row bodies. Tests restrict both through the
// ...ForTesting entry points; production code only reads them.
#pragma once
#include <cstdint>

enum CpuFeature : uint32_t {
  kCpuHasSSE2 = 1u << 0,
  kCpuHasSSSE3 = 1u << 1,
  kCpuHasAVX2 = 1u << 2,  // also requires the operating system to save the YMM state
  kCpuHasAVX512 = 1u << 3,  // AVX-512 F and BW, and the operating system saves the ZMM state
};
constexpr uint32_t kCpuFeaturesAll = ~0u;

// 5 with AVX, else 4 with SSE4.1, else 3 with SSE, else 1 with MMX, else 0 (also when the
// processor has no CPUID instruction). Determined on the first call, never changed afterwards
// except by SetProcessorLevelForTesting.
int GetProcessorLevel();

// The SIMD features of this processor (CpuFeature bits), detected once, restricted by the
// testing mask.
uint32_t GetCpuFeatureMask();

// Test-only: restrict the detected features to `mask` (kCpuFeaturesAll restores detection).
void SetCpuFeatureMaskForTesting(uint32_t mask);
// Test-only: pretend a processor level (-1 restores the detected one).
void SetProcessorLevelForTesting(int level);

// Changes whenever a testing override changes, so that row tables know to refill.
int GetCpuFeatureGeneration();
