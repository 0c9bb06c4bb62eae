// A watched subtitle file drawn into caller frames, and reread when the file
// is written.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/subtitle_file_loaders.h"
#include "tests/hosts/host_test_script.h"
#include "tests/support/test_paths.h"

namespace {

using sl::PictureBuffer;

// Times are counted in 100 ns units, so 2 * kSecondRt is 20000000 and falls inside a cue that runs
// from 1 s to 5 s.
constexpr int64_t kSecondRt = 10000000;
// Differs from the 0x40 fill of the pixels, so the two regions can be told apart.
constexpr uint8_t kGuardByte = 0xA5;
// An overrun is noticed only within this many bytes after the last row.
constexpr size_t kGuardBytes = 64;

using sltest::ScriptWithCue;

// A host frame of one layout, filled with a grey, with guard bytes after it.
struct HostFrame {
    // For a 64 x 36 ARGB frame the pitch is 256, so pixels holds 256 * 36 = 9216 picture bytes and
    // then 64 guard bytes.
    HostFrame(sl::PictureBufferType type, int width, int height) : width(width), height(height)
    {
        buffer.type = type;
        // Any type other than RGB24 and YUY2 counts as four bytes per pixel. A 320 pixel row takes
        // 960 bytes in RGB24, 640 in YUY2 and 1280 otherwise.
        int bytesPerPixel = type == sl::PictureBufferRgb24 ? 3 : type == sl::PictureBufferYuy2 ? 2 : 4;
        buffer.bitsPerPixel = bytesPerPixel * 8;
        buffer.pitch = width * bytesPerPixel;
        // The whole vector gets the guard value first; the next step overwrites all but the last
        // kGuardBytes with the grey.
        pixels.assign(size_t(buffer.pitch) * height + kGuardBytes, kGuardByte);
        std::fill(pixels.begin(), pixels.end() - kGuardBytes, uint8_t(0x40));
    }
    // Sets size and pointer afresh on each call, because rendering may leave a negative height in
    // the buffer. The result refers to the member, so a caller can read there what the renderer
    // changed.
    PictureBuffer& Describe()
    {
        buffer.width = width;
        buffer.height = height;
        buffer.bits = pixels.data();
        return buffer;
    }
    // Compares with the fill value, so a draw that wrote nothing but 0x40 would count as no draw.
    // Guard bytes are left out and have their own check.
    bool Touched() const
    {
        return std::any_of(pixels.begin(), pixels.end() - kGuardBytes, [](uint8_t b) { return b != 0x40; });
    }
    bool GuardsIntact() const
    {
        return std::all_of(pixels.end() - kGuardBytes, pixels.end(), [](uint8_t b) { return b == kGuardByte; });
    }
    // The size as constructed, always positive here; buffer.height may come back negated from a
    // render.
    int width, height;
    PictureBuffer buffer;
    std::vector<uint8_t> pixels;
};

// The using declaration makes HasContent callable from the tests through this type.
struct WatchedText : sl::CTextSubtitleFileLoader {
    explicit WatchedText(const std::wstring& path) : sl::CTextSubtitleFileLoader(path, 0.0f, DEFAULT_CHARSET) {}
    using sl::CWatchedSubtitleFile::HasContent;
};

struct WatchedBitmap : sl::CBitmapIndexFileLoader {
    explicit WatchedBitmap(const std::wstring& path) : sl::CBitmapIndexFileLoader(path) {}
    using sl::CWatchedSubtitleFile::HasContent;
};

// Covers four ways to have nothing loaded: no path, a text file that is missing, one that holds no
// subtitles, and a missing index file.
TEST(WatchedSubtitleFile, NothingLoadedLeavesFramesAlone)
{
    sltest::CScratchFolder folder;
    WatchedText empty(L"");
    WatchedText missing(folder.File(L"missing.ass"));
    WatchedText unreadable(folder.Write(L"garbage.ass", "\x01\x02 not subtitles"));
    WatchedBitmap noIndex(folder.File(L"missing.idx"));
    for (sl::CWatchedSubtitleFile* file :
         std::initializer_list<sl::CWatchedSubtitleFile*>{&empty, &missing, &unreadable, &noIndex}) {
        // A new frame for each loader, so that a draw by one is not blamed on the next.
        HostFrame frame(sl::PictureBufferArgb32, 64, 36);
        EXPECT_FALSE(file->RenderToFrame(&frame.Describe(), 2 * kSecondRt));
        EXPECT_FALSE(frame.Touched());
        // A path that could not be loaded is not kept as the watched one; it reads back as empty,
        // just as when none was given.
        EXPECT_EQ(file->GetWatchedPath(), L"");
    }
    EXPECT_FALSE(empty.HasContent());
    EXPECT_FALSE(noIndex.HasContent());
}

// One loader serves all three layouts in turn, at 2 s inside the cue and at 8 s after its end.
TEST(WatchedSubtitleFile, DrawsIntoEachLayoutAndMarksRgbBottomUp)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:05.00", "Hello"));
    WatchedText file(path);
    ASSERT_TRUE(file.HasContent());
    EXPECT_EQ(file.GetWatchedPath(), path);
    struct Case {
        sl::PictureBufferType type;
        bool bottomUp;
    };
    const Case kCases[] = {
        {sl::PictureBufferArgb32, true},
        {sl::PictureBufferRgb24, true},
        {sl::PictureBufferYuy2, false},
    };
    for (const Case& c : kCases) {
        HostFrame frame(c.type, 320, 180);
        // Kept as a reference because the sign of the height is read after the render.
        PictureBuffer& buffer = frame.Describe();
        ASSERT_TRUE(file.RenderToFrame(&buffer, 2 * kSecondRt)) << c.type;
        EXPECT_TRUE(frame.Touched()) << c.type;
        EXPECT_TRUE(frame.GuardsIntact()) << c.type;
        // A negative height tells the host that the rows run from bottom to top. A 180 row RGB
        // frame comes back as -180, while YUY2 keeps 180.
        EXPECT_EQ(buffer.height, c.bottomUp ? -180 : 180) << c.type;
        // The frame for 8 s is separate, since the first one already holds a drawn cue and would
        // always look touched.
        HostFrame later(c.type, 320, 180);
        EXPECT_FALSE(file.RenderToFrame(&later.Describe(), 8 * kSecondRt)) << c.type;
        EXPECT_FALSE(later.Touched()) << c.type;
    }
}

TEST(WatchedSubtitleFile, RefusesFramesWithoutPixelsOrLayout)
{
    sltest::CScratchFolder folder;
    WatchedText file(folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:05.00", "Hello")));
    HostFrame frame(sl::PictureBufferArgb32, 64, 36);
    // Copies of the description, so each case spoils one field only. The copy with the unknown
    // type still points at the pixels of frame, where the last check would see a stray write.
    PictureBuffer noBits = frame.Describe();
    noBits.bits = nullptr;
    EXPECT_FALSE(file.RenderToFrame(&noBits, 2 * kSecondRt));
    PictureBuffer unknown = frame.Describe();
    unknown.type = -1;
    EXPECT_FALSE(file.RenderToFrame(&unknown, 2 * kSecondRt));
    EXPECT_FALSE(file.RenderToFrame(nullptr, 2 * kSecondRt));
    EXPECT_FALSE(frame.Touched());
}

TEST(WatchedSubtitleFile, SmallerLaterFrameIsNotOverrun)
{
    // A host may change the frame size (a new source) while the filter
    // lives: the pictures follow the frame.
    sltest::CScratchFolder folder;
    // The same loader is used for every size, so whatever it keeps from a larger frame is still
    // there when a smaller one arrives.
    WatchedText file(folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:05.00", "A long line of subtitle text")));
    // Shrinks twice and then grows back. Rows of 640 pixels take 2560 bytes and rows of 64 take
    // 256, so drawing at the old size would run far into the guard bytes.
    const int kSizes[][2] = {{640, 480}, {160, 90}, {64, 36}, {640, 480}};
    for (const auto& size : kSizes) {
        HostFrame frame(sl::PictureBufferArgb32, size[0], size[1]);
        EXPECT_TRUE(file.RenderToFrame(&frame.Describe(), 2 * kSecondRt)) << size[0];
        EXPECT_TRUE(frame.GuardsIntact()) << size[0];
    }
    // Now the layout changes too: a YUY2 row of 64 pixels takes 128 bytes, half of what ARGB
    // needs.
    HostFrame yuy2(sl::PictureBufferYuy2, 64, 36);
    EXPECT_TRUE(file.RenderToFrame(&yuy2.Describe(), 2 * kSecondRt));
    EXPECT_TRUE(yuy2.GuardsIntact());
}

// Renders until done says so or about three seconds pass.
template <class Done>
bool RenderUntil(sl::CWatchedSubtitleFile& file, int64_t timeRt, Done done)
{
    // 60 attempts with 50 ms between them give the three seconds, plus the time spent rendering.
    for (int attempt = 0; attempt < 60; ++attempt) {
        // A fresh frame each time, so Touched speaks for this attempt alone.
        HostFrame frame(sl::PictureBufferArgb32, 320, 180);
        bool drawn = file.RenderToFrame(&frame.Describe(), timeRt);
        if (done(drawn, frame))
            return true;
        Sleep(50);
    }
    // Running out of attempts returns false, so a reload that never comes fails the caller's check
    // instead of hanging the test.
    return false;
}

TEST(WatchedSubtitleFile, RewrittenFileIsShownAgain)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:05.00", "First"));
    WatchedText file(path);
    ASSERT_TRUE(file.HasContent());
    // The worker takes up the path at its first one-second check.
    HostFrame before(sl::PictureBufferArgb32, 320, 180);
    // Leaves a picture for 2 s behind, from a cue that lasts until 5 s, which the reload has to
    // replace.
    ASSERT_TRUE(file.RenderToFrame(&before.Describe(), 2 * kSecondRt));
    // Longer than the one-second check, so the worker knows the path before the file is written
    // again.
    Sleep(1300);

    // A write elsewhere in the folder changes nothing.
    folder.Write(L"other.txt", "unrelated");
    // The cue moves away from 2 s: while the old picture is still valid for
    // that time, the reload must still show.
    folder.Write(L"cue.ass", ScriptWithCue("0:00:06.00", "0:00:09.00", "Second"));
    // The new cue starts at 6 s, so nothing drawn at 2 s means that the old script is gone.
    EXPECT_TRUE(RenderUntil(file, 2 * kSecondRt, [](bool drawn, const HostFrame&) { return !drawn; }));
    // 7 s lies after the old cue and inside the new one. A draw here shows that the new script was
    // loaded, not merely that the old one was dropped.
    EXPECT_TRUE(RenderUntil(file, 7 * kSecondRt, [](bool drawn, const HostFrame& f) { return drawn && f.Touched(); }));
}

// Starts without a path, so the watching has to begin with the later LoadFile.
TEST(WatchedSubtitleFile, PathSetLaterIsWatched)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:05.00", "First"));
    WatchedText file(L"");
    ASSERT_TRUE(file.LoadFile(path, DEFAULT_CHARSET));
    EXPECT_EQ(file.GetWatchedPath(), path);
    Sleep(1300);
    // 3 s is inside the old cue (1 s to 5 s) but after the new one ends at 1.5 s, so the render
    // fails only once the new file is in use.
    folder.Write(L"cue.ass", ScriptWithCue("0:00:01.00", "0:00:01.50", "Short"));
    EXPECT_TRUE(RenderUntil(file, 3 * kSecondRt, [](bool drawn, const HostFrame&) { return !drawn; }));
}

} // namespace
