// Every SIMD twin against its plain reference, bit for bit, on random
// images of every width 1..67 at every alignment (see twin_check.h).
#include <gtest/gtest.h>

#include "convert/kernels/chroma_line_filters.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/yuv_to_rgb_rows.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"
#include "tests/convert/kernels/twin_check.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::ExpectTwinsAgree;
using sltest::PixelBytes;
using sltest::TwinImages;
using sltest::TwinShape;

// Every bit of the mask must be detected: kCpuMmx | kCpuIntegerSse fails on a CPU with MMX alone,
// while an empty mask passes.
bool Has(CpuFeatureFlags features) { return (g_cpuFeaturesDetected & features) == features; }

// Adapts a whole-frame kernel to the harness. The row count travels in the closure, captured by
// value because the closure outlives this call, and it must not exceed the rows given in the
// TwinShape, or the kernel would leave its images.
sltest::TwinRun Frame(FrameKernel kernel, int rows)
{
    return
        [kernel, rows](const TwinImages& i) { kernel(i.dst, i.dstPitch, i.src, i.srcPitch, i.width, rows); };
}

TEST(RgbKernelTwins, MmxKernelsGiveThePlainBytes)
{
    // Every pair in the table needs MMX, so one check can skip the whole test. The tests with
    // mixed requirements check each table entry instead.
    if (!Has(kCpuMmx))
        GTEST_SKIP() << "no MMX";
    // The byte counts are per pixel and size the harness's images, so they have to match what the
    // two kernels really read and write.
    struct Pair {
        const char* name;
        FrameKernel plain, mmx;
        int srcBytes, dstBytes;
    };
    const Pair pairs[] = {
        {"555 to 565", ConvertRgb555ToRgb565, ConvertRgb555ToRgb565Mmx, 2, 2},
        {"555 to 32", ConvertRgb555ToRgb32, ConvertRgb555ToRgb32Mmx, 2, 4},
        {"565 to 555", ConvertRgb565ToRgb555, ConvertRgb565ToRgb555Mmx, 2, 2},
        {"565 to 32", ConvertRgb565ToRgb32, ConvertRgb565ToRgb32Mmx, 2, 4},
        {"24 to 32", ConvertRgb24ToRgb32, ConvertRgb24ToRgb32Mmx, 3, 4},
        {"32 to 555", ConvertRgb32ToRgb555, ConvertRgb32ToRgb555Mmx, 4, 2},
        {"32 to 565", ConvertRgb32ToRgb565, ConvertRgb32ToRgb565Mmx, 4, 2},
        {"32 to 24", ConvertRgb32ToRgb24, ConvertRgb32ToRgb24Mmx, 4, 3},
    };
    uint32_t seed = sltest::TestSeed();
    for (const Pair& p : pairs) {
        // Three rows on each side make the kernels step by both pitches twice, so an error in
        // moving to the next row shows up as well as one within a row.
        TwinShape shape{PixelBytes(p.srcBytes), PixelBytes(p.dstBytes), 3, 3};
        ExpectTwinsAgree(p.name, shape, Frame(p.plain, 3), Frame(p.mmx, 3), seed);
    }
}

TEST(ChromaFilterTwins, SimdFiltersGiveThePlainBytes)
{
    using Upsampler = void (*)(uint8_t*, const uint8_t*, int);
    struct Up {
        const char* name;
        Upsampler plain, simd;
        int factor;
        CpuFeatureFlags needs;
    };
    // Both 2x filters share the plain UpsampleRow2x as their reference, so they must also agree
    // with each other.
    const Up ups[] = {{"UpsampleRow2xSse", UpsampleRow2x, UpsampleRow2xSse, 2, kCpuMmx | kCpuIntegerSse},
                      {"UpsampleRow4xSse", UpsampleRow4x, UpsampleRow4xSse, 4, kCpuMmx | kCpuIntegerSse},
                      {"UpsampleRow2xSse2", UpsampleRow2x, UpsampleRow2xSse2, 2, kCpuSse2}};
    uint32_t seed = sltest::TestSeed();
    for (const Up& u : ups) {
        // Moves on instead of skipping, so the entries this CPU can run are still checked.
        if (!Has(u.needs))
            continue;
        int factor = u.factor;
        // The source holds the width divided by the factor, rounded up: width 5 needs (5 + 1) / 2
        // = 3 samples at factor 2 and (5 + 3) / 4 = 2 at factor 4. The last sample may therefore
        // serve fewer output pixels than the others.
        TwinShape shape{[factor](int w) { return static_cast<size_t>((w + factor - 1) / factor); },
                        PixelBytes(1), 1, 1};
        auto run = [](Upsampler f) {
            return [f](const TwinImages& i) {
                f(i.dst, i.src, i.width);
                // MMX shares its registers with x87 floating point, so EndSimd runs before control
                // returns to the harness. The plain filter goes through the same wrapper, which
                // keeps the two runs alike.
                EndSimd();
            };
        };
        ExpectTwinsAgree(u.name, shape, run(u.plain), run(u.simd), seed);
    }

    using Blend = void (*)(uint8_t*, const uint8_t* const[2], int, uint8_t);
    struct TwoRows {
        const char* name;
        Blend plain, simd;
        uint8_t phase;
        CpuFeatureFlags needs;
    };
    const CpuFeatureFlags isse = kCpuMmx | kCpuIntegerSse;
    // The quarter filters are run at the odd multiples of 0x40 and the eighths filter at the odd
    // multiples of 0x20, from 1 x 0x20 up to 7 x 0x20 = 0xE0.
    const TwoRows blends[] = {
        {"BlendRowsQuarterSse 0x40", BlendRowsQuarter, BlendRowsQuarterSse, 0x40, isse},
        {"BlendRowsQuarterSse 0xC0", BlendRowsQuarter, BlendRowsQuarterSse, 0xC0, isse},
        {"BlendRowsQuarterSse2 0x40", BlendRowsQuarter, BlendRowsQuarterSse2, 0x40, kCpuSse2},
        {"BlendRowsQuarterSse2 0xC0", BlendRowsQuarter, BlendRowsQuarterSse2, 0xC0, kCpuSse2},
        {"BlendRowsEighthsSse 0x20", BlendRowsEighths, BlendRowsEighthsSse, 0x20, isse},
        {"BlendRowsEighthsSse 0x60", BlendRowsEighths, BlendRowsEighthsSse, 0x60, isse},
        {"BlendRowsEighthsSse 0xA0", BlendRowsEighths, BlendRowsEighthsSse, 0xA0, isse},
        {"BlendRowsEighthsSse 0xE0", BlendRowsEighths, BlendRowsEighthsSse, 0xE0, isse},
    };
    for (const TwoRows& b : blends) {
        if (!Has(b.needs))
            continue;
        // Two source rows go in and one blended row comes out, all with one byte per sample.
        TwinShape shape{PixelBytes(1), PixelBytes(1), 2, 1};
        auto run = [&b](Blend f) {
            uint8_t phase = b.phase;
            return [f, phase](const TwinImages& i) {
                // Both input rows come from one source image, the second a pitch below the first.
                // The pointer array is local, so it is valid only during the call.
                const uint8_t* rows[2] = {i.src, i.src + i.srcPitch};
                f(i.dst, rows, i.width, phase);
                EndSimd();
            };
        };
        ExpectTwinsAgree(b.name, shape, run(b.plain), run(b.simd), seed);
    }
}

// The byte-average identities the integer-SSE filters rest on, over every
// pair of bytes.
TEST(ChromaFilterTwins, ExactForEveryPairOfBytes)
{
    if (!Has(kCpuMmx | kCpuIntegerSse))
        GTEST_SKIP() << "no integer SSE";
    // The eight extra bytes start as zero in both outputs and take part in the vector comparison,
    // so a stray nonzero write just past the 65536 samples is noticed too.
    std::vector<uint8_t> a(65536 + 8), b(65536 + 8), plain(65536 + 8), sse(65536 + 8);
    // The low byte of the index goes to a and the high byte to b, so index 0x1234 gives the pair
    // 0x34, 0x12. The 65536 indices thus cover each ordered pair exactly once.
    for (int i = 0; i < 65536; ++i) {
        a[i] = static_cast<uint8_t>(i);
        b[i] = static_cast<uint8_t>(i >> 8);
    }
    const uint8_t* rows[2] = {a.data(), b.data()};
    // 0x00 and 0x80 are not in the table of the test above. Both filters get all four phases, so
    // the eighths filter is also checked at phases the quarter filter takes.
    for (uint8_t phase : {0x00, 0x40, 0x80, 0xC0}) {
        BlendRowsEighths(plain.data(), rows, 65536, phase);
        BlendRowsEighthsSse(sse.data(), rows, 65536, phase);
        EXPECT_EQ(plain, sse) << "eighths phase " << int(phase);
        // Overwrites the eighths result; this row is now the reference for both the integer-SSE
        // and the SSE2 quarter filter.
        BlendRowsQuarter(plain.data(), rows, 65536, phase);
        BlendRowsQuarterSse(sse.data(), rows, 65536, phase);
        EXPECT_EQ(plain, sse) << "quarter phase " << int(phase);
        // The skip at the top established only MMX and integer SSE, so SSE2 needs its own check.
        if (Has(kCpuSse2)) {
            BlendRowsQuarterSse2(sse.data(), rows, 65536, phase);
            EXPECT_EQ(plain, sse) << "SSE2 quarter phase " << int(phase);
        }
    }
    EndSimd();
}

// The MMX and SSE2 planar row kernels against their one-pixel arithmetic;
// the source holds the Y, Cb and Cr rows one after the other.
TEST(YuvRowTwins, SimdRowsGiveTheFixedPointPixels)
{
    // The layout selects the reference's pixel format and also sets the size of a destination
    // pixel.
    struct Row {
        const char* name;
        PlanarRowKernel simd;
        CpuFeatureFlags needs;
        RgbLayout layout;
    };
    const Row rows[] = {
        {"Rgb32 MMX", ConvertPlanarRowToRgb32Mmx, kCpuMmx, RgbLayout::Rgb32},
        {"Rgb565 MMX", ConvertPlanarRowToRgb565Mmx, kCpuMmx, RgbLayout::Rgb565},
        {"Rgb555 MMX", ConvertPlanarRowToRgb555Mmx, kCpuMmx, RgbLayout::Rgb555},
        {"Rgb32 SSE2", ConvertPlanarRowToRgb32Sse2, kCpuSse2, RgbLayout::Rgb32},
        {"Rgb565 SSE2", ConvertPlanarRowToRgb565Sse2, kCpuSse2, RgbLayout::Rgb565},
        {"Rgb555 SSE2", ConvertPlanarRowToRgb555Sse2, kCpuSse2, RgbLayout::Rgb555},
    };
    uint32_t seed = sltest::TestSeed();
    for (const Row& r : rows) {
        if (!Has(r.needs))
            continue;
        // Chroma rows are as wide as the luma row here, one Cb and one Cr for each pixel, so no
        // upsampling enters the comparison.
        TwinShape shape{PixelBytes(1), PixelBytes(BytesPerPixel(r.layout)), 3, 1};
        // The closures hold r by reference, which is fine because ExpectTwinsAgree uses them
        // within the same loop pass.
        auto reference = [&r](const TwinImages& i) {
            ConvertPlanarRowFixed16(r.layout, i.dst, i.src, i.src + i.srcPitch, i.src + 2 * i.srcPitch, 0,
                                    i.width);
        };
        auto simd = [&r](const TwinImages& i) {
            r.simd(i.dst, i.src, i.src + i.srcPitch, i.src + 2 * i.srcPitch, i.width);
            EndSimd();
        };
        ExpectTwinsAgree(r.name, shape, reference, simd, seed);
    }
}

} // namespace
