/*
 * Checks the doubling of images in both directions, as a whole and in its two steps. Each source
 * row is widened into an even destination row, then each odd row is filled from the even rows
 * around it. The plain code is held to bytes worked out by hand, and the MMX code is compared with
 * the plain code on random input. The path taken depends on the global SIMD flags, which some
 * tests force for the length of a scope. Buffers start out filled with a junk byte, so a write
 * outside the expected bytes shows up.
 */
#include "convert/upscale_2x.h"

#include <windows.h>

#include <uuids.h>

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/widen_rows.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CGuardedImage;
using Bytes = std::vector<uint8_t>;

Bytes RowBytes(CGuardedImage& image, int row, int count) { return Bytes(image.Row(row), image.Row(row) + count); }

// Copies as many bytes as it is given, so the caller keeps them within the row and its padding.
void SetRow(CGuardedImage& image, int row, const Bytes& bytes) { memcpy(image.Row(row), bytes.data(), bytes.size()); }

// The fields are not masked: r, g and b must lie in 0..31, or a value spills into the field above.
// In the 565 form below, g may go up to 63.
uint16_t Rgb555(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

// Stores the low byte first, as 16-bit pixels lie in memory: Rgb555(0, 31, 2) is 0x03E2 and
// becomes E2 03.
Bytes Words(std::initializer_list<uint16_t> words)
{
    Bytes bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

TEST(Upscale2xTest, ThreeRowsOfAPlaneWidenThenInterpolate)
{
    // With no SIMD flags the plain loops run, so the expected bytes do not depend on the
    // processor.
    sltest::CForcedSimdFlags plain(0);
    CGuardedImage src(3, 3, 1);
    SetRow(src, 0, {10, 20, 31});
    SetRow(src, 1, {50, 60, 70});
    SetRow(src, 2, {0, 255, 1});
    CGuardedImage dst(6, 6, 2); // 2 bytes of padding after each doubled row
    ASSERT_TRUE(UpscaleImage2x(src.Data(), MEDIASUBTYPE_YV12, dst.Data(), dst.Pitch(), src.Pitch(), 3, 3));

    // Even rows: out[2i] = in[i], out[2i+1] = (in[i] + in[i+1]) >> 1, the last
    // sample twice. Odd rows: rounded averages; the last row copies row 4.
    const Bytes expected[6] = {
        {10, 15, 20, 25, 31, 31},  {30, 35, 40, 45, 51, 51},  {50, 55, 60, 65, 70, 70},
        {25, 91, 158, 97, 36, 36}, {0, 127, 255, 128, 1, 1},  {0, 127, 255, 128, 1, 1},
    };
    // The two directions round differently. In row 0, 20 and 31 give (20 + 31) >> 1 = 25, rounded
    // down; in row 3, 60 above and 255 below give (60 + 255 + 1) >> 1 = 158, rounded up.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(expected[r], RowBytes(dst, r, 6)) << "row " << r;
        EXPECT_EQ(CGuardedImage::kJunk, dst.Row(r)[6]);
        EXPECT_EQ(CGuardedImage::kJunk, dst.Row(r)[7]);
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(Upscale2xTest, RowsWidenByLayout)
{
    sltest::CForcedSimdFlags plain(0);
    struct Case {
        const char* name;
        GUID subtype;
        int width;
        Bytes in;
        Bytes out;
    };
    // Luma and chroma widen at different distances in YUY2. With two pairs, the new luma between
    // 20 and 30 is 25, while the second output pair takes the chroma halfway between the input
    // pairs: (100 + 50) >> 1 = 75 and (200 + 70) >> 1 = 135. The last pair repeats its own chroma.
    // RGB averages field by field, and in ARGB32 the fourth byte too: (9 + 4) >> 1 = 6.
    const Case cases[] = {
        // One YUY2 pair: the last-pair rule alone.
        {"yuy2 one pair", MEDIASUBTYPE_YUY2, 2, {10, 100, 21, 200}, {10, 100, 15, 200, 21, 100, 21, 200}},
        {"yuy2 two pairs", MEDIASUBTYPE_YUY2, 4, {10, 100, 20, 200, 30, 50, 41, 70},
         {10, 100, 15, 200, 20, 75, 25, 135, 30, 50, 35, 70, 41, 50, 41, 70}},
        {"rgb555", MEDIASUBTYPE_RGB555, 2, Words({Rgb555(31, 0, 1), Rgb555(0, 31, 2)}),
         Words({Rgb555(31, 0, 1), Rgb555(15, 15, 1), Rgb555(0, 31, 2), Rgb555(0, 31, 2)})},
        {"rgb565", MEDIASUBTYPE_RGB565, 2, Words({Rgb565(31, 63, 0), Rgb565(0, 0, 31)}),
         Words({Rgb565(31, 63, 0), Rgb565(15, 31, 15), Rgb565(0, 0, 31), Rgb565(0, 0, 31)})},
        {"rgb24", MEDIASUBTYPE_RGB24, 2, {0, 10, 255, 1, 20, 0}, {0, 10, 255, 0, 15, 127, 1, 20, 0, 1, 20, 0}},
        {"argb32", MEDIASUBTYPE_ARGB32, 2, {0, 10, 255, 9, 1, 20, 0, 4},
         {0, 10, 255, 9, 0, 15, 127, 6, 1, 20, 0, 4, 1, 20, 0, 4}},
        {"rgb32", MEDIASUBTYPE_RGB32, 1, {7, 8, 9, 10}, {7, 8, 9, 10, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedImage src(static_cast<int>(c.in.size()), 1);
        SetRow(src, 0, c.in);
        CGuardedImage dst(static_cast<int>(c.out.size()), 2, 3);
        ASSERT_TRUE(UpscaleImage2x(src.Data(), c.subtype, dst.Data(), dst.Pitch(), src.Pitch(), c.width, 1));
        EXPECT_EQ(c.out, RowBytes(dst, 0, static_cast<int>(c.out.size())));
        EXPECT_EQ(c.out, RowBytes(dst, 1, static_cast<int>(c.out.size()))); // the copied last row
        for (int r = 0; r < 2; ++r)
            for (int i = static_cast<int>(c.out.size()); i < dst.Pitch(); ++i)
                EXPECT_EQ(CGuardedImage::kJunk, dst.Row(r)[i]) << "padding of row " << r;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(Upscale2xTest, RefusedCallsWriteNothing)
{
    struct Case {
        const char* name;
        GUID subtype;
        int width, rows, dstPitch;
    };
    // The other arguments of a case are kept valid where they can be, so that one thing causes the
    // refusal. Four RGB32 pixels double to 8 * 4 = 32 bytes, which makes a pitch of 31 one byte
    // short; three YUY2 pixels would need only 12 of the 16 bytes given, so the odd width is what
    // counts.
    const Case cases[] = {
        {"unknown subtype", MEDIASUBTYPE_UYVY, 4, 2, 16},  {"null subtype", GUID{}, 4, 2, 16},
        {"zero width", MEDIASUBTYPE_RGB32, 0, 2, 32},      {"negative width", MEDIASUBTYPE_RGB32, -4, 2, 32},
        {"zero rows", MEDIASUBTYPE_RGB32, 4, 0, 32},       {"negative rows", MEDIASUBTYPE_RGB32, 4, -2, 32},
        {"odd yuy2 width", MEDIASUBTYPE_YUY2, 3, 2, 16},   {"short pitch", MEDIASUBTYPE_RGB32, 4, 2, 31},
        {"negative pitch", MEDIASUBTYPE_YV12, 4, 2, -8},   {"zero pitch", MEDIASUBTYPE_YV12, 4, 2, 0},
    };
    for (const Case& c : cases) {
        CGuardedImage src(64, 4), dst(64, 8);
        EXPECT_FALSE(UpscaleImage2x(src.Data(), c.subtype, dst.Data(), c.dstPitch, 16, c.width, c.rows)) << c.name;
        // The whole storage is compared, not just the image rows, so a stray write into the guards
        // fails as well.
        EXPECT_EQ(Bytes(dst.Storage().size(), CGuardedImage::kJunk), dst.Storage()) << c.name;
    }
}

TEST(InterpolateOddRowsTest, EightBitPathsRoundAsTheirInstructionsDo)
{
    // Neighbours 1 and 2: the MMX groups truncate to 1; SSE2, the plain loop
    // and the MMX path's tail bytes round to 2.
    struct Case {
        const char* name;
        uint8_t flags;
        int rowBytes;
        int truncatedBytes;
    };
    // 35 bytes are four MMX groups of 8 and a tail of 3, hence 32 truncated bytes. With both flags
    // set no byte may be truncated, which shows that SSE2 takes precedence over MMX.
    const Case cases[] = {
        {"plain", 0, 35, 0},
        {"mmx", kSimdMmx, 35, 32},
        {"sse2", kSimdSse2 | kSimdMmx, 35, 0},
    };
    for (const Case& c : cases) {
        sltest::CForcedSimdFlags forced(c.flags);
        if (g_simdFlags != c.flags)
            continue; // the processor lacks the path
        CGuardedImage plane(48, 3); // 16-aligned plane and pitch
        memset(plane.Row(0), 1, 48);
        // The row between starts at 0, a value neither rounding can give, so bytes 35 to 47 prove
        // that the path stops at rowBytes.
        memset(plane.Row(1), 0, 48);
        memset(plane.Row(2), 2, 48);
        InterpolateOddRows8(plane.Data(), 3, plane.Pitch(), c.rowBytes);
        for (int i = 0; i < 48; ++i) {
            int expected = i < c.truncatedBytes ? 1 : i < c.rowBytes ? 2 : 0;
            ASSERT_EQ(expected, plane.Row(1)[i]) << c.name << " byte " << i;
        }
        EXPECT_TRUE(plane.GuardsIntact());
    }
}

TEST(InterpolateOddRowsTest, SixteenBitRowsAverageEveryFieldIncludingTheTail)
{
    // 5 pixels: a row that is not a multiple of 8 bytes.
    struct Case {
        const char* name;
        void (*interpolate)(uint8_t*, int, int, int);
        uint16_t above, below, between;
    };
    // Each field is averaged by itself and rounded down: green 1 and 2 give 1, red 31 and 0 give
    // 15. Halving the sum of the whole 555 words would carry red's lost half into green and give
    // 17 there.
    const Case cases[] = {
        {"555", InterpolateOddRowsRgb555, Rgb555(31, 1, 0), Rgb555(0, 2, 31), Rgb555(15, 1, 15)},
        {"565", InterpolateOddRowsRgb565, Rgb565(31, 63, 1), Rgb565(1, 0, 2), Rgb565(16, 31, 1)},
    };
    for (const Case& c : cases) {
        CGuardedImage plane(10, 4, 2);
        // Only the even rows get pixels. Rows 1 and 3 hold junk until the call, so both have to be
        // written by it.
        for (int i = 0; i < 5; ++i) {
            memcpy(plane.Row(0) + 2 * i, &c.above, 2);
            memcpy(plane.Row(2) + 2 * i, &c.below, 2);
        }
        c.interpolate(plane.Data(), 4, plane.Pitch(), 10);
        for (int i = 0; i < 5; ++i) {
            uint16_t got, last;
            memcpy(&got, plane.Row(1) + 2 * i, 2);
            memcpy(&last, plane.Row(3) + 2 * i, 2);
            EXPECT_EQ(c.between, got) << c.name << " pixel " << i;
            EXPECT_EQ(c.below, last) << c.name << " pixel " << i; // even count: the last row copies row 2
        }
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(CGuardedImage::kJunk, plane.Row(r)[10]);
            EXPECT_EQ(CGuardedImage::kJunk, plane.Row(r)[11]);
        }
    }
}

TEST(InterpolateOddRowsTest, OneRowOrNoBytesDoNothing)
{
    // One row has no odd row to fill, and a row count of 0 or a byte count of 0 or less must end
    // the call before its first write.
    CGuardedImage plane(16, 2);
    InterpolateOddRows8(plane.Data(), 1, 16, 16);
    InterpolateOddRows8(plane.Data(), 2, 16, 0);
    InterpolateOddRowsRgb555(plane.Data(), 0, 16, 16);
    InterpolateOddRowsRgb565(plane.Data(), 2, 16, -4);
    EXPECT_EQ(Bytes(plane.Storage().size(), CGuardedImage::kJunk), plane.Storage());
}

} // namespace

namespace {

TEST(WidenRowsTest, MmxTwinsMatchThePlainRowsForEveryWidth)
{
    if (!(sl::g_simdFlags & sl::kSimdMmx))
        GTEST_SKIP() << "MMX may not be used here";
    struct Twin {
        const char* name;
        void (*plain)(uint8_t*, const uint8_t*, int);
        void (*mmx)(uint8_t*, const uint8_t*, int);
        int bytesPerPixel;
        int widthStep; // YUY2 rows come in whole pairs
    };
    const Twin twins[] = {
        {"yuy2", sl::WidenRowYuy2, sl::WidenRowYuy2Mmx, 2, 2},
        {"rgb32", sl::WidenRowRgb32, sl::WidenRowRgb32Mmx, 4, 1},
    };
    std::mt19937 random(sltest::TestSeed());
    for (const Twin& t : twins) {
        // Running through the widths up to 67 gives both full MMX groups and the leftover pixels
        // after them, which take different code.
        for (int width = t.widthStep; width <= 67; width += t.widthStep) {
            for (int misalignment : {0, 1, 3}) {
                CGuardedImage in(width * t.bytesPerPixel, 1, 0, misalignment);
                in.FillRandom(random);
                CGuardedImage plain(2 * width * t.bytesPerPixel, 1, 0, misalignment);
                CGuardedImage mmx(2 * width * t.bytesPerPixel, 1, 0, misalignment);
                t.plain(plain.Data(), in.Data(), width);
                t.mmx(mmx.Data(), in.Data(), width);
                // Both outputs have the same size, misalignment and initial junk, so comparing the
                // storage also catches a twin that writes past its row.
                ASSERT_EQ(plain.Storage(), mmx.Storage()) << t.name << " width " << width;
                ASSERT_TRUE(mmx.GuardsIntact());
            }
        }
    }
}

} // namespace

namespace {

const sl::Rgb16Fields* const kSixteenBitLayouts[] = {&sl::kRgb555Fields, &sl::kRgb565Fields};

TEST(WidenRowsTest, SixteenBitMmxTwinMatchesThePlainRowForEveryWidth)
{
    if (!(sl::g_simdFlags & sl::kSimdMmx))
        GTEST_SKIP() << "MMX may not be used here";
    std::mt19937 random(sltest::TestSeed());
    for (const sl::Rgb16Fields* fields : kSixteenBitLayouts) {
        for (int width = 1; width <= 67; ++width) {
            // The source offset runs through 0, 1 and 2 bytes with the width, while both
            // destinations keep the same alignment so that their storage can be compared.
            CGuardedImage in(2 * width, 1, 0, width % 3);
            in.FillRandom(random);
            CGuardedImage plain(4 * width, 1), mmx(4 * width, 1);
            sl::WidenRowRgb16(plain.Data(), in.Data(), width, *fields);
            sl::WidenRowRgb16Mmx(mmx.Data(), in.Data(), width, *fields);
            ASSERT_EQ(plain.Storage(), mmx.Storage()) << "red mask " << fields->red << " width " << width;
        }
    }
}

TEST(InterpolateOddRowsTest, SixteenBitMmxPathMatchesThePlainPath)
{
    if (!(sl::g_simdFlags & sl::kSimdMmx))
        GTEST_SKIP() << "MMX may not be used here";
    std::mt19937 random(sltest::TestSeed());
    for (auto interpolate : {sl::InterpolateOddRowsRgb555, sl::InterpolateOddRowsRgb565}) {
        for (int width = 1; width <= 67; ++width) {
            // 1 to 6 rows cover the single row with nothing to fill, odd counts that end on an
            // even row, and even counts whose last row is a copy.
            int rows = 1 + static_cast<int>(random() % 6);
            CGuardedImage plain(2 * width, rows, 3), mmx(2 * width, rows, 3);
            plain.FillRandom(random);
            // The copy takes in the row padding, so the two planes are equal before the calls and
            // a later difference comes from the interpolation.
            memcpy(mmx.Data(), plain.Data(), static_cast<size_t>(plain.Pitch()) * rows);
            {
                // The flags are forced off for this block only. The call after it must run outside
                // the block, or the plain path would be compared with itself.
                sltest::CForcedSimdFlags off(0);
                interpolate(plain.Data(), rows, plain.Pitch(), 2 * width);
            }
            interpolate(mmx.Data(), rows, mmx.Pitch(), 2 * width);
            ASSERT_EQ(plain.Storage(), mmx.Storage()) << "width " << width << " rows " << rows;
        }
    }
}

} // namespace
