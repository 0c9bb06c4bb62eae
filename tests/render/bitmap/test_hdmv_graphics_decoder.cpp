/*
 * Builds presentation graphics streams with a segment writer, feeds them to the decoder as media
 * samples, and checks the compositions, times and pixels that come out. The builders at the top
 * make two sorts of display set, one that shows the same 80 x 20 test image at chosen places and
 * one with no objects, which ends what is on screen. Feed wraps the bytes in a fake sample, and
 * the expected picture is computed from the same image function that was encoded. Order matters in
 * the tests: a composition gets its stop time only when a later one is decoded, and asking for a
 * position can drop compositions that are over.
 */
#include "render/bitmap/hdmv_graphics_decoder.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/bitmap/fake_media_sample.h"
#include "tests/render/bitmap/pgs_segment_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/test_seed.h"

namespace sl {
namespace {

using test::CFakeMediaSample;
using test::CPgsWriter;
using test::CTestPicture;

// Ten million units to a second, the 100 ns reference time of DirectShow samples.
constexpr int64_t kSecond = 10000000;
// Entry 1 is opaque white and entry 2 opaque black, the two values the test image uses beside 0.
// Entry 3 never occurs in the image; it is a strong colour that lets DrawingRules tell which
// conversion matrix was used.
const std::vector<test::PgsPaletteEntry> kPalette = {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255},
                                                     {3, 63, 102, 240, 255}};

// Makes palette indices 0 to 2, with 0 in blocks up to four pixels wide that shift from row to
// row, so rows mix runs with single pixels and a displaced row or column is noticed. At (0, 0) the
// sum 0 / 4 + 0 divides by 3 and gives 0; at (0, 1) the value is 1 + 1 % 2 = 2.
std::vector<uint8_t> Image(int32_t width, int32_t height)
{
    std::vector<uint8_t> image(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 4 + y) % 3 == 0 ? 0 : 1 + (x + y) % 2);
    return image;
}

// A display set showing objects (id, x, y) of 80 x 20 pixels each on a
// 1920 x 1080 video.
CPgsWriter ShowSet(const std::vector<test::PgsObjectPlacement>& objects, uint8_t state = 0x80,
                   size_t fragmentBytes = 0)
{
    CPgsWriter w;
    w.Composition(1920, 1080, 1, state, 0, objects);
    w.Window(0, 0, 1920, 1080);
    w.Palette(0, kPalette);
    // Each placement gets its own object segments with the same picture, so the ids must differ if
    // two objects are to be defined.
    for (const auto& o : objects)
        w.Object(o.objectId, Image(80, 20), 80, 20, fragmentBytes);
    w.End();
    return w;
}

// A composition without objects in a normal state (0x00). It adds nothing to show, but its time
// closes the composition before it.
CPgsWriter ClearSet()
{
    CPgsWriter w;
    w.Composition(1920, 1080, 2, 0x00, 0, {});
    w.Window(0, 0, 1920, 1080);
    w.End();
    return w;
}

// Callers pass a start of -1 for samples that only continue earlier data; the time of the set then
// comes from the sample that began it.
HRESULT Feed(CHdmvGraphicsDecoder& decoder, const std::vector<uint8_t>& bytes, int64_t start)
{
    CFakeMediaSample sample(bytes, start, start + 1);
    return decoder.DecodeSample(&sample);
}

// Compares the full 80 x 20 area, including the index 0 pixels that must stay clear. The ASSERT
// leaves only this helper, so the calling test goes on after a mismatch.
void ExpectImageAt(const CTestPicture& picture, int32_t left, int32_t top)
{
    const std::vector<uint8_t> image = Image(80, 20);
    const uint32_t colors[3] = {kClearPicturePixel, test::OpaquePicturePixel(0xFFFFFF), test::OpaquePicturePixel(0)};
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 80; ++x)
            ASSERT_EQ(picture.At(left + x, top + y), colors[image[static_cast<size_t>(y) * 80 + x]])
                << x << "," << y;
}

TEST(HdmvGraphicsDecoder, CompositionShowsUntilTheNextOne)
{
    CHdmvGraphicsDecoder decoder;
    EXPECT_EQ(Feed(decoder, ShowSet({{5, 100, 900}}).Bytes(), 10 * kSecond), S_OK);
    // Drawable at once, with an open end.
    ASSERT_EQ(decoder.Compositions().size(), 1u);
    EXPECT_EQ(decoder.Compositions().front().stop, kBitmapOpenEnd);
    EXPECT_EQ(Feed(decoder, ClearSet().Bytes(), 20 * kSecond), S_OK);
    // Time 0 lies before the composition starts, and the position found is that of the first one
    // still to come. Position 0 marks the end of the list, which is why it has no start time.
    const BitmapPosition position = decoder.PositionAtTime(0, 24.0);
    EXPECT_EQ(decoder.SegmentStartTime(position), 10 * kSecond);
    EXPECT_EQ(decoder.SegmentStopTime(position), 20 * kSecond);
    EXPECT_EQ(decoder.NextPosition(position), 0u);
    EXPECT_EQ(decoder.SegmentStartTime(0), kBitmapNoTime);

    CTestPicture picture(1920, 1080);
    RECT drawn = {};
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, 15 * kSecond, &drawn), S_OK);
    ExpectImageAt(picture, 100, 900);
    // The drawn rectangle is the object's place plus its size: 100 + 80 = 180 and 900 + 20 = 920.
    const RECT expected = {100, 900, 180, 920};
    EXPECT_TRUE(EqualRect(&drawn, &expected));
    CTestPicture after(1920, 1080);
    RECT untouched = {7, 7, 7, 7};
    // The stop time is exclusive, so at exactly 20 s nothing is drawn. The odd values in the
    // rectangle show that it is left alone when the result is S_FALSE.
    EXPECT_EQ(decoder.DrawFrame(after.buffer, 20 * kSecond, &untouched), S_FALSE);
    EXPECT_EQ(untouched.left, 7);
    EXPECT_EQ(after.PaintedCount(), 0);
    // Over: dropped by the next PositionAtTime.
    EXPECT_EQ(decoder.PositionAtTime(21 * kSecond, 24.0), 0u);
}

TEST(HdmvGraphicsDecoder, TwoObjectsAreBothShownAndCloseAtTheNextComposition)
{
    CHdmvGraphicsDecoder decoder;
    Feed(decoder, ShowSet({{1, 100, 100}, {2, 600, 900}}).Bytes(), 10 * kSecond);
    Feed(decoder, ClearSet().Bytes(), 20 * kSecond);
    Feed(decoder, ShowSet({{1, 300, 300}}, 0x80).Bytes(), 30 * kSecond);
    // Three sets give two compositions, since the empty one is not stored. The first must stop at
    // 20 s, where the empty set came, and not at 30 s.
    ASSERT_EQ(decoder.Compositions().size(), 2u);
    EXPECT_EQ(decoder.Compositions().front().stop, 20 * kSecond);
    CTestPicture picture(1920, 1080);
    RECT drawn = {};
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, 10 * kSecond, &drawn), S_OK);
    ExpectImageAt(picture, 100, 100);
    ExpectImageAt(picture, 600, 900);
    // One rectangle encloses both objects: left and top come from the first, right 600 + 80 and
    // bottom 900 + 20 from the second.
    const RECT both = {100, 100, 680, 920};
    EXPECT_TRUE(EqualRect(&drawn, &both));
    picture.Clear();
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, 25 * kSecond, &drawn), S_FALSE);
}

TEST(HdmvGraphicsDecoder, FragmentsAcrossSamples)
{
    const CPgsWriter set = ShowSet({{5, 10, 10}}, 0x80, 200);
    CHdmvGraphicsDecoder decoder;
    // One segment per sample, the first carrying the time; then the bytes
    // of the whole set again, cut at odd places.
    bool first = true;
    for (const auto& segment : set.segments) {
        Feed(decoder, segment, first ? kSecond : -1);
        first = false;
    }
    ASSERT_EQ(decoder.Compositions().size(), 1u);
    const CBitmapObject& object = *decoder.Compositions().front().objects.front();
    const std::vector<uint8_t> rle = test::EncodePgsRuns(Image(80, 20), 80, 20);
    // The joined fragments must equal the encoder's output byte for byte, with no fragment header
    // left between them, and the announced capacity must be filled exactly.
    ASSERT_EQ(object.RleFilled(), static_cast<int32_t>(rle.size()));
    EXPECT_EQ(object.RleCapacity(), static_cast<int32_t>(rle.size()));
    EXPECT_TRUE(std::equal(rle.begin(), rle.end(), object.RleData()));

    CHdmvGraphicsDecoder cut;
    const std::vector<uint8_t> bytes = set.Bytes();
    // Seven-byte pieces do not line up with the segments, so the type and length bytes at the head
    // of a segment can themselves be split between two samples.
    for (size_t at = 0; at < bytes.size(); at += 7) {
        const size_t n = std::min<size_t>(7, bytes.size() - at);
        Feed(cut, {bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + n)},
             at == 0 ? kSecond : -1);
    }
    CTestPicture picture(1920, 1080);
    EXPECT_EQ(cut.DrawFrame(picture.buffer, kSecond, nullptr), S_OK);
    ExpectImageAt(picture, 10, 10);
}

TEST(HdmvGraphicsDecoder, PaletteUpdateKeepsTheObjectAndEpochStartForgetsIt)
{
    CHdmvGraphicsDecoder decoder;
    Feed(decoder, ShowSet({{5, 10, 10}}).Bytes(), kSecond);
    // A fade step: the same object, a palette with half-transparent white.
    CPgsWriter fade;
    // This set carries no object segment, so it can be drawn only if object 5 is kept from the set
    // before.
    fade.Composition(1920, 1080, 2, 0x00, 0, {{5, 10, 10}}, true);
    fade.Palette(0, {{1, 235, 128, 128, 128}}, 1);
    fade.End();
    Feed(decoder, fade.Bytes(), 2 * kSecond);
    ASSERT_EQ(decoder.Compositions().size(), 2u);
    CTestPicture picture(1920, 1080);
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, 2 * kSecond, nullptr), S_OK);
    // Image(1,1) is index 1: half-transparent white now; index 2 keeps its colour.
    EXPECT_EQ(picture.At(11, 11) >> 24, 127u);
    EXPECT_EQ(picture.At(10, 11), test::OpaquePicturePixel(0));
    // Epoch start without the object: nothing to show.
    CPgsWriter epoch;
    epoch.Composition(1920, 1080, 3, 0x80, 0, {{5, 10, 10}});
    epoch.Palette(0, kPalette);
    epoch.End();
    Feed(decoder, epoch.Bytes(), 3 * kSecond);
    // The count stays at two because the new composition has no object to show, yet its time still
    // closes the fade step at 3 s.
    EXPECT_EQ(decoder.Compositions().size(), 2u);
    EXPECT_EQ(decoder.Compositions().back().stop, 3 * kSecond);
}

TEST(HdmvGraphicsDecoder, DrawingRules)
{
    CHdmvGraphicsDecoder decoder;
    Feed(decoder, ShowSet({{5, 1850, 1000}}).Bytes(), kSecond);
    CTestPicture picture(1920, 1080);
    // 1850 + 80 passes the right edge: not drawn at all.
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, kSecond, nullptr), S_FALSE);
    EXPECT_EQ(picture.PaintedCount(), 0);

    // HD video: the palette is converted with the BT.709 matrix.
    CHdmvGraphicsDecoder hd;
    Feed(hd, ShowSet({{5, 0, 0}}).Bytes(), kSecond);
    const CBitmapObject& object = *hd.Compositions().front().objects.front();
    EXPECT_EQ(object.Palette()[3], ConvertYcbcrToArgb({3, 63, 102, 240, 255}, true));
    EXPECT_EQ(object.Palette()[0], 0u); // never defined: transparent

    SIZE maximum = {}, canvas = {};
    // Starts away from zero so that the check below proves the call wrote the corner.
    POINT topLeft = {5, 5};
    const BitmapPosition position = hd.PositionAtTime(0, 24.0);
    EXPECT_EQ(hd.GetPictureGeometry(position, &maximum, &canvas, &topLeft), S_OK);
    EXPECT_EQ(maximum.cx, 1920);
    EXPECT_EQ(canvas.cy, 1080);
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(hd.GetPictureGeometry(0, &maximum, &canvas, &topLeft), E_INVALIDARG);
    // A video size of 0 x 0 in the composition gives no usable geometry, even though the object
    // itself is complete.
    CPgsWriter zero;
    zero.Composition(0, 0, 1, 0x80, 0, {{5, 0, 0}});
    zero.Palette(0, kPalette);
    zero.Object(5, Image(80, 20), 80, 20);
    zero.End();
    CHdmvGraphicsDecoder zeroDecoder;
    Feed(zeroDecoder, zero.Bytes(), kSecond);
    EXPECT_EQ(zeroDecoder.GetPictureGeometry(zeroDecoder.PositionAtTime(0, 24.0), &maximum, &canvas, &topLeft),
              E_INVALIDARG);
}

TEST(HdmvGraphicsDecoder, SampleHandling)
{
    CHdmvGraphicsDecoder decoder;
    EXPECT_EQ(decoder.DecodeSample(nullptr), E_POINTER);
    // An unknown segment type refuses the sample.
    EXPECT_EQ(Feed(decoder, {0x19, 0x00, 0x00}, kSecond), VFW_E_SAMPLE_REJECTED);
    CFakeMediaSample failing(ShowSet({{5, 0, 0}}).Bytes(), kSecond);
    failing.failPointer = true;
    EXPECT_EQ(decoder.DecodeSample(&failing), E_FAIL);
    // Reset drops a half-gathered segment: the next set parses cleanly.
    const std::vector<uint8_t> bytes = ShowSet({{5, 0, 0}}).Bytes();
    Feed(decoder, {bytes.begin(), bytes.begin() + 30}, kSecond);
    decoder.Reset();
    EXPECT_EQ(Feed(decoder, bytes, 5 * kSecond), S_OK);
    ASSERT_EQ(decoder.Compositions().size(), 1u);
    // The time must be that of the second feed; 1 s here would mean that the start of the dropped
    // data had survived the reset.
    EXPECT_EQ(decoder.Compositions().front().start, 5 * kSecond);
}

TEST(HdmvGraphicsDecoder, ShortAndLyingLengths)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> segment;
    };
    // Each entry is a type byte, a two-byte length with the high byte first, and exactly that many
    // bytes of payload. The framing therefore holds and only the content is too short or out of
    // place, so the decoder can step over it and the sample still returns S_OK.
    const Case cases[] = {
        {"object segment of 3 bytes", {0x15, 0x00, 0x03, 0x00, 0x05, 0x00}},
        {"first fragment shorter than its header", {0x15, 0x00, 0x08, 0x00, 0x05, 0x00, 0xC0, 0, 0, 9, 0}},
        {"data length below the size fields", {0x15, 0x00, 0x0B, 0x00, 0x05, 0x00, 0xC0, 0, 0, 2, 0, 80, 0, 20}},
        {"palette of one byte", {0x14, 0x00, 0x01, 0x00}},
        {"composition of 4 bytes", {0x16, 0x00, 0x04, 0x07, 0x80, 0x04, 0x38}},
        {"fragment without a first one", {0x15, 0x00, 0x06, 0x00, 0x09, 0x00, 0x40, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHdmvGraphicsDecoder decoder;
        CPgsWriter w;
        w.Composition(1920, 1080, 1, 0x80, 0, {{5, 0, 0}});
        w.Palette(0, kPalette);
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.insert(bytes.end(), c.segment.begin(), c.segment.end());
        // An end segment of length zero closes the set. Object 5 was placed but never properly
        // defined, so there is nothing to draw.
        bytes.insert(bytes.end(), {0x80, 0x00, 0x00});
        EXPECT_EQ(Feed(decoder, bytes, kSecond), S_OK);
        CTestPicture picture(1920, 1080);
        EXPECT_EQ(decoder.DrawFrame(picture.buffer, kSecond, nullptr), S_FALSE);
    }
    // A lost last fragment: only the bytes received are drawn, the rest of
    // the announced capacity is never read.
    CPgsWriter w = ShowSet({{5, 0, 0}}, 0x80, 100);
    // The final segment is the end of the set and has to stay, so the one before it is removed.
    w.segments.erase(w.segments.end() - 2); // the last fragment
    CHdmvGraphicsDecoder decoder;
    Feed(decoder, w.Bytes(), kSecond);
    ASSERT_EQ(decoder.Compositions().size(), 1u);
    const CBitmapObject& object = *decoder.Compositions().front().objects.front();
    EXPECT_LT(object.RleFilled(), object.RleCapacity());
    CTestPicture picture(1920, 1080);
    decoder.DrawFrame(picture.buffer, kSecond, nullptr);
    // The last pixel of the image has index 1 and would be white if its data had arrived: 79 / 4 +
    // 19 = 38 is not a multiple of 3, and (79 + 19) % 2 is 0.
    EXPECT_EQ(picture.At(79, 19), kClearPicturePixel);
}

// Has no expectations on results: it passes if decoding and drawing get through the damaged data
// without a crash or a report from a memory checker.
TEST(HdmvGraphicsDecoder, HostileStreamsNeverOverrun)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes = ShowSet({{5, 10, 10}, {6, 500, 500}}, 0x80, 150).Bytes();
    CTestPicture picture(1920, 1080);
    // Cuts the stream after each possible byte. The empty set that follows may then be taken as
    // the rest of an unfinished segment.
    for (size_t length = 1; length <= bytes.size(); ++length) {
        CHdmvGraphicsDecoder decoder;
        Feed(decoder, {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)}, kSecond);
        Feed(decoder, ClearSet().Bytes(), 2 * kSecond);
        decoder.DrawFrame(picture.buffer, kSecond, nullptr);
    }
    // One decoder serves all rounds, so damaged state left by one round meets the data of the
    // next; it is reset only when a sample is refused.
    CHdmvGraphicsDecoder decoder;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = bytes;
        // The bound is drawn anew at each check, so a round makes between one and six writes, and
        // the draws made here are part of the sequence a seed repeats.
        for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i)
            bad[random() % bad.size()] = static_cast<uint8_t>(random());
        if (FAILED(Feed(decoder, bad, round * kSecond)))
            decoder.Reset();
        picture.Clear();
        decoder.DrawFrame(picture.buffer, round * kSecond, nullptr);
        // Asking for a time five seconds back lets compositions that are over be dropped while the
        // rounds go on.
        decoder.PositionAtTime((round - 5) * kSecond, 24.0);
    }
}

} // namespace
} // namespace sl
