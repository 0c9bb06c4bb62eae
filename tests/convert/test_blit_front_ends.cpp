/*
 * Sends small pictures, whose rows hold values that grow from top to bottom, through the front
 * ends that take raw addresses and pitches. The orientation test fills its input in memory order,
 * picks a front end by the kind of input and output, and reads the result back in picture order to
 * see that it is upright. The other tests check the mapping from bit counts to layouts, the
 * refusal of layouts without any write, and copies that must stay inside their rows. The pictures
 * live in CGuardedImage buffers, whose junk fill and guards show stray writes.
 */
#include "convert/blit_front_ends.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "convert/blit_image.h"
#include "tests/convert/convert_test_support.h"

namespace {

using namespace sl;
using sltest::CGuardedImage;

// The odd width ends each row in the middle of a chroma pair. Four rows give RowValue results of
// 40, 80, 120 and 160, so none wraps in a byte.
constexpr int kWidth = 5;
constexpr int kHeight = 4;

// Where a picture's rows lie in memory, and the (address, pitch) a front end
// is given for it under the contract of blit_front_ends.h.
enum class Rows { TopDownYuv, BottomUpRgb, TopDownRgb };

// What a front end is handed for one plane: the address of the row it takes first and the signed
// step in bytes to the next.
struct Placed {
    uint8_t* address;
    int pitch;
};

// Both RGB arrangements hand over the bottom picture row first. For TopDownRgb with 4 rows that is
// memory row 3, and three steps of -Pitch() lead back to memory row 0, the top of the picture.
Placed Place(Rows rows, CGuardedImage& image, int height)
{
    switch (rows) {
    case Rows::BottomUpRgb: return {image.Data(), image.Pitch()};              // bottom row lowest, step up
    case Rows::TopDownRgb: return {image.Row(height - 1), -image.Pitch()};    // bottom row highest, step up
    default: return {image.Data(), image.Pitch()};                            // top row first
    }
}

// The picture row held by memory row m.
int PictureRowAt(Rows rows, int m, int height) { return rows == Rows::BottomUpRgb ? height - 1 - m : m; }

// Row r of every test picture is filled with a value that grows with r, so
// the order of rows in the output says whether it arrived upright.
uint8_t RowValue(int pictureRow) { return static_cast<uint8_t>(40 + 40 * pictureRow); }

TEST(BlitFrontEndsTest, BitmapFormatForBitCount)
{
    struct Case {
        int bitCount;
        PixelFormat format;
    };
    // The four counts that name a layout come first. All others must give None: 15 is not taken
    // for Rgb555, and 1 and 4 do not select the small palettes.
    const Case cases[] = {{8, PixelFormat::Pal8},   {16, PixelFormat::Rgb565}, {24, PixelFormat::Rgb24},
                          {32, PixelFormat::Rgb32}, {0, PixelFormat::None},    {1, PixelFormat::None},
                          {15, PixelFormat::None},  {4, PixelFormat::None},    {-16, PixelFormat::None},
                          {48, PixelFormat::None}};
    for (const Case& c : cases)
        EXPECT_EQ(c.format, BitmapFormatForBitCount(c.bitCount)) << c.bitCount;
}

// The orientation contract: every (input, output) arrangement arrives
// upright. RGB copies run on their own; conversions run once their
// converter exists.
TEST(BlitFrontEndsTest, OrientationTruthTableAlwaysEndsUpright)
{
    struct Case {
        Rows in;
        Rows out;
    };
    // An RGB input ends in CopyRgbImage below, so no case pairs it with a YUV output.
    const Case cases[] = {
        {Rows::TopDownYuv, Rows::TopDownYuv},   {Rows::TopDownYuv, Rows::BottomUpRgb}, {Rows::TopDownYuv, Rows::TopDownRgb},
        {Rows::BottomUpRgb, Rows::BottomUpRgb}, {Rows::BottomUpRgb, Rows::TopDownRgb}, {Rows::TopDownRgb, Rows::BottomUpRgb},
    };
    const BlitterTable& table = GetBlitterTable();
    for (const Case& c : cases) {
        bool yuvIn = c.in == Rows::TopDownYuv;
        bool yuvOut = c.out == Rows::TopDownYuv;
        for (bool planar : {true, false}) {
            if (!yuvIn && planar)
                continue; // RGB sources have one front end
            PixelFormat source = !yuvIn ? PixelFormat::Rgb32 : planar ? PixelFormat::Yuv420P : PixelFormat::Yuy2;
            // A YUV output keeps the source layout, which makes it a copy that needs no table
            // entry. Only YUV into Rgb32 depends on a registered converter and is skipped without
            // one.
            PixelFormat target = yuvOut ? source : PixelFormat::Rgb32;
            if (source != target && !table.Find(source, target))
                continue;
            SCOPED_TRACE(testing::Message() << "in " << int(c.in) << " out " << int(c.out) << " planar " << planar);

            // Bytes per pixel in plane 0: 1 for planar luma, 2 for YUY2, 4 for Rgb32. The chroma
            // planes are made at full luma size, more than the 3 x 2 samples that 4:2:0 needs for
            // 5 x 4 pixels.
            int inBytes = planar ? 1 : yuvIn ? 2 : 4;
            CGuardedImage y(kWidth * inBytes, kHeight), cb(kWidth, kHeight), cr(kWidth, kHeight);
            for (int m = 0; m < kHeight; ++m) {
                // The value follows the picture row, not the memory row: in a bottom-up image
                // memory row 0 holds picture row 3 and is filled with 160.
                memset(y.Row(m), RowValue(PictureRowAt(c.in, m, kHeight)), kWidth * inBytes);
                // With chroma at its neutral 128 a converted pixel is a grey that depends on luma
                // alone, so its first byte still grows down the picture.
                memset(cb.Row(m), 128, kWidth);
                memset(cr.Row(m), 128, kWidth);
            }
            // The fill above wrote the row value into every byte. YUY2 keeps luma in the even
            // bytes and chroma in the odd ones, so the odd ones are set back to 128 here.
            if (!planar && yuvIn) // YUY2: chroma bytes neutral
                for (int m = 0; m < kHeight; ++m)
                    for (int i = 1; i < 2 * kWidth; i += 2)
                        y.Row(m)[i] = 128;
            int outBytes = yuvOut ? inBytes : 4;
            CGuardedImage out(kWidth * outBytes, kHeight);
            Placed src = Place(c.in, y, kHeight);
            Placed dst = Place(c.out, out, kHeight);

            bool done = false;
            if (yuvIn && yuvOut && planar) {
                // This route passes Data() and Pitch() straight from the images. That equals what
                // Place returns, since both sides are top-down YUV here.
                CGuardedImage outCb(kWidth, kHeight), outCr(kWidth, kHeight);
                done = CopyPlanar420Image(kWidth, kHeight, out.Data(), outCb.Data(), outCr.Data(), out.Pitch(),
                                          y.Data(), cb.Data(), cr.Data(), y.Pitch());
            } else if (yuvIn && yuvOut) {
                done = CopyYuy2Image(kWidth, kHeight, dst.address, dst.pitch, src.address, src.pitch);
            } else if (yuvIn && planar) {
                done = ConvertPlanar420ToRgb(kWidth, kHeight, dst.address, dst.pitch, PixelFormat::Rgb32, y.Data(),
                                             cb.Data(), cr.Data(), y.Pitch());
            } else if (yuvIn) {
                done = ConvertYuy2ToRgb(kWidth, kHeight, dst.address, dst.pitch, PixelFormat::Rgb32, src.address,
                                        src.pitch);
            } else {
                done = CopyRgbImage(kWidth, kHeight, dst.address, dst.pitch, PixelFormat::Rgb32, src.address,
                                    src.pitch);
            }
            ASSERT_TRUE(done);
            EXPECT_TRUE(out.GuardsIntact());
            // Going down the picture the first byte of every row grows.
            int previous = -1;
            // An upright copy reads 40, 80, 120, 160. A flipped one would read 160 and then 120
            // and fail at the second row.
            for (int pictureRow = 0; pictureRow < kHeight; ++pictureRow) {
                int m = PictureRowAt(c.out, pictureRow, kHeight); // the mapping is its own inverse
                int value = out.Row(m)[0];
                EXPECT_GT(value, previous) << "picture row " << pictureRow;
                previous = value;
            }
        }
    }
}

TEST(BlitFrontEndsTest, RgbFrontEndsRefuseLayoutsTheyCannotWrite)
{
    CGuardedImage y(8, 4), cb(4, 2), cr(4, 2), yuy2(16, 4), out(32, 4);
    // The last value is no enumerator; used unchecked as a table index it would reach far outside
    // the table.
    const PixelFormat refused[] = {PixelFormat::None, PixelFormat::Pal8, PixelFormat::Grey8, PixelFormat::Yuy2,
                                   PixelFormat::Yuv420P, static_cast<PixelFormat>(0xFFFFFFFFu)};
    for (PixelFormat format : refused) {
        EXPECT_FALSE(ConvertPlanar420ToRgb(8, 4, out.Data(), out.Pitch(), format, y.Data(), cb.Data(), cr.Data(), 8));
        EXPECT_FALSE(ConvertYuy2ToRgb(8, 4, out.Data(), out.Pitch(), format, yuy2.Data(), 16));
        // CopyRgbImage accepts Pal8, as the next test shows, so only the two converters are asked
        // to refuse it.
        if (format != PixelFormat::Pal8) {
            EXPECT_FALSE(CopyRgbImage(8, 4, out.Data(), out.Pitch(), format, out.Data(), out.Pitch()));
        }
    }
    // One check after the loop covers every call, because a refusal may not change a single byte
    // of the shared output buffer.
    EXPECT_EQ(std::vector<uint8_t>(out.Storage().size(), CGuardedImage::kJunk), out.Storage());
}

TEST(BlitFrontEndsTest, CopyRgbImageCopiesEveryBitmapLayout)
{
    for (PixelFormat format : {PixelFormat::Pal8, PixelFormat::Rgb555, PixelFormat::Rgb565, PixelFormat::Rgb24,
                               PixelFormat::Rgb32}) {
        int bytes = GetPixelFormatInfo(format).bytesPerUnit;
        // The paddings differ, 1 and 3 bytes, so a copy that used one pitch for both images would
        // misplace the rows after the first.
        CGuardedImage src(7 * bytes, 3, 1), dst(7 * bytes, 3, 3);
        // The fill covers the source padding as well, so a copy of whole pitches instead of 7
        // pixels would carry source bytes into the destination padding.
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < src.Pitch(); ++i)
                src.Row(m)[i] = static_cast<uint8_t>(m * 50 + i);
        ASSERT_TRUE(CopyRgbImage(7, 3, dst.Data(), dst.Pitch(), format, src.Data(), src.Pitch()));
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(0, memcmp(dst.Row(m), src.Row(m), 7 * bytes));
            for (int i = 7 * bytes; i < dst.Pitch(); ++i)
                EXPECT_EQ(CGuardedImage::kJunk, dst.Row(m)[i]);
        }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(BlitFrontEndsTest, CopyPlanar420ImageCopiesOddSizes)
{
    // 7 x 5: luma 7 x 5 bytes, each chroma plane 4 x 3 (the pitch is halved).
    CGuardedImage y(8, 5), cb(4, 3), cr(4, 3), oy(8, 5), ocb(4, 3), ocr(4, 3);
    // The 40 writes fill the 8 x 5 luma plane exactly once. A chroma plane has 12 bytes, so the
    // index wraps round it and the last value written to each byte stays.
    for (CGuardedImage* plane : {&y, &cb, &cr})
        for (size_t i = 0; i < 40; ++i)
            plane->Data()[i % (plane->Pitch() * (plane == &y ? 5 : 3))] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(CopyPlanar420Image(7, 5, oy.Data(), ocb.Data(), ocr.Data(), 8, y.Data(), cb.Data(), cr.Data(), 8));
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(0, memcmp(oy.Row(r), y.Row(r), 7));
        // Byte 7 lies inside the pitch of 8 but past the 7 pixels of the row, so it must not be
        // copied.
        EXPECT_EQ(CGuardedImage::kJunk, oy.Row(r)[7]);
    }
    // Chroma sizes round up. Rounding down would copy 3 x 2 and leave the last column and row as
    // junk.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(0, memcmp(ocb.Row(r), cb.Row(r), 4));
        EXPECT_EQ(0, memcmp(ocr.Row(r), cr.Row(r), 4));
    }
    for (CGuardedImage* plane : {&oy, &ocb, &ocr})
        EXPECT_TRUE(plane->GuardsIntact());
}

} // namespace
