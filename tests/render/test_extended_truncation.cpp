// The x87 conversions of the outline arithmetic: FISTTP and the plain
// truncating conversion give the same integers, saturation and NaN handling
// as std::trunc followed by a saturating cast did.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "render/raster/extended_truncation.h"
#include "tests/render/test_glyph_rasterizer_support.h"

namespace {

// Asks the processor itself, not the library's settings, whether it has SSE3, the extension that
// brought FISTTP. Forcing that path on a processor without it would stop the test run with an
// illegal instruction.
bool CpuHasSse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse3");
}

TEST(ExtendedTruncation, BothConversionsTruncateAndSaturateAlike)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        long double value;
        int32_t truncated; // TruncateExtended, in range
        int32_t saturated; // TruncateExtendedSaturated
    } cases[] = {
        {0.0L, 0, 0},
        {-0.0L, 0, 0},
        {0.9999999999999999999L, 0, 0},
        {-0.9999999999999999999L, 0, 0},
        {1.5L, 1, 1},
        {-1.5L, -1, -1},
        {2.5L, 2, 2},
        {-2.5L, -2, -2},
        {123456.99999L, 123456, 123456},
        {2147483646.9999999L, 2147483646, 2147483646},
        {-2147483647.9999999L, -2147483647, -2147483647},
        {2147483647.0L, INT32_MAX, INT32_MAX},
        {-2147483648.0L, INT32_MIN, INT32_MIN},
    };
    // The plain conversion is tested on every machine, FISTTP only where it can run; both must
    // meet the same table.
    std::vector<bool> settings = {false};
    if (CpuHasSse3())
        settings.push_back(true);
    for (bool fisttp : settings) {
        SCOPED_TRACE(fisttp ? "FISTTP" : "plain");
        for (const Case& c : cases) {
            EXPECT_EQ(sl::TruncateExtended(c.value, fisttp), c.truncated) << static_cast<double>(c.value);
            EXPECT_EQ(sl::TruncateExtendedSaturated(c.value, fisttp), c.saturated) << static_cast<double>(c.value);
        }
        // Each value v also stands for a negative one, -v - 1, because the int32 range reaches one
        // further down than up: 2147483647.5 gives -2147483648.5, which truncates to INT32_MIN,
        // and 2147483648 gives -2147483649, which has to saturate.
        const long double outside[] = {2147483647.5L, 2147483648.0L, 1e30L, inf};
        for (long double v : outside) {
            EXPECT_EQ(sl::TruncateExtendedSaturated(v, fisttp), INT32_MAX);
            EXPECT_EQ(sl::TruncateExtendedSaturated(-v - 1, fisttp), INT32_MIN);
        }
        // NaN lies on neither side of the range, so it has a result of its own, 0, whatever its
        // sign.
        EXPECT_EQ(sl::TruncateExtendedSaturated(nan, fisttp), 0);
        EXPECT_EQ(sl::TruncateExtendedSaturated(-nan, fisttp), 0);
    }
}

TEST(ExtendedTruncation, RoundToDoubleRoundsAnExtendedValue)
{
    // 1 + 2^-60 is not a double: it rounds to 1; 1 + 2^-52 is one.
    const long double justAbove = 1.0L + std::ldexp(1.0L, -60);
    // The extended format's 64-bit significand holds 2^-60 next to 1, so the input really differs
    // from 1 until it is rounded.
    EXPECT_EQ(sl::RoundToDouble(justAbove), 1.0);
    EXPECT_EQ(sl::RoundToDouble(1.0L + std::ldexp(1.0L, -52)), 1.0 + std::ldexp(1.0, -52));
}

TEST(ExtendedTruncation, SimdSettingsSwitchTheFisttpPath)
{
    {
        sltest::CSimdFlagsScope plain(0);
        EXPECT_FALSE(sl::CanTruncateWithFisttp());
    }
    // The flag alone is not enough to expect FISTTP: without SSE3 in the processor nothing is
    // asserted here.
    if (sltest::CpuHasSse2() && CpuHasSse3()) {
        sltest::CSimdFlagsScope simd(sl::kSimdSse2);
        EXPECT_TRUE(sl::CanTruncateWithFisttp());
    }
}

} // namespace
