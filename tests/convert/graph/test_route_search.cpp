// The route search over pairs of formats: exact round trips through the
// layouts that hold the same samples, refusals, the sweep over every pair,
// and the blitter tables' graph entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "convert/blit_image.h"
#include "convert/blitter_table.h"
#include "convert/conversion_error.h"
#include "convert/graph/graph_blit.h"
#include "convert/graph/route_search.h"
#include "platform/simd_flags.h"
#include "tests/convert/graph/format_image.h"
#include "tests/support/test_seed.h"

namespace {

using sl::PixelFormat;
using sltest::CFormatImage;

// Converts src into a fresh guarded image of format dst through the graph;
// false when the graph refuses the pair.
bool ConvertThroughGraph(CFormatImage& src, PixelFormat srcFormat, CFormatImage& dst, PixelFormat dstFormat,
                         int w, int h)
{
    // The two format arguments serve the failure message alone; the converter is chosen from the
    // descriptors. Destination comes first in both CreatePixelConverter and ConvertAll, so
    // swapping d and s would convert the wrong way.
    sl::ImageDesc s = src.Desc(), d = dst.Desc();
    (void)srcFormat;
    (void)dstFormat;
    std::unique_ptr<sl::IPixelConverter> converter;
    try {
        // Building the converter is where a pair can be refused. Just CConversionError counts as a
        // refusal; another exception type would leave the function and fail the test that called
        // it.
        converter = sl::CreatePixelConverter(d, s);
    } catch (const sl::CConversionError&) {
        return false;
    }
    // A converter that was built but fails to run is a test failure, not a refusal, so the result
    // is still true. EXPECT is needed here because an ASSERT macro cannot return from a function
    // with a bool result.
    EXPECT_TRUE(converter->ConvertAll(d, s)) << int(srcFormat) << "->" << int(dstFormat) << " " << w << "x" << h;
    return true;
}

// Planar sources through a layout that holds the same samples, and back.
TEST(RouteSearch, LayoutsHoldingTheSameSamplesRoundTripExactly)
{
    struct Case {
        PixelFormat planar;
        PixelFormat other;
    };
    const Case cases[] = {
        {PixelFormat::Yuv420P, PixelFormat::Nv12},   {PixelFormat::Yuv422P, PixelFormat::Uyvy},
        {PixelFormat::Yuv422P, PixelFormat::Yuy2},   {PixelFormat::Yuv422P, PixelFormat::V210},
        {PixelFormat::Yuv422P, PixelFormat::Yuv422P16}, {PixelFormat::Yuv444P, PixelFormat::PackedYuv32},
    };
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (const Case& c : cases) {
        // 7 x 5, 1 x 1 and 13 x 2 leave an unfinished chroma pair at the row's end. V210 packs six
        // pixels into 16 bytes, so 7 and 13 also leave one pixel in its last group, while 48 fills
        // whole groups.
        for (auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{13, 2}, std::pair{48, 3}}) {
            CFormatImage original(c.planar, w, h), middle(c.other, w, h), back(c.planar, w, h);
            original.FillRandom(random);
            ASSERT_TRUE(ConvertThroughGraph(original, c.planar, middle, c.other, w, h)) << int(c.other);
            ASSERT_TRUE(ConvertThroughGraph(middle, c.other, back, c.planar, w, h)) << int(c.other);
            // Only the two packed 8-bit layouts lose a sample at an odd width. The remaining
            // layouts, V210 among them, must return the original bytes at odd widths too, so they
            // take the exact comparison and skip the looser checks below.
            bool halfPair = (c.other == PixelFormat::Uyvy || c.other == PixelFormat::Yuy2) && w % 2;
            if (!halfPair) {
                EXPECT_EQ(back.Bytes(), original.Bytes()) << int(c.other) << " " << w << "x" << h << " seed " << seed;
                continue;
            }
            // Odd widths of packed 4:2:2 store 2 x width bytes a row: the last
            // pair keeps its Cb and luma; its Cr repeats the pair before (or
            // is neutral for a width of 1).
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(back.Plane(0).Row(y)[x], original.Plane(0).Row(y)[x]) << int(c.other) << " " << x;
            for (int y = 0; y < h; ++y) {
                // Both chroma planes have (w + 1) / 2 columns and, being 4:2:2, the full h rows.
                // For w = 7 that is four columns, the last of which belongs to the lone seventh
                // pixel.
                for (int x = 0; x < (w + 1) / 2; ++x) {
                    ASSERT_EQ(back.Plane(1).Row(y)[x], original.Plane(1).Row(y)[x]) << int(c.other) << " " << x;
                    // With w = 7, w / 2 is 3: columns 0 to 2 return their own Cr and column 3
                    // returns column 2's. With w = 1 there is no pair before the lone pixel, so
                    // column 0 must be 128.
                    int cr = x < w / 2 ? original.Plane(2).Row(y)[x] : x > 0 ? original.Plane(2).Row(y)[x - 1] : 128;
                    ASSERT_EQ(back.Plane(2).Row(y)[x], cr) << int(c.other) << " " << x << " of " << w;
                }
            }
            // A row of 7 pixels owns 14 bytes. A converter that wrote the fourth pair whole would
            // reach 16, which the guard and padding checks on the middle image are there to catch.
            EXPECT_TRUE(middle.GuardsIntact() && middle.PaddingIntact()) << int(c.other);
        }
    }
}

// UYVY and YUY2 differ only in the order within each two bytes, so the swap must also cover the
// half pair at an odd row's end. For w = 7 the last step is i = 12, where Cb and luma in bytes 12
// and 13 change places.
TEST(RouteSearch, PackedPairOrdersSwapEveryPairOfOddWidths)
{
    const int w = 7, h = 2;
    CFormatImage uyvy(PixelFormat::Uyvy, w, h), yuy2(PixelFormat::Yuy2, w, h);
    std::mt19937 random(sltest::TestSeed());
    uyvy.FillRandom(random);
    ASSERT_TRUE(ConvertThroughGraph(uyvy, PixelFormat::Uyvy, yuy2, PixelFormat::Yuy2, w, h));
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < 2 * w; i += 2) {
            EXPECT_EQ(yuy2.Plane(0).Row(r)[i], uyvy.Plane(0).Row(r)[i + 1]) << i;
            EXPECT_EQ(yuy2.Plane(0).Row(r)[i + 1], uyvy.Plane(0).Row(r)[i]) << i;
        }
}

TEST(RouteSearch, GreySourcesGetNeutralChromaAndGreyDestinationsTheLuma)
{
    const int w = 7, h = 5;
    std::mt19937 random(sltest::TestSeed());
    CFormatImage grey(PixelFormat::Grey8, w, h);
    grey.FillRandom(random);
    for (PixelFormat format : {PixelFormat::Yuv422P, PixelFormat::Yuv420P, PixelFormat::Yuv410P, PixelFormat::Nv12}) {
        CFormatImage yuv(format, w, h);
        ASSERT_TRUE(ConvertThroughGraph(grey, PixelFormat::Grey8, yuv, format, w, h)) << int(format);
        // Plane 0 is the luma, so the check starts at plane 1. Going by RowBytes rather than by
        // pixel width lets the same loop cover the separate Cb and Cr planes and the interleaved
        // chroma plane of Nv12.
        for (size_t p = 1; p < yuv.PlaneCount(); ++p)
            for (int r = 0; r < yuv.Plane(p).Rows(); ++r)
                for (int i = 0; i < yuv.RowBytes(p); ++i)
                    ASSERT_EQ(yuv.Plane(p).Row(r)[i], 128) << int(format) << " plane " << p;
        // Grey to YUV and back must be the identity: the luma is carried over unscaled and the
        // chroma is dropped. A range conversion in either direction would show up here as changed
        // bytes.
        CFormatImage back(PixelFormat::Grey8, w, h);
        ASSERT_TRUE(ConvertThroughGraph(yuv, format, back, PixelFormat::Grey8, w, h)) << int(format);
        EXPECT_EQ(back.Bytes(), grey.Bytes()) << int(format);
    }
}

TEST(RouteSearch, PairsAndSizesWithoutARouteAreRefused)
{
    struct Case {
        PixelFormat src;
        PixelFormat dst;
        int w, h;
    };
    // The cases fall into groups: palettes as destinations, None on either side, a number that is
    // no format, a zero or negative size, and a width one past kMaxGraphDimension. The size cases
    // use Yuv420P to Nv12, which converts at valid sizes, so the size alone must cause the
    // refusal.
    const Case cases[] = {
        {PixelFormat::Rgb32, PixelFormat::Pal8, 4, 4},  {PixelFormat::Rgb32, PixelFormat::Pal1, 4, 4},
        {PixelFormat::Yuv420P, PixelFormat::Pal4, 4, 4}, {PixelFormat::None, PixelFormat::Rgb32, 4, 4},
        {PixelFormat::Rgb32, PixelFormat::None, 4, 4},  {PixelFormat::Uyvy, static_cast<PixelFormat>(99), 4, 4},
        {PixelFormat::Yuv420P, PixelFormat::Nv12, 0, 4}, {PixelFormat::Yuv420P, PixelFormat::Nv12, 4, -1},
        {PixelFormat::Yuv420P, PixelFormat::Nv12, sl::kMaxGraphDimension + 1, 1},
    };
    for (const Case& c : cases) {
        // No plane pointer or pitch is set, so the refusal has to come from formats and sizes
        // while the converter is being built.
        sl::ImageDesc s, d;
        s.format = c.src;
        d.format = c.dst;
        s.width = d.width = c.w;
        s.height = d.height = c.h;
        EXPECT_THROW(sl::CreatePixelConverter(d, s), sl::CConversionError) << int(c.src) << "->" << int(c.dst);
    }
    // Equal formats build nothing: the result copies planes.
    for (uint32_t f = 1; f < sl::kPixelFormatCount; ++f) {
        sl::ImageDesc desc;
        desc.format = static_cast<PixelFormat>(f);
        desc.width = desc.height = 3;
        // The dynamic_cast checks the concrete type. A pair of equal formats that went through the
        // route search would give another converter class, hence a null pointer and a failure.
        auto converter = sl::CreatePixelConverter(desc, desc);
        EXPECT_NE(dynamic_cast<sl::CSameFormatConverter*>(converter.get()), nullptr) << f;
    }
}

// Layout routes into layouts no format has, and rules the table lacks, end
// in a refusal instead of looping.
TEST(RouteSearch, LayoutRoutesWithoutARuleAreRefused)
{
    struct Case {
        sl::PixelCode code;
        uint32_t targetLayout;
    };
    const Case cases[] = {
        {0x7044, 5}, {0x7044, 10}, {0x7044, 11}, {0x7044, 14}, {0x7044, 21}, {0x3049, 13}, {0x3049, 63},
        {0x5044, 9}, // one grey plane cannot become 32-bit pixels
    };
    for (const Case& c : cases) {
        // A fresh builder for each case keeps whatever a route added before it threw out of the
        // next case.
        sl::CConversionGraphBuilder builder;
        builder.AddPlaneSource(0, 0, 0, 4, 2, c.code, 16);
        EXPECT_THROW(sl::AddLayoutRoute(builder, c.code, sl::WithLayout(c.code, c.targetLayout), 4, 2),
                     sl::CConversionError)
            << c.code << " to " << c.targetLayout;
    }
}

// Every pair at 7x5 and 1x1: the search ends (a converter or a refusal),
// and a converter writes exactly the destination's rows, the same bytes
// with and without SIMD forms.
TEST(RouteSearch, SweepOverEveryPairEndsAndWritesOnlyTheDestination)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    int built = 0, refused = 0;
    for (auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}}) {
        for (uint32_t s = 1; s < sl::kPixelFormatCount; ++s) {
            for (uint32_t d = 1; d < sl::kPixelFormatCount; ++d) {
                auto srcFormat = static_cast<PixelFormat>(s);
                auto dstFormat = static_cast<PixelFormat>(d);
                CFormatImage src(srcFormat, w, h);
                // The source is filled once, outside the pass loop, so both passes convert the
                // same samples and their results can be compared.
                src.FillRandom(random);
                // A pair refused in the first pass leaves both vectors empty, and they compare
                // equal below. A pair built in the first pass but refused in the second leaves
                // just one filled and fails, so the SIMD flags must not change which pairs have a
                // route.
                std::vector<uint8_t> results[2];
                for (int pass = 0; pass < 2; ++pass) {
                    // The forced flags have to be alive while the converter is created as well as
                    // while it runs, so this object is declared before ConvertThroughGraph and
                    // lasts to the end of the pass.
                    sltest::CForcedSimdFlags flags(pass == 0 ? 0 : 0xFF);
                    CFormatImage dst(dstFormat, w, h);
                    if (!ConvertThroughGraph(src, srcFormat, dst, dstFormat, w, h)) {
                        ++refused;
                        break;
                    }
                    ++built;
                    EXPECT_TRUE(dst.GuardsIntact()) << s << "->" << d << " " << w << "x" << h;
                    EXPECT_TRUE(dst.PaddingIntact()) << s << "->" << d << " " << w << "x" << h;
                    results[pass] = dst.Bytes();
                }
                EXPECT_EQ(results[0], results[1]) << s << "->" << d << " " << w << "x" << h << " seed " << seed;
            }
        }
    }
    // The two counters have different units. A pair accepted at both sizes adds four to built, one
    // for each pass and size; a pair refused at both adds two to refused, because the break skips
    // the second pass.
    printf("graph sweep: %d conversions built, %d pairs refused\n", built, refused);
}

TEST(GraphBlitterEntries, PairsTheGraphBuildsWithoutADirectKernelUseIt)
{
    for (const sl::BlitterTable& table : {sl::BuildPlainBlitterTable(), sl::BuildMmxBlitterTable()}) {
        // Find returns a function pointer, so comparing addresses tells a graph entry from a
        // direct kernel, and a null pointer means that the table has nothing for the pair.
        EXPECT_EQ(table.Find(PixelFormat::Yuv420P, PixelFormat::Nv12), &sl::ConvertWithGraph);
        EXPECT_EQ(table.Find(PixelFormat::Yuv422P, PixelFormat::V210), &sl::ConvertWithGraph);
        EXPECT_EQ(table.Find(PixelFormat::Rgb32, PixelFormat::Pal4), nullptr);
        // Direct kernels replace the graph where they exist.
        EXPECT_NE(table.Find(PixelFormat::Yuv411P, PixelFormat::Yuv420P), &sl::ConvertWithGraph);
        EXPECT_NE(table.Find(PixelFormat::Rgb24, PixelFormat::Rgb32), &sl::ConvertWithGraph);
    }
}

// A destination narrower and shorter than the source: the graph is built at
// the overlap, so nothing past the destination's rows is written.
TEST(GraphBlitterEntries, ANarrowerDestinationGetsOnlyTheOverlap)
{
    std::mt19937 random(sltest::TestSeed());
    // The 9 x 5 conversion is the reference for the 5 x 3 one. Yuv420P to Nv12 moves samples
    // without blending them, so the small result must equal the top left part of the large one.
    CFormatImage src(PixelFormat::Yuv420P, 9, 5), wide(PixelFormat::Nv12, 9, 5), narrow(PixelFormat::Nv12, 5, 3);
    src.FillRandom(random);
    ASSERT_TRUE(sl::BlitImage(wide.Desc(), src.Desc()));
    ASSERT_TRUE(sl::BlitImage(narrow.Desc(), src.Desc()));
    EXPECT_TRUE(narrow.GuardsIntact() && narrow.PaddingIntact());
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::vector<uint8_t>(narrow.Plane(0).Row(r), narrow.Plane(0).Row(r) + 5),
                  std::vector<uint8_t>(wide.Plane(0).Row(r), wide.Plane(0).Row(r) + 5));
    // Chroma dimensions round up: 5 x 3 pixels need three Cb/Cr pairs in two rows, which is 6
    // bytes a row. The third pair serves the fifth column alone and must still be written.
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(std::vector<uint8_t>(narrow.Plane(1).Row(r), narrow.Plane(1).Row(r) + 6),
                  std::vector<uint8_t>(wide.Plane(1).Row(r), wide.Plane(1).Row(r) + 6));
}

} // namespace
