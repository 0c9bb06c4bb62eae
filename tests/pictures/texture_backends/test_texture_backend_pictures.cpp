// What every texture back-end's allocator and pictures must do alike, run
// over each back-end.
#include "pictures/picture_queue.h"
#include "tests/pictures/picture_backend_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using backendtest::Allocate;
using backendtest::At;
using backendtest::Dirty;
using backendtest::kBlue;
using backendtest::kTargetHeight;
using backendtest::kTargetWidth;
using backendtest::MaximumSize;
using backendtest::Paint;
using backendtest::Staging;

// Runs one set of allocator and picture checks against both a Direct3D 9 and a DirectDraw 7
// back-end. A BackendMaker pairs a printable name with a factory function, and the fixture calls
// that function before each test body, so the tests reach a back-end only through the common
// interface. Pixels go into a staging picture, from there into a kept picture and then onto a
// render target, and the tests check sizes, dirty areas, return codes and pixels along that road.
// Each test ends by letting go of its pictures first and of the allocator that made them last.
struct BackendMaker {
    const char* name;
    std::unique_ptr<backendtest::CTextureBackend> (*make)();
};

class TextureBackendPictures : public testing::TestWithParam<BackendMaker> {
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture object for each test, so no back-end is carried over
        // from one test to the next.
        backend = GetParam().make();
        // The text doubles as a flag: empty means the device is there, and anything else becomes
        // the skip message. Skipping in SetUp keeps the test body from running at all.
        const std::string missing = backend->MissingDevice();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }

    std::unique_ptr<backendtest::CTextureBackend> backend;
};

INSTANTIATE_TEST_SUITE_P(Each, TextureBackendPictures,
                         testing::Values(BackendMaker{"Direct3D9", backendtest::MakeDirect3D9Backend},
                                         BackendMaker{"DirectDraw7",
                                                      backendtest::MakeDirectDraw7Backend}),
                         [](const testing::TestParamInfo<BackendMaker>& info) {
                             // This becomes the last part of the test's name, as in Direct3D9.
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ from each other.
                             return std::string(info.param.name);
                         });

TEST_P(TextureBackendPictures, PicturesArePowerOfTwoSizedWhenAsked)
{
    struct Case {
        bool powerOfTwo;
        SIZE size;
        SIZE texture;
    };
    // Each side is rounded up on its own: 720x480 becomes 1024x512, not a square. A side that is
    // already a power of two stays as it is, so 1x1 is unchanged and 256x129 grows only in height.
    // Without the flag the asked size is kept exactly.
    const Case cases[] = {{true, {720, 576}, {1024, 1024}}, {false, {720, 576}, {720, 576}},
                          {true, {720, 480}, {1024, 512}},  {false, {720, 480}, {720, 480}},
                          {true, {1, 1}, {1, 1}},           {true, {256, 129}, {256, 256}}};
    for (const Case& c : cases) {
        auto* allocator = backend->NewAllocator(c.powerOfTwo, c.size.cx, c.size.cy);
        auto kept = Allocate(allocator);
        auto staging = Staging(allocator);
        ASSERT_TRUE(kept && staging);
        EXPECT_EQ(MaximumSize(kept.get()).cx, c.texture.cx) << c.size.cx << "x" << c.size.cy;
        EXPECT_EQ(MaximumSize(kept.get()).cy, c.texture.cy) << c.size.cx << "x" << c.size.cy;
        EXPECT_EQ(MaximumSize(staging.get()).cx, c.texture.cx) << c.size.cx << "x" << c.size.cy;
        EXPECT_EQ(MaximumSize(staging.get()).cy, c.texture.cy) << c.size.cx << "x" << c.size.cy;
        EXPECT_NE(kept->GetNativeObject(), nullptr);
        kept.reset();
        staging.reset();
        allocator->NonDelegatingRelease();
    }
}

TEST_P(TextureBackendPictures, UnlockingMarksTheDrawnAreaGrownByOnePixel)
{
    struct Case {
        RECT drawn;
        RECT dirty;
    };
    struct Canvas {
        SIZE size;
        std::vector<Case> cases;
    };
    // Right and bottom edges are exclusive, and the grown area is clipped to the picture. {95, 45,
    // 100, 50} would grow to {94, 44, 101, 51} and is cut to {94, 44, 100, 50} on the 100x50
    // canvas; {0, 0, 5, 5} cannot go below zero and grows only to the right and down.
    const Canvas canvases[] = {{{100, 50},
                                {{{10, 10, 20, 20}, {9, 9, 21, 21}},
                                 {{0, 0, 5, 5}, {0, 0, 6, 6}},
                                 {{95, 45, 100, 50}, {94, 44, 100, 50}}}},
                               {{64, 64},
                                {{{10, 10, 50, 30}, {9, 9, 51, 31}},
                                 {{0, 0, 5, 5}, {0, 0, 6, 6}},
                                 {{60, 60, 64, 64}, {59, 59, 64, 64}}}}};
    // Left equals right, so the rectangle holds no pixels although it spans six rows.
    const RECT emptyDrawn = {3, 3, 3, 9};
    // Back-ends may differ here: one kind keeps the empty rectangle just as given, without growing
    // it, and the other leaves all zeros. EqualRect compares coordinates, so two different empty
    // rectangles do not count as equal.
    const RECT emptyDirty = backend->KeepsAnEmptyDrawnArea() ? emptyDrawn : RECT{0, 0, 0, 0};
    for (const Canvas& canvas : canvases) {
        const SIZE size = canvas.size;
        // Power-of-two sizing is off, so the locked buffer must report exactly the canvas size.
        auto* allocator = backend->NewAllocator(false, size.cx, size.cy);
        auto staging = Staging(allocator);
        // Locks the picture, checks its buffer, unlocks it with drawn and
        // checks the dirty area left.
        auto unlockWith = [&](const RECT* drawn, const RECT& expected) {
            sl::PictureBuffer buffer;
            ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
            EXPECT_EQ(buffer.width, size.cx);
            EXPECT_EQ(buffer.height, size.cy);
            EXPECT_EQ(buffer.bitsPerPixel, 32);
            EXPECT_NE(buffer.bits, nullptr);
            ASSERT_EQ(staging->UnlockBuffer(drawn), S_OK);
            const RECT dirty = Dirty(staging.get());
            EXPECT_TRUE(EqualRect(&dirty, &expected))
                << size.cx << "x" << size.cy << " drawn at "
                << (drawn ? std::to_string(drawn->left) + "," + std::to_string(drawn->top) : "null");
        };
        // All cases share one staging picture, so they also show that an unlock replaces the dirty
        // area instead of joining it to the last one. After {9, 9, 21, 21} the second case expects
        // {0, 0, 6, 6}, where a union would give {0, 0, 21, 21}.
        for (const Case& c : canvas.cases)
            unlockWith(&c.drawn, c.dirty);
        unlockWith(&emptyDrawn, emptyDirty);
        // A null rectangle stands for the whole picture, so there is nothing left to grow into.
        unlockWith(nullptr, RECT{0, 0, size.cx, size.cy});
        staging.reset();
        allocator->NonDelegatingRelease();
    }
}

TEST_P(TextureBackendPictures, ClearingTheStagingPictureFillsItsDirtyAreaAndThenHasNothingToDo)
{
    auto* allocator = backend->NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    // The paint covers the whole picture because the clear fills only the dirty area, while the
    // loop below checks every pixel.
    Paint(staging.get(), {{{0, 0, 64, 32}, 0x00123456}});
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    // The first clear leaves the dirty area empty, which the second reports as S_FALSE, a success
    // code.
    EXPECT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_FALSE);
    int width = 0;
    const std::vector<uint32_t> pixels = backend->ReadPixels(staging.get(), &width);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(pixels.size(), size_t(64) * 32);
    // The pixels come row by row without padding, so index 130 is column 2 of row 2. The assertion
    // stops at the first wrong pixel instead of reporting up to 2048 of them.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], sl::kClearPicturePixel) << i % 64 << "," << i / 64;
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_P(TextureBackendPictures, CopyingNeedsATargetAndADirtyArea)
{
    auto* allocator = backend->NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    auto kept = Allocate(allocator);
    // This empties the dirty area, so the copy below has nothing to carry over.
    staging->ClearDirtyArea(sl::kClearPicturePixel);
    EXPECT_EQ(staging->CopyInto(kept.get()), S_FALSE);
    // The dirty area is still empty here, so the null target has to be noticed before the test for
    // nothing to copy.
    EXPECT_EQ(staging->CopyInto(nullptr), E_POINTER);
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

// The whole road: draw into the staging picture, copy it into a kept one,
// blend that over the render target and read the pixels back.
TEST_P(TextureBackendPictures, DrawnPixelsReachTheRenderTargetOneToOne)
{
    // The pictures are as large as the render target, so the same coordinates serve for both.
    auto* allocator = backend->NewAllocator(false, kTargetWidth, kTargetHeight);
    auto staging = Staging(allocator);
    // S_OK rather than S_FALSE shows that a new staging picture starts with an area to clear. Once
    // it is cleared, the dirty area checked further down comes from the painting alone.
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    // Opaque red, then half-transparent green, premultiplied: colour
    // halved, alpha byte 0x80.
    Paint(staging.get(), {{{10, 10, 40, 20}, 0x00FF0000}, {{40, 10, 50, 20}, 0x80008000}});
    auto kept = Allocate(allocator);
    ASSERT_EQ(staging->CopyInto(kept.get()), S_OK);
    const RECT copiedDirty = Dirty(kept.get());
    // Both rectangles together span {10, 10, 50, 20}, which grows by one pixel on each side. The
    // temporary array behind std::data lives until the whole expression is done, long enough for
    // EqualRect to read it.
    EXPECT_TRUE(EqualRect(&copiedDirty, std::data({RECT{9, 9, 51, 21}})));

    // The same rectangle serves as source and destination, so nothing is scaled. It leaves out the
    // one-pixel margin of the dirty area.
    const RECT area = {10, 10, 50, 20};
    const std::vector<uint32_t> pixels = backend->BlendOnto(kBlue, kept.get(), &area, &area);
    ASSERT_EQ(pixels.size(), size_t(kTargetWidth) * kTargetHeight);
    EXPECT_EQ(At(pixels, 10, 10), 0xFF0000u);
    // Column 39 and row 19 are the last red ones, as the right and bottom edges, 40 and 20, are
    // exclusive.
    EXPECT_EQ(At(pixels, 39, 19), 0xFF0000u);
    // Outside the rectangle, and on its first rows and columns beyond.
    EXPECT_EQ(At(pixels, 9, 10), kBlue);
    EXPECT_EQ(At(pixels, 10, 9), kBlue);
    EXPECT_EQ(At(pixels, 50, 15), kBlue);
    EXPECT_EQ(At(pixels, 20, 20), kBlue);
    // 0x80 green plus blue x 0x80 / 256 (about 0x80 either way of rounding).
    const uint32_t mixed = At(pixels, 45, 15);
    // The shift keeps the top byte as well as red, so both must be zero.
    EXPECT_EQ(mixed >> 16, 0u);
    EXPECT_NEAR(int((mixed >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(int(mixed & 0xFF), 0x80, 2);

    // Scaled twice as large: the middle of the red part is still red.
    const RECT doubled = {20, 20, 100, 40};
    const std::vector<uint32_t> scaled = backend->BlendOnto(kBlue, kept.get(), &area, &doubled);
    ASSERT_EQ(scaled.size(), size_t(kTargetWidth) * kTargetHeight);
    EXPECT_EQ(At(scaled, 40, 30), 0xFF0000u);
    EXPECT_EQ(At(scaled, 10, 30), kBlue);
    EXPECT_EQ(kept->BlendTo(nullptr, &area, nullptr), E_POINTER);
    EXPECT_EQ(kept->BlendTo(&area, nullptr, nullptr), E_POINTER);
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

} // namespace
