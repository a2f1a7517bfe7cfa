#include "convert/cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define LVP_HAVE_CPUID 1
#endif

namespace {

struct DetectedCpu {
  int level = 0;
  uint32_t features = 0;
};

#if LVP_HAVE_CPUID
// XCR0 through xgetbv, written out so that no -mxsave is needed for the whole file.
uint64_t ReadXcr0() {
  uint32_t eax, edx;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}
#endif

DetectedCpu Detect() {
  DetectedCpu cpu;
#if LVP_HAVE_CPUID
  unsigned eax, ebx, ecx, edx;
  // __get_cpuid checks that the instruction and the leaf exist (a 486 has neither).
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return cpu;
  const bool mmx = (edx >> 23) & 1, sse = (edx >> 25) & 1, sse2 = (edx >> 26) & 1;
  const bool ssse3 = (ecx >> 9) & 1, sse41 = (ecx >> 19) & 1, osxsave = (ecx >> 27) & 1;
  const bool avx = (ecx >> 28) & 1;
  cpu.level = avx ? 5 : sse41 ? 4 : sse ? 3 : mmx ? 1 : 0;
  if (sse2) cpu.features |= kCpuHasSSE2;
  if (ssse3) cpu.features |= kCpuHasSSSE3;
  if (avx && osxsave && (ReadXcr0() & 6) == 6 && __get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((ebx >> 5) & 1) cpu.features |= kCpuHasAVX2;
    // F (bit 16) and BW (bit 30), with the opmask and both halves of the ZMM state saved.
    if ((ebx >> 16) & 1 && (ebx >> 30) & 1 && (ReadXcr0() & 0xE6) == 0xE6) cpu.features |= kCpuHasAVX512;
  }
#endif
  return cpu;
}

const DetectedCpu& Detected() {
  static const DetectedCpu cpu = Detect();  // thread-safe, once per process
  return cpu;
}

std::atomic<uint32_t> g_testMask{kCpuFeaturesAll};
std::atomic<int> g_testLevel{-1};
std::atomic<int> g_generation{0};

}  // namespace

int GetProcessorLevel() {
  const int forced = g_testLevel.load(std::memory_order_acquire);
  return forced >= 0 ? forced : Detected().level;
}

uint32_t GetCpuFeatureMask() {
  return Detected().features & g_testMask.load(std::memory_order_acquire);
}

void SetCpuFeatureMaskForTesting(uint32_t mask) {
  g_testMask.store(mask, std::memory_order_release);
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void SetProcessorLevelForTesting(int level) {
  g_testLevel.store(level < 0 ? -1 : level, std::memory_order_release);
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

int GetCpuFeatureGeneration() { return g_generation.load(std::memory_order_acquire); }
