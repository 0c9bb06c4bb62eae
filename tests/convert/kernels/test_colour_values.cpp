// The values the kernels must give: the lookup tables, the RGB repacks, YUV
// to RGB and RGB to YUV at the points public colour science fixes (BT.601
// limited range), and the chroma line filters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "convert/kernels/chroma_line_filters.h"
#include "convert/kernels/palette_kernels.h"
#include "convert/kernels/packed_yuv_kernels.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/yuv_lookup_tables.h"
#include "convert/kernels/yuv_pixels.h"
#include "convert/kernels/yuv_to_rgb_rows.h"

namespace {

using namespace sl;

TEST(YuvLookupTables, HoldTheLimitedRangeFactors)
{
    const YuvLookupTables& t = g_yuvTables;
    // Luma 16 to 235 is stretched to 0 to 255, a factor of 255 / 219, about 1.164. Values outside
    // that range are not clamped in this table: 0 gives -16 x 1.164, rounded to -19, and 255 gives
    // 239 x 1.164, rounded to 278.
    EXPECT_EQ(t.y[16], 0);
    EXPECT_EQ(t.y[235], 255);
    EXPECT_EQ(t.y[0], -19);
    EXPECT_EQ(t.y[255], 278);
    EXPECT_EQ(t.cbToB[128], 0);
    EXPECT_EQ(t.cbToB[255], 256);
    EXPECT_EQ(t.cbToB[0], -258);
    // The clamp is indexed by a sum plus kClampOffset, so that negative sums are valid indices.
    // The extremes come from the entries above: -19 - 258 = -277 is the lowest blue sum and 278 +
    // 256 = 534 the highest.
    EXPECT_EQ(t.clamp[kClampOffset - 277], 0);
    EXPECT_EQ(t.clamp[kClampOffset + 534], 255);
    EXPECT_EQ(t.clamp[kClampOffset + 100], 100);
    // The packed clamps hold the clamped level in all three colour fields at once: 255 sets the
    // fifteen bits of 0x7FFF, or the sixteen of 0xFFFF.
    EXPECT_EQ(t.clamp555[kClampOffset + 255], 0x7FFF);
    EXPECT_EQ(t.clamp565[kClampOffset + 255], 0xFFFF);
    // Every sum a kernel forms stays inside the clamps.
    for (int y = 0; y < 256; ++y) {
        for (int c = 0; c < 256; ++c) {
            // This loop visits just 0 and 255, the two ends of the Cr index, to keep the sweep
            // short. The extreme green terms lie at the ends, as the factor is linear in Cr.
            for (int d = 0; d < 256; d += 255) {
                int sums[3] = {t.y[y] + t.crToR[c], t.y[y] + t.cbToB[c], t.y[y] + t.cbToG[c] + t.crToG[d]};
                // Adding kClampOffset must give an index from 0 to kClampEntries - 1. A sum
                // outside that range would make a kernel read past the table.
                for (int s : sums)
                    ASSERT_TRUE(s >= -kClampOffset && s < kClampEntries - kClampOffset) << y << " " << c;
            }
        }
    }
}

// One pixel through a frame kernel.
template <class Out, class In>
Out Convert1(FrameKernel kernel, In in, size_t inBytes = sizeof(In), size_t outBytes = sizeof(Out))
{
    // Both buffers hold 8 bytes, so inBytes and outBytes must not exceed that or the size of their
    // types. The value is copied in little-endian order: 0x123456 with three bytes becomes 56 34
    // 12, which is B, G, R.
    uint8_t src[8] = {}, dst[8] = {};
    memcpy(src, &in, inBytes);
    kernel(dst, 0, src, 0, 1, 1);
    // Starting from 0 leaves the high bytes clear when outBytes is smaller than Out, so a
    // three-byte pixel compares equal to a plain 24-bit constant.
    Out out = 0;
    memcpy(&out, dst, outBytes);
    return out;
}

TEST(RgbKernels, ConvertTheFixedPoints)
{
    struct Case {
        FrameKernel kernel;
        uint32_t in, expected;
        int inBytes, outBytes;
    };
    // Widening repeats the high bits: green 16 of five bits becomes 16 x 2 + 1 = 33 of six, so
    // 0x0200 gives 0x0420, and 16 becomes 132, or 0x84, in eight bits. Narrowing drops low bits:
    // 0x100408 has R 16, G 4, B 8, which become 2, 1, 1 and pack to 0x1021.
    const Case cases[] = {
        {ConvertRgb555ToRgb565, 0x7FFF, 0xFFFF, 2, 2},     {ConvertRgb555ToRgb565, 0x0200, 0x0420, 2, 2},
        {ConvertRgb555ToRgb565, 0x8000, 0x0000, 2, 2}, // the x bit is dropped
        {ConvertRgb565ToRgb32, 0xF800, 0x00FF0000, 2, 4},  {ConvertRgb565ToRgb32, 0x07E0, 0x0000FF00, 2, 4},
        {ConvertRgb555ToRgb32, 0x7FFF, 0x00FFFFFF, 2, 4},  {ConvertRgb555ToRgb24, 0x4210, 0x848484, 2, 3},
        {ConvertRgb24ToRgb565, 0x100408, 0x1021, 3, 2},    {ConvertRgb24ToRgb32, 0xFFFFFF, 0x00FFFFFF, 3, 4},
        {ConvertRgb32ToRgb24, 0xAA123456, 0x123456, 4, 3}, {ConvertRgb32ToRgb555, 0x00FF0000, 0x7C00, 4, 2},
        {ConvertRgb565ToRgb555, 0xFFFF, 0x7FFF, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert1<uint32_t>(c.kernel, c.in, c.inBytes, c.outBytes), c.expected) << std::hex << c.in;
}

// Two pixels converted as one 32-bit word: a set x bit in the first pixel
// must not carry into the second.
TEST(RgbKernels, Rgb555To565PairsKeepNeighboursApart)
{
    for (FrameKernel kernel : {ConvertRgb555ToRgb565, ConvertRgb555ToRgb565Mmx}) {
        // Shifting a pair left by one moves bit 15 of the first pixel into bit 16, the lowest blue
        // bit of the second. The 0x0000 after 0xFFFF would then become 1, and the 0x0001 after
        // 0x8000 could be changed as well.
        uint16_t src[4] = {0xFFFF, 0x0000, 0x8000, 0x0001};
        uint16_t dst[4] = {};
        kernel(reinterpret_cast<uint8_t*>(dst), 0, reinterpret_cast<const uint8_t*>(src), 0, 4, 1);
        EXPECT_EQ(dst[0], 0xFFFF);
        EXPECT_EQ(dst[1], 0x0000);
        EXPECT_EQ(dst[2], 0x0000);
        EXPECT_EQ(dst[3], 0x0001);
    }
}

TEST(PaletteKernels, ReadIndicesMostSignificantFirst)
{
    const uint32_t palette[4] = {0xA, 0xB, 0xC, 0xD};
    uint8_t src = 0b11100100;
    // The fifth entry is a sentinel: four pixels must leave it at 0x55.
    uint32_t dst[5] = {0, 0, 0, 0, 0x55};
    GetPaletteKernel(2, 4)(reinterpret_cast<uint8_t*>(dst), 0, &src, 0, 4, 1, palette);
    EXPECT_EQ(dst[0], 0xDu);
    EXPECT_EQ(dst[1], 0xCu);
    EXPECT_EQ(dst[2], 0xBu);
    EXPECT_EQ(dst[3], 0xAu);
    EXPECT_EQ(dst[4], 0x55u);

    const uint8_t grey[2] = {10, 200};
    // Nine one-bit pixels need a second byte, of which only the top bit is used. A set bit selects
    // 200 and a clear one 10, so the last pixel is 200.
    uint8_t bits[2] = {0b10110000, 0b10000000};
    uint8_t out[9];
    GetPaletteKernel(1, 1)(out, 0, bits, 0, 9, 1, grey);
    const uint8_t expected[9] = {200, 10, 200, 200, 10, 10, 10, 10, 200};
    EXPECT_EQ(memcmp(out, expected, 9), 0);
    // An index width of 3 bits or an output of 5 bytes per pixel has no kernel. The lookup answers
    // with null, which callers have to check before calling.
    EXPECT_EQ(GetPaletteKernel(3, 4), nullptr);
    EXPECT_EQ(GetPaletteKernel(8, 5), nullptr);
}

TEST(YuvToRgb, GivesTheLimitedRangeColours)
{
    // Black is luma 16 and white is luma 235, both with neutral chroma of 128. The top byte of the
    // 32-bit pixel stays 0.
    EXPECT_EQ(YuvToRgb32Pixel(16, 128, 128), 0x00000000u);
    EXPECT_EQ(YuvToRgb32Pixel(235, 128, 128), 0x00FFFFFFu);
    EXPECT_EQ(YuvToRgb24Pixel(81, 90, 250) >> 16, 255u); // 76 + 195 clamps
    EXPECT_EQ(YuvToRgb565Pixel(235, 128, 128), 0xFFFFu);
    EXPECT_EQ(YuvToRgb555Pixel(235, 128, 128), 0x7FFFu);
    EXPECT_EQ(YuvToRgb555Pixel(16, 128, 128), 0u);
    RgbBytes white = YuvToRgbFixed16(235, 128, 128), black = YuvToRgbFixed16(16, 128, 128);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.g, 255);
    EXPECT_EQ(white.b, 255);
    EXPECT_EQ(black.r, 0);
    EXPECT_EQ(black.g, 0);
    EXPECT_EQ(black.b, 0);
}

// Both YUV-to-RGB paths, the tables and the 16-bit fixed point of the MMX
// rows, against BT.601 limited range in floating point, rounded.
TEST(YuvToRgb, BothPathsStayWithinOneOfBt601)
{
    // Rounds first and clamps afterwards, so the reference has the same 0 to 255 range as the
    // kernels' output.
    auto exact = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    int worst = 0;
    for (int y = 0; y < 256; ++y) {
        // The chroma steps of 3 and 5 both land on 255 as well as 0, so the extremes are covered
        // while the sweep stays at about 1.1 million triples.
        for (int cb = 0; cb < 256; cb += 3) {
            for (int cr = 0; cr < 256; cr += 5) {
                double luma = 1.164383 * (y - 16);
                int r = exact(luma + 1.596027 * (cr - 128));
                int g = exact(luma - 0.391762 * (cb - 128) - 0.812968 * (cr - 128));
                int b = exact(luma + 2.017232 * (cb - 128));
                uint32_t table = YuvToRgb32Pixel(y, cb, cr);
                RgbBytes fixed = YuvToRgbFixed16(y, cb, cr);
                // The first three differences belong to the table path and the last three to the
                // fixed point. A single maximum covers both, so neither path may be off by more
                // than one level in any channel.
                int d[6] = {r - int(table >> 16 & 255),
                            g - int(table >> 8 & 255),
                            b - int(table & 255),
                            r - fixed.r,
                            g - fixed.g,
                            b - fixed.b};
                for (int v : d)
                    worst = std::max(worst, std::abs(v));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

// The 16-bit fixed point of the MMX rows stays within 2 of the tables.
TEST(YuvToRgb, FixedPointRowsFollowTheTables)
{
    int worst = 0;
    for (int y = 0; y < 256; y += 3) {
        for (int cb = 0; cb < 256; cb += 5) {
            for (int cr = 0; cr < 256; cr += 7) {
                uint32_t table = YuvToRgb32Pixel(y, cb, cr);
                RgbBytes fixed = YuvToRgbFixed16(y, cb, cr);
                int d[3] = {abs(int(table >> 16 & 255) - fixed.r), abs(int(table >> 8 & 255) - fixed.g),
                            abs(int(table & 255) - fixed.b)};
                for (int v : d)
                    worst = std::max(worst, v);
            }
        }
    }
    // Two results that are each within 1 of the exact value can lie on opposite sides of it: 99
    // and 101 around 100 differ by 2.
    EXPECT_LE(worst, 2);
}

TEST(RgbToYuv, GivesTheLimitedRangeValues)
{
    struct Case {
        int r, g, b, y, cb, cr;
    };
    // Pure red shows the formula: luma is 16 + 0.299 x 219 = 81.5, stored as 81, Cr reaches its
    // upper limit of 240, and Cb falls to 90. Greys keep both chroma values at 128.
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},   {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 240},
        {0, 0, 255, 41, 240, 110}, {0, 255, 0, 145, 54, 34},
    };
    for (const Case& c : cases) {
        YuvSample v = RgbToYuv(c.r, c.g, c.b);
        EXPECT_EQ(v.y, c.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(v.cb, c.cb) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(v.cr, c.cr) << c.r << "," << c.g << "," << c.b;
    }
    // Full-scale 16-bit pixels give the same luma as 8-bit white.
    uint8_t white565[2] = {0xFF, 0xFF}, white555[2] = {0xFF, 0x7F}, white32[4] = {255, 255, 255, 0}, y[3];
    Rgb565RowToGrey(y, white565, 1);
    Rgb555RowToGrey(y + 1, white555, 1);
    Rgb32RowToGrey(y + 2, white32, 1);
    // Five-bit white has to expand to 255 before the luma is formed. A bare shift would give 31 x
    // 8 = 248 and a luma of about 229 instead of 235.
    EXPECT_EQ(y[0], y[2]);
    EXPECT_EQ(y[1], y[2]);
    uint8_t packed[4];
    Rgb565RowToPackedYuv32(packed, white565, 1);
    // The packed pixel is stored as Cb, Y, Cr and a zero byte.
    EXPECT_EQ(packed[0], 128);
    EXPECT_EQ(packed[1], 235);
    EXPECT_EQ(packed[2], 128);
    EXPECT_EQ(packed[3], 0);
}

TEST(ChromaLineFilters, GiveTheirFormulas)
{
    // Four extra bytes of 0xEE follow the count requested, and the whole buffer is returned, so
    // each comparison also checks that the filter stopped at the right sample.
    auto run = [](auto filter, std::vector<uint8_t> in, int count) {
        std::vector<uint8_t> out(count + 4, 0xEE);
        filter(out.data(), in.data(), count);
        return out;
    };
    using V = std::vector<uint8_t>;
    // For the downsampling filters count is the number of input samples. With weights 1, 2, 1 and
    // the edge sample repeated, the first output is (10 + 20 + 20 + 2) >> 2 = 13 and the second
    // (20 + 60 + 40 + 2) >> 2 = 30.
    EXPECT_EQ(run(DownsampleRow2x, {10, 20, 30, 40}, 4), (V{13, 30, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // For the upsampling filters count is the number of output samples. Even outputs copy an input
    // and odd ones average two neighbours; the last has no right neighbour and repeats 20.
    EXPECT_EQ(run(UpsampleRow2x, {10, 20}, 4), (V{10, 15, 20, 20, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(run(UpsampleRow2x, {10, 20}, 3), (V{10, 15, 20, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Centred outputs lie a quarter of the way between inputs: (3 x 10 + 20 + 2) >> 2 = 13 and (10
    // + 3 x 20 + 2) >> 2 = 18. The two ends copy the nearest input.
    EXPECT_EQ(run(UpsampleRow2xCentred, {10, 20}, 4), (V{10, 13, 18, 20, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(run(UpsampleRow4x, {0, 100}, 8),
              (V{0, 25, 50, 75, 100, 100, 100, 100, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(run(DownsampleRow2xCentred, {10, 20}, 2), (V{15, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(run(DownsampleRow2x, {77}, 1), (V{77, 0xEE, 0xEE, 0xEE, 0xEE}));
    // A single 16 makes the output read as a weight in sixteenths: 11 of the 16 fall on the first
    // sample at the left edge. Five inputs give two outputs, the second from the zeros.
    EXPECT_EQ(run(DownsampleRow4x, {16, 0, 0, 0, 0}, 5),
              (V{11, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // The backward shift mixes three parts of a sample with one part of the next, (0 + 100) / 4 =
    // 25, and the last sample stays. The forward shift uses the previous sample instead, so there
    // the first one stays.
    EXPECT_EQ(run(ShiftRowQuarterBack, {0, 100, 200}, 3), (V{25, 125, 200, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(run(ShiftRowQuarterForward, {0, 100, 200}, 3), (V{0, 75, 175, 0xEE, 0xEE, 0xEE, 0xEE}));

    uint8_t a[1] = {0}, b[1] = {1}, out[1];
    const uint8_t* rows[2] = {a, b};
    BlendRowsQuarter(out, rows, 1, 0x40);
    EXPECT_EQ(out[0], 0); // (3 * 0 + 1 + 2) >> 2: a plain byte average would give 1
    uint8_t c[1] = {80}, d[1] = {0};
    const uint8_t* blendRows[2] = {c, d};
    const uint8_t eighths[4] = {70, 50, 30, 10};
    // Read as fractions of 256, the phases 0x20, 0x60, 0xA0 and 0xE0 give the second row 1/8, 3/8,
    // 5/8 and 7/8 of the weight. That row is 0, so the first row's 80 shrinks to 70, 50, 30 and
    // 10.
    for (int q = 0; q < 4; ++q) {
        BlendRowsEighths(out, blendRows, 1, static_cast<uint8_t>(q << 6 | 0x20));
        EXPECT_EQ(out[0], eighths[q]);
    }
    // With 128 in the first row and zeros elsewhere, the output shows the first tap's weight
    // alone: 1 of 128 for the eight-tap filter and 1 of 8 for the four-tap one.
    uint8_t r8[8][1] = {{128}, {0}, {0}, {0}, {0}, {0}, {0}, {0}};
    const uint8_t* taps[8];
    for (int i = 0; i < 8; ++i)
        taps[i] = r8[i];
    FilterRows8Tap(out, taps, 1);
    EXPECT_EQ(out[0], 1); // (128 + 64) >> 7
    FilterRows4Tap(out, taps, 1);
    EXPECT_EQ(out[0], 16); // (128 + 4) >> 3
}

TEST(PackedYuvKernels, AverageChromaOverThreePixels)
{
    // Cb 10 then 30 in the first pair: avg(10, avg(10, 30)) = 15.
    uint8_t src[8] = {10, 50, 100, 0, 30, 60, 200, 0}, dst[4];
    // Cr follows the same rule: avg(100, avg(100, 200)) = 125. Both luma values pass through
    // unchanged, giving Y, Cb, Y, Cr as 50, 15, 60, 125.
    ConvertPackedYuv32ToYuy2(dst, 0, src, 0, 2, 1);
    const uint8_t expected[4] = {50, 15, 60, 125};
    EXPECT_EQ(memcmp(dst, expected, 4), 0);
}

// Every kernel that writes or reads 4:2:2 gets an odd width: it must touch
// only width * 2 bytes of each 4:2:2 row.
TEST(PackedYuvKernels, OddWidthsStayInsideTheirRows)
{
    struct Case {
        const char* name;
        FrameKernel kernel;
        int srcBytes, dstBytes;
    };
    const Case cases[] = {
        {"PackedYuv32 to UYVY", ConvertPackedYuv32ToUyvy, 4, 2},
        {"PackedYuv32 to YUY2", ConvertPackedYuv32ToYuy2, 4, 2},
        {"swap", SwapUyvyYuy2, 2, 2},
        {"grey to UYVY", ConvertGreyToUyvy, 1, 2},
        {"grey to YUY2", ConvertGreyToYuy2, 1, 2},
        {"UYVY to grey", ConvertUyvyToGrey, 2, 1},
        {"YUY2 to grey", ConvertYuy2ToGrey, 2, 1},
        {"UYVY to 32", ConvertUyvyToRgb32, 2, 4},
        {"YUY2 to 565", ConvertYuy2ToRgb565, 2, 2},
        {"YUY2 to 24", ConvertYuy2ToRgb24, 2, 3},
    };
    for (const Case& c : cases) {
        for (int width : {1, 3, 5}) {
            // Two rows, each followed by 4 sentinel bytes in both images.
            int srcPitch = width * c.srcBytes + 4, dstPitch = width * c.dstBytes + 4;
            // The padding gets different values in the two images, 0x5A and 0xEE, so source
            // padding copied into the destination cannot pass for an untouched sentinel. At width
            // 3 a 4:2:2 row has 6 bytes, and a whole second pair would hit the first two
            // sentinels.
            std::vector<uint8_t> src(2 * srcPitch, 0x5A), dst(2 * dstPitch, 0xEE);
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < width * c.srcBytes; ++i)
                    src[r * srcPitch + i] = static_cast<uint8_t>(40 + i);
            std::vector<uint8_t> before = src;
            c.kernel(dst.data(), dstPitch, src.data(), srcPitch, width, 2);
            for (int r = 0; r < 2; ++r)
                for (int i = width * c.dstBytes; i < dstPitch; ++i)
                    ASSERT_EQ(dst[r * dstPitch + i], 0xEE) << c.name << " width " << width;
            EXPECT_EQ(src, before);
        }
    }
    // The lone last pixel: UYVY Cb, Y; YUY2 Y, Cb.
    uint8_t grey[3] = {1, 2, 3}, out[6];
    ConvertGreyToUyvy(out, 0, grey, 0, 3, 1);
    const uint8_t uyvy[6] = {128, 1, 128, 2, 128, 3};
    EXPECT_EQ(memcmp(out, uyvy, 6), 0);
    // Three pixels have two Cb and two Cr samples, but the row has room for 6 bytes. The second
    // Cr, 160, has no place in it and is dropped.
    uint8_t y[3] = {16, 235, 81}, cb[2] = {100, 110}, cr[2] = {150, 160}, row[6];
    ConvertPlanarRowToYuy2(row, y, cb, cr, 3);
    const uint8_t yuy2[6] = {16, 100, 235, 150, 81, 110};
    EXPECT_EQ(memcmp(row, yuy2, 6), 0);
}

// A lone last 4:2:2 pixel has no Cr of its own: it takes the previous
// pair's, or 128 when it is the only pixel.
TEST(PackedYuvKernels, ALonePixelBorrowsThePreviousCr)
{
    uint8_t one[2] = {235, 128}; // YUY2 Y, Cb
    // Luma 235 with Cb 128 is pure white only if the absent Cr is taken as 128, so another
    // substitute would tint the result.
    EXPECT_EQ(Convert1<uint32_t>(ConvertYuy2ToRgb32, *reinterpret_cast<uint16_t*>(one), 2, 4), 0x00FFFFFFu);
    uint8_t y[3], cb[2], cr[2];
    const uint8_t three[6] = {50, 90, 60, 240, 70, 100};
    // The bytes are Y 50, Cb 90, Y 60, Cr 240, then Y 70 and Cb 100 of the lone pixel. The output
    // arrays still get a second Cr, copied from the 240 before it.
    Yuy2RowToPlanar(y, cb, cr, three, 3);
    EXPECT_EQ(cb[1], 100);
    EXPECT_EQ(cr[1], 240);
    EXPECT_EQ(y[2], 70);
}

// The odd pixel of a 4:2:2 pair takes the average of its pair's chroma
// terms and the next pair's.
TEST(PackedYuvKernels, OddPixelsInterpolateChroma)
{
    const uint8_t src[8] = {128, 100, 128, 100, 255, 100, 128, 100}; // UYVY: Cb 128 then 255
    uint32_t dst[4];
    ConvertUyvyToRgb32(reinterpret_cast<uint8_t*>(dst), 0, src, 0, 4, 1);
    const YuvLookupTables& t = g_yuvTables;
    // The table terms are averaged, not the Cb samples: the luma term of 100 is 98 and (0 + 256 +
    // 1) >> 1 is 128, so blue is 226. The first pixel uses its own pair's term of 0 and stays at
    // 98.
    int blue = t.y[100] + ((t.cbToB[128] + t.cbToB[255] + 1) >> 1);
    EXPECT_EQ(dst[0] & 255, static_cast<uint32_t>(t.clamp[kClampOffset + t.y[100]]));
    EXPECT_EQ(dst[1] & 255, static_cast<uint32_t>(t.clamp[kClampOffset + blue]));
    EXPECT_EQ(dst[3], dst[2]); // the last pair keeps its own terms
}

} // namespace
