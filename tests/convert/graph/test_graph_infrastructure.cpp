// The conversion graph's machinery: row rings, leaves, the builder's stack
// and order flags, and the converters' run loops and rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "convert/conversion_error.h"
#include "convert/graph/graph_builder.h"
#include "convert/graph/growable_array.h"
#include "convert/graph/leaf_nodes.h"
#include "tests/convert/convert_test_support.h"
#include "tests/convert/graph/graph_test_stages.h"
#include "tests/support/test_seed.h"

namespace {

using sl::CConversionError;
using sl::CConversionGraphBuilder;
using sl::ConvertRect;
using sl::ImageDesc;
using sl::PixelFormat;
using sltest::CAddStage;
using sltest::CGuardedImage;

// The filler a guarded image still shows where nothing was written. The rectangle tests expect it
// outside the written area, which is how a stray write inside the image is found.
constexpr uint8_t kJunk = CGuardedImage::kJunk;
constexpr sl::PixelCode kGrey = 0x5044;

// A plane of width x height bytes with a known pattern.
struct TestPlane {
    // Rows lie back to back with no padding, so width is also the pitch.
    int width;
    int height;
    std::vector<uint8_t> bytes;
    TestPlane(int w, int h, uint32_t seed) : width(w), height(h), bytes(static_cast<size_t>(w) * h)
    {
        // The seed fixes the pattern, so a failure can be repeated. Samples stay in 0 to 199,
        // which leaves room for the additions made by the stages here (at most 9) without wrapping
        // a byte.
        std::mt19937 random(seed);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random() % 200);
    }
    uint8_t At(int x, int y) const
    {
        // Rows past either end read the nearest edge row, as the plane source does, so expected
        // values can be worked out with the same row numbers the stages ask for. x is not clamped
        // and must lie inside the row.
        y = std::clamp(y, 0, height - 1);
        return bytes[static_cast<size_t>(y) * width + x];
    }
    // The descriptor borrows the bytes, so the plane must outlive it. Only plane 0 is filled in; a
    // test that passes a planar format adds planes 1 and 2 itself.
    ImageDesc Desc(PixelFormat format = PixelFormat::Grey8)
    {
        ImageDesc desc;
        desc.plane0 = bytes.data();
        desc.width = width;
        desc.height = height;
        desc.pitch0 = width;
        desc.format = format;
        return desc;
    }
};

// Two growth rules show in the numbers. Pushing into a full block of n gives 2n + 1: 0, 1, 3, 7,
// 15. Resize takes the larger of the request and twice the capacity: 40 beats 2 x 15, while 41 is
// below 2 x 40 and gives 80.
TEST(GrowableArray, GrowsByTheRulesAndKeepsItsContents)
{
    sl::CGrowableArray<int> array;
    std::vector<size_t> capacities;
    for (int i = 0; i < 8; ++i) {
        array.Push(i);
        capacities.push_back(array.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 3, 3, 7, 7, 7, 7, 15}));
    array.Resize(40); // larger than twice the capacity
    EXPECT_EQ(array.Capacity(), 40u);
    array.Resize(41);
    EXPECT_EQ(array.Capacity(), 80u);
    array.Resize(2); // never shrinks the block
    EXPECT_EQ(array.Capacity(), 80u);
    // The first two elements have been through several reallocations by now, so these values show
    // that growing carries the contents over.
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 1);
}

// The stage records the number of each row it computes, so the test can tell a row taken from the
// ring from one computed again, and see which rows a jump leaves out.
TEST(PixelNodeRing, ComputesRowsInOrderSkipsWholeRingJumpsAndRefusesRowsItNoLongerHolds)
{
    TestPlane plane(4, 40, 1);
    sl::CPlaneSource source(4, 40, kGrey, 4);
    ImageDesc desc = plane.Desc();
    source.SetPlane(desc.plane0, desc.pitch0, nullptr, 0);
    CAddStage stage(sl::NodeOutput{&source, 0}, 3);
    EXPECT_THROW(stage.GetRow(0, 0), CConversionError); // not prepared
    // The rows wanted are declared before Prepare, and the ring's size is read after it.
    stage.RequestRows(0, 0);
    stage.Prepare();
    const int32_t count = stage.RingCount();
    ASSERT_GE(count, 1);

    // The first request computes exactly the row asked, whatever its number.
    stage.GetRow(5, 0);
    EXPECT_EQ(stage.computed, (std::vector<int32_t>{5}));
    stage.GetRow(7, 0);
    // Row 6 is computed although nobody asked for it: a short step forward fills in the rows
    // between, in order.
    EXPECT_EQ(stage.computed, (std::vector<int32_t>{5, 6, 7}));
    // A row still in the ring is not computed again.
    stage.GetRow(7, 0);
    EXPECT_EQ(stage.computed.size(), 3u);
    // A jump of a whole ring or more computes only the asked row.
    stage.GetRow(7 + count + 5, 0);
    // The target lies more than a whole ring past row 7, so none of the rows between could be of
    // use. The size of 4 on the next line shows that they were left out.
    EXPECT_EQ(stage.computed.back(), 7 + count + 5);
    EXPECT_EQ(stage.computed.size(), 4u);
    // The stage adds 3 to its input. Should this row number lie past the plane's last row, 39,
    // both the source and At give the edge row, so the comparison still holds.
    const uint8_t* row = stage.GetRow(7 + count + 5, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row[i], plane.At(i, 7 + count + 5) + 3);
    // A row behind the window is refused, never read from another slot.
    EXPECT_THROW(stage.GetRow(7 + 5, 0), CConversionError);
    // The row itself is still held, so the output number is the one thing left to refuse.
    EXPECT_THROW(stage.GetRow(7 + count + 5, 1), CConversionError); // no such output
}

TEST(PlaneSource, RowsOutsideThePlaneReadTheNearestEdgeRow)
{
    TestPlane plane(3, 4, 2);
    sl::CPlaneSource source(3, 4, kGrey, 3);
    EXPECT_THROW(source.GetRow(0, 0), CConversionError); // no plane handed over
    ImageDesc desc = plane.Desc();
    source.SetPlane(desc.plane0, desc.pitch0, nullptr, 0);
    struct Case {
        int32_t row;
        int expected;
    };
    // The comparison is of pointers, not of samples: the source hands out the plane's own rows
    // without copying. With a pitch of 3, row 1000 must be the address of row 3, that is bytes +
    // 9.
    for (Case c : {Case{-5, 0}, Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{1000, 3}})
        EXPECT_EQ(source.GetRow(c.row, 0), plane.bytes.data() + 3 * c.expected) << c.row;
    sl::CConstantPlane constant(128, 5, 5, 2, kGrey);
    uint8_t out[6] = {1, 1, 1, 1, 1, 1};
    // A constant plane answers for row 77 like any other. It writes exactly five bytes, so the
    // sixth keeps its 1.
    constant.CopyRow(out, 77);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{128, 128, 128, 128, 128, 1}));
}

// Each operation is tried with one entry fewer than it needs, then with enough. A refusal is an
// exception and must leave the stack as it was, so the checks have to come before anything is
// popped.
TEST(GraphBuilder, StackOperationsOnTooFewEntriesAreRefused)
{
    CConversionGraphBuilder builder;
    EXPECT_THROW(builder.Pop(), CConversionError);
    EXPECT_THROW(builder.Dup(), CConversionError);
    EXPECT_THROW(builder.Peek(0), CConversionError);
    EXPECT_THROW(builder.Finish(), CConversionError);
    builder.AddConstantPlane(1, 4, 4, 4, kGrey);
    EXPECT_THROW(builder.Swap(1), CConversionError);
    EXPECT_THROW(builder.Peek(1), CConversionError);
    EXPECT_THROW(builder.Swap(-1), CConversionError);
    builder.Dup();
    builder.Swap(1);
    EXPECT_EQ(builder.Depth(), 2u);
    // The node would take three inputs while two entries are on the stack.
    EXPECT_THROW(builder.ReplaceInputs(builder.Peek(0).node, 3, 1), CConversionError);
    EXPECT_EQ(builder.Depth(), 2u); // untouched by the refused operation
    builder.Dup();
    builder.Dup();
    EXPECT_THROW(builder.Finish(), CConversionError); // four planes
}

// The order flags by which nodes feed which outputs.
TEST(GraphBuilder, OrderFlagsFollowRowCachedNodesFeedingSeveralOutputs)
{
    // The shapes differ in where a row-cached node is shared. Shared between luma and chroma, it
    // rules out both orders; shared by the two chroma planes alone, it still lets luma go first. A
    // cached node has a limited window, so a second pass over it would ask for rows it has
    // dropped.
    enum Shape { kIndependentPlanes, kSharedByAll, kSharedByTheChromaPlanes, kUncachedSharedSource };
    struct Case {
        Shape shape;
        bool lumaFirst;
        bool planeByPlane;
    };
    for (Case c : {Case{kIndependentPlanes, true, true}, Case{kSharedByAll, false, false},
                   Case{kSharedByTheChromaPlanes, true, false}, Case{kUncachedSharedSource, true, true}}) {
        CConversionGraphBuilder builder;
        switch (c.shape) {
        case kIndependentPlanes:
            // The stack holds Cr, Y, Cb from bottom to top, hence the order 2, 0, 1.
            for (int plane : {2, 0, 1}) {
                builder.AddPlaneSource(plane, 0, 0, 4, 4, kGrey, 4);
                sltest::AddTestStage<CAddStage>(builder, uint8_t{1});
                // Adding the stage does not change the stack. ReplaceInputs does: it takes off one
                // input and puts the stage's one output in its place.
                builder.ReplaceInputs(builder.Node(builder.NodeCount() - 1), 1, 1);
            }
            break;
        case kSharedByAll:
            builder.AddPlaneSource(0, 0, 0, 4, 4, kGrey, 4);
            builder.ReplaceInputs(sltest::AddTestStage<sltest::CSplitStage>(builder), 1, 3);
            break;
        case kSharedByTheChromaPlanes:
            builder.AddPlaneSource(1, 0, 0, 2, 2, kGrey, 2);
            builder.ReplaceInputs(sltest::AddTestStage<CAddStage>(builder, uint8_t{1}), 1, 1);
            builder.AddPlaneSource(0, 0, 0, 4, 4, kGrey, 4);
            // Copies the chroma entry from under luma to the top, so both chroma outputs name the
            // same cached node.
            builder.Push(builder.Peek(1)); // C, Y, C
            break;
        // A plane source keeps no ring and can give any row at any time, so sharing it restricts
        // nothing.
        case kUncachedSharedSource:
            builder.AddPlaneSource(0, 0, 0, 4, 4, kGrey, 4);
            builder.Dup();
            builder.Dup();
            break;
        }
        ASSERT_EQ(builder.Depth(), 3u);
        auto converter = builder.Finish();
        EXPECT_EQ(converter->m_lumaFirstAllowed, c.lumaFirst) << c.shape;
        EXPECT_EQ(converter->m_planeByPlaneAllowed, c.planeByPlane) << c.shape;
        // Finish takes the nodes out of the builder.
        EXPECT_EQ(builder.NodeCount(), 0u);
    }
}

// A 4:2:0 destination with a guarded image per plane. Chroma sizes round up, so 7 x 5 luma has 4 x
// 3 chroma. Desc points into these images, so the target must outlive the descriptor.
struct PlanarTarget {
    int width;
    int height;
    CGuardedImage y;
    CGuardedImage cb;
    CGuardedImage cr;
    PlanarTarget(int w, int h)
        : width(w), height(h), y(w, h), cb((w + 1) / 2, (h + 1) / 2), cr((w + 1) / 2, (h + 1) / 2)
    {
    }
    ImageDesc Desc()
    {
        ImageDesc desc;
        desc.format = PixelFormat::Yuv420P;
        desc.width = width;
        desc.height = height;
        desc.plane0 = y.Data();
        desc.pitch0 = y.Pitch();
        desc.plane1 = cb.Data();
        desc.pitch1 = cb.Pitch();
        desc.plane2 = cr.Data();
        desc.pitch2 = cr.Pitch();
        return desc;
    }
};

// The halving filter of CHalveStage over the plane plus add.
uint8_t Halved(const TestPlane& plane, int add, int x, int y)
{
    // Four equal taps on rows 2y - 1 to 2y + 2, in column 2x. For y = 0 that is rows -1 to 2, and
    // row -1 reads as row 0. Samples 10, 10, 13, 14 sum to 47, and (47 + 2) / 4 gives 12. Adding
    // to each tap raises the result by exactly that amount.
    int sum = 0;
    for (int t = 0; t < 4; ++t)
        sum += plane.At(2 * x, 2 * y - 1 + t) + add;
    return static_cast<uint8_t>((sum + 2) / 4);
}

// One row-cached node feeding the luma plane and two vertically filtered
// chroma paths: the chroma paths pull it rows ahead of the luma plane, and
// its ring must still hold the luma rows (odd sizes: ceil(h / 2) chroma rows).
TEST(PixelConverter, SharedNodeFeedingLumaAndFilteredChromaKeepsEveryRowItsConsumersNeed)
{
    // Odd sizes make the last chroma row or column cover a single luma one, and with 1 x 1 the
    // filter's taps all fall on the same row.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{16, 33}, std::pair{3, 2}}) {
        TestPlane plane(w, h, 3);
        CConversionGraphBuilder builder;
        builder.AddPlaneSource(0, 0, 0, w, h, kGrey, static_cast<size_t>(w));
        builder.ReplaceInputs(sltest::AddTestStage<sltest::CSplitStage>(builder), 1, 3);
        // The split leaves Cr, Y, Cb on the stack. This swap brings Cr to the top to be halved;
        // the second puts it back at the bottom and brings up Cb. Luma stays in the middle,
        // unfiltered.
        builder.Swap(2);
        builder.ReplaceInputs(sltest::AddTestStage<sltest::CHalveStage>(builder), 1, 1);
        builder.Swap(2);
        builder.ReplaceInputs(sltest::AddTestStage<sltest::CHalveStage>(builder), 1, 1);
        auto converter = builder.Finish();
        // With luma first allowed, the loop that advances the three planes together would not be
        // the one under test.
        ASSERT_FALSE(converter->m_lumaFirstAllowed);

        PlanarTarget target(w, h);
        ASSERT_TRUE(converter->ConvertAll(target.Desc(), plane.Desc()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(target.y.Row(y)[x], plane.At(x, y)) << w << "x" << h << " " << x << "," << y;
        for (int y = 0; y < (h + 1) / 2; ++y) {
            for (int x = 0; x < (w + 1) / 2; ++x) {
                ASSERT_EQ(target.cb.Row(y)[x], Halved(plane, 1, x, y)) << w << "x" << h << " " << x << "," << y;
                ASSERT_EQ(target.cr.Row(y)[x], Halved(plane, 2, x, y)) << w << "x" << h << " " << x << "," << y;
            }
        }
        EXPECT_TRUE(target.y.GuardsIntact() && target.cb.GuardsIntact() && target.cr.GuardsIntact());
        // A second conversion resets the rings and gives the same.
        std::vector<uint8_t> first = target.cb.Storage();
        // Without the reset the ring would still stand at the last rows, and row 0 would be
        // refused as behind its window.
        ASSERT_TRUE(converter->ConvertAll(target.Desc(), plane.Desc()));
        EXPECT_EQ(target.cb.Storage(), first);
    }
}

// A chroma node shared by the two chroma planes runs luma first, then the
// chroma planes interleaved.
TEST(PixelConverter, LumaFirstLoopFillsEveryPlane)
{
    const int w = 5, h = 5;
    TestPlane luma(w, h, 4), chroma(3, 3, 5);
    CConversionGraphBuilder builder;
    builder.AddPlaneSource(1, 0, 0, 3, 3, kGrey, 3);
    builder.ReplaceInputs(sltest::AddTestStage<CAddStage>(builder, uint8_t{9}), 1, 1);
    builder.AddPlaneSource(0, 0, 0, w, h, kGrey, w);
    // The two chroma outputs become the same stage output, so Cb and Cr must both equal source
    // plane 1 plus 9.
    builder.Push(builder.Peek(1));
    auto converter = builder.Finish();
    ASSERT_TRUE(converter->m_lumaFirstAllowed);
    ASSERT_FALSE(converter->m_planeByPlaneAllowed);
    ImageDesc src = luma.Desc(PixelFormat::Yuv420P);
    src.plane1 = chroma.bytes.data();
    src.pitch1 = 3;
    src.plane2 = chroma.bytes.data();
    src.pitch2 = 3;
    PlanarTarget target(w, h);
    ASSERT_TRUE(converter->ConvertAll(target.Desc(), src));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(target.cb.Row(y)[x], chroma.At(x, y) + 9);
            EXPECT_EQ(target.cr.Row(y)[x], chroma.At(x, y) + 9);
        }
    // Luma passes straight from its source. Its last row shows that the luma loop ran to the end.
    EXPECT_EQ(std::vector<uint8_t>(target.y.Row(4), target.y.Row(4) + w),
              std::vector<uint8_t>(luma.bytes.end() - w, luma.bytes.end()));
    // A source without the planes the graph reads is refused.
    src.plane1 = nullptr;
    // A missing plane is reported by the return value, not by an exception.
    EXPECT_FALSE(converter->ConvertAll(target.Desc(), src));
}

// Rectangles: only the clipped rectangle is written, from the source's
// origin; rectangles outside the destination or inverted write nothing.
TEST(PixelConverter, RectanglesAreCheckedClippedAndWrittenExactly)
{
    // Right and bottom are exclusive. {2, 1, 9, 6} is 7 x 5 and is cut to the graph's 6 x 4. An
    // empty rectangle is accepted and writes nothing, while an inverted one or one reaching
    // outside the destination is refused.
    struct Case {
        ConvertRect rect;
        bool useRect;
        bool accepted;
        int left, top, width, height; // expected written area
    };
    const int dstW = 9, dstH = 6, graphW = 6, graphH = 4;
    const Case cases[] = {
        {{}, false, true, 0, 0, graphW, graphH},         // whole destination, clipped to the graph
        {{1, 1, 4, 3}, true, true, 1, 1, 3, 2},          // inside
        {{2, 1, 9, 6}, true, true, 2, 1, graphW, graphH}, // larger than the graph's size
        {{3, 3, 3, 5}, true, true, 3, 3, 0, 0},          // empty
        {{-1, 0, 4, 3}, true, false, 0, 0, 0, 0},
        {{0, -2, 4, 3}, true, false, 0, 0, 0, 0},
        {{0, 0, 10, 3}, true, false, 0, 0, 0, 0},
        {{0, 0, 4, 7}, true, false, 0, 0, 0, 0},
        {{4, 0, 3, 3}, true, false, 0, 0, 0, 0},
        {{0, 3, 4, 2}, true, false, 0, 0, 0, 0},
    };
    TestPlane plane(graphW, graphH, 6);
    for (bool exact : {false, true}) {
        CConversionGraphBuilder builder;
        builder.AddPlaneSource(0, 0, 0, graphW, graphH, kGrey, graphW);
        builder.ReplaceInputs(sltest::AddTestStage<CAddStage>(builder, uint8_t{1}, exact), 1, 1);
        auto converter = builder.Finish();
        for (const Case& c : cases) {
            // A fresh image per case, so that pixels written by an earlier case cannot hide a
            // missing or stray write.
            CGuardedImage image(dstW, dstH);
            ImageDesc dst;
            dst.plane0 = image.Data();
            dst.pitch0 = image.Pitch();
            dst.width = dstW;
            dst.height = dstH;
            dst.format = PixelFormat::Grey8;
            EXPECT_EQ(converter->Convert(dst, c.useRect ? &c.rect : nullptr, plane.Desc()), c.accepted);
            for (int y = 0; y < dstH; ++y) {
                for (int x = 0; x < dstW; ++x) {
                    bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                    // The source is read from its own origin wherever the rectangle lies: with
                    // left 2 and top 1, destination (4, 3) shows source (2, 2) plus 1.
                    int expected = inside ? plane.At(x - c.left, y - c.top) + 1 : kJunk;
                    ASSERT_EQ(image.Row(y)[x], expected) << exact << " case " << (&c - cases) << " at " << x << "," << y;
                }
            }
            EXPECT_TRUE(image.GuardsIntact());
        }
    }
}

TEST(SameFormatConverter, CopiesEveryPlaneIntoTheRectangle)
{
    const int w = 7, h = 5;
    TestPlane luma(w, h, 7), cb(4, 3, 8), cr(4, 3, 9);
    ImageDesc src = luma.Desc(PixelFormat::Yuv420P);
    src.plane1 = cb.bytes.data();
    src.pitch1 = 4;
    src.plane2 = cr.bytes.data();
    src.pitch2 = 4;
    PlanarTarget target(w + 4, h + 2);
    sl::CSameFormatConverter converter;
    // A 5 x 3 rectangle, smaller than the 7 x 5 source, so the copy must also be cut on the right
    // and at the bottom.
    ConvertRect rect{2, 2, 2 + 5, 2 + 3};
    ASSERT_TRUE(converter.Convert(target.Desc(), &rect, src));
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 4; ++x) {
            bool inside = x >= 2 && x < 7 && y >= 2 && y < 5;
            ASSERT_EQ(target.y.Row(y)[x], inside ? luma.At(x - 2, y - 2) : kJunk) << x << "," << y;
        }
    // Chroma at (1, 1), ceil(5 / 2) x ceil(3 / 2) samples.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            ASSERT_EQ(target.cb.Row(y)[x], inside ? cb.At(x - 1, y - 1) : kJunk) << x << "," << y;
            ASSERT_EQ(target.cr.Row(y)[x], inside ? cr.At(x - 1, y - 1) : kJunk) << x << "," << y;
        }
    ImageDesc other = target.Desc();
    // Only the format differs from the conversion above that succeeded, so a mismatch of formats
    // is enough for a refusal.
    other.format = PixelFormat::Yuv422P;
    EXPECT_FALSE(converter.Convert(other, nullptr, src));
}

} // namespace
