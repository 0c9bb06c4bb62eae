// The overlay filter's per-frame routines: the output size rules with the
// aspect carried along, the copy into the working frame with borders, the
// track time and frame rate, and the statistics row writer.
#include "convert/upscale_2x.h"
#include "filters/overlay_frame_borders.h"
#include "filters/overlay_output_size.h"
#include "filters/overlay_statistics_row.h"
#include "filters/overlay_track_time.h"

#include <uuids.h>

#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(OverlayOutputSize, Rules)
{
    // The expected sizes follow from the shape asked for. 1920 columns at 16:9 need 1920 * 9 / 16
    // = 1080 rows, which extends 800 rows and, when the shape is forced, cuts 1088. 640 columns at
    // 4:3 need 480. In the aligned case 706 columns go up to 736, a multiple of 32. The two
    // thresholds of 100000 multiply to 10^10, more than a 32-bit int holds. A size that is
    // negative or too large to double comes back as it went in.
    struct Case {
        const char* what;
        int w, h;
        sl::OutputSizeSettings settings;
        int outW, outH;
        bool doubled;
    } cases[] = {
        {"16:9 extension", 1920, 800, {}, 1920, 1080, false},
        {"already tall enough", 720, 576, {}, 720, 576, false},
        {"small frames doubled", 352, 288, {}, 704, 576, true},
        {"aligned", 706, 575, {1, 0, 0, 384, 288}, 736, 576, false},
        {"forced shape shrinks", 1920, 1088, {0, 0x81, 0, 0, 0}, 1920, 1080, false},
        {"480 rows", 640, 360, {0, 3, 0, 0, 0}, 640, 480, false},
        {"4:3", 640, 400, {0, 2, 0, 0, 0}, 640, 480, false},
        {"always doubled", 1280, 720, {0, 0, 1, 0, 0}, 2560, 1440, true},
        {"huge threshold does not overflow", 1920, 1080, {0, 0, 2, 100000, 100000}, 3840, 2160, true},
        {"too large to double", 9000, 9000, {0, 0, 1, 0, 0}, 9000, 9000, false},
        {"negative width", -64, 32, {}, -64, 32, false},
    };
    for (const Case& c : cases) {
        sl::OutputSize out = sl::ApplyOutputSizeRules(c.w, c.h, c.settings);
        EXPECT_EQ(out.width, c.outW) << c.what;
        EXPECT_EQ(out.height, c.outH) << c.what;
        EXPECT_EQ(out.doubled, c.doubled) << c.what;
    }
}

TEST(OverlayOutputSize, AspectFollowsTheAddedRows)
{
    // A picture's aspect changes by the ratio of old to new height when the width stays. From 800
    // to 1080 rows, 12:5 becomes 12 * 800 : 5 * 1080 = 9600:5400, reduced to 16:9. Doubling both
    // sides changes nothing. The large terms give 800000000:450000360, reduced by 40, with
    // products that need 64 bits on the way. An old width of zero or less leaves the aspect
    // untouched.
    struct Case {
        int oldW, oldH, newW, newH, x, y, outX, outY;
    } cases[] = {
        {1920, 800, 1920, 1080, 12, 5, 16, 9},
        {720, 480, 720, 576, 4, 3, 10, 9},
        {352, 288, 704, 576, 11, 9, 11, 9},
        // Pels-per-metre terms near a million stay exact.
        {1920, 800, 1920, 1080, 1000000, 416667, 20000000, 11250009},
        {0, 800, 1920, 1080, 12, 5, 12, 5},
        {-5, 800, 1920, 1080, 12, 5, 12, 5},
    };
    for (const Case& c : cases) {
        // Copies, because the function changes the aspect in place and the case's own values
        // should stay as written.
        int x = c.x, y = c.y;
        sl::ScaleAspectToSize(c.oldW, c.oldH, c.newW, c.newH, &x, &y);
        EXPECT_EQ(x, c.outX) << c.oldW << "x" << c.oldH;
        EXPECT_EQ(y, c.outY) << c.oldW << "x" << c.oldH;
    }
}

// A tightly packed image plane: a row is width * bpp bytes with no padding, so a byte's place is
// (y * width + x) * bpp + i.
struct Plane {
    int width, rows, bpp;
    std::vector<uint8_t> bytes;
    Plane(int w, int h, int b, uint8_t fill)
        : width(w), rows(h), bpp(b), bytes(static_cast<size_t>(w * h * b), fill)
    {
    }
    uint8_t At(int x, int y, int i = 0) const
    {
        return bytes[static_cast<size_t>((y * width + x) * bpp + i)];
    }
};

// The result points into both planes, so they must outlive it and keep their size. Only the
// source's bytes per pixel are passed on, so both planes must have the same.
sl::PlaneCopy CopyOf(Plane& dst, const Plane& src, uint32_t border, bool doubled = false,
                     const GUID* subtype = nullptr)
{
    return {dst.bytes.data(), dst.width, dst.rows, src.bytes.data(), src.width * src.bpp, src.width, src.rows,
            src.bpp,          border,    doubled,  subtype};
}

TEST(OverlayFrameBorders, CentredWithBlackBorders)
{
    // 720 x 480 into 720 x 576: 48 black rows above and below.
    Plane src(720, 480, 1, 200);
    // 0xCD differs from every value expected below, so a byte the copy failed to write shows up as
    // a wrong one.
    Plane dst(720, 576, 1, 0xCD);
    ASSERT_TRUE(sl::CopyWithBorders(CopyOf(dst, src, sl::kBorderLuma)));
    // These rows and the ones below sit on both sides of each edge: the picture takes rows 48 to
    // 527, and 47 and 528 are the nearest border rows.
    for (int y : {0, 47, 528, 575})
        EXPECT_EQ(dst.At(0, y), 16) << y;
    for (int y : {48, 300, 527})
        EXPECT_EQ(dst.At(719, y), 200) << y;

    // Narrow sources get side borders, even in width; RGB24 rows that end
    // inside a word are filled to their last byte.
    Plane rgb(3, 2, 3, 9);
    // The margin of 4 columns splits into 2 and 2, so the picture fills columns 2 to 4. A row is
    // 21 bytes long, one more than five whole words.
    Plane wide(7, 2, 3, 0xCD);
    ASSERT_TRUE(sl::CopyWithBorders(CopyOf(wide, rgb, sl::kBorderRgb)));
    for (int x = 0; x < 7; ++x)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(wide.At(x, 1, i), x >= 2 && x < 5 ? 9 : 0) << x;

    // YUY2 borders are luma 16 and chroma 128.
    Plane yuy2(2, 1, 2, 50);
    Plane wideYuy2(6, 2, 2, 0xCD);
    ASSERT_TRUE(sl::CopyWithBorders(CopyOf(wideYuy2, yuy2, sl::kBorderYuy2)));
    EXPECT_EQ(wideYuy2.At(0, 0, 0), 16);
    EXPECT_EQ(wideYuy2.At(0, 0, 1), 128);
    // The spare row is not split: the picture stays in row 0 and the border row goes below it.
    // Sideways the margin of 4 gives 2 columns on each side.
    EXPECT_EQ(wideYuy2.At(2, 0, 0), 50);
    EXPECT_EQ(wideYuy2.At(5, 1, 1), 128);

    Plane narrow(2, 2, 1, 0);
    // A source wider than its target is refused, unlike a taller one, which is cropped further
    // down.
    EXPECT_FALSE(sl::CopyWithBorders(CopyOf(narrow, src, sl::kBorderLuma))) << "a wider source";
}

TEST(OverlayFrameBorders, ChromaBordersFollowLuma)
{
    // A luma margin of 6 gives a left border of 2; the chroma plane's border
    // is half of it, so both planes start at the same picture column.
    int luma = sl::CentredLeftBorder(726, 720);
    // Half of the margin of 6 would be 3; it goes down to an even 2 so that the chroma border,
    // half of that, is a whole column.
    EXPECT_EQ(luma, 2);
    Plane src(360, 2, 1, 77);
    Plane dst(363, 2, 1, 0xCD);
    sl::PlaneCopy chroma = CopyOf(dst, src, sl::kBorderChroma);
    // The chroma plane gets its border from luma instead of working it out from its own margin of
    // 3. With 1 column on the left, the picture takes columns 1 to 360 and the right border gets
    // 2.
    chroma.leftBorder = luma / 2;
    ASSERT_TRUE(sl::CopyWithBorders(chroma));
    EXPECT_EQ(dst.At(0, 0), 128);
    EXPECT_EQ(dst.At(1, 0), 77);
    EXPECT_EQ(dst.At(360, 0), 77);
    EXPECT_EQ(dst.At(361, 0), 128);
}

TEST(OverlayFrameBorders, DoubledAndCroppedSources)
{
    Plane src(4, 2, 1, 0);
    // Eight different values, 10 to 150, so that a shifted or repeated pixel cannot pass for the
    // right one.
    for (int i = 0; i < 8; ++i)
        src.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(20 * i + 10);
    Plane dst(12, 8, 1, 0xCD);
    ASSERT_TRUE(sl::CopyWithBorders(CopyOf(dst, src, sl::kBorderLuma, true, &MEDIASUBTYPE_YV12)));
    std::vector<uint8_t> upscaled(8 * 4, 0);
    // The expected picture comes from the upscaler itself, so this test checks where the doubled
    // pixels land and not how they are computed.
    ASSERT_TRUE(sl::UpscaleImage2x(src.bytes.data(), MEDIASUBTYPE_YV12, upscaled.data(), 8, 4, 4, 2));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            // The 4 x 2 source doubles to 8 x 4 and is centred in 12 x 8, leaving a border of 2 on
            // all four sides.
            bool inside = x >= 2 && x < 10 && y >= 2 && y < 6;
            uint8_t expected = inside ? upscaled[static_cast<size_t>((y - 2) * 8 + x - 2)] : 16;
            EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
        }

    // A source taller than the working frame keeps its middle rows.
    Plane tall(2, 10, 1, 0);
    for (int y = 0; y < 10; ++y)
        tall.bytes[static_cast<size_t>(y * 2)] = tall.bytes[static_cast<size_t>(y * 2 + 1)] =
            static_cast<uint8_t>(y);
    Plane shortDst(2, 6, 1, 0xCD);
    ASSERT_TRUE(sl::CopyWithBorders(CopyOf(shortDst, tall, sl::kBorderLuma)));
    // Of 10 rows, 4 are too many: 2 are dropped at the top and 2 at the bottom, which keeps rows 2
    // to 7.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(shortDst.At(0, y), y + 2);
}

TEST(OverlayTrackTime, DelayAndSpeed)
{
    // Times are in units of 100 ns and the delay is in milliseconds: 500 ms is 5000000 units, so
    // 100000000 becomes 95000000. The result is then scaled by the ratio of the next two numbers,
    // where 1001 over 1000 gives 100100000. A zero divisor leaves the time unscaled. In the last
    // case the product with 3 no longer fits 64 bits, so neither a plain 64-bit product nor a
    // double would give the exact quotient.
    struct Case {
        int64_t base;
        int delay, n, d;
        int64_t expected;
    } cases[] = {
        {100000000, 500, 1000, 1000, 95000000},
        {100000000, 0, 1001, 1000, 100100000},
        {100000000, 0, 1000, 0, 100000000},     // no division by zero
        {-7, 0, 1, 2, -3},                      // toward zero
        {INT64_MAX / 2, 0, 1000, 1, INT64_MAX}, // saturates
        {INT64_MIN + 5, 1, 1, 1, INT64_MIN},
        {4611686018427387903LL, 0, 3, 7, 1976436865040309101LL}, // exact past 2^53
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::TrackSubtitleTimeRt(c.base, c.delay, c.n, c.d), c.expected) << c.base;

    // A frame lasting 400000 units of 100 ns is 40 ms, or 25 frames a second, and a rate of 2.0
    // halves that. The third argument is what comes back when the duration or the rate is not
    // positive.
    EXPECT_DOUBLE_EQ(sl::FrameRateOf(400000, 1.0, 10), 25.0);
    EXPECT_DOUBLE_EQ(sl::FrameRateOf(400000, 2.0, 10), 12.5);
    EXPECT_DOUBLE_EQ(sl::FrameRateOf(0, 1.0, 10), 10) << "stop equal to start keeps the rate";
    EXPECT_DOUBLE_EQ(sl::FrameRateOf(-400000, 1.0, 10), 10);
    EXPECT_DOUBLE_EQ(sl::FrameRateOf(400000, 0.0, 10), 10);
}

TEST(OverlayStatisticsRow, OnlyDrawnPixelsChangeTheFrame)
{
    // The top byte tells the pixels apart: 0 means drawn and 0xFF means leave the frame alone,
    // whatever colour the low 24 bits hold.
    const uint32_t row[2] = {0x00FFFFFF, 0xFF123456}; // drawn white, not drawn
    // White as each format stores it, lowest byte first: 0x7FFF for 5-5-5 becomes FF 7F. In the
    // 4-byte formats the fourth byte is written as 0 and does not keep its 0x5A.
    struct Case {
        const GUID* subtype;
        int bytesPerPixel;
        std::vector<uint8_t> white;
    } cases[] = {
        {&MEDIASUBTYPE_YV12, 1, {235}},
        {&MEDIASUBTYPE_YUY2, 2, {235, 0x80}},
        {&MEDIASUBTYPE_RGB555, 2, {0xFF, 0x7F}},
        {&MEDIASUBTYPE_RGB565, 2, {0xFF, 0xFF}},
        {&MEDIASUBTYPE_RGB24, 3, {0xFF, 0xFF, 0xFF}},
        {&MEDIASUBTYPE_RGB32, 4, {0xFF, 0xFF, 0xFF, 0}},
        {&MEDIASUBTYPE_ARGB32, 4, {0xFF, 0xFF, 0xFF, 0}},
    };
    for (const Case& c : cases) {
        // Two pixels per frame, one for each entry of the row, filled with a value that none of
        // the white patterns contains.
        std::vector<uint8_t> frame(static_cast<size_t>(2 * c.bytesPerPixel), 0x5A);
        sl::ConvertStatisticsRow(frame.data(), 2, row, *c.subtype);
        for (int i = 0; i < c.bytesPerPixel; ++i) {
            EXPECT_EQ(frame[static_cast<size_t>(i)], c.white[static_cast<size_t>(i)])
                << c.bytesPerPixel << " " << i;
            EXPECT_EQ(frame[static_cast<size_t>(c.bytesPerPixel + i)], 0x5A) << "undrawn pixel kept";
        }
    }
    // Black maps to 16, the bottom of the video luma range, and not to 0.
    EXPECT_EQ(sl::StatisticsLuma(0), 16);
}

} // namespace
