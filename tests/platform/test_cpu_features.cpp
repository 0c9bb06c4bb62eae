/*
 * Tests how processor features are decoded from CPUID, reduced to what the operating system
 * supports, and turned into the global flags and function pointers that the copy code uses. The
 * decoding tests feed made-up register values to functions that return a word, so they do not
 * depend on the machine. The later tests look at the real detected word, which stays fixed, and at
 * the active word, which a scoped object narrows and restores. They rely on that restore, because
 * the state is shared by the whole process.
 */
#include "platform/cpu_features.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/copy_primitives.h"
#include "platform/simd_flags.h"
#include "tests/support/forced_cpu_features.h"

namespace {

using namespace sl;

// Bit positions are those of CPUID leaf 1, in EDX and ECX, and on the last line of extended leaf
// 0x80000001, in EDX.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19;
constexpr uint32_t kExtMmxExt = 1u << 22, kExt3dNowExt = 1u << 30, kExt3dNow = 1u << 31;

TEST(CpuFeatures, DecodesTheCpuidLeaves)
{
    // The leaves are listed as highest basic leaf, ECX and EDX of leaf 1, highest extended leaf,
    // and EDX of extended leaf 1. Register values count only if the highest leaf reaches them:
    // with 0x80000000 the 3DNow! bits are ignored. Integer SSE can come from the SSE bit or from
    // the MMX extensions bit.
    struct Case {
        const char* what;
        CpuidLeaves leaves;
        CpuFeatureFlags expected;
    } cases[] = {
        {"maximum leaf 0", {0, ~0u, ~0u, 0x80000001u, ~0u}, kCpuHasCpuid},
        {"nothing in leaf 1", {1, 0, 0, 0, 0}, kCpuHasCpuid},
        {"MMX only", {1, 0, kEdxMmx, 0, 0}, kCpuHasCpuid | kCpuMmx},
        {"SSE brings integer SSE", {1, 0, kEdxMmx | kEdxSse, 0, 0},
         kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse},
        {"a Pentium 4", {2, kEcxSse3, kEdxMmx | kEdxSse | kEdxSse2, 0x80000004u, 0},
         kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2 | kCpuSse3},
        {"SSSE3 and SSE4.1", {1, kEcxSsse3 | kEcxSse41, 0, 0, 0}, kCpuHasCpuid | kCpuSsse3 | kCpuSse41},
        {"an Athlon: 3DNow! and the MMX extensions without SSE",
         {1, 0, kEdxMmx, 0x80000001u, kExt3dNow | kExt3dNowExt | kExtMmxExt},
         kCpuHasCpuid | kCpuMmx | kCpu3dNow | kCpu3dNowExt | kCpuIntegerSse},
        {"extended leaf 1 not reported", {1, 0, kEdxMmx, 0x80000000u, kExt3dNow | kExtMmxExt},
         kCpuHasCpuid | kCpuMmx},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuFeaturesFromCpuid(c.leaves), c.expected) << c.what;
}

TEST(CpuFeatures, AnOperatingSystemWithoutXmmSupportTakesEveryXmmFeature)
{
    const CpuFeatureFlags everything = kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2 |
                                       kCpu3dNow | kCpuSse3 | kCpuSsse3 | kCpuSse41;
    // SSE2 support counts only together with SSE: the false/true row gives the same result as
    // false/false. With SSE alone, SSE2 and the later sets go but SSE stays.
    struct Case {
        bool sse, sse2;
        CpuFeatureFlags expected;
    } cases[] = {
        {true, true, everything},
        // SSE4.1 works on XMM registers as much as SSE does; integer SSE and
        // 3DNow! work on MMX registers and stay.
        {false, false, kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpu3dNow},
        {false, true, kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpu3dNow},
        {true, false, kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse | kCpu3dNow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClearFeaturesWithoutOsSupport(everything, c.sse, c.sse2), c.expected)
            << "sse " << c.sse << " sse2 " << c.sse2;
}

TEST(CpuFeatures, SimdFlagsCarryMmxAndSse2Only)
{
    EXPECT_EQ(SimdFlagsFromCpuFeatures(0), 0);
    EXPECT_EQ(SimdFlagsFromCpuFeatures(kCpuHasCpuid | kCpuMmx), kSimdMmx);
    // SSE, integer SSE and SSE3 have no flag of their own here, so without MMX and SSE2 the result
    // is 0.
    EXPECT_EQ(SimdFlagsFromCpuFeatures(kCpuHasCpuid | kCpuIntegerSse | kCpuSse | kCpuSse3), 0);
    EXPECT_EQ(SimdFlagsFromCpuFeatures(kCpuMmx | kCpuSse | kCpuSse2), kSimdMmx | kSimdSse2);
}

// What start-up found agrees with what the system reports of this machine.
TEST(CpuFeatures, StartupMatchesTheSystemsView)
{
    // The active word equals the detected one only while no forced word is in effect.
    CpuFeatureFlags detected = GetCpuFeatures();
    EXPECT_EQ(detected, g_cpuFeaturesDetected);
    EXPECT_EQ(detected & kCpuHasCpuid, kCpuHasCpuid);
    // The system call returns any nonzero value for yes, so both sides are reduced to a truth
    // value before they are compared.
    EXPECT_EQ((detected & kCpuMmx) != 0, IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0);
    EXPECT_EQ((detected & kCpuSse) != 0, IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0);
    EXPECT_EQ((detected & kCpuSse2) != 0, IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
    EXPECT_EQ(g_simdFlags, SimdFlagsFromCpuFeatures(detected));
    EXPECT_EQ(g_hasMmx, (detected & kCpuMmx) ? 1 : 0);
    EXPECT_EQ(g_hasSse2, (detected & kCpuSse2) ? 1 : 0);
    if (detected & kCpuSse2) {
        EXPECT_EQ(g_copyBytes, CopyBytesSse2) << "start-up chose the copy primitive";
    }
}

TEST(CpuFeatures, SetCpuFeaturesOnlyNarrowsTheDetectedWord)
{
    CpuFeatureFlags detected = g_cpuFeaturesDetected;
    {
        // Asks for every bit, but the request is masked with the detected word. Each block ends
        // before the next begins, so each narrowing starts from the restored state.
        sltest::CForcedCpuFeatures forced(~0u);
        EXPECT_EQ(forced.Active(), detected) << "bits the processor lacks are never made active";
        EXPECT_EQ(GetCpuFeatures(), detected);
    }
    {
        sltest::CForcedCpuFeatures forced(kCpuHasCpuid | kCpuMmx);
        // Masked with the detected word as well, so the test also holds on a processor without
        // MMX.
        EXPECT_EQ(GetCpuFeatures(), detected & (kCpuHasCpuid | kCpuMmx));
        EXPECT_EQ(g_hasCpuid, 1);
        EXPECT_EQ(g_hasMmx, (detected & kCpuMmx) ? 1 : 0);
        EXPECT_EQ(g_hasIntegerSse, 0);
        EXPECT_EQ(g_hasSse, 0);
        EXPECT_EQ(g_hasSse2, 0);
        EXPECT_EQ(g_cpuFeaturesDetected, detected) << "the detected word stays";
    }
    {
        sltest::CForcedCpuFeatures forced(0);
        EXPECT_EQ(g_hasCpuid + g_hasMmx + g_hasIntegerSse + g_hasSse + g_hasSse2, 0);
    }
    // Leaving the last block has brought back the full word, even after everything was switched
    // off.
    EXPECT_EQ(GetCpuFeatures(), detected);
}

TEST(CpuFeatures, InitCopyFunctionsFollowsTheActiveWord)
{
    // Integer SSE is enough for CopyBytesSse, with or without full SSE. MMX alone gets the plain
    // copy but still a fence with EMMS, and without MMX the 8-byte copy needs no fence.
    struct Case {
        CpuFeatureFlags word;
        CopyBytesFunction copy;
        StoreFenceFunction fence;
    } cases[] = {
        {kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2, CopyBytesSse2, StoreFenceEmmsSfence},
        {kCpuHasCpuid | kCpuMmx | kCpuIntegerSse | kCpuSse, CopyBytesSse, StoreFenceEmmsSfence},
        {kCpuHasCpuid | kCpuMmx | kCpuIntegerSse, CopyBytesSse, StoreFenceEmmsSfence},
        {kCpuHasCpuid | kCpuMmx, CopyBytesPlain, StoreFenceEmms},
        {kCpuHasCpuid, CopyBytesAligned8, StoreFenceNone},
        {0, CopyBytesAligned8, StoreFenceNone},
    };
    for (const auto& c : cases) {
        // Forcing a word with bits this processor lacks would make a narrower one active, and the
        // comparison with c.word would then fail.
        if ((c.word & g_cpuFeaturesDetected) != c.word)
            continue; // this processor cannot run that path
        sltest::CForcedCpuFeatures forced(c.word);
        EXPECT_EQ(InitCopyFunctions(), c.word);
        EXPECT_EQ(g_copyBytes, c.copy) << std::hex << c.word;
        EXPECT_EQ(g_storeFence, c.fence) << std::hex << c.word;
    }
}

} // namespace
