// The fuzz driver's guarded frame: a changed guard byte (above, below or
// beside the content) is found, and at its exact offset; a changed content
// byte is not a find; Reset restores every guard byte and clears the content
// that the last draw reported touching, or all of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fuzz/guarded_frame.h"

namespace {

using slfuzz::CGuardedFrame;
using slfuzz::kGuardByte;
using slfuzz::kGuardRows;
using slfuzz::kRowPaddingBytes;

constexpr int64_t kPageBytes = 4096;

// Offsets count from buffer.bits, the first content byte, so everything in front of the content is
// negative.
struct FrameLayout {
    int64_t pitch;
    int64_t contentBytes;
    int64_t height;
    int64_t firstGuard; // offset of the first guard byte (the page's lead), negative
    int64_t endOfBlock; // offset just past the last guard byte
};

// The layout a frame promises, worked out here on its own: the block ends at
// the page that follows it, and the lead of its first page is guard bytes too.
FrameLayout LayoutOf(const CGuardedFrame& frame)
{
    FrameLayout layout;
    layout.pitch = frame.buffer.pitch;
    layout.contentBytes = int64_t(frame.buffer.width) * 4;
    layout.height = frame.buffer.height;
    const int64_t blockBytes = layout.pitch * (layout.height + 2 * kGuardRows);
    // Rounding the block up to whole pages leaves the lead: 10000 bytes round up to 12288, a lead
    // of 2288, while an exact multiple of 4096 has none.
    const int64_t lead = (blockBytes + kPageBytes - 1) / kPageBytes * kPageBytes - blockBytes;
    // The lead lies in front of the upper guard rows, so it pushes the first guard byte further
    // below zero.
    layout.firstGuard = -kGuardRows * layout.pitch - lead;
    layout.endOfBlock = (layout.height + kGuardRows) * layout.pitch;
    return layout;
}

bool IsContent(const FrameLayout& layout, int64_t offset)
{
    // The test for a negative offset must come first: the remainder of a negative number is zero
    // or negative in C++ and would pass the last comparison. In a 1x1 frame only offsets 0 to 3
    // are content.
    return offset >= 0 && offset < layout.height * layout.pitch && offset % layout.pitch < layout.contentBytes;
}

std::string Describe(const CGuardedFrame& frame, int64_t offset)
{
    return std::to_string(frame.buffer.width) + "x" + std::to_string(frame.buffer.height) + " frame, byte " +
           std::to_string(offset);
}

TEST(GuardedFrame, ReportsTheExactOffsetOfEachNamedGuardByte)
{
    for (auto [width, height] : {std::pair{384, 288}, std::pair{40, 24}, std::pair{160, 90}, std::pair{1, 1}}) {
        CGuardedFrame frame(width, height);
        ASSERT_TRUE(frame.Valid());
        const FrameLayout layout = LayoutOf(frame);
        // These are the edges of each guard area, where a check that starts late or stops early
        // would miss a byte.
        std::vector<std::pair<const char*, int64_t>> positions = {
            {"first byte of the page", layout.firstGuard},
            {"first byte of the guard rows above", -kGuardRows * layout.pitch},
            {"last byte of the guard rows above", -1},
            {"byte just past the last pixel", (layout.height - 1) * layout.pitch + layout.contentBytes},
            {"first byte of the guard rows below", layout.height * layout.pitch},
            {"last byte of the guard rows below", layout.endOfBlock - 1},
        };
        // Every row's padding is probed at its first byte and at byte kRowPaddingBytes - 1 after
        // the pixels, so a check that skips a row fails here.
        for (int64_t y = 0; y < layout.height; ++y) {
            positions.push_back({"a row's padding start", y * layout.pitch + layout.contentBytes});
            positions.push_back({"a row's padding end", y * layout.pitch + layout.contentBytes + kRowPaddingBytes - 1});
        }
        for (const auto& [name, offset] : positions) {
            // Zero is a plain overwrite; the other two values differ from the guard byte in just
            // the top or the bottom bit, so a comparison that ignores part of the byte is caught.
            for (uint8_t value : {uint8_t(0), uint8_t(kGuardByte ^ 0x80), uint8_t(kGuardByte ^ 0x01)}) {
                // Without this the damage of the previous round would remain, and an earlier
                // offset could be reported in place of the new one.
                frame.Reset();
                frame.buffer.bits[offset] = value;
                EXPECT_EQ(frame.FirstDamagedGuard(), offset) << name << ", " << Describe(frame, offset);
            }
        }
    }
}

TEST(GuardedFrame, EveryGuardByteOfSmallFramesIsCheckedAndNoContentByte)
{
    // Every byte of the block, so that no word or area boundary escapes.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}, std::pair{5, 1}, std::pair{7, 4}}) {
        CGuardedFrame frame(width, height);
        ASSERT_TRUE(frame.Valid());
        const FrameLayout layout = LayoutOf(frame);
        frame.Reset();
        for (int64_t offset = layout.firstGuard; offset < layout.endOfBlock; ++offset) {
            uint8_t& byte = frame.buffer.bits[offset];
            const uint8_t kept = byte;
            // Flipping a bit changes the byte whatever it held, which a fixed value could not
            // promise for both guard and content bytes.
            byte = static_cast<uint8_t>(kept ^ 0x10);
            const int64_t expected = IsContent(layout, offset) ? -1 : offset;
            ASSERT_EQ(frame.FirstDamagedGuard(), expected) << Describe(frame, offset);
            // Putting the old value back leaves exactly one changed byte per round without a Reset
            // of the whole frame each time.
            byte = kept;
        }
    }
}

TEST(GuardedFrame, TheFirstOfSeveralDamagedBytesIsReported)
{
    CGuardedFrame frame(384, 288);
    ASSERT_TRUE(frame.Valid());
    const FrameLayout layout = LayoutOf(frame);
    frame.Reset();
    // The later offset, in the guard rows below, is written first and the earlier one, in row 17's
    // padding, second. The answer must therefore follow position and not the order of writing. The
    // neighbour at earlier + 1 checks that the first of two adjacent bytes is named.
    const int64_t later = layout.height * layout.pitch + 3;
    const int64_t earlier = 17 * layout.pitch + layout.contentBytes + 5;
    frame.buffer.bits[later] = 0;
    frame.buffer.bits[earlier] = 0;
    frame.buffer.bits[earlier + 1] = 0;
    EXPECT_EQ(frame.FirstDamagedGuard(), earlier);
}

TEST(GuardedFrame, ResetRestoresTheGuardsAndClearsTheContent)
{
    CGuardedFrame frame(40, 24);
    ASSERT_TRUE(frame.Valid());
    const FrameLayout layout = LayoutOf(frame);
    frame.Reset();
    // The low byte of the offset gives a varied pattern over guards and content alike. No drawn
    // area is noted, so the next Reset has to clear the whole content.
    for (int64_t offset = layout.firstGuard; offset < layout.endOfBlock; ++offset)
        frame.buffer.bits[offset] = static_cast<uint8_t>(offset);
    frame.Reset();
    EXPECT_EQ(frame.FirstDamagedGuard(), -1);
    for (int64_t offset = layout.firstGuard; offset < layout.endOfBlock; ++offset) {
        const uint8_t byte = frame.buffer.bits[offset];
        if (IsContent(layout, offset)) {
            // Picks the pixel's byte in little-endian order: offset 6 has remainder 2, so the
            // shift is 16 and the third-lowest byte is expected. This relies on rows starting at
            // multiples of four.
            const int shift = static_cast<int>(offset % 4) * 8;
            ASSERT_EQ(byte, uint8_t(sl::kClearPicturePixel >> shift)) << Describe(frame, offset);
        } else {
            ASSERT_EQ(byte, kGuardByte) << Describe(frame, offset);
        }
    }
}

// Fills every content byte with junk (a draw that touched everything).
void Scribble(CGuardedFrame& frame)
{
    // The fill stops at width * 4, so the padding stays intact and a later guard check can still
    // expect -1.
    for (int32_t y = 0; y < frame.buffer.height; ++y)
        std::memset(frame.buffer.bits + size_t(y) * frame.buffer.pitch, 0x3C, size_t(frame.buffer.width) * 4);
}

bool PixelIsClear(const CGuardedFrame& frame, int32_t x, int32_t y)
{
    uint32_t pixel;
    // Copying the bytes reads the pixel without a cast from a byte pointer to a wider type.
    std::memcpy(&pixel, frame.buffer.bits + size_t(y) * frame.buffer.pitch + size_t(x) * 4, sizeof pixel);
    return pixel == sl::kClearPicturePixel;
}

TEST(GuardedFrame, ResetClearsTheReportedAreaClippedToTheContent)
{
    struct Case {
        const char* name;
        RECT reported;
        RECT cleared;
    };
    // Each reported area is paired with what is left after clipping to 40x24: {38, 20, 90, 99}
    // becomes {38, 20, 40, 24}, 2 x 4 pixels. An empty {} means that no pixel may be cleared.
    const Case cases[] = {
        {"inside", {3, 2, 9, 7}, {3, 2, 9, 7}},
        {"one pixel", {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"the whole frame", {0, 0, 40, 24}, {0, 0, 40, 24}},
        {"over every edge", {-50, -30, 400, 300}, {0, 0, 40, 24}},
        {"over the top left", {-5, -5, 4, 3}, {0, 0, 4, 3}},
        {"over the bottom right", {38, 20, 90, 99}, {38, 20, 40, 24}},
        {"beside the frame", {50, 0, 60, 10}, {}},
        {"empty", {5, 5, 5, 9}, {}},
        {"inverted", {9, 9, 3, 3}, {}},
    };
    CGuardedFrame frame(40, 24);
    ASSERT_TRUE(frame.Valid());
    for (const Case& c : cases) {
        // The first Reset gives a known start, Scribble dirties all the content, and the second
        // Reset may then clear only the area noted between them.
        frame.Reset();
        Scribble(frame);
        frame.NoteDrawnArea(c.reported);
        frame.Reset();
        EXPECT_EQ(frame.FirstDamagedGuard(), -1) << c.name;
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const POINT at = {x, y};
                // PtInRect takes in the left and top edges but not the right and bottom ones, so
                // {0, 0, 1, 1} is one pixel. The comparison works both ways: pixels inside must be
                // clear, and those outside must still hold the junk.
                ASSERT_EQ(PixelIsClear(frame, x, y), bool(PtInRect(&c.cleared, at))) << c.name << " " << x << "," << y;
            }
        }
        // A draw that reports nothing: the next Reset clears every pixel.
        Scribble(frame);
        // The area noted earlier must not carry over to this Reset; if it did, junk outside it
        // would survive.
        frame.Reset();
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_TRUE(PixelIsClear(frame, x, y)) << c.name << ", then unreported, " << x << "," << y;
        }
    }
}

} // namespace
