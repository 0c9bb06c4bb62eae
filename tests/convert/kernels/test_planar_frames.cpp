// The planar frame converters: which chroma rows and filters each output row
// uses, and random frames of every layout pair at odd sizes, each plane
// against a guard page, with the integer-SSE filters against the plain ones.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/kernels/planar_yuv_frames.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/to_planar_yuv_frame.h"
#include "convert/kernels/yuv_pixels.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CForcedCpuFeatures;
using sltest::CGuardedBuffer;

// A planar image whose every plane ends at a guard page.
class CGuardedPlanar {
public:
    // Each plane gets its own buffer of exactly width times rows bytes, with the pitch equal to
    // the width. With no padding, the first byte after the last row is already on the guard page.
    // Chroma sizes round up: a 3x3 Yuv420P image has 2x2 chroma samples.
    CGuardedPlanar(PlanarYuvLayout layout, int width, int height)
    {
        int cw = ShiftUp(width, layout.hShift), ch = ShiftUp(height, layout.vShift);
        int widths[3] = {width, cw, cw}, rows[3] = {height, ch, ch};
        for (int p = 0; p < 3; ++p) {
            m_planes[p] = std::make_unique<CGuardedBuffer>(static_cast<size_t>(widths[p]) * rows[p]);
            m_bytes[p] = static_cast<size_t>(widths[p]) * rows[p];
            image.plane[p] = m_planes[p]->Data();
            image.pitch[p] = widths[p];
        }
    }
    // Takes one draw per byte, plane after plane, so the generator's state on entry fixes the
    // whole image and advances by the image's size.
    void Fill(std::mt19937& random)
    {
        for (int p = 0; p < 3; ++p)
            for (size_t i = 0; i < m_bytes[p]; ++i)
                image.plane[p][i] = static_cast<uint8_t>(random());
    }
    // Joins the three planes in order into one copy that outlives the guarded buffers, so two
    // results can be compared with a single ==.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> all;
        for (int p = 0; p < 3; ++p)
            all.insert(all.end(), image.plane[p], image.plane[p] + m_bytes[p]);
        return all;
    }
    // Borrows its pointers from m_planes, so a copy of this struct must not be used after the
    // object is gone.
    PlanarImage image = {};

private:
    std::unique_ptr<CGuardedBuffer> m_planes[3];
    size_t m_bytes[3] = {};
};

// Uniform chroma rows: Cb of row k is cbRows[k], Cr 128, luma 128.
std::vector<uint32_t> ConvertUniformRows(PlanarYuvLayout layout, YuvFrameTarget target, int width,
                                         std::vector<uint8_t> cbRows, int height)
{
    // Expects a target of four bytes per pixel, since each output pixel is one uint32_t. cbRows
    // should have one entry per chroma row: more would write past the plane, and fewer would leave
    // rows unset. Samples are equal across a row, so horizontal filtering cannot change them and
    // only the vertical blend shows in the result.
    CGuardedPlanar src(layout, width, height);
    int cw = ShiftUp(width, layout.hShift);
    memset(src.image.plane[0], 128, static_cast<size_t>(width) * height);
    for (size_t k = 0; k < cbRows.size(); ++k) {
        // Stepping by cw is right only because CGuardedPlanar makes the chroma pitch equal to the
        // chroma width.
        memset(src.image.plane[1] + k * cw, cbRows[k], cw);
        memset(src.image.plane[2] + k * cw, 128, cw);
    }
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    ConvertPlanarYuvFrame(reinterpret_cast<uint8_t*>(out.data()), width * 4, target, src.image, layout, width,
                          height);
    return out;
}

TEST(PlanarYuvFrame, Yuv420RowsBlendTheirTwoChromaRows)
{
    // Zero feature flags select the plain paths for as long as this object lives, here until the
    // end of the test.
    CForcedCpuFeatures plain(0);
    std::vector<uint32_t> out = ConvertUniformRows(kYuv420PLayout, YuvFrameTarget::Rgb32, 2, {100, 200}, 4);
    // Rows sit at 1/4 and 3/4 between chroma rows; the last chroma row repeats.
    const uint8_t expectedCb[4] = {100, (3 * 100 + 200 + 2) >> 2, (100 + 3 * 200 + 2) >> 2, 200};
    // The expected Cb values work out as 100, 502 >> 2 = 125, 702 >> 2 = 175 and 200. Rows are two
    // pixels wide, so index 2 * r is the first pixel of row r.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(out[2 * r], YuvToRgb32Pixel(128, expectedCb[r], 128)) << "row " << r;
}

TEST(PlanarYuvFrame, QuarteredRowsBlendInEighths)
{
    CForcedCpuFeatures plain(0);
    // Eight rows share two chroma rows, four to each. The first two lie above the centre of chroma
    // row 0 and the last two below that of row 1, so they take the nearest row unblended. Between
    // them Cb climbs by 20 a row: 84 >> 3 = 10, then 30, 50 and 70.
    std::vector<uint32_t> out = ConvertUniformRows(kYuv410PLayout, YuvFrameTarget::Rgb32, 4, {0, 80}, 8);
    // Phases 5/8, 7/8, then 1/8, 3/8, 5/8, 7/8 between rows 0 and 1, then row 1.
    const uint8_t expectedCb[8] = {0,
                                   0,
                                   (7 * 0 + 80 + 4) >> 3,
                                   (5 * 0 + 3 * 80 + 4) >> 3,
                                   (3 * 0 + 5 * 80 + 4) >> 3,
                                   (0 + 7 * 80 + 4) >> 3,
                                   80,
                                   80};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(out[4 * r], YuvToRgb32Pixel(128, expectedCb[r], 128)) << "row " << r;
}

TEST(PlanarYuvFrame, Yuv420ToYuy2TakesChromaAsItIsAcross)
{
    CForcedCpuFeatures plain(0);
    CGuardedPlanar src(kYuv420PLayout, 4, 2);
    // Every sample differs, so a swapped or filtered value would show. The expected bytes run Y,
    // Cb, Y, Cr: chroma pair 50, 70 serves the first two pixels and 60, 80 the next two. The
    // picture has only one chroma row, so both output rows repeat it.
    const uint8_t y[8] = {1, 2, 3, 4, 5, 6, 7, 8}, cb[2] = {50, 60}, cr[2] = {70, 80};
    memcpy(src.image.plane[0], y, 8);
    memcpy(src.image.plane[1], cb, 2);
    memcpy(src.image.plane[2], cr, 2);
    uint8_t out[16];
    ConvertPlanarYuvFrame(out, 8, YuvFrameTarget::Yuy2, src.image, kYuv420PLayout, 4, 2);
    const uint8_t expected[16] = {1, 50, 2, 70, 3, 60, 4, 80, 5, 50, 6, 70, 7, 60, 8, 80};
    EXPECT_EQ(memcmp(out, expected, 16), 0);
}

TEST(ToPlanarYuvFrame, HalvedChromaRowsTakeFourTaps)
{
    // Three uniform rows of different colours.
    const uint32_t colours[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // Both pixels of a row have the same colour, so filtering across leaves the chroma alone and
    // only the four vertical taps matter.
    uint32_t src[3 * 2];
    for (int r = 0; r < 3; ++r)
        src[2 * r] = src[2 * r + 1] = colours[r];
    CGuardedPlanar dst(kYuv420PLayout, 2, 3);
    ConvertToPlanarYuvFrame(dst.image, kYuv420PLayout, reinterpret_cast<const uint8_t*>(src), 8,
                            YuvFrameSource::Rgb32, 2, 3);
    uint8_t cb[3];
    for (int r = 0; r < 3; ++r)
        cb[r] = RgbToYuv(colours[r] >> 16, colours[r] >> 8 & 255, colours[r] & 255).cb;
    // The taps of chroma row 0 are rows -1, 0, 1 and 2 with weights 1, 3, 3, 1. Row -1 does not
    // exist, so row 0 stands in for it; adding 4 before the shift rounds to nearest.
    EXPECT_EQ(dst.image.plane[1][0], (cb[0] + 3 * cb[0] + 3 * cb[1] + cb[2] + 4) >> 3);
    // The chroma plane is one sample wide, so index 1 is its second row. Its taps are rows 1 to 4,
    // and the last row, 2, replaces rows 3 and 4.
    EXPECT_EQ(dst.image.plane[1][1], (cb[1] + 3 * cb[2] + 3 * cb[2] + cb[2] + 4) >> 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(dst.image.plane[0][2 * r],
                  RgbToYuv(colours[r] >> 16, colours[r] >> 8 & 255, colours[r] & 255).y);
}

TEST(PlanarToPlanar, FiltersAndFillsChroma)
{
    CForcedCpuFeatures plain(0);
    // Yuv444P to Yuv420P: DownsampleRow2x across, four taps down from rows 0, 0, 1, 2.
    CGuardedPlanar src(kYuv444PLayout, 2, 3), dst(kYuv420PLayout, 2, 3);
    memset(src.image.plane[0], 90, 6);
    // Each row holds two equal samples, so the filter across returns 0, 80 and 160 for the three
    // rows.
    const uint8_t cb[6] = {0, 0, 80, 80, 160, 160};
    memcpy(src.image.plane[1], cb, 6);
    memcpy(src.image.plane[2], cb, 6);
    ConvertPlanarToPlanar(dst.image, kYuv420PLayout, src.image, kYuv444PLayout, 2, 3);
    // This comes to 404 >> 3 = 50, and the Cr check below, on the second chroma row, to 1204 >> 3
    // = 150. Both chroma planes had the same input, so one sample from each covers both planes and
    // both rows.
    EXPECT_EQ(dst.image.plane[1][0], (0 + 0 + 3 * 80 + 160 + 4) >> 3);
    EXPECT_EQ(dst.image.plane[2][1], (80 + 3 * 160 + 3 * 160 + 160 + 4) >> 3);
    EXPECT_EQ(dst.image.plane[0][5], 90);

    // Grey8 to Yuv420P: chroma planes all 128.
    CGuardedPlanar grey(kGrey8Layout, 3, 3), yuv(kYuv420PLayout, 3, 3);
    memset(grey.image.plane[0], 33, 9);
    ConvertPlanarToPlanar(yuv.image, kYuv420PLayout, grey.image, kGrey8Layout, 3, 3);
    // A 3x3 picture has 2x2 chroma samples, so these four are the whole of each plane.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(yuv.image.plane[1][i], 128);
        EXPECT_EQ(yuv.image.plane[2][i], 128);
    }
    EXPECT_EQ(yuv.image.plane[0][8], 33);
}

// Co-sited and centred chroma are a quarter sample apart: the siting change
// is a filter, not a copy.
TEST(PlanarToPlanar, SitingChangesShiftChromaByAQuarter)
{
    CForcedCpuFeatures plain(0);
    CGuardedPlanar cosited(kYuv420PLayout, 6, 2), centred(kYuv420PCentredLayout, 6, 2),
        back(kYuv420PLayout, 6, 2);
    memset(cosited.image.plane[0], 100, 12);
    const uint8_t chroma[3] = {0, 100, 200};
    memcpy(cosited.image.plane[1], chroma, 3);
    memcpy(cosited.image.plane[2], chroma, 3);
    ConvertPlanarToPlanar(centred.image, kYuv420PCentredLayout, cosited.image, kYuv420PLayout, 6, 2);
    // Each centred sample lies a quarter of the way to the next co-sited one: (3 * 0 + 100 + 2) >>
    // 2 = 25 and (3 * 100 + 200 + 2) >> 2 = 125. The last has no right neighbour and stays 200.
    const uint8_t shifted[3] = {25, 125, 200};
    EXPECT_EQ(memcmp(centred.image.plane[1], shifted, 3), 0);
    ConvertPlanarToPlanar(back.image, kYuv420PLayout, centred.image, kYuv420PCentredLayout, 6, 2);
    // Going back leans on the left neighbour: (25 + 3 * 125 + 2) >> 2 = 100 and (125 + 3 * 200 +
    // 2) >> 2 = 181. The first sample has none and stays 25. The round trip does not restore 0,
    // 100, 200, because each pass filters again.
    const uint8_t returned[3] = {25, 100, 181};
    EXPECT_EQ(memcmp(back.image.plane[1], returned, 3), 0);
}

// The pairs test below uses this table for both source and destination, which makes 7 * 7 = 49
// pairs, including each layout to itself.
const PlanarYuvLayout kPlanarLayouts[] = {kYuv444PLayout,       kYuv422PLayout, kYuv420PLayout,
                                          kYuv411PLayout,       kYuv410PLayout, kYuv422PCentredLayout,
                                          kYuv420PCentredLayout};

// Runs body under the detected features and under MMX alone (so the plain
// chroma filters); the two outputs must be equal, as the filters are exact.
template <class Body>
void ExpectSameWithAndWithoutIntegerSse(Body body, const char* what)
{
    // The body runs twice and must see the same input both times, so callers fill their source
    // before the call and never draw random numbers inside the body.
    std::vector<uint8_t> withSse, withoutSse;
    {
        // The braces end this override before the next one begins, so the two never overlap.
        CForcedCpuFeatures all(g_cpuFeaturesDetected);
        withSse = body();
    }
    {
        // Masking the detected flags, rather than setting kCpuMmx outright, keeps the run from
        // using MMX on a CPU that lacks it.
        CForcedCpuFeatures mmxOnly(g_cpuFeaturesDetected & (kCpuHasCpuid | kCpuMmx));
        withoutSse = body();
    }
    // A failed ASSERT returns from this helper only, so the calling test goes on with its
    // remaining sizes and layouts.
    ASSERT_EQ(withSse, withoutSse) << what;
}

TEST(PlanarYuvFrame, RandomFramesOfEveryLayoutStayInsideTheirPlanes)
{
    // One generator serves all the loops, so a frame's contents depend on the cases before it.
    // Reordering or adding cases changes the later frames even with the same seed.
    std::mt19937 random(sltest::TestSeed());
    const YuvFrameTarget targets[] = {YuvFrameTarget::Rgb555, YuvFrameTarget::Rgb565, YuvFrameTarget::Rgb24,
                                      YuvFrameTarget::Rgb32,  YuvFrameTarget::Uyvy,   YuvFrameTarget::Yuy2};
    // Bytes per pixel, matched to targets by index. A new target needs an entry in both arrays and
    // a higher loop bound.
    const int bytes[] = {2, 2, 3, 4, 2, 2};
    for (const PlanarYuvLayout& layout : kPlanarLayouts) {
        for (int t = 0; t < 6; ++t) {
            // The first element spells out std::pair so that the type of the list can be deduced
            // from it.
            for (auto [width, height] : {std::pair{1, 1}, {5, 3}, {17, 7}, {34, 6}, {67, 9}}) {
                CGuardedPlanar src(layout, width, height);
                src.Fill(random);
                // The size is exact even for odd widths: a 5-pixel Yuy2 row has 10 bytes, two full
                // 4-byte groups and then 2 bytes for the lone last pixel. Writing a whole group
                // there would run past the buffer on the last row.
                size_t dstBytes = static_cast<size_t>(width) * bytes[t] * height;
                ExpectSameWithAndWithoutIntegerSse(
                    [&] {
                        CGuardedBuffer dst(dstBytes);
                        ConvertPlanarYuvFrame(dst.Data(), width * bytes[t], targets[t], src.image, layout,
                                              width, height);
                        // The bytes are copied out while dst is still alive; the guarded buffer
                        // itself goes away when the body returns.
                        return std::vector<uint8_t>(dst.Data(), dst.Data() + dstBytes);
                    },
                    "planar to packed");
            }
        }
    }
}

TEST(PlanarToPlanar, RandomFramesOfEveryPairStayInsideTheirPlanes)
{
    std::mt19937 random(sltest::TestSeed());
    for (const PlanarYuvLayout& from : kPlanarLayouts) {
        for (const PlanarYuvLayout& to : kPlanarLayouts) {
            for (auto [width, height] : {std::pair{1, 1}, {7, 5}, {33, 10}, {67, 13}}) {
                CGuardedPlanar src(from, width, height);
                src.Fill(random);
                ExpectSameWithAndWithoutIntegerSse(
                    [&] {
                        // Each run gets a fresh destination, so the second result cannot pick up
                        // bytes written by the first.
                        CGuardedPlanar dst(to, width, height);
                        ConvertPlanarToPlanar(dst.image, to, src.image, from, width, height);
                        return dst.Bytes();
                    },
                    "planar to planar");
            }
        }
    }
}

TEST(ToPlanarYuvFrame, RandomFramesOfEveryLayoutStayInsideTheirPlanes)
{
    std::mt19937 random(sltest::TestSeed());
    const YuvFrameSource sources[] = {YuvFrameSource::Rgb555, YuvFrameSource::Rgb565, YuvFrameSource::Rgb24,
                                      YuvFrameSource::Rgb32,  YuvFrameSource::Uyvy,   YuvFrameSource::Yuy2};
    const int bytes[] = {2, 2, 3, 4, 2, 2};
    for (int s = 0; s < 6; ++s) {
        for (const PlanarYuvLayout& layout : kPlanarLayouts) {
            for (auto [width, height] : {std::pair{1, 1}, {5, 3}, {18, 7}, {67, 11}}) {
                size_t srcBytes = static_cast<size_t>(width) * bytes[s] * height;
                // Here the packed source is guarded as well, so reading past the end of its last
                // row faults just as writing past a destination plane does.
                CGuardedBuffer src(srcBytes);
                for (size_t i = 0; i < srcBytes; ++i)
                    src.Data()[i] = static_cast<uint8_t>(random());
                ExpectSameWithAndWithoutIntegerSse(
                    [&] {
                        CGuardedPlanar dst(layout, width, height);
                        ConvertToPlanarYuvFrame(dst.image, layout, src.Data(), width * bytes[s], sources[s],
                                                width, height);
                        return dst.Bytes();
                    },
                    "to planar");
            }
        }
    }
}

} // namespace
