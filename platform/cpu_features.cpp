/*
 * Detects which SIMD instructions the processor and the operating system allow, and publishes the
 * result in process-wide globals. InitCpuFeatures runs RunStartup once: DetectCpuFeatures reads
 * CPUID into a CpuidLeaves, CpuFeaturesFromCpuid turns that into a feature word, and
 * CheckOsSseSupport drops what Windows cannot run. The word then sets the active flags, the copy
 * functions and g_simdFlags. SetCpuFeatures and GetCpuFeatures call InitCpuFeatures first, so they
 * work on a finished detection.
 */
#include "platform/cpu_features.h"

#include <windows.h>

#include <cpuid.h>

#include "platform/copy_primitives.h"
#include "platform/simd_flags.h"

namespace sl {

CpuFeatureFlags g_cpuFeaturesDetected = 0;
CpuFeatureFlags g_cpuFeatures = 0;
uint8_t g_hasCpuid = 0;
uint8_t g_hasMmx = 0;
uint8_t g_hasIntegerSse = 0;
uint8_t g_hasSse = 0;
uint8_t g_hasSse2 = 0;

namespace {

// The ID bit of EFLAGS: a processor that lets it be toggled has CPUID.
constexpr uint32_t kEflagsIdBit = 0x200000;

bool CanToggleIdFlag()
{
    uint32_t original, toggled;
    // The first push keeps the caller's flags on the stack for the final popfl to restore; the
    // second is the copy that is changed, loaded and read back. With 0x246 before and 0x200246
    // read back, the XOR is 0x200000 and the answer is true; if the bit does not stick, it is 0.
    asm volatile("pushfl\n\t"
                 "pushfl\n\t"
                 "popl %0\n\t"
                 "movl %0, %1\n\t"
                 "xorl %2, %0\n\t"
                 "pushl %0\n\t"
                 "popfl\n\t"
                 "pushfl\n\t"
                 "popl %0\n\t"
                 "popfl"
                 : "=&r"(toggled), "=&r"(original)
                 : "i"(kEflagsIdBit)
                 : "cc");
    return ((toggled ^ original) & kEflagsIdBit) != 0;
}

void StoreActiveFeatures(CpuFeatureFlags word)
{
    g_cpuFeatures = word;
    g_hasCpuid = (word & 0x2) ? 1 : 0;
    g_hasMmx = (word & kCpuMmx) ? 1 : 0;
    g_hasIntegerSse = (word & kCpuIntegerSse) ? 1 : 0;
    g_hasSse = (word & kCpuSse) ? 1 : 0;
    g_hasSse2 = (word & kCpuSse2) ? 1 : 0;
}

// Calls StoreActiveFeatures directly because SetCpuFeatures would enter InitCpuFeatures again and
// wait on the very initialisation that is running. Returning TRUE marks it complete; FALSE would
// let a later call run it again.
BOOL CALLBACK RunStartup(PINIT_ONCE, PVOID, PVOID*)
{
    CpuFeatureFlags detected = DetectCpuFeatures();
    StoreActiveFeatures(detected);
    SelectCopyFunctions(detected);
    g_simdFlags = SimdFlagsFromCpuFeatures(detected);
    return TRUE;
}

INIT_ONCE g_startupOnce = INIT_ONCE_STATIC_INIT;

} // namespace

// Leaf 1 EDX 0x06800000 has bits 23, 25 and 26 set, so with ECX 0 and no extended leaves the word
// is 0x3 | 0x4 | 0x18 | 0x20 = 0x3F.
CpuFeatureFlags CpuFeaturesFromCpuid(const CpuidLeaves& leaves)
{
    CpuFeatureFlags word = kCpuHasCpuid;
    if (leaves.maxLeaf == 0)
        return word;
    // Leaf 1: EDX bits 23 (MMX), 25 (SSE, which brings integer SSE), 26 (SSE2);
    // ECX bits 0 (SSE3), 9 (SSSE3), 19 (SSE4.1).
    if (leaves.leaf1Edx & (1u << 23))
        word |= kCpuMmx;
    if (leaves.leaf1Edx & (1u << 25))
        word |= kCpuIntegerSse | kCpuSse;
    if (leaves.leaf1Edx & (1u << 26))
        word |= kCpuSse2;
    if (leaves.leaf1Ecx & (1u << 0))
        word |= kCpuSse3;
    if (leaves.leaf1Ecx & (1u << 9))
        word |= kCpuSsse3;
    if (leaves.leaf1Ecx & (1u << 19))
        word |= kCpuSse41;
    // Leaf 0x80000001 (AMD): EDX bits 31 (3DNow!), 30 (3DNow! extensions),
    // 22 (the MMX extensions, which are integer SSE without SSE).
    if (leaves.maxExtendedLeaf >= 0x80000001u) {
        if (leaves.extended1Edx & (1u << 31))
            word |= kCpu3dNow;
        if (leaves.extended1Edx & (1u << 30))
            word |= kCpu3dNowExt;
        if (leaves.extended1Edx & (1u << 22))
            word |= kCpuIntegerSse;
    }
    return word;
}

// Starting from 0x73F, no SSE support leaves 0x0F, and SSE without SSE2 leaves 0x1F.
CpuFeatureFlags ClearFeaturesWithoutOsSupport(CpuFeatureFlags word, bool osSupportsSse, bool osSupportsSse2)
{
    if (!osSupportsSse)
        return word & ~kCpuXmmFeatures;
    if (!osSupportsSse2)
        return word & ~(kCpuSse2 | kCpuSse3 | kCpuSsse3 | kCpuSse41);
    return word;
}

uint8_t SimdFlagsFromCpuFeatures(CpuFeatureFlags word)
{
    uint8_t flags = 0;
    if (word & kCpuMmx)
        flags |= kSimdMmx;
    if (word & kCpuSse2)
        flags |= kSimdSse2;
    return flags;
}

CpuFeatureFlags DetectCpuFeatures()
{
    CpuFeatureFlags word = 0;
    if (CanToggleIdFlag()) {
        CpuidLeaves leaves;
        unsigned a, b, c, d;
        __cpuid(0, a, b, c, d);
        leaves.maxLeaf = a;
        if (leaves.maxLeaf >= 1) {
            __cpuid(1, a, b, c, d);
            leaves.leaf1Ecx = c;
            leaves.leaf1Edx = d;
            __cpuid(0x80000000u, a, b, c, d);
            leaves.maxExtendedLeaf = a;
            // A processor without extended leaves can answer this query with unrelated data, so a
            // maximum outside the range counts as none; the 0 stored below makes
            // CpuFeaturesFromCpuid skip the extended bits.
            if (leaves.maxExtendedLeaf >= 0x80000001u && leaves.maxExtendedLeaf < 0x8000FFFFu) {
                __cpuid(0x80000001u, a, b, c, d);
                leaves.extended1Edx = d;
            } else {
                leaves.maxExtendedLeaf = 0;
            }
        }
        word = CpuFeaturesFromCpuid(leaves);
    }
    // Stored before the check because CheckOsSseSupport narrows this global in place.
    g_cpuFeaturesDetected = word;
    if (word & (kCpuSse | kCpuSse2))
        word = CheckOsSseSupport();
    return word;
}

CpuFeatureFlags CheckOsSseSupport()
{
    // Windows reports these only when the processor has the instructions and
    // the kernel saves the XMM registers on a context switch.
    bool sse = IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != FALSE;
    bool sse2 = sse && IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != FALSE;
    g_cpuFeaturesDetected = ClearFeaturesWithoutOsSupport(g_cpuFeaturesDetected, sse, sse2);
    return g_cpuFeaturesDetected;
}

CpuFeatureFlags SetCpuFeatures(CpuFeatureFlags word)
{
    InitCpuFeatures();
    // With 0x3F detected, a request for 0x424 becomes 0x24; bit 0x2 is then absent, so g_hasCpuid
    // turns 0 as well. The copy functions and g_simdFlags keep their earlier choice.
    word &= g_cpuFeaturesDetected;
    StoreActiveFeatures(word);
    return word;
}

CpuFeatureFlags GetCpuFeatures()
{
    InitCpuFeatures();
    return g_cpuFeatures;
}

void InitCpuFeatures() { InitOnceExecuteOnce(&g_startupOnce, RunStartup, nullptr, nullptr); }

} // namespace sl
