/*
 * Checks the pixel-format table directly and through the lookups that index it. A lookup turns a
 * format value into a table index, and values outside the table fall back to entry 0. The other
 * checks read entries and test that their fields fit each other and the known layouts.
 */
#include "convert/pixel_format.h"

#include <gtest/gtest.h>

namespace {

using namespace sl;

TEST(PixelFormatTest, IndicesOutOfRangeCountAsNone)
{
    struct Case {
        uint32_t value;
        uint32_t index;
    };
    // 23 is the last index and 24 the first one past the table. The last two values would be
    // negative as signed integers, so a signed upper-bound check alone would let them through.
    const Case cases[] = {{0, 0}, {1, 1}, {23, 23}, {24, 0}, {1000, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.index, PixelFormatIndex(static_cast<PixelFormat>(c.value))) << c.value;
        // Addresses are compared, so the lookup has to return the table entry itself and not an
        // equal copy.
        EXPECT_EQ(&g_pixelFormatInfo[c.index], &GetPixelFormatInfo(static_cast<PixelFormat>(c.value)));
    }
}

TEST(PixelFormatTest, InfoAgreesWithTheLayouts)
{
    for (uint32_t f = 0; f < kPixelFormatCount; ++f) {
        const PixelFormatInfo& info = g_pixelFormatInfo[f];
        SCOPED_TRACE(f);
        EXPECT_EQ(1, info.blockHeight); // every layout converts row by row
        EXPECT_EQ(0, info.rowShift);
        if (!info.blockFlag) {
            EXPECT_EQ(1, info.blockWidth);
        }
        if (info.extraPlanes == 0) {
            EXPECT_EQ(0, info.chromaShiftX);
            EXPECT_EQ(0, info.chromaShiftY);
        }
    }
    struct Planar {
        PixelFormat format;
        int shiftX, shiftY, sampleBytes;
    };
    // Shifts are powers of two: 2 and 2 for Yuv410P give one chroma sample per 4 x 4 luma samples,
    // 2 and 0 for Yuv411P one per 4 x 1.
    const Planar planar[] = {
        {PixelFormat::Yuv444P, 0, 0, 1},        {PixelFormat::Yuv422P, 1, 0, 1},
        {PixelFormat::Yuv420P, 1, 1, 1},        {PixelFormat::Yuv411P, 2, 0, 1},
        {PixelFormat::Yuv410P, 2, 2, 1},        {PixelFormat::Yuv422PCentred, 1, 0, 1},
        {PixelFormat::Yuv420PCentred, 1, 1, 1}, {PixelFormat::Yuv422P16, 1, 0, 2},
    };
    for (const Planar& p : planar) {
        const PixelFormatInfo& info = GetPixelFormatInfo(p.format);
        SCOPED_TRACE(static_cast<int>(p.format));
        EXPECT_EQ(2, info.extraPlanes);
        EXPECT_EQ(p.shiftX, info.chromaShiftX);
        EXPECT_EQ(p.shiftY, info.chromaShiftY);
        EXPECT_EQ(p.sampleBytes, info.chromaBytesPerSample);
        EXPECT_EQ(p.sampleBytes, info.bytesPerUnit);
    }
    const PixelFormatInfo& nv12 = GetPixelFormatInfo(PixelFormat::Nv12);
    EXPECT_EQ(1, nv12.extraPlanes);
    // Cb and Cr are interleaved in one plane, so a chroma sample is a pair of bytes.
    EXPECT_EQ(2, nv12.chromaBytesPerSample);
    const PixelFormatInfo& v210 = GetPixelFormatInfo(PixelFormat::V210);
    EXPECT_TRUE(v210.blockFlag && v210.blockWidth == 6 && v210.bytesPerUnit == 16 && v210.rowSourceExcluded);
}

TEST(PixelFormatTest, PaletteEntries)
{
    EXPECT_EQ(2u, PaletteEntriesOf(PixelFormat::Pal1));
    EXPECT_EQ(4u, PaletteEntriesOf(PixelFormat::Pal2));
    EXPECT_EQ(16u, PaletteEntriesOf(PixelFormat::Pal4));
    EXPECT_EQ(256u, PaletteEntriesOf(PixelFormat::Pal8));
    EXPECT_EQ(0u, PaletteEntriesOf(PixelFormat::Rgb32));
    EXPECT_EQ(0u, PaletteEntriesOf(static_cast<PixelFormat>(0xFFFFFFFFu)));
}

} // namespace
