// The filter kernels and the coefficient tables built from them.
#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "convert/graph/resampler_kernels.h"
#include "convert/graph/resampler_tables.h"

namespace {

using namespace sl;

// Checks the filter kernels on their own, then the integer and float tables that sample them at
// 256 fractional positions. Several tests share one kernel list, whose expected tap counts also
// serve as loop bounds when weights are summed or mirrored, so a wrong count there misleads more
// than one test. Raw kernel weights need not add up to one: the linear kernel peaks at 2, yet its
// finished table holds 16384, the integer form of one, at the same spot.
struct KernelCase {
    const char* name;
    // A plain function pointer takes a captureless lambda just when the return types match
    // exactly, so the entries spell out the base-class unique_ptr; make_unique of the derived
    // class would not convert.
    std::unique_ptr<CFilterKernel> (*make)();
    int taps;
};

// The expected taps are twice the kernel radius times the shrink: lanczos has radius 3, so
// shrinking by 4 gives 2 * 3 * 4 = 24, and cubic with radius 2 shrinking by 1.5 gives 6.
const KernelCase kKernels[] = {
    {"linear enlarging", [] { return std::unique_ptr<CFilterKernel>(new CLinearFilter(1.0)); }, 2},
    {"linear shrinking by 2", [] { return std::unique_ptr<CFilterKernel>(new CLinearFilter(0.5)); }, 4},
    {"cubic 0 enlarging", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0, 0.0)); }, 4},
    {"cubic -0.5 enlarging", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0, -0.5)); }, 4},
    {"cubic -1 shrinking by 3", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0 / 3.0, -1.0)); }, 12},
    {"cubic shrinking by 1.5", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0 / 1.5, 0.0)); }, 6},
    {"lanczos enlarging", [] { return std::unique_ptr<CFilterKernel>(new CLanczosFilter(1.0)); }, 6},
    {"lanczos shrinking by 4", [] { return std::unique_ptr<CFilterKernel>(new CLanczosFilter(0.25)); }, 24},
};

TEST(ResamplerKernels, TapCountsCoverTheKernelWidenedByTheShrinkFactor)
{
    for (const KernelCase& c : kKernels)
        EXPECT_EQ(c.make()->GetTaps(), c.taps) << c.name;
}

TEST(ResamplerKernels, WeightsAtKnownDistances)
{
    struct Case {
        const char* name;
        std::unique_ptr<CFilterKernel> kernel;
        double x;
        double weight;
    };
    // Linear widened: at factor 0.5 the distance 1.0 counts as 0.5, so 2 * (1 - 0.5) = 1. Cubic
    // far lobe: with a = -0.5, a * (x^3 - 5x^2 + 8x - 4) at 1.5 is -0.5 * 0.125 = -0.0625.
    Case cases[] = {
        {"linear centre", std::make_unique<CLinearFilter>(1.0), 0.0, 2.0},
        {"linear half", std::make_unique<CLinearFilter>(1.0), -0.5, 1.0},
        {"linear edge", std::make_unique<CLinearFilter>(1.0), 1.0, 0.0},
        {"linear widened", std::make_unique<CLinearFilter>(0.5), 1.0, 1.0},
        {"cubic centre", std::make_unique<CCubicFilter>(1.0, -0.5), 0.0, 1.0},
        {"cubic half", std::make_unique<CCubicFilter>(1.0, -0.5), 0.5, 0.5625},
        {"cubic one", std::make_unique<CCubicFilter>(1.0, -0.5), 1.0, 0.0},
        {"cubic far lobe", std::make_unique<CCubicFilter>(1.0, -0.5), -1.5, -0.0625},
        {"cubic beyond", std::make_unique<CCubicFilter>(1.0, -0.5), 2.0, 0.0},
        {"cubic 0 half", std::make_unique<CCubicFilter>(1.0, 0.0), 0.5, 0.5},
        {"lanczos centre", std::make_unique<CLanczosFilter>(1.0), 0.0, 1.0},
        {"lanczos one", std::make_unique<CLanczosFilter>(1.0), 1.0, 0.0},
        {"lanczos half", std::make_unique<CLanczosFilter>(1.0), 0.5,
         Sinc(std::numbers::pi / 2) * Sinc(std::numbers::pi / 6)},
        {"lanczos radius", std::make_unique<CLanczosFilter>(1.0), 3.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.kernel->Evaluate(c.x), c.weight, 1e-12) << c.name;
    // Zero is compared exactly, since sin(x) / x taken literally would be 0 / 0 there. The double
    // nearest to pi is not pi itself, so the next check needs a tolerance.
    EXPECT_EQ(Sinc(0.0), 1.0);
    EXPECT_NEAR(Sinc(std::numbers::pi), 0.0, 1e-15);
}

TEST(ResamplerKernels, RoundCoefficientRoundsTiesToEven)
{
    struct Case {
        float v;
        int32_t rounded;
    };
    // Halves are exact in float, so these are true ties: 2.5 goes to 2 where rounding half up
    // would give 3.
    for (Case c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{-0.5f, 0}, Case{-1.5f, -2}, Case{-2.4f, -2},
                   Case{16383.7f, 16384}, Case{-300.5f, -300}})
        EXPECT_EQ(RoundCoefficient(c.v), c.rounded) << c.v;
}

TEST(ResamplerTables, LinearEnlargingWeighsTheTwoNeighbours)
{
    CIntegerCoefficientTable table;
    BuildCoefficientTable(table, CLinearFilter(1.0));
    ASSERT_EQ(table.Taps(), 2);
    // 256 phases times 2 taps. Phase 64 is a quarter of the way to the next sample, hence 3/4 *
    // 16384 = 12288 and 1/4 * 16384 = 4096 below.
    ASSERT_EQ(table.Count(), 512u);
    EXPECT_EQ(table.Phase(0)[0], 16384);
    EXPECT_EQ(table.Phase(0)[1], 0);
    EXPECT_EQ(table.Phase(128)[0], 8192);
    EXPECT_EQ(table.Phase(128)[1], 8192);
    EXPECT_EQ(table.Phase(64)[0], 12288);
    EXPECT_EQ(table.Phase(64)[1], 4096);
}

TEST(ResamplerTables, EveryPhaseSumsToOneInBothTables)
{
    for (const KernelCase& c : kKernels) {
        auto kernel = c.make();
        CIntegerCoefficientTable integers;
        CFloatCoefficientTable floats;
        BuildCoefficientTable(integers, *kernel);
        BuildFloatCoefficientTable(floats, *kernel);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(integers.Data()) % 16, 0u) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(floats.Data()) % 16, 0u) << c.name;
        for (int k = 0; k < kResamplePhases; ++k) {
            int sum = 0;
            float floatSum = 0.0f;
            for (int i = 0; i < c.taps; ++i) {
                sum += integers.Phase(k)[i];
                floatSum += floats.Phase(k)[i];
                // Paired loops hold each weight in 16 bits.
                ASSERT_LE(std::abs(integers.Phase(k)[i]), 32767) << c.name;
            }
            // Each weight is rounded by at most one half.
            EXPECT_LE(std::abs(sum - kCoefficientOne), c.taps / 2) << c.name << " phase " << k;
            EXPECT_NEAR(floatSum, 1.0f, 1e-5f) << c.name << " phase " << k;
        }
    }
}

TEST(ResamplerTables, PhasesMirrorForSymmetricKernels)
{
    // Phase k and phase 256 - k are the same weights in reverse tap order,
    // which catches an off-by-one in the tap distances.
    for (const KernelCase& c : kKernels) {
        CFloatCoefficientTable table;
        BuildFloatCoefficientTable(table, *c.make());
        // Phase 0 is left out because its mirror would be phase 256, one past the last. For the
        // two-tap linear kernel, phase 64 holds 0.75, 0.25 and phase 192 holds 0.25, 0.75.
        for (int k = 1; k < kResamplePhases; ++k)
            for (int i = 0; i < c.taps; ++i)
                EXPECT_NEAR(table.Phase(k)[i], table.Phase(kResamplePhases - k)[c.taps - 1 - i], 1e-6f)
                    << c.name << " phase " << k << " tap " << i;
    }
}

TEST(ResamplerTables, PairedTableHoldsBothWeightsOfEachPairInBothEntries)
{
    for (const KernelCase& c : kKernels) {
        auto kernel = c.make();
        CIntegerCoefficientTable plain, paired;
        BuildCoefficientTable(plain, *kernel);
        BuildPairedCoefficientTable(paired, *kernel);
        ASSERT_EQ(plain.Count(), paired.Count());
        for (size_t i = 0; i < plain.Count(); i += 2) {
            // The first weight of a pair goes in the low half and the second in the high half:
            // 12288 and 4096 pack to 0x10003000. The mask strips the sign extension of a negative
            // first weight, which would otherwise spill into the second.
            uint32_t expected = (static_cast<uint32_t>(plain.Data()[i + 1]) << 16) |
                                (static_cast<uint32_t>(plain.Data()[i]) & 0xffffu);
            EXPECT_EQ(static_cast<uint32_t>(paired.Data()[i]), expected) << c.name << " entry " << i;
            EXPECT_EQ(paired.Data()[i + 1], paired.Data()[i]) << c.name << " entry " << i;
        }
    }
}

} // namespace
