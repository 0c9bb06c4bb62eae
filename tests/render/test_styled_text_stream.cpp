// The styled-text stream as a provider: targets it refuses, failures that
// must not escape, positions and segment times, stream information and
// reload, the layout cache, placement, fades, banners, clips, karaoke and
// the opaque box as drawn pixels.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/language_table.h"
#include "platform/hresult_error.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;
using sltest::Dialogue;
using sltest::DrawAt;
using sltest::LoadScript;
using sltest::Opacity;
using sltest::ScriptText;

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8040 gives 255, 128
// and 64.
int Red(uint32_t p) { return (p >> 16) & 0xFF; }
int Green(uint32_t p) { return (p >> 8) & 0xFF; }
int Blue(uint32_t p) { return p & 0xFF; }

// The box of the pixels for which keep holds.
RECT BoxWhere(const CTestPicture& picture, const std::function<bool(uint32_t)>& keep)
{
    // Starts inside out, so the first kept pixel sets all four sides. Right and bottom are
    // exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < picture.buffer.height; ++y)
        for (int32_t x = 0; x < picture.buffer.width; ++x)
            if (keep(picture.At(x, y))) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    // With no pixel kept, right is still INT32_MIN and left INT32_MAX; the zero rectangle returned
    // instead is one that IsRectEmpty recognises.
    return box.right < box.left ? RECT{} : box;
}

// Green is not looked at here or in IsBlue; white fails both tests because its other channel is
// high. Faint edge pixels fail as well, so boxes measured with these tests follow the solid part
// of a shape.
bool IsRed(uint32_t p) { return Red(p) > 128 && Blue(p) < 64; }
bool IsBlue(uint32_t p) { return Blue(p) > 128 && Red(p) < 64; }
bool IsWhite(uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; }

// A box drawing of w x h pixels with its top left at (x, y).
std::string Box(int x, int y, int w, int h, const std::string& tags = "")
{
    // The path names the corners clockwise from the origin: w = 40, h = 20 gives "m 0 0 l 40 0 40
    // 20 0 20". Sizes are script units, which equal pixels only when the picture has the script's
    // resolution. Extra tags must come before \p1 closes the override block.
    return "{\\an7\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")" + tags + "\\p1}m 0 0 l " +
           std::to_string(w) + " 0 " + std::to_string(w) + " " + std::to_string(h) + " 0 " + std::to_string(h);
}

TEST(StyledTextStreamTarget, RefusesTargetsItCannotDrawInto)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(0, 0, 50, 50)))));
    // A 24-bit frame: four bytes per pixel would run past every row.
    std::vector<uint8_t> bytes(64 * 48 * 3 + 16, 0xAB);
    // Size, pitch and bits agree with each other for 24-bit pixels, so the refusal can only come
    // from the pixel format.
    sl::PictureBuffer rgb24;
    rgb24.type = sl::PictureBufferRgb24;
    rgb24.width = 64;
    rgb24.height = 48;
    rgb24.bitsPerPixel = 24;
    rgb24.pitch = 64 * 3;
    rgb24.bits = bytes.data();
    rgb24.videoRect = {0, 0, 64, 48};
    // Filled with nonzero values so that a refusal which left the rectangle untouched would fail
    // the empty check.
    RECT drawn = {1, 2, 3, 4};
    EXPECT_EQ(stream->DrawFrame(&rgb24, 0, 25.0, &drawn), E_INVALIDARG);
    EXPECT_TRUE(IsRectEmpty(&drawn));
    // A row here is 192 bytes, while 64 four-byte pixels take 256. The 16 bytes beyond the last
    // row are compared too and show a write past the end.
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0xAB);

    EXPECT_EQ(stream->DrawFrame(nullptr, 0, 25.0, &drawn), E_POINTER);
    CTestPicture picture(64, 48);
    // The copy shares the picture's pixels and differs in one field at a time; copying again below
    // restores the pitch before bits is cleared. Pitch 4 holds one 32-bit pixel where a row needs
    // 256 bytes.
    sl::PictureBuffer bad = picture.buffer;
    bad.pitch = 4; // rows overlap
    EXPECT_EQ(stream->DrawFrame(&bad, 0, 25.0, &drawn), E_INVALIDARG);
    bad = picture.buffer;
    bad.bits = nullptr;
    EXPECT_EQ(stream->DrawFrame(&bad, 0, 25.0, &drawn), E_INVALIDARG);
    // The unaltered buffer draws, so the refusals above were due to the changed fields, and they
    // left the stream usable.
    EXPECT_EQ(stream->DrawFrame(&picture.buffer, 0, 25.0, &drawn), S_OK);
}

// Fails every layout on purpose, the way an allocation failure would.
class CFailingStream : public sl::CStyledTextStream {
public:
    CFailingStream() : CStyledTextStream(nullptr) {}
    int mode = 0;
    // Works only as long as DrawFrame asks for its layouts through this virtual method; a direct
    // path to the base class would bypass the throws.
    sl::CEntryLayout* GetEntryLayout(int index) override
    {
        if (mode == 1)
            sl::ThrowHResult(E_OUTOFMEMORY);
        if (mode == 2)
            throw std::bad_alloc();
        // An int does not derive from std::exception, so only a catch (...) stops it.
        if (mode == 3)
            throw 42;
        return CStyledTextStream::GetEntryLayout(index);
    }
};

// Each kind of throw must come out as E_FAIL, even the one that carries E_OUTOFMEMORY. Afterwards
// the same object draws normally once mode is back to 0.
TEST(StyledTextStreamTarget, NothingThrownEscapesDrawFrameAndTheLockIsFreeAfterwards)
{
    auto* stream = new CFailingStream();
    // This reference belongs to the test and is given back by NonDelegatingRelease at the end.
    stream->NonDelegatingAddRef();
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(0, 0, 50, 50)))));
    CTestPicture picture(64, 48);
    for (int mode : {1, 2, 3}) {
        stream->mode = mode;
        RECT drawn;
        EXPECT_EQ(stream->DrawFrame(&picture.buffer, 0, 25.0, &drawn), E_FAIL) << mode;
    }
    stream->mode = 0;
    HRESULT other = E_UNEXPECTED;
    // Drawing from a second thread matters: a lock that its owner can enter again would let this
    // thread in even if an exception had left it held, whereas another thread would block. The
    // join comes before other is read, so the two threads do not race on it.
    std::thread([&] {
        RECT drawn;
        other = stream->DrawFrame(&picture.buffer, 0, 25.0, &drawn);
    }).join();
    EXPECT_EQ(other, S_OK);
    stream->NonDelegatingRelease();
}

// Times are in 100 ns units, so 15000000 is 1.5 s. A position is the segment's index plus one, and
// 0 means there is none: the gap is segment 2, which lookups pass over in favour of 3.
TEST(StyledTextStreamPositions, GapsEndsAndSegmentTimes)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue("A", "", "0:00:01.00", "0:00:02.00") +
                                               Dialogue("B", "", "0:00:03.00", "0:00:04.00"))));
    ASSERT_EQ(stream->GetSegmentCount(), 3); // A, the gap, B
    EXPECT_EQ(stream->PositionAtTime(0, 25), 1u);
    EXPECT_EQ(stream->PositionAtTime(15000000, 25), 1u);
    EXPECT_EQ(stream->PositionAtTime(25000000, 25), 3u); // in the gap: the next segment with cues
    // Five seconds lies after the last cue, so there is no next segment to name.
    EXPECT_EQ(stream->PositionAtTime(50000000, 25), 0u);
    EXPECT_EQ(stream->NextPosition(1), 3u);
    EXPECT_EQ(stream->NextPosition(3), 0u);
    EXPECT_EQ(stream->SegmentStartTime(1, 25), 10000000);
    EXPECT_EQ(stream->SegmentStopTime(1, 25), 20000000);
    EXPECT_EQ(stream->SegmentStartTime(3, 25), 30000000);
    // Position 0 names no segment: no time, and nothing thrown.
    EXPECT_EQ(stream->SegmentStartTime(0, 25), 0);
    EXPECT_EQ(stream->SegmentStopTime(0, 25), 0);
    // Both 99 and the value with all bits set lie past the last segment and must give 0 rather
    // than index out of range.
    EXPECT_EQ(stream->SegmentStartTime(99, 25), 0);
    EXPECT_EQ(stream->SegmentStopTime(~sl::SubtitlePosition(0), 25), 0);
    EXPECT_FALSE(stream->IsTimeVarying(0));

    CTestPicture picture(64, 48);
    RECT drawn;
    // A gap is no failure: S_FALSE with an empty rectangle says that nothing was drawn.
    EXPECT_EQ(DrawAt(*stream, picture, 2500, &drawn), S_FALSE);
    EXPECT_TRUE(IsRectEmpty(&drawn));
    EXPECT_EQ(sltest::CountOpaque(picture, 1), 0u);
}

// The five cues follow each other without gaps, one second each, so position p is the p-th cue.
// Position 1 shows that override tags alone do not make a segment time-varying; the others cover a
// move, an effect, karaoke and a transform.
TEST(StyledTextStreamPositions, TimeVaryingOnlyWhereACueChanges)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(
        *stream, ScriptText(Dialogue("{\\pos(10,10)\\b1}Static", "", "0:00:00.00", "0:00:01.00") +
                            Dialogue("{\\move(0,0,9,9)}Moving", "", "0:00:01.00", "0:00:02.00") +
                            Dialogue("Banner", "Banner;10", "0:00:02.00", "0:00:03.00") +
                            Dialogue("{\\kf50}Kara", "", "0:00:03.00", "0:00:04.00") +
                            Dialogue("{\\t(\\frz90)}Turn", "", "0:00:04.00", "0:00:05.00"))));
    ASSERT_EQ(stream->GetSegmentCount(), 5);
    EXPECT_FALSE(stream->IsTimeVarying(1));
    for (sl::SubtitlePosition p = 2; p <= 5; ++p)
        EXPECT_TRUE(stream->IsTimeVarying(p)) << p;
}

TEST(StyledTextStreamInfo, StreamDescriptionsInterfacesAndOptions)
{
    CStreamHolder stream;
    stream->name = L"eng";
    stream->path = L"C:\\subs\\movie.eng.ass";
    LPWSTR text = nullptr;
    // Preset to 1 so that the check for 0 after the refused index proves the output was cleared.
    LCID language = 1;
    EXPECT_EQ(stream->DescribeStream(1, &text, &language), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(language, 0u);
    EXPECT_EQ(stream->DescribeStream(0, nullptr, nullptr), S_OK);
    ASSERT_EQ(stream->DescribeStream(0, &text, &language), S_OK);
    EXPECT_STREQ(text, L"eng");
    EXPECT_EQ(language, sl::LookupLanguageIdByCodeB("eng"));
    // Without this, a failed lookup returning 0 on both sides would satisfy the comparison above.
    EXPECT_NE(language, 0u);
    // The returned string belongs to the caller and must be freed with CoTaskMemFree, also before
    // text is reused for the next call.
    CoTaskMemFree(text);
    ASSERT_EQ(stream->DescribeStreamSource(0, &text, nullptr), S_OK);
    EXPECT_STREQ(text, L"C:\\subs\\movie.eng.ass");
    CoTaskMemFree(text);
    // A name without a language code is still described successfully; only the language is 0.
    stream->name = L"2 (forced)";
    ASSERT_EQ(stream->DescribeStream(0, &text, &language), S_OK);
    EXPECT_EQ(language, 0u);
    CoTaskMemFree(text);

    EXPECT_EQ(stream->CountStreams(), 1);
    CLSID id = {};
    EXPECT_EQ(stream->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, sl::CLSID_StyledTextStream));
    EXPECT_EQ(stream->GetClassID(nullptr), E_POINTER);
    EXPECT_EQ(stream->SetActiveStream(0), S_OK);
    EXPECT_EQ(stream->GetActiveStream(), 0);
    EXPECT_FALSE(stream->GetFlagOption());
    EXPECT_EQ(stream->SetFlagOption(true), S_OK);
    EXPECT_TRUE(stream->GetFlagOption());
    EXPECT_EQ(stream->GetPictureGeometry(1, nullptr, nullptr, nullptr), E_NOTIMPL);

    for (REFIID iid : {sl::IID_ISubtitleProvider, sl::IID_ISubtitleStreamInfo, IID_IPersist, IID_IUnknown}) {
        IUnknown* unknown = nullptr;
        ASSERT_EQ(stream->QueryInterface(iid, reinterpret_cast<void**>(&unknown)), S_OK);
        // Each successful QueryInterface adds a reference, which has to be released here or the
        // stream would outlive its holder.
        unknown->Release();
    }
    void* none = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
}

TEST(StyledTextStreamInfo, ReloadReadsTheFileAgain)
{
    CStreamHolder stream;
    EXPECT_EQ(stream->ReloadFromFile(), E_FAIL); // no file
    sltest::CScratchFolder folder;
    // The part between the base name and the extension becomes the stream's name: movie.en.ass
    // gives en.
    const std::wstring path = folder.Write(L"movie.en.ass", ScriptText(Dialogue("First")));
    ASSERT_TRUE(sl::LoadFile(*stream, path, DEFAULT_CHARSET, L""));
    EXPECT_EQ(stream->name, L"en");
    EXPECT_EQ(stream->GetCueText(0, true), L"First");
    // Overwrites the same file. A count of 2 rather than 3 after the reload shows that the old cue
    // was replaced, not added to.
    folder.Write(L"movie.en.ass", ScriptText(Dialogue("Second") + Dialogue("Third")));
    ASSERT_EQ(stream->ReloadFromFile(), S_OK);
    EXPECT_EQ(stream->GetCueCount(), 2);
    EXPECT_EQ(stream->GetCueText(0, true), L"Second");
    stream->path = folder.File(L"gone.ass");
    EXPECT_EQ(stream->ReloadFromFile(), E_FAIL);
}

TEST(StyledTextStreamCache, StaticLayoutsAreKeptUntilTheTargetChanges)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(10, 10, 40, 20, "\\shad1.5\\bord2")))));
    CTestPicture picture(640, 360);
    ASSERT_EQ(DrawAt(*stream, picture, 1000), S_OK);
    const std::vector<uint32_t> first = picture.Pixels();
    // Kept to compare addresses: the same pointer after the second draw means the layout was not
    // rebuilt. It is not used again once the target size changes.
    sl::CEntryLayout* layout = stream->GetEntryLayout(0);
    EXPECT_EQ(stream->CachedLayoutCount(), 1u);
    // Drawn again from the cache (duplicates in the lines rebuild their
    // overlays): the same pixels.
    ASSERT_EQ(DrawAt(*stream, picture, 2000), S_OK);
    EXPECT_EQ(picture.Pixels(), first);
    EXPECT_EQ(stream->GetEntryLayout(0), layout);

    // Twice the script's size, so the 40-unit box from 10 to 50 covers pixels 20 to 100.
    // TargetSize counts eighths of a pixel.
    CTestPicture larger(1280, 720);
    ASSERT_EQ(DrawAt(*stream, larger, 2000), S_OK);
    EXPECT_EQ(stream->TargetSize().cx, 1280 * 8);
    const RECT box = BoxWhere(larger, IsWhite);
    EXPECT_NEAR(box.left, 20, 1);
    EXPECT_NEAR(box.right, 100, 1);
    stream->ResetLayoutCache();
    EXPECT_EQ(stream->CachedLayoutCount(), 0u);
    EXPECT_EQ(stream->TargetSize().cx, 0);
}

TEST(StyledTextStreamPlacement, StaticCuesStackAndPositionedCuesStay)
{
    CStreamHolder stream;
    // Script colours are written blue, green, red: &H0000FF& is red and &HFF0000& is blue.
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue("{\\c&H0000FF&}Lower") + Dialogue("{\\c&HFF0000&}Upper"))));
    CTestPicture picture(640, 360);
    ASSERT_EQ(DrawAt(*stream, picture, 1000), S_OK);
    const RECT first = BoxWhere(picture, IsRed);
    const RECT second = BoxWhere(picture, IsBlue);
    ASSERT_FALSE(IsRectEmpty(&first));
    ASSERT_FALSE(IsRectEmpty(&second));
    EXPECT_GE(first.top, second.bottom); // the later cue goes above

    // Where the static cue lands on its own is the reference: a positioned cue listed before it
    // must not take a place in the stack and push it up.
    CStreamHolder alone;
    ASSERT_TRUE(LoadScript(*alone, ScriptText(Dialogue("{\\c&H0000FF&}Static"))));
    ASSERT_EQ(DrawAt(*alone, picture, 1000), S_OK);
    const RECT expected = BoxWhere(picture, IsRed);
    CStreamHolder pinned;
    ASSERT_TRUE(LoadScript(*pinned, ScriptText(Dialogue("{\\pos(320,350)\\c&HFF0000&}Pinned") +
                                               Dialogue("{\\c&H0000FF&}Static"))));
    ASSERT_EQ(DrawAt(*pinned, picture, 1000), S_OK);
    const RECT got = BoxWhere(picture, IsRed);
    EXPECT_EQ(got.top, expected.top);
    EXPECT_EQ(got.left, expected.left);
    // Neither word has a descender, so equal bottoms mean equal baselines.
    EXPECT_EQ(BoxWhere(picture, IsBlue).bottom, expected.bottom);
}

// The fade in covers 0 to 300 ms and the fade out the last 500, from 1500 ms. Halfway through
// either, opacity is 255 / 2, about 128; at 1999 ms it is 255 * 1 / 500, about 1.
TEST(StyledTextStreamEffects, ShortFadeOnATwoSecondCue)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(10, 10, 100, 40, "\\fad(300,500)"), "", "0:00:00.00",
                                                        "0:00:02.00"))));
    CTestPicture picture(640, 360);
    struct Case {
        int ms;
        int opacity;
    };
    for (const Case& c : {Case{0, 0}, Case{150, 128}, Case{300, 255}, Case{1000, 255}, Case{1500, 255},
                          Case{1750, 128}, Case{1999, 1}}) {
        // The same picture held 255 at earlier times, so the low values at the end rely on DrawAt
        // starting from a clear picture.
        DrawAt(*stream, picture, c.ms);
        EXPECT_NEAR(Opacity(picture.At(60, 30)), c.opacity, 2) << c.ms;
    }
}

// A delay of 10 moves the banner one pixel every 10 ms: after 200 ms the 50-pixel box shows its
// first 20 pixels, after 300 ms 30. The second banner starts at 20 s, so 20200 ms is 200 ms into
// it and its left edge is at 640 - 20 = 620.
TEST(StyledTextStreamEffects, BannerMovesOnePixelEveryDelay)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue("{\\p1}m 0 0 l 50 0 50 20 0 20", "Banner;10;1") +
                                               Dialogue("{\\p1}m 0 0 l 50 0 50 20 0 20", "Banner;10;0", "0:00:20.00",
                                                        "0:00:30.00"))));
    CTestPicture picture(640, 360);
    // Left to right: it enters at the left edge.
    ASSERT_EQ(DrawAt(*stream, picture, 200), S_OK);
    EXPECT_EQ(sltest::OpaqueBox(picture, 128).left, 0);
    EXPECT_NEAR(sltest::OpaqueBox(picture, 128).right, 20, 1);
    DrawAt(*stream, picture, 300);
    EXPECT_NEAR(sltest::OpaqueBox(picture, 128).right, 30, 1);
    // Right to left from the right edge.
    DrawAt(*stream, picture, 20200);
    EXPECT_NEAR(sltest::OpaqueBox(picture, 128).left, 620, 1);
}

TEST(StyledTextStreamEffects, InverseClipBlendsEveryPixelOnce)
{
    // In turn: corners given in reverse, in order, partly outside the picture and wholly outside
    // it. Pixel (639, 359) lies outside each of these clips and so must be drawn.
    const char* clips[] = {"\\iclip(400,300,100,100)", "\\iclip(100,100,400,300)", "\\iclip(-100,-50,200,200)",
                           "\\iclip(700,400,900,500)"};
    for (const char* clip : clips) {
        SCOPED_TRACE(clip);
        CStreamHolder stream;
        ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(0, 0, 640, 360, std::string("\\1a&H80&") + clip)))));
        CTestPicture picture(640, 360);
        ASSERT_EQ(DrawAt(*stream, picture, 1000), S_OK);
        int largest = 0;
        for (uint32_t p : picture.Pixels())
            largest = std::max(largest, Opacity(p));
        // Alpha 80 hex is transparency, which leaves an opacity of 255 - 128 = 127. Pieces around
        // the clip that overlapped would raise the largest value.
        EXPECT_NEAR(largest, 127, 1); // a second blend would give about 191
        EXPECT_NEAR(Opacity(picture.At(639, 359)), 127, 1);
    }
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(0, 0, 640, 360, "\\iclip(400,300,100,100)")))));
    CTestPicture picture(640, 360);
    DrawAt(*stream, picture, 1000);
    // The reversed corners mean the area from (100, 100) to (400, 300): its inside stays empty,
    // and the pixels to its left and right are drawn fully.
    EXPECT_EQ(Opacity(picture.At(200, 200)), 0);
    EXPECT_EQ(Opacity(picture.At(50, 200)), 255);
    EXPECT_EQ(Opacity(picture.At(450, 200)), 255);
}

// The first syllable, \k100, has no text and only delays the next by one second, so the sweep runs
// from 1000 to 2000 ms. At 1500 ms its edge is at x = 10 + 50 = 60, between the pixels tested at
// 55 and 65.
TEST(StyledTextStreamEffects, KaraokeShowsNoPrimaryColourBeforeItsSyllable)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(Box(10, 10, 100, 20, "\\k100\\kf100")))));
    CTestPicture picture(640, 360);
    DrawAt(*stream, picture, 500);
    for (int x = 10; x < 110; ++x)
        ASSERT_TRUE(IsRed(picture.At(x, 20))) << x;
    DrawAt(*stream, picture, 1500); // halfway through the sweep
    EXPECT_TRUE(IsWhite(picture.At(12, 20)));
    EXPECT_TRUE(IsWhite(picture.At(55, 20)));
    EXPECT_TRUE(IsRed(picture.At(65, 20)));
    EXPECT_TRUE(IsRed(picture.At(108, 20)));
    DrawAt(*stream, picture, 2500);
    EXPECT_TRUE(IsWhite(picture.At(108, 20)));
}

TEST(StyledTextStreamEffects, OpaqueBoxFollowsTheScaledTextOnce)
{
    // Border style 3 with a border of 4 and no shadow; the box is blue and the text white, so each
    // can be measured by colour.
    const std::string boxStyle =
        "Arial,40,&H00FFFFFF,&H000000FF,&H00FF0000,&H00000000,0,0,0,0,100,100,0,0,3,4,0,2,10,10,10,1";
    for (const char* scale : {"", "\\fscx200", "\\fscy50"}) {
        SCOPED_TRACE(scale);
        CStreamHolder stream;
        ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue(std::string("{") + scale + "}Box"), 640, 360, boxStyle)));
        CTestPicture picture(640, 360);
        ASSERT_EQ(DrawAt(*stream, picture, 1000), S_OK);
        const RECT box = BoxWhere(picture, IsBlue);
        const RECT text = BoxWhere(picture, IsWhite);
        ASSERT_FALSE(IsRectEmpty(&text));
        // The box holds the text with the border around it, and no more.
        EXPECT_LE(box.left, text.left - 4);
        EXPECT_GE(box.right, text.right + 4);
        // The border takes 8 of the 24 pixels; the rest allows for the space beside the letters. A
        // box scaled twice under \fscx200 would be far wider. The height gets more room because
        // the box spans the font's line, not just the inked letters.
        EXPECT_LE(box.right - box.left, (text.right - text.left) + 24);
        EXPECT_LE(box.bottom - box.top, (text.bottom - text.top) * 2 + 8);
    }
}

TEST(StyledTextStreamItems, SurrogatePairsAreMeasuredAsOneCharacter)
{
    // The four escaped bytes are one character in UTF-8 but two units in UTF-16, so the text has
    // size 4 with three characters.
    CStreamHolder stream;
    // Letter spacing measures character by character: three characters,
    // three spacings, whether or not one of them lies outside the basic plane.
    ASSERT_TRUE(LoadScript(*stream, ScriptText(Dialogue("{\\fnDejaVu Sans\\fsp0.001}X\xF0\x9F\x98\x80X") +
                                               Dialogue("{\\fnDejaVu Sans\\fsp10}X\xF0\x9F\x98\x80X"))));
    CTestPicture picture(640, 360);
    DrawAt(*stream, picture, 1000);
    sl::CEntryLayout* narrow = stream->GetEntryLayout(0);
    sl::CEntryLayout* wide = stream->GetEntryLayout(1);
    ASSERT_TRUE(narrow && wide);
    ASSERT_EQ(narrow->items.size(), 1u);
    EXPECT_EQ(narrow->items[0]->text.size(), 4u);
    // Widths count eighths of a pixel: three spacings of 10 make 240, while spacing each UTF-16
    // unit would make 320. The 0.001 spacing is too small to show in the narrow width.
    EXPECT_EQ(wide->items[0]->width - narrow->items[0]->width, 3 * 10 * 8);
}

TEST(StyledTextStreamCache, AnimatedLayoutsDrawLikeFreshOnesFrameAfterFrame)
{
    // Rebuilt layouts keep the outlines of items whose shape did not change;
    // every frame must still equal the frame a fresh stream draws.
    const std::string script = ScriptText(
        Dialogue("{\\bord2\\shad1.5\\t(0,2000,\\c&H00FF00&\\3c&HFF0000&\\alpha&H40&\\blur2)}Colours change") +
        Dialogue("{\\an8\\t(500,1500,\\fscx150\\fsp3)\\kf100}Kara{\\kf100}oke") +
        Dialogue("{\\an5\\t(\\frz40)}Turning") +
        Dialogue("{\\an4\\fad(200,200)\\t(1000,1000,\\bord6)}Jump"));
    // This one stream draws the whole sequence and can carry state from frame to frame, while each
    // reference stream below draws a single frame and has nothing to reuse.
    CStreamHolder running;
    ASSERT_TRUE(LoadScript(*running, script));
    CTestPicture picture(640, 360), fresh(640, 360);
    // The steps fall on both sides of the sudden border change at 1000 ms (960 and 1080) and go on
    // past the end of the colour transform at 2000 ms, so reuse is also tested when changes start
    // and stop.
    for (int ms = 0; ms < 2400; ms += 120) {
        ASSERT_EQ(DrawAt(*running, picture, ms), S_OK);
        CStreamHolder once;
        ASSERT_TRUE(LoadScript(*once, script));
        ASSERT_EQ(DrawAt(*once, fresh, ms), S_OK);
        EXPECT_TRUE(picture.Pixels() == fresh.Pixels()) << ms;
    }
}

} // namespace
