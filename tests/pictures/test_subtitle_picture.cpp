/*
 * Checks the shared picture base class through a small back-end that keeps its pixels in ordinary
 * memory. The back-end passes its pixel pointer and pitch to the base's clear and copy helpers,
 * while the base holds the times, dirty area, content size and virtual canvas. Pixels start with a
 * known junk value and lie between guard words, so a test can tell written, untouched and overrun
 * memory apart. The order of the set-up calls matters: SetContentSize also resets the canvas size,
 * so a test that needs its own canvas sets it afterwards.
 */
#include "pictures/subtitle_picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// Prefill of every pixel. The pixel checks expect it wherever a clear or copy had no business
// writing.
constexpr uint32_t kJunk = 0x5A5A5A5Au;
constexpr uint32_t kGuard = 0xDEADBEEFu;
// Counted in 32-bit words on each side, so 64 bytes before and 64 after the pixels. For the
// 8-pixel-wide pictures below that is two whole rows of overrun.
constexpr int kGuardWords = 16;

// A picture over processor memory, as a system-memory back-end keeps it:
// rows of maximum width, with guard words before and after the pixels.
class CTestPicture : public sl::CSubtitlePicture {
public:
    // The whole buffer is first filled with the guard value and then the inner part is overwritten
    // with junk, which leaves the guards at both ends. The cast to size_t comes before the
    // multiplication, so the product is not computed in int.
    CTestPicture(int maxWidth, int maxHeight)
        : m_pitch(maxWidth * 4),
          m_storage(static_cast<size_t>(maxWidth) * maxHeight + 2 * kGuardWords, kGuard)
    {
        SetMaximumSize({maxWidth, maxHeight});
        std::fill(m_storage.begin() + kGuardWords, m_storage.end() - kGuardWords, kJunk);
    }

    uint32_t* Pixels() { return m_storage.data() + kGuardWords; }
    // The pitch is in bytes and is divided by 4 to step in words. There is no range check: in an
    // 8-wide picture x = 8, y = 0 is the same word as x = 0, y = 1.
    uint32_t Pixel(int x, int y) { return Pixels()[y * (m_pitch / 4) + x]; }
    // Walks inwards from both ends at once: i = 0 tests the first and the last word, i = 15 the
    // guard words that touch the pixels.
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuardWords; ++i) {
            if (m_storage[i] != kGuard || m_storage[m_storage.size() - 1 - i] != kGuard)
                return false;
        }
        return true;
    }
    void Fill(uint32_t value) { std::fill(Pixels(), Pixels() + PixelCount(), value); }
    size_t PixelCount() const { return m_storage.size() - 2 * kGuardWords; }
    SIZE CanvasSize() const { return VirtualCanvasSize(); }
    POINT CanvasTopLeft() const { return VirtualCanvasTopLeft(); }
    SIZE Content() const { return ContentSize(); }
    RECT Video() const { return VideoRect(); }

    // Must return the CTestPicture pointer itself, because CopyInto casts the void pointer
    // straight back to that type.
    void* STDMETHODCALLTYPE GetNativeObject() override { return this; }
    // Width and height are those of the content, but the pitch belongs to the maximum width, so
    // rows must be stepped by pitch and not by width * 4. The buffer points into m_storage and is
    // valid only while the picture lives.
    HRESULT STDMETHODCALLTYPE Describe(sl::PictureBuffer* out) override
    {
        if (!out)
            return E_POINTER;
        *out = {};
        out->width = ContentSize().cx;
        out->height = ContentSize().cy;
        out->bitsPerPixel = 32;
        out->pitch = m_pitch;
        out->bits = reinterpret_cast<uint8_t*>(Pixels());
        out->videoRect = VideoRect();
        return S_OK;
    }
    // The base call comes first: it hands over the properties and can refuse, in which case no
    // pixel is touched. The target must be another CTestPicture, or this same one. Its maximum
    // size, not its content size, goes along as the limit for writing, since that is what its
    // storage was allocated for.
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override
    {
        if (!target)
            return E_POINTER;
        HRESULT hr = CSubtitlePicture::CopyInto(target);
        if (FAILED(hr))
            return hr;
        auto* other = static_cast<CTestPicture*>(target->GetNativeObject());
        if (!other)
            return E_INVALIDARG;
        SIZE otherSize = {};
        other->GetMaximumSize(&otherSize);
        return CopyDirtyPixels(reinterpret_cast<uint8_t*>(Pixels()), m_pitch,
                               reinterpret_cast<uint8_t*>(other->Pixels()), other->m_pitch,
                               otherSize);
    }
    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) override
    {
        return ClearDirtyPixels(reinterpret_cast<uint8_t*>(Pixels()), m_pitch, colour);
    }
    // Memory pictures need no mapping step, so locking is just describing, and a null pointer
    // gives E_POINTER from there.
    HRESULT STDMETHODCALLTYPE LockBuffer(sl::PictureBuffer* out) override { return Describe(out); }
    // The drawn rectangle becomes the new dirty area, which is what the next ClearDirtyArea will
    // erase. Null means the drawer does not know what it touched, so the whole content counts as
    // drawn.
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawn) override
    {
        StoreDirtyArea(drawn ? *drawn : RECT{0, 0, ContentSize().cx, ContentSize().cy});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT*, const RECT*, sl::PictureBuffer*) override
    {
        return E_NOTIMPL;
    }

private:
    // Bytes per row, fixed at maxWidth * 4 whatever the content size is.
    int m_pitch;
    // Guard words, pixels, guard words. It is not resized after construction, so pointers from
    // Pixels() stay valid for the picture's life.
    std::vector<uint32_t> m_storage;
};

// The pictures live by reference count, like every back-end's.
struct PictureRef {
    // A new picture starts with no references, so this AddRef makes the count 1 and the matching
    // Release in the destructor deletes it. A PictureRef owns exactly that one reference and is
    // not meant to be copied.
    explicit PictureRef(int maxWidth, int maxHeight) : p(new CTestPicture(maxWidth, maxHeight))
    {
        p->NonDelegatingAddRef();
    }
    ~PictureRef() { p->NonDelegatingRelease(); }
    CTestPicture* operator->() const { return p; }
    CTestPicture* p;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Text for failure messages, so that a mismatch shows the rectangle that was actually returned.
std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

TEST(SubtitlePicture, FreshPictureAndTimes)
{
    LONG before = sl::GetLiveObjectCount();
    {
        // The inner scope makes the reference go away before the last check, which expects the
        // live object count back at its starting value.
        PictureRef picture(64, 32);
        EXPECT_EQ(sl::GetLiveObjectCount(), before + 1);
        EXPECT_EQ(picture->GetStart(), 0);
        EXPECT_EQ(picture->GetStop(), 0);
        EXPECT_EQ(picture->GetSegmentStart(), 0);
        EXPECT_EQ(picture->GetSegmentStop(), 0);
        // Starts with non-zero values, so an all-zero result proves that the call wrote it.
        RECT dirty = {1, 2, 3, 4};
        EXPECT_EQ(picture->GetDirtyArea(&dirty), S_OK);
        EXPECT_TRUE(SameRect(dirty, RECT{}));
        SIZE maximum = {};
        EXPECT_EQ(picture->GetMaximumSize(&maximum), S_OK);
        EXPECT_EQ(maximum.cx, 64);
        EXPECT_EQ(maximum.cy, 32);
        EXPECT_EQ(picture->Content().cx, 0);
        EXPECT_EQ(picture->CanvasSize().cx, 0);

        // A segment bound that was never set reads as the picture's own.
        picture->SetStart(10'000'000);
        picture->SetStop(20'000'000);
        EXPECT_EQ(picture->GetSegmentStart(), 10'000'000);
        EXPECT_EQ(picture->GetSegmentStop(), 20'000'000);
        picture->SetSegmentStart(5'000'000);
        picture->SetSegmentStop(0x7FFFFFFFFFFFFFFFll);
        EXPECT_EQ(picture->GetSegmentStart(), 5'000'000);
        EXPECT_EQ(picture->GetSegmentStop(), 0x7FFFFFFFFFFFFFFFll);
        // Moving the segment's stop must leave the picture's own stop alone; the two are separate
        // values once both are set.
        EXPECT_EQ(picture->GetStop(), 20'000'000);

        sl::ISubtitlePicture* itf = nullptr;
        ASSERT_EQ(picture->NonDelegatingQueryInterface(sl::IID_ISubtitlePicture,
                                                       reinterpret_cast<void**>(&itf)),
                  S_OK);
        EXPECT_EQ(itf, static_cast<sl::ISubtitlePicture*>(picture.p));
        // A non-null start value shows that a failed query clears the out pointer.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(itf->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        // The query added a second reference; after this Release only the PictureRef's is left.
        EXPECT_EQ(itf->Release(), 1u);
    }
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
}

TEST(SubtitlePicture, NullOutPointers)
{
    PictureRef picture(16, 16);
    // Gives valid content and, through it, a valid canvas, so that GetBlendRects can only fail
    // because of the null pointer and not with E_INVALIDARG.
    picture->SetContentSize(16, 16, RECT{0, 0, 16, 16});
    SIZE target = {16, 16};
    RECT rect = {};
    EXPECT_EQ(picture->GetDirtyArea(nullptr), E_POINTER);
    EXPECT_EQ(picture->SetDirtyArea(nullptr), E_POINTER);
    EXPECT_EQ(picture->GetMaximumSize(nullptr), E_POINTER);
    EXPECT_EQ(picture->CopyInto(nullptr), E_POINTER);
    EXPECT_EQ(picture->GetBlendRects(nullptr, &rect, &rect), E_POINTER);
    EXPECT_EQ(picture->GetBlendRects(&target, nullptr, &rect), E_POINTER);
    EXPECT_EQ(picture->GetBlendRects(&target, &rect, nullptr), E_POINTER);
}

TEST(SubtitlePicture, ContentSizeFitsTheMaximum)
{
    struct Case {
        const char* name;
        SIZE maximum;
        SIZE requested;
        RECT video;
        SIZE content;
        RECT scaledVideo;
    };
    // The width is fitted first, then the height, each time scaling the other side. For 400 x 400
    // in 100 x 50 that gives 100 x 100, then 50 x 50. The video rectangle is scaled by the rounded
    // content size: 800 x 2000 becomes 410 x 1024 (from 409.6), and the right edge 790 * 410 / 800
    // = 404.875 gives 405, where the unrounded ratio 1024 / 2000 would give 404.
    const Case cases[] = {
        {"wider than the maximum", {1024, 1024}, {1280, 720}, {0, 0, 1280, 720}, {1024, 576},
         {0, 0, 1024, 576}},
        {"within the maximum keeps the rectangle exactly", {1024, 1024}, {640, 480},
         {3, -7, 641, 483}, {640, 480}, {3, -7, 641, 483}},
        {"taller than the maximum", {1024, 1024}, {800, 2000}, {10, 20, 790, 1980}, {410, 1024},
         {5, 10, 405, 1014}},
        {"both, width first", {100, 50}, {400, 400}, {0, 0, 400, 400}, {50, 50}, {0, 0, 50, 50}},
        // Win32 MulDiv rounding: to nearest, halves away from zero.
        {"halves round away from zero", {2, 100}, {4, 1}, {-3, -1, 5, 1}, {2, 1}, {-2, -1, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef picture(c.maximum.cx, c.maximum.cy);
        // A 1 x 1 canvas matches no expected content size, so the checks below notice if
        // SetContentSize fails to replace it.
        picture->SetVirtualCanvas(1, 1, 7, 9);
        EXPECT_EQ(picture->SetContentSize(c.requested.cx, c.requested.cy, c.video), S_OK);
        EXPECT_EQ(picture->Content().cx, c.content.cx);
        EXPECT_EQ(picture->Content().cy, c.content.cy);
        EXPECT_TRUE(SameRect(picture->Video(), c.scaledVideo)) << Describe(picture->Video());
        // The canvas follows the content; its top-left stays.
        EXPECT_EQ(picture->CanvasSize().cx, c.content.cx);
        EXPECT_EQ(picture->CanvasSize().cy, c.content.cy);
        EXPECT_EQ(picture->CanvasTopLeft().x, 7);
        EXPECT_EQ(picture->CanvasTopLeft().y, 9);
        sl::PictureBuffer described;
        ASSERT_EQ(picture->Describe(&described), S_OK);
        EXPECT_TRUE(SameRect(described.videoRect, c.scaledVideo));
    }
    // The rounding above is the platform's MulDiv's.
    EXPECT_EQ(MulDiv(1, 2, 4), 1);
    EXPECT_EQ(MulDiv(-3, 2, 4), -2);
    EXPECT_EQ(MulDiv(5, 2, 4), 3);
    EXPECT_EQ(MulDiv(800, 1024, 2000), 410);
}

TEST(SubtitlePicture, BlendRects)
{
    struct Case {
        const char* name;
        RECT dirty;
        SIZE canvas;
        POINT topLeft;
        SIZE target;
        RECT source;
        RECT destination;
    };
    // The source is the dirty rectangle drawn in by one pixel on each side. Each destination edge
    // is (edge + canvas top-left) * target / canvas: in the second row the left edge is (1 + 100)
    // * 1440 / 720 = 202 and the top (1 + 400) * 1152 / 576 = 802. Unlike the content scaling this
    // division truncates: 2 * 1000 / 3 gives 666, not 667.
    const Case cases[] = {
        {"canvas to a target twice its size", {9, 19, 111, 41}, {640, 360}, {0, 0}, {1280, 720},
         {10, 20, 110, 40}, {20, 40, 220, 80}},
        {"origin inside the canvas", {0, 0, 102, 52}, {720, 576}, {100, 400}, {1440, 1152},
         {1, 1, 101, 51}, {202, 802, 402, 902}},
        {"divisions round toward zero", {-2, -2, 3, 3}, {3, 3}, {0, 0}, {1000, 1000},
         {-1, -1, 2, 2}, {-333, -333, 666, 666}},
        // 1e9 x 1280 is past 32 bits; the scaling is done in 64.
        {"large values scale in 64 bits", {0, 0, 1'000'000'001, 1'000'000'001}, {640, 640},
         {0, 0}, {1280, 1280}, {1, 1, 1'000'000'000, 1'000'000'000},
         {2, 2, 2'000'000'000, 2'000'000'000}},
        {"results past the int range saturate", {0, 0, LONG_MAX, LONG_MAX}, {1, 1},
         {INT_MAX, 0}, {4, 4}, {1, 1, LONG_MAX - 1, LONG_MAX - 1},
         {LONG_MAX, 4, LONG_MAX, LONG_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef picture(64, 64);
        // Non-empty content is required, or GetBlendRects refuses. Its size does not limit the
        // result: some rows use dirty areas far larger than 64 x 64 and get them back unclipped.
        picture->SetContentSize(64, 64, RECT{0, 0, 64, 64});
        picture->SetDirtyArea(&c.dirty);
        // Has to follow SetContentSize, which would otherwise put the canvas back to 64 x 64.
        picture->SetVirtualCanvas(c.canvas.cx, c.canvas.cy, c.topLeft.x, c.topLeft.y);
        RECT source = {}, destination = {};
        ASSERT_EQ(picture->GetBlendRects(&c.target, &source, &destination), S_OK);
        EXPECT_TRUE(SameRect(source, c.source)) << Describe(source);
        EXPECT_TRUE(SameRect(destination, c.destination)) << Describe(destination);
    }
}

TEST(SubtitlePicture, BlendRectsRefuseEmptyContentAndCanvas)
{
    struct Case {
        const char* name;
        SIZE content;
        SIZE canvas;
    };
    // A canvas comes from provider geometry, that is from file data for
    // bitmap subtitles: a zero there must not reach the division.
    const Case cases[] = {
        {"canvas width 0", {64, 64}, {0, 360}},
        {"canvas height 0", {64, 64}, {640, 0}},
        {"negative canvas", {64, 64}, {-640, 360}},
        {"content width 0", {0, 64}, {640, 360}},
        {"content height 0", {64, 0}, {640, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef picture(64, 64);
        picture->SetContentSize(c.content.cx, c.content.cy, RECT{});
        const RECT dirty = {0, 0, 20, 20};
        picture->SetDirtyArea(&dirty);
        // Set last, so the rows with empty content still have a valid 640 x 360 canvas and the
        // refusal can only come from the content.
        picture->SetVirtualCanvas(c.canvas.cx, c.canvas.cy, 0, 0);
        // Distinct non-zero edges, to show that a refused call writes neither out rectangle.
        const RECT untouched = {11, 22, 33, 44};
        RECT source = untouched, destination = untouched;
        SIZE target = {1920, 1080};
        EXPECT_EQ(picture->GetBlendRects(&target, &source, &destination), E_INVALIDARG);
        EXPECT_TRUE(SameRect(source, untouched));
        EXPECT_TRUE(SameRect(destination, untouched));
    }
}

TEST(SubtitlePicture, ClearDirtyAreaFillsOnlyTheDirtyPart)
{
    struct Case {
        const char* name;
        RECT dirty;
        RECT filled; // what must become the clear value, inside the 8 x 6 picture
    };
    // Clearing is clipped to the picture. Without that, column 8 of the right-edge row would land
    // in column 0 of the next line, where the junk check sees it, and on the last line in the
    // first guard word.
    const Case cases[] = {
        {"inside", {2, 1, 5, 4}, {2, 1, 5, 4}},
        {"reaching past every edge", {-5, -5, 100, 100}, {0, 0, 8, 6}},
        {"one column at the right edge", {7, 0, 9, 6}, {7, 0, 8, 6}},
        {"wholly outside", {20, 20, 30, 30}, {}},
        {"inverted", {5, 4, 2, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No content size is set, so it is still 0 x 0: the clear is bounded by the maximum size,
        // not by the content.
        PictureRef picture(8, 6);
        picture->SetDirtyArea(&c.dirty);
        // Only an empty or inverted rectangle counts as nothing to do. One wholly outside the
        // picture still gives S_OK and is reset, although no pixel changes.
        const bool wasEmpty = c.dirty.right <= c.dirty.left || c.dirty.bottom <= c.dirty.top;
        EXPECT_EQ(picture->ClearDirtyArea(sl::kClearPicturePixel), wasEmpty ? S_FALSE : S_OK);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.filled.left && x < c.filled.right &&
                                    y >= c.filled.top && y < c.filled.bottom;
                ASSERT_EQ(picture->Pixel(x, y), inside ? sl::kClearPicturePixel : kJunk)
                    << "at " << x << ", " << y;
            }
        }
        EXPECT_TRUE(picture->GuardsIntact());
        RECT after = {1, 1, 1, 1};
        picture->GetDirtyArea(&after);
        // A clear that ran leaves an empty dirty area; one that returned S_FALSE leaves the stored
        // rectangle as it was, even when inverted.
        EXPECT_TRUE(SameRect(after, wasEmpty ? c.dirty : RECT{})) << Describe(after);
        // Nothing is left to clear.
        if (!wasEmpty) {
            EXPECT_EQ(picture->ClearDirtyArea(sl::kClearPicturePixel), S_FALSE);
        }
    }
}

TEST(SubtitlePicture, DrawingSequenceKeepsTheDrawnArea)
{
    PictureRef picture(32, 32);
    picture->SetContentSize(20, 10, RECT{0, 0, 20, 10});
    // Covers the maximum size rather than the 20 x 10 content, so the first clear removes the junk
    // from the whole buffer.
    const RECT all = {0, 0, 32, 32};
    picture->SetDirtyArea(&all);
    ASSERT_EQ(picture->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    sl::PictureBuffer buffer;
    ASSERT_EQ(picture->LockBuffer(&buffer), S_OK);
    EXPECT_EQ(buffer.width, 20);
    EXPECT_EQ(buffer.height, 10);
    EXPECT_EQ(buffer.bitsPerPixel, 32);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(buffer.bits)[0], sl::kClearPicturePixel);
    // The row offset is added in bytes before the cast, the column in words after it: 3 * 128
    // bytes and 4 words reach pixel (4, 3), the only one inside the drawn rectangle below.
    reinterpret_cast<uint32_t*>(buffer.bits + 3 * buffer.pitch)[4] = 0x00FFFFFFu; // opaque white
    const RECT drawn = {4, 3, 5, 4};
    ASSERT_EQ(picture->UnlockBuffer(&drawn), S_OK);
    RECT dirty = {};
    picture->GetDirtyArea(&dirty);
    EXPECT_TRUE(SameRect(dirty, drawn));
    // No dirty area is set by hand here: the clear works from what UnlockBuffer stored, and the
    // white pixel vanishing proves it.
    ASSERT_EQ(picture->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    EXPECT_EQ(picture->Pixel(4, 3), sl::kClearPicturePixel);
}

TEST(SubtitlePicture, CopyIntoCopiesPropertiesThenPixels)
{
    PictureRef source(16, 16);
    source->Fill(0x11223344u);
    source->SetContentSize(16, 16, RECT{0, 0, 16, 16});
    source->SetStart(100);
    source->SetStop(200);
    source->SetSegmentStop(900); // segment start left unset
    const RECT dirty = {2, 3, 14, 12};
    source->SetDirtyArea(&dirty);
    // Set after SetContentSize, and unlike the 16 x 16 content, so that a copied canvas can be
    // told from one derived from the content.
    source->SetVirtualCanvas(1920, 1080, 40, 50);

    struct Case {
        const char* name;
        SIZE targetMaximum;
        SIZE targetContent;
        RECT copied; // pixels of the target that receive the source's
    };
    const Case cases[] = {
        {"same size", {16, 16}, {16, 16}, {2, 3, 14, 12}},
        // The smaller target re-clamps the content size but still takes the
        // source's canvas, and only its own pixels are written.
        {"smaller maximum", {8, 8}, {8, 8}, {2, 3, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef target(c.targetMaximum.cx, c.targetMaximum.cy);
        // A leftover 77 would show that the source's unset bound had been skipped instead of
        // copied.
        target->SetSegmentStart(77);
        ASSERT_EQ(source->CopyInto(target.p), S_OK);
        EXPECT_EQ(target->GetStart(), 100);
        EXPECT_EQ(target->GetStop(), 200);
        EXPECT_EQ(target->GetSegmentStart(), 100); // the raw 0 was copied
        EXPECT_EQ(target->GetSegmentStop(), 900);
        RECT targetDirty = {};
        target->GetDirtyArea(&targetDirty);
        // The dirty area arrives unclipped even in the 8 x 8 target; only the pixel writing is
        // cut, from {2, 3, 14, 12} to {2, 3, 8, 8}.
        EXPECT_TRUE(SameRect(targetDirty, dirty));
        EXPECT_EQ(target->Content().cx, c.targetContent.cx);
        EXPECT_EQ(target->Content().cy, c.targetContent.cy);
        EXPECT_EQ(target->CanvasSize().cx, 1920);
        EXPECT_EQ(target->CanvasSize().cy, 1080);
        EXPECT_EQ(target->CanvasTopLeft().x, 40);
        EXPECT_EQ(target->CanvasTopLeft().y, 50);
        for (int y = 0; y < c.targetMaximum.cy; ++y) {
            for (int x = 0; x < c.targetMaximum.cx; ++x) {
                const bool inside = x >= c.copied.left && x < c.copied.right &&
                                    y >= c.copied.top && y < c.copied.bottom;
                ASSERT_EQ(target->Pixel(x, y), inside ? 0x11223344u : kJunk)
                    << "at " << x << ", " << y;
            }
        }
        EXPECT_TRUE(target->GuardsIntact());
    }

    // Onto itself: the canvas survives its own SetContentSize.
    ASSERT_EQ(source->CopyInto(source.p), S_OK);
    // Source and target are one object here, so a copy that resized the content before reading the
    // canvas would find 16 instead of 1920.
    EXPECT_EQ(source->CanvasSize().cx, 1920);
    EXPECT_EQ(source->CanvasTopLeft().y, 50);
    EXPECT_TRUE(source->GuardsIntact());
}

} // namespace
