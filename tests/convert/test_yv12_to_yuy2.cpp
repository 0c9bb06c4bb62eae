/*
 * Checks the conversion of planar 4:2:0 frames to packed YUY2. A small frame with hand-worked
 * chroma fixes what the plain converter gives; that converter is then the reference for the SSE2
 * twin and for the front end, which picks a path by the global SIMD flags. Random frames of many
 * sizes, pitches and alignments go through both sides, and the whole output buffers are compared.
 */
#include "convert/yv12_to_yuy2.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/blit_front_ends.h"
#include "convert/blit_image.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CGuardedImage;

// Luma, Cb and Cr planes of one 4:2:0 frame in guarded buffers.
struct Planar420Frame {
    CGuardedImage y, cb, cr;
    // Chroma rows are rounded up, so a height of 3 gives 2 of them. Chroma pitch is half the luma
    // pitch, which therefore has to be even and at least the width rounded up to even: 4 for a
    // width of 3.
    Planar420Frame(int width, int height, int lumaPitch, int misalignment)
        : y(lumaPitch, height, 0, misalignment), cb(lumaPitch / 2, (height + 1) / 2, 0, misalignment),
          cr(lumaPitch / 2, (height + 1) / 2, 0, misalignment)
    {
    }
    void FillRandom(std::mt19937& random)
    {
        y.FillRandom(random);
        cb.FillRandom(random);
        cr.FillRandom(random);
    }
    // The description only points into this frame and the output image, so both must outlive its
    // use.
    Yv12ToYuy2Frame Describe(CGuardedImage& out, int width, int height)
    {
        return {y.Data(), cb.Data(), cr.Data(), y.Pitch(), cb.Pitch(), out.Data(), out.Pitch(), width, height};
    }
};

TEST(Yv12ToYuy2Test, ChromaRowsBlendAsTheFourRowExampleSays)
{
    // 3 x 4 pixels: chroma rows 0 and 1 of Cb 0 / 100 and Cr 200 / 40.
    Planar420Frame frame(3, 4, 4, 0);
    // Each luma byte differs from its neighbours in the row and the column, so a sample taken from
    // the wrong place shows.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i)
            frame.y.Row(r)[i] = static_cast<uint8_t>(10 * r + i);
    for (int i = 0; i < 2; ++i) {
        frame.cb.Row(0)[i] = 0;
        frame.cb.Row(1)[i] = 100;
        frame.cr.Row(0)[i] = 200;
        frame.cr.Row(1)[i] = 40;
    }
    CGuardedImage out(6, 4, 2);
    ConvertYv12ToYuy2(frame.Describe(out, 3, 4));

    // Row 0 chroma row 0; row 1 (3 c0 + c1 + 2) >> 2; row 2 (c0 + 3 c1 + 2) >> 2;
    // row 3 chroma row 1 (the last chroma row repeats). The odd last pixel is
    // Y and Cb only.
    const uint8_t cbOfRow[] = {0, 25, 75, 100};
    // Row 1 gives (3 * 200 + 40 + 2) >> 2 = 160 and row 2 gives (200 + 3 * 40 + 2) >> 2 = 80. For
    // Cb, row 1 is (100 + 2) >> 2 = 25, where the fraction is dropped.
    const uint8_t crOfRow[] = {200, 160, 80, 40};
    for (int r = 0; r < 4; ++r) {
        uint8_t y0 = static_cast<uint8_t>(10 * r);
        const uint8_t expected[8] = {y0, cbOfRow[r], static_cast<uint8_t>(y0 + 1), crOfRow[r],
                                     static_cast<uint8_t>(y0 + 2), cbOfRow[r], CGuardedImage::kJunk,
                                     CGuardedImage::kJunk};
        EXPECT_EQ(std::vector<uint8_t>(expected, expected + 8), std::vector<uint8_t>(out.Row(r), out.Row(r) + 8))
            << "row " << r;
    }
    EXPECT_TRUE(out.GuardsIntact());
}

TEST(Yv12ToYuy2Test, Sse2TwinMatchesThePlainConverterForEverySizeAndAlignment)
{
    if (!(g_simdFlags & kSimdSse2))
        GTEST_SKIP() << "SSE2 may not be used here";
    std::mt19937 random(sltest::TestSeed());
    // Sixteen offsets cover each position of a buffer relative to a 16-byte SSE2 register. Source
    // and destination planes share the offset.
    for (int misalignment = 0; misalignment < 16; ++misalignment) {
        for (int width = 1; width <= 67; ++width) {
            // A random height per width keeps this to 16 * 67 frames instead of multiplying it by
            // 67 heights.
            int height = 1 + static_cast<int>(random() % 67);
            // The pitch stays even because the chroma pitch is half of it: a width of 5 gives 6, 8
            // or 10.
            int lumaPitch = width + (width & 1) + 2 * static_cast<int>(random() % 3);
            SCOPED_TRACE(testing::Message() << width << "x" << height << " misaligned by " << misalignment);
            Planar420Frame frame(width, height, lumaPitch, misalignment);
            frame.FillRandom(random);
            int padding = static_cast<int>(random() % 5);
            CGuardedImage plain(2 * width, height, padding, misalignment);
            CGuardedImage simd(2 * width, height, padding, misalignment);
            ConvertYv12ToYuy2(frame.Describe(plain, width, height));
            ConvertYv12ToYuy2Sse2(frame.Describe(simd, width, height));
            ASSERT_EQ(plain.Storage(), simd.Storage());
            ASSERT_TRUE(simd.GuardsIntact());
            // Nothing past 2 * width bytes of a row is written.
            for (int r = 0; r < height; ++r)
                for (int i = 2 * width; i < simd.Pitch(); ++i)
                    ASSERT_EQ(CGuardedImage::kJunk, simd.Row(r)[i]);
        }
    }
}

// The front end gives the same bytes on every path: SSE2, or BlitImage's
// portable route once that pair has a converter (false, untouched, before).
TEST(Yv12ToYuy2Test, FrontEndAgreesWithThePlainConverterOnEveryPath)
{
    std::mt19937 random(sltest::TestSeed());
    bool portableRoute = GetBlitterTable().Find(PixelFormat::Yuv420P, PixelFormat::Yuy2) != nullptr;
    for (uint8_t flags : {uint8_t(kSimdSse2 | kSimdMmx), uint8_t(0)}) {
        sltest::CForcedSimdFlags forced(flags);
        // Read back after forcing, since a processor without SSE2 does not get the flag and then
        // takes the other route.
        bool sse2 = (g_simdFlags & kSimdSse2) != 0;
        // The sizes lie on and around multiples of 32 pixels and 8 rows, and include the smallest
        // frames, where there is a single chroma row or column.
        for (int width : {1, 2, 31, 32, 33, 64, 67}) {
            for (int height : {1, 2, 3, 8, 9}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " flags " << int(g_simdFlags));
                Planar420Frame frame(width, height, width + (width & 1), 0);
                frame.FillRandom(random);
                CGuardedImage expected(2 * width, height), out(2 * width, height);
                ConvertYv12ToYuy2(frame.Describe(expected, width, height));
                // Only the luma pitch is passed. The front end has to work out the chroma pitch as
                // half of it to match the reference, which is given both.
                bool done = ConvertPlanar420ToYuy2(width, height, out.Data(), out.Pitch(), frame.y.Data(),
                                                   frame.cb.Data(), frame.cr.Data(), frame.y.Pitch());
                if (sse2 || portableRoute) {
                    ASSERT_TRUE(done);
                    ASSERT_EQ(expected.Storage(), out.Storage());
                } else {
                    ASSERT_FALSE(done);
                    ASSERT_EQ(std::vector<uint8_t>(out.Storage().size(), CGuardedImage::kJunk), out.Storage());
                }
            }
        }
    }
}

TEST(Yv12ToYuy2Test, FrontEndTakesASourcePitchOfZeroAsTheWidth)
{
    // Forcing comes before the check, because the check then tells whether SSE2 can be used under
    // the forced flags.
    sltest::CForcedSimdFlags forced(kSimdSse2);
    if (!(g_simdFlags & kSimdSse2))
        GTEST_SKIP() << "SSE2 may not be used here";
    std::mt19937 random(sltest::TestSeed());
    // The luma pitch equals the width of 20 here, so a pitch of 0 read as the width describes this
    // very frame.
    Planar420Frame frame(20, 6, 20, 0);
    frame.FillRandom(random);
    CGuardedImage expected(40, 6), out(40, 6);
    ConvertYv12ToYuy2(frame.Describe(expected, 20, 6));
    ASSERT_TRUE(ConvertPlanar420ToYuy2(20, 6, out.Data(), out.Pitch(), frame.y.Data(), frame.cb.Data(),
                                       frame.cr.Data(), 0));
    EXPECT_EQ(expected.Storage(), out.Storage());
}

} // namespace
