// The processor's features, found once at start-up, and the active feature
// word that every run-time choice of the conversion code follows.
//
// Start-up runs Detect, Set (with the detected word), InitCopyFunctions and
// sets g_simdFlags, once per process, before anything can read them: it is
// started by a static initialiser (so it runs inside DllMain for the DLL,
// where it executes only CPUID and IsProcessorFeaturePresent) and by
// GetCpuFeatures and SetCpuFeatures, whichever comes first.
#pragma once

#include <cstdint>

namespace sl {

// A 32-bit bit set of processor features.
using CpuFeatureFlags = uint32_t;

constexpr CpuFeatureFlags kCpuHasCpuid = 0x3;       // both bits together: CPUID can run
constexpr CpuFeatureFlags kCpuMmx = 0x4;
constexpr CpuFeatureFlags kCpuIntegerSse = 0x8;     // the MMX extensions of SSE (movntq, sfence, prefetch)
constexpr CpuFeatureFlags kCpuSse = 0x10;
constexpr CpuFeatureFlags kCpuSse2 = 0x20;
constexpr CpuFeatureFlags kCpu3dNow = 0x40;
constexpr CpuFeatureFlags kCpu3dNowExt = 0x80;
constexpr CpuFeatureFlags kCpuSse3 = 0x100;
constexpr CpuFeatureFlags kCpuSsse3 = 0x200;
constexpr CpuFeatureFlags kCpuSse41 = 0x400;

// Every feature that keeps state in the XMM registers, so needs the
// operating system to save them on a context switch.
constexpr CpuFeatureFlags kCpuXmmFeatures = kCpuSse | kCpuSse2 | kCpuSse3 | kCpuSsse3 | kCpuSse41;

// The word DetectCpuFeatures found (after the operating-system check).
extern CpuFeatureFlags g_cpuFeaturesDetected;
// The active word; written only by SetCpuFeatures.
extern CpuFeatureFlags g_cpuFeatures;
// 0 or 1 from the bits 0x2, 0x4, 0x8, 0x10 and 0x20 of the active word, for
// the stage constructors of the conversion graph and EndSimd.
extern uint8_t g_hasCpuid;
extern uint8_t g_hasMmx;
extern uint8_t g_hasIntegerSse;
extern uint8_t g_hasSse;
extern uint8_t g_hasSse2;

// What the CPUID leaves that detection reads returned. Leaves above the
// reported maximum are left 0.
struct CpuidLeaves {
    uint32_t maxLeaf = 0;         // leaf 0, EAX
    uint32_t leaf1Ecx = 0;        // leaf 1
    uint32_t leaf1Edx = 0;
    uint32_t maxExtendedLeaf = 0; // leaf 0x80000000, EAX
    uint32_t extended1Edx = 0;    // leaf 0x80000001
};

// The feature word for a processor with CPUID that answered leaves
// (kCpuHasCpuid is always in it). Pure; DetectCpuFeatures uses it.
CpuFeatureFlags CpuFeaturesFromCpuid(const CpuidLeaves& leaves);

// word without the features the operating system cannot run: without XMM
// state saving (osSupportsSse false) every XMM feature goes, SSE4.1 included;
// without SSE2 support the features from SSE2 up go. Integer SSE works on MMX
// registers and stays. Pure.
CpuFeatureFlags ClearFeaturesWithoutOsSupport(CpuFeatureFlags word, bool osSupportsSse, bool osSupportsSse2);

// The g_simdFlags byte for a feature word: kSimdMmx from MMX, kSimdSse2 from
// SSE2 (which the word only holds when the operating system supports it).
uint8_t SimdFlagsFromCpuFeatures(CpuFeatureFlags word);

// Probes the processor (the flags register's ID bit, then CPUID) and the
// operating system, stores the result in g_cpuFeaturesDetected and returns it.
CpuFeatureFlags DetectCpuFeatures();

// Asks the operating system whether it saves the XMM state
// (IsProcessorFeaturePresent: GCC on i686 has no structured exception
// handling to run a probe instruction under), clears the features it cannot
// run from g_cpuFeaturesDetected and returns the word.
CpuFeatureFlags CheckOsSseSupport();

// Makes word active: stores g_cpuFeatures and the five flag bytes. Bits the
// processor does not have are dropped, so a word can only narrow what was
// detected. Returns the word made active. The copy primitive follows only
// after InitCopyFunctions.
CpuFeatureFlags SetCpuFeatures(CpuFeatureFlags word);

// The active word.
CpuFeatureFlags GetCpuFeatures();

// Runs the start-up steps once per process; later calls return at once.
// Thread-safe.
void InitCpuFeatures();

} // namespace sl
