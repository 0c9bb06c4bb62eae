/*
 * Builds DVB subtitle segments in memory, feeds them to a CDvbSubtitleDecoder as media samples and
 * checks the pages it keeps and the pixels it draws. A display set names regions, a CLUT and
 * object data; the decoder turns it into a page with a start and a stop, and a later set ends that
 * page. DisplaySet and CodeImage define the standard picture, and ExpectObjectDrawn computes the
 * same image again to check it. The later tests turn to split, damaged and oversized input, where
 * the decoder must report or drop data without reading past it.
 */
#include "render/bitmap/dvb_subtitle_decoder.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/bitmap/dvb_segment_writer.h"
#include "tests/render/bitmap/fake_media_sample.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/test_seed.h"

namespace sl {
namespace {

using test::CDvbWriter;
using test::CFakeMediaSample;
using test::CTestPicture;

constexpr int64_t kSecond = 10000000;

// Opaque white and opaque pure red in video levels (BT.601).
const CDvbWriter::ClutEntry kWhite = {1, 7, 235, 128, 128, 0};
// The fields are entry number, depth flags, Y, Cr, Cb and transparency. Flags 7 define the entry
// for all three CLUT depths, so these colours hold whatever the depth of the region.
const CDvbWriter::ClutEntry kRed = {2, 7, 81, 240, 90, 0};

// Blocks of 5 x 3 pixels that cycle through codes 0, 1 and 2: (5, 0) gives 1, (10, 0) gives 2 and
// (5, 3) gives (1 + 1) % 3 = 2. A shift by a pixel or a swap of the fields therefore shows up in
// the comparison.
std::vector<uint8_t> CodeImage(int32_t width, int32_t height)
{
    std::vector<uint8_t> codes(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            codes[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 5 + y / 3) % 3);
    return codes;
}

// A display set: one region (id 1, 60 x 20, 8-bit, CLUT 1) at (100, 500)
// with object 7 placed at (5, 2).
CDvbWriter DisplaySet(uint8_t state, int bits = 8, uint8_t depth = 3)
{
    // The state decides how the page starts: 1 and 2 open a new one, 0 updates the page on screen.
    // The pixel coding of the object (bits) is set apart from the depth of the region, so a 4-bit
    // object can go into an 8-bit region.
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(state, {{1, 100, 500}});
    w.RegionComposition(1, 60, 20, depth, 1, {{7, 5, 2}});
    w.ClutDefinition(1, {kWhite, kRed});
    w.ObjectData(7, CodeImage(40, 10), 40, 10, bits);
    w.EndOfDisplaySet();
    w.EndMarker();
    return w;
}

// A page composition without regions: it ends the open page at its own time and adds no page to
// the list.
CDvbWriter ClearingSet()
{
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(0, {});
    w.EndOfDisplaySet();
    w.EndMarker();
    return w;
}

// The sample's stop is only one unit after its start, so a page that lasts longer got its end from
// a time-out or from a later set.
HRESULT Feed(CDvbSubtitleDecoder& decoder, const CDvbWriter& w, int64_t start)
{
    CFakeMediaSample sample(w.bytes, start, start + 1);
    return decoder.DecodeSample(&sample);
}

// The code image drawn at (105, 502) with the CLUT above.
void ExpectObjectDrawn(const CTestPicture& picture)
{
    const std::vector<uint8_t> codes = CodeImage(40, 10);
    // The last colour is a filler that is not compared: code 2 is red, and its conversion from
    // video levels may be off by a few steps, so it is checked by range below.
    const uint32_t colors[3] = {kClearPicturePixel, test::OpaquePicturePixel(0xFFFFFF), 0};
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const uint8_t code = codes[static_cast<size_t>(y) * 40 + x];
            const uint32_t pixel = picture.At(105 + x, 502 + y);
            if (code == 2) {
                ASSERT_GE(pixel >> 16 & 0xFF, 250u) << x << "," << y; // red
                ASSERT_LE(pixel >> 8 & 0xFF, 3u) << x << "," << y;
            } else {
                ASSERT_EQ(pixel, colors[code]) << x << "," << y;
            }
        }
    }
    // This pixel lies inside the region, which starts at x = 100, but left of the object, so the
    // region's background must stay clear.
    EXPECT_EQ(picture.At(104, 502), kClearPicturePixel);
}

TEST(DvbSubtitleDecoder, PageShowsFromItsCompositionUntilTheNext)
{
    for (uint8_t state : {1, 2}) {
        SCOPED_TRACE(state == 1 ? "acquisition point" : "mode change");
        CDvbSubtitleDecoder decoder;
        EXPECT_EQ(Feed(decoder, DisplaySet(state), 1 * kSecond), S_OK);
        // Drawable at once, with an open end.
        ASSERT_EQ(decoder.Pages().size(), 1u);
        EXPECT_EQ(decoder.Pages().front().stop, kBitmapOpenEnd);
        EXPECT_EQ(Feed(decoder, ClearingSet(), 3 * kSecond), S_OK);
        // Time 0 lies before the page, so this also checks that the lookup returns the next page
        // to come and not just one that is showing.
        const BitmapPosition position = decoder.PositionAtTime(0, 25.0);
        ASSERT_NE(position, 0u);
        EXPECT_EQ(decoder.SegmentStartTime(position), 1 * kSecond);
        EXPECT_EQ(decoder.SegmentStopTime(position), 3 * kSecond);
        EXPECT_EQ(decoder.NextPosition(position), 0u);

        CTestPicture picture(720, 576);
        RECT drawn = {};
        EXPECT_EQ(decoder.DrawFrame(picture.buffer, 2 * kSecond, &drawn), S_OK);
        ExpectObjectDrawn(picture);
        // The drawn area is the whole region and not just the object in it: 100 + 60 = 160 and 500
        // + 20 = 520.
        const RECT region = {100, 500, 160, 520};
        EXPECT_TRUE(EqualRect(&drawn, &region));

        CTestPicture later(720, 576);
        RECT untouched = {1, 2, 3, 4};
        // The stop time is exclusive: at exactly 3 s nothing is drawn and the caller's rectangle
        // keeps its values.
        EXPECT_EQ(decoder.DrawFrame(later.buffer, 3 * kSecond, &untouched), S_FALSE);
        EXPECT_EQ(untouched.left, 1);
        EXPECT_EQ(later.PaintedCount(), 0);
    }
}

// An acquisition point repeats the full page, and each one starts a new page here even if the
// content is the same. Starts at 1, 2 and 5 s give the pages 1 to 2, 2 to 5 and 5 to open.
TEST(DvbSubtitleDecoder, EverySetAnAcquisitionPoint)
{
    CDvbSubtitleDecoder decoder;
    Feed(decoder, DisplaySet(1), 1 * kSecond);
    Feed(decoder, DisplaySet(1), 2 * kSecond);
    Feed(decoder, DisplaySet(1), 5 * kSecond);
    ASSERT_EQ(decoder.Pages().size(), 3u);
    auto it = decoder.Pages().begin();
    EXPECT_EQ(it->start, 1 * kSecond);
    EXPECT_EQ(it->stop, 2 * kSecond);
    ++it;
    EXPECT_EQ(it->stop, 5 * kSecond);
    ++it;
    EXPECT_EQ(it->stop, kBitmapOpenEnd);
    // PositionAtTime drops the pages that are over.
    const BitmapPosition position = decoder.PositionAtTime(3 * kSecond, 25.0);
    // At 3 s the page from 1 to 2 s is over and goes, which leaves two; the page from 2 s is the
    // one showing.
    EXPECT_EQ(decoder.SegmentStartTime(position), 2 * kSecond);
    EXPECT_EQ(decoder.Pages().size(), 2u);
}

// The time-out counts seconds from the start of the page, so a start at 10 s and a time-out of 4
// give a stop at 14 s. The earlier of time-out and next page wins.
TEST(DvbSubtitleDecoder, TimeOutEndsTheLastPage)
{
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(2, {{1, 0, 0}}, 4);
    w.RegionComposition(1, 40, 10, 3, 1, {{7, 0, 0}});
    w.ObjectData(7, CodeImage(40, 10), 40, 10, 8);
    w.EndOfDisplaySet();
    CDvbSubtitleDecoder decoder;
    Feed(decoder, w, 10 * kSecond);
    ASSERT_EQ(decoder.Pages().size(), 1u);
    EXPECT_EQ(decoder.Pages().front().stop, 14 * kSecond);
    // A next page earlier than the time-out cuts it.
    Feed(decoder, ClearingSet(), 12 * kSecond);
    EXPECT_EQ(decoder.Pages().front().stop, 12 * kSecond);
}

// An update takes over the regions and objects of the page before it and changes just what it
// sends. It must work on a copy of its own: the first page is drawn after the update has arrived
// and still has to show white.
TEST(DvbSubtitleDecoder, NormalCaseUpdatesThePageOnScreen)
{
    CDvbSubtitleDecoder decoder;
    Feed(decoder, DisplaySet(2), 1 * kSecond);
    // The update sends only a new CLUT: white becomes red.
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(0, {{1, 100, 500}});
    w.ClutDefinition(1, {{1, 7, 81, 240, 90, 0}}, 1);
    w.EndOfDisplaySet();
    Feed(decoder, w, 2 * kSecond);
    ASSERT_EQ(decoder.Pages().size(), 2u);
    CTestPicture before(720, 576), after(720, 576);
    decoder.DrawFrame(before.buffer, 1 * kSecond, nullptr);
    decoder.DrawFrame(after.buffer, 2 * kSecond, nullptr);
    ExpectObjectDrawn(before);
    // Code 1 pixel (x 5, y 0 of the object) is now red; code 0 stays clear.
    EXPECT_EQ(after.At(110, 502) >> 8 & 0xFF, 0u);
    EXPECT_GE(after.At(110, 502) >> 16 & 0xFF, 250u);
    EXPECT_EQ(after.At(105, 502), kClearPicturePixel);
}

// An update needs a page to build on, and a page needs a time. In both cases the segments that
// follow must be skipped as well, or they would change a page they do not belong to.
TEST(DvbSubtitleDecoder, SegmentsOfAPageWithoutBaseAreIgnored)
{
    CDvbSubtitleDecoder decoder;
    // Normal case with nothing on screen yet: its region and object are dropped.
    Feed(decoder, DisplaySet(0), 1 * kSecond);
    EXPECT_TRUE(decoder.Pages().empty());
    // A page without a time is dropped too, and does not touch the open page.
    Feed(decoder, DisplaySet(2), 2 * kSecond);
    // This sample has no start time and its data has no PTS, so the decoder cannot place the page.
    CFakeMediaSample untimed(DisplaySet(2).bytes);
    decoder.DecodeSample(&untimed);
    ASSERT_EQ(decoder.Pages().size(), 1u);
    CTestPicture picture(720, 576);
    // The page from 2 s is still open, so 3 s draws it in full.
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, 3 * kSecond, nullptr), S_OK);
    ExpectObjectDrawn(picture);
}

// A CLUT id holds separate tables per depth, and the depth of the region picks the table. Code 1
// therefore shows white in regions 1 and 2 and red in region 3, although all three name CLUT 1.
TEST(DvbSubtitleDecoder, ClutsAreSharedByIdAndPickedByDepth)
{
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(2, {{1, 0, 0}, {2, 0, 100}, {3, 0, 200}});
    // Regions 1 and 2 share CLUT 1 (8-bit); region 3 is 4-bit with the same CLUT.
    w.RegionComposition(1, 40, 10, 3, 1, {{7, 0, 0}});
    w.RegionComposition(2, 40, 10, 3, 1, {{7, 0, 0}});
    w.RegionComposition(3, 40, 10, 2, 1, {{8, 0, 0}});
    // Entry 1: white in the 8-bit family, red in the 4-bit one; entry 255 green (full 8-bit CLUT).
    w.ClutDefinition(1, {{1, 1, 235, 128, 128, 0}, {1, 2, 81, 240, 90, 0}, {255, 1, 145, 34, 54, 0}});
    std::vector<uint8_t> codes(40 * 10, 1);
    // One pixel with the highest code checks that the 8-bit table has all 256 entries.
    codes[0] = 255;
    w.ObjectData(7, codes, 40, 10, 8);
    std::vector<uint8_t> codes4(40 * 10, 1);
    w.ObjectData(8, codes4, 40, 10, 4);
    w.EndOfDisplaySet();
    CDvbSubtitleDecoder decoder;
    Feed(decoder, w, 1 * kSecond);
    CTestPicture picture(720, 576);
    ASSERT_EQ(decoder.DrawFrame(picture.buffer, 1 * kSecond, nullptr), S_OK);
    EXPECT_EQ(picture.At(5, 5), test::OpaquePicturePixel(0xFFFFFF));
    EXPECT_EQ(picture.At(5, 105), test::OpaquePicturePixel(0xFFFFFF));
    EXPECT_EQ(picture.At(0, 0) >> 8 & 0xFF, 255u); // entry 255: green
    EXPECT_LE(picture.At(0, 0) >> 16 & 0xFF, 2u);
    EXPECT_GE(picture.At(5, 205) >> 16 & 0xFF, 250u); // 4-bit family: red
    EXPECT_LE(picture.At(5, 205) >> 8 & 0xFF, 3u);
}

TEST(DvbSubtitleDecoder, ClutEntryDetails)
{
    // Y = 0 is transparent; transparency 0x80 gives opacity 0x7F; entries
    // not defined keep the default CLUT (8-bit entry 0xFF is opaque 50 % grey).
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(2, {{1, 0, 0}});
    // The region has two lines but the object fills just the first, which is the line checked
    // below.
    w.RegionComposition(1, 10, 2, 3, 1, {{7, 0, 0}});
    w.ClutDefinition(1, {{1, 1, 0, 128, 128, 0}, {2, 1, 235, 128, 128, 0x80}});
    w.ObjectData(7, {1, 2, 0xFF, 1, 2, 0xFF, 1, 2, 0xFF, 1}, 10, 1, 8);
    w.EndOfDisplaySet();
    CDvbSubtitleDecoder decoder;
    Feed(decoder, w, 0);
    CTestPicture picture(16, 4);
    decoder.DrawFrame(picture.buffer, 0, nullptr);
    // Code 1 was sent with transparency 0, so it is its Y of 0 alone that makes it clear.
    EXPECT_EQ(picture.At(0, 0), kClearPicturePixel);
    EXPECT_EQ(picture.At(1, 0) >> 24, 0x80u); // half covered: inverted alpha 255 - 0x7F
    EXPECT_EQ(picture.At(2, 0), test::OpaquePicturePixel(0x808080));
}

TEST(DvbSubtitleDecoder, SamplesAndBuffering)
{
    const CDvbWriter set = DisplaySet(2);
    {
        SCOPED_TRACE("a segment split across two samples");
        CDvbSubtitleDecoder decoder;
        // The cut falls inside a segment. The first call keeps the rest and returns S_FALSE for
        // more data wanted; the page takes the time of the first sample, as the second has none.
        const size_t half = set.bytes.size() / 2;
        CFakeMediaSample first({set.bytes.begin(), set.bytes.begin() + static_cast<ptrdiff_t>(half)}, kSecond);
        CFakeMediaSample second({set.bytes.begin() + static_cast<ptrdiff_t>(half), set.bytes.end()});
        EXPECT_EQ(decoder.DecodeSample(&first), S_FALSE);
        EXPECT_EQ(decoder.DecodeSample(&second), S_OK);
        ASSERT_EQ(decoder.Pages().size(), 1u);
        EXPECT_EQ(decoder.Pages().front().start, kSecond);
    }
    {
        SCOPED_TRACE("a header split after 3 bytes");
        CDvbSubtitleDecoder decoder;
        // Five bytes are the two leading data bytes and three of the six header bytes, so not even
        // the segment length is known yet.
        std::vector<uint8_t> head(set.bytes.begin(), set.bytes.begin() + 5);
        CFakeMediaSample first(head, kSecond);
        CFakeMediaSample second({set.bytes.begin() + 5, set.bytes.end()});
        EXPECT_EQ(decoder.DecodeSample(&first), S_FALSE);
        EXPECT_EQ(decoder.DecodeSample(&second), S_OK);
        EXPECT_EQ(decoder.Pages().size(), 1u);
    }
    {
        SCOPED_TRACE("a restart drops the incomplete segment");
        CDvbSubtitleDecoder decoder;
        // The next sample begins with the data identifier again. The 40 bytes kept from this one
        // must go, or the new data would be read as the rest of an old segment; the page then
        // starts at 2 s.
        CFakeMediaSample first({set.bytes.begin(), set.bytes.begin() + 40}, kSecond);
        EXPECT_EQ(decoder.DecodeSample(&first), S_FALSE);
        EXPECT_EQ(Feed(decoder, set, 2 * kSecond), S_OK);
        ASSERT_EQ(decoder.Pages().size(), 1u);
        EXPECT_EQ(decoder.Pages().front().start, 2 * kSecond);
    }
    {
        SCOPED_TRACE("segments starting at the sync byte");
        CDvbSubtitleDecoder decoder;
        // Skips the two bytes before the first sync byte, as some sources deliver the segments
        // without them.
        CFakeMediaSample stripped({set.bytes.begin() + 2, set.bytes.end()}, kSecond);
        EXPECT_EQ(decoder.DecodeSample(&stripped), S_OK);
        EXPECT_EQ(decoder.Pages().size(), 1u);
    }
    {
        SCOPED_TRACE("data without a start is dropped");
        CDvbSubtitleDecoder decoder;
        CFakeMediaSample junk({0x01, 0x02, 0x03}, kSecond);
        EXPECT_EQ(decoder.DecodeSample(&junk), S_OK);
        // The temporary vector lives until the end of the whole expression, so its pointer is
        // valid during the call.
        EXPECT_EQ(decoder.AppendSampleData(junk.GetSize() ? std::vector<uint8_t>{5, 6}.data() : nullptr, 2), 1);
    }
    {
        SCOPED_TRACE("more than the buffer limit");
        CDvbSubtitleDecoder decoder;
        Feed(decoder, set, kSecond);
        // A segment announcing 65535 bytes that never come.
        std::vector<uint8_t> big = {0x20, 0x00, 0x0F, 0x13, 0x00, 0x01, 0xFF, 0xFF};
        // 60000 bytes are still kept as an unfinished segment. Another 30000 would make 90000,
        // which is over the limit: the call fails and the page decoded earlier is dropped too.
        big.resize(60000, 0x55);
        CFakeMediaSample first(big, 2 * kSecond);
        EXPECT_EQ(decoder.DecodeSample(&first), S_FALSE);
        std::vector<uint8_t> more(30000, 0x55);
        CFakeMediaSample second(more);
        EXPECT_EQ(decoder.DecodeSample(&second), E_INVALIDARG);
        EXPECT_TRUE(decoder.Pages().empty());
    }
    {
        SCOPED_TRACE("sample errors");
        CDvbSubtitleDecoder decoder;
        EXPECT_EQ(decoder.DecodeSample(nullptr), E_POINTER);
        // An error from the sample itself is passed on to the caller.
        CFakeMediaSample failing(set.bytes, kSecond);
        failing.failPointer = true;
        EXPECT_EQ(decoder.DecodeSample(&failing), E_FAIL);
        CFakeMediaSample negative(set.bytes, kSecond);
        // A negative length counts as an empty sample: no error and no page.
        negative.actualLengthOverride = -5;
        EXPECT_EQ(decoder.DecodeSample(&negative), S_OK);
        EXPECT_TRUE(decoder.Pages().empty());
    }
}

TEST(DvbSubtitleDecoder, PesHeaderTimes)
{
    const CDvbWriter set = DisplaySet(2);
    {
        SCOPED_TRACE("the PTS gives the time; media times are ignored");
        CDvbSubtitleDecoder decoder;
        // The PTS runs at 90 kHz, so 270000 ticks are 3 s.
        CFakeMediaSample sample(test::PesPacket(set.bytes, 90000 * 3)); // no sample time
        EXPECT_EQ(decoder.DecodeSample(&sample), S_OK);
        ASSERT_EQ(decoder.Pages().size(), 1u);
        EXPECT_EQ(decoder.Pages().front().start, 3 * kSecond);
    }
    {
        SCOPED_TRACE("the sample time wins over the PTS");
        CDvbSubtitleDecoder decoder;
        CFakeMediaSample sample(test::PesPacket(set.bytes, 90000 * 3), 7 * kSecond);
        decoder.DecodeSample(&sample);
        ASSERT_EQ(decoder.Pages().size(), 1u);
        EXPECT_EQ(decoder.Pages().front().start, 7 * kSecond);
    }
    struct Bad {
        const char* name;
        size_t byte;
        uint8_t value;
    };
    // Each case damages one byte of a valid PES header. Byte 6 must begin with the bits 10, and
    // 0x41 begins with 01; byte 8 holds the length of the optional header; the PTS starts at byte
    // 9.
    const Bad bads[] = {
        {"marker bits 10 missing", 6, 0x41},
        {"PTS prefix wrong", 9, 0x11},
        {"PTS marker bit clear", 11, 0x00},
        {"header length past the packet", 8, 0xF0},
    };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.name);
        std::vector<uint8_t> packet = test::PesPacket(set.bytes, 90000);
        packet[bad.byte] = bad.value;
        // The header now claims 240 bytes, so the packet is cut to 40 to make sure that they run
        // past its end.
        if (bad.byte == 8)
            packet.resize(40);
        CDvbSubtitleDecoder decoder;
        CFakeMediaSample sample(packet);
        EXPECT_EQ(decoder.DecodeSample(&sample), E_FAIL);
    }
    CDvbSubtitleDecoder decoder;
    // Start code and stream id are there, but the packet ends within its length field.
    CFakeMediaSample tiny({0x00, 0x00, 0x01, 0xBD, 0x00});
    EXPECT_EQ(decoder.DecodeSample(&tiny), E_FAIL);
}

TEST(DvbSubtitleDecoder, DisplayDefinitionAndGeometry)
{
    CDvbWriter w;
    w.DataIdentifier();
    w.DisplayDefinition(1920, 1080);
    w.PageComposition(2, {{1, 200, 1000}});
    w.RegionComposition(1, 40, 10, 3, 1, {{7, 0, 0}});
    w.ClutDefinition(1, {kWhite, kRed});
    w.ObjectData(7, CodeImage(40, 10), 40, 10, 8);
    w.EndOfDisplaySet();
    CDvbSubtitleDecoder decoder;
    SIZE maximum = {}, canvas = {};
    POINT topLeft = {1, 1};
    // Without a page or a display definition the canvas is the standard 720 x 576. The corner
    // starts at (1, 1) so that the check for 0 further down proves it was written.
    EXPECT_EQ(decoder.GetPictureGeometry(0, &maximum, &canvas, &topLeft), S_OK);
    EXPECT_EQ(canvas.cx, 720);
    EXPECT_EQ(canvas.cy, 576);
    Feed(decoder, w, kSecond);
    const BitmapPosition position = decoder.PositionAtTime(kSecond, 25.0);
    EXPECT_EQ(decoder.GetPictureGeometry(position, &maximum, &canvas, &topLeft), S_OK);
    // The whole display: a subtitle at line 1000 must fit the picture.
    EXPECT_EQ(maximum.cx, 1920);
    EXPECT_EQ(maximum.cy, 1080);
    EXPECT_EQ(canvas.cx, 1920);
    EXPECT_EQ(canvas.cy, 1080);
    EXPECT_EQ(topLeft.x, 0);
    CTestPicture picture(1920, 1080);
    RECT drawn = {};
    EXPECT_EQ(decoder.DrawFrame(picture.buffer, kSecond, &drawn), S_OK);
    // The object starts at x = 200, and column 5 of its first line has code 1, which is white.
    EXPECT_EQ(picture.At(205, 1000), test::OpaquePicturePixel(0xFFFFFF));
    // A smaller target clips the drawn area.
    CTestPicture small(220, 1005);
    EXPECT_EQ(decoder.DrawFrame(small.buffer, kSecond, &drawn), S_OK);
    // The region would reach 240 x 1010; the target ends at 220 x 1005.
    const RECT clipped = {200, 1000, 220, 1005};
    EXPECT_TRUE(EqualRect(&drawn, &clipped));
}

// Mainly a test for memory errors: most results are ignored, as damaged data may or may not give a
// page. What counts is that decoding and drawing come to an end without touching memory outside
// their buffers.
TEST(DvbSubtitleDecoder, HostileStreamsNeverOverrun)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const CDvbWriter set = DisplaySet(2);
    CTestPicture picture(720, 576);
    // Every truncation, each in a fresh decoder, then drawn.
    for (size_t length = 1; length <= set.bytes.size(); ++length) {
        // A fresh decoder per length, so that bytes left from a shorter cut cannot complete the
        // next one.
        CDvbSubtitleDecoder decoder;
        CFakeMediaSample sample({set.bytes.begin(), set.bytes.begin() + static_cast<ptrdiff_t>(length)}, kSecond);
        decoder.DecodeSample(&sample);
        Feed(decoder, ClearingSet(), 2 * kSecond);
        decoder.DrawFrame(picture.buffer, kSecond, nullptr);
    }
    // Random corruption of segment bodies and lengths.
    CDvbSubtitleDecoder decoder;
    // One decoder lives through all rounds, so leftovers of a damaged set meet the next one. Times
    // rise by a second per round.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = DisplaySet(static_cast<uint8_t>(random() % 3), random() % 2 ? 8 : 4).bytes;
        // The limit is drawn again at each test of the condition, so one to six bytes change. The
        // first two bytes stay intact, so that the sample is still taken as subtitle data and the
        // damage reaches the segments.
        for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i)
            bytes[2 + random() % (bytes.size() - 2)] = static_cast<uint8_t>(random());
        CFakeMediaSample sample(bytes, round * kSecond);
        decoder.DecodeSample(&sample);
        picture.Clear();
        decoder.DrawFrame(picture.buffer, round * kSecond, nullptr);
        // Drops the pages that ended more than ten seconds back, so the list does not grow over
        // 3000 rounds.
        decoder.PositionAtTime(round * kSecond - 10 * kSecond, 25.0);
    }
    // Object field lengths past the data.
    CDvbWriter w;
    w.DataIdentifier();
    w.PageComposition(2, {{1, 0, 0}});
    // The region is far larger than the data for it, so pixels made up from beyond the segment
    // would have room to appear and would raise the count below.
    w.RegionComposition(1, 700, 500, 3, 1, {{7, 0, 0}});
    w.Segment(0x13, {0x00, 0x07, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x05, 0x05});
    w.EndOfDisplaySet();
    CDvbSubtitleDecoder fields;
    Feed(fields, w, 0);
    picture.Clear();
    EXPECT_EQ(fields.DrawFrame(picture.buffer, 0, nullptr), S_OK);
    EXPECT_EQ(picture.PaintedCount(), 2 * 2); // both fields: the 3 bytes there, two pixels each
}

} // namespace
} // namespace sl
