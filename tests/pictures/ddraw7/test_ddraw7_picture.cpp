#include "pictures/ddraw7/ddraw7_picture.h"
#include "pictures/memory_picture.h"
#include "pictures/picture_queue.h"
#include "tests/pictures/picture_backend_test_support.h"
#include "tests/pictures/ddraw7/failing_surface7.h"
#include "tests/support/test_ddraw7_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using backendtest::Allocate;
using backendtest::Dirty;
using backendtest::MaximumSize;
using backendtest::Paint;
using backendtest::Staging;
using sl::CDirectDraw7PictureAllocator;
using sl::InterfaceRef;
using sl::ISubtitlePicture;

constexpr int kTargetWidth = 256;
constexpr int kTargetHeight = 128;
constexpr uint32_t kBlue = 0x0000FF;

class DirectDraw7Pictures : public testing::Test {
protected:
    void SetUp() override
    {
        if (!device.Device())
            GTEST_SKIP() << "no Direct3D 7 device here: 0x" << std::hex << device.CreationResult();
    }

    // An allocator on the test device; the caller releases it.
    CDirectDraw7PictureAllocator* NewAllocator(bool powerOfTwo, int width, int height)
    {
        auto* allocator =
            new CDirectDraw7PictureAllocator(device.Device(), powerOfTwo, width, height);
        allocator->NonDelegatingAddRef();
        return allocator;
    }

    static IDirectDrawSurface7* SurfaceOf(ISubtitlePicture* picture)
    {
        return static_cast<IDirectDrawSurface7*>(picture->GetNativeObject());
    }

    // Fills the render target with blue, blends picture from source to
    // destination and reads the result back.
    std::vector<uint32_t> BlendOntoBlue(ISubtitlePicture* picture, const RECT* source,
                                        const RECT* destination)
    {
        EXPECT_TRUE(sltest::FillSurface7(device.RenderTarget(), kBlue));
        EXPECT_EQ(picture->BlendTo(source, destination, nullptr), S_OK);
        return device.ReadRenderTarget();
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kTargetWidth + x] & 0xFFFFFF;
    }

    sltest::CTestDDraw7Device device{kTargetWidth, kTargetHeight};
};

TEST_F(DirectDraw7Pictures, SurfacesArePowerOfTwoSizedWhenAsked)
{
    struct Case {
        bool powerOfTwo;
        SIZE limit;
        SIZE surface;
    };
    const Case cases[] = {{true, {720, 480}, {1024, 512}},
                          {false, {720, 480}, {720, 480}},
                          {true, {1, 1}, {1, 1}},
                          {true, {256, 129}, {256, 256}}};
    for (const Case& c : cases) {
        CDirectDraw7PictureAllocator* allocator = NewAllocator(c.powerOfTwo, c.limit.cx, c.limit.cy);
        auto kept = Allocate(allocator);
        auto staging = Staging(allocator);
        ASSERT_TRUE(kept && staging);
        EXPECT_EQ(MaximumSize(kept.get()).cx, c.surface.cx);
        EXPECT_EQ(MaximumSize(kept.get()).cy, c.surface.cy);
        EXPECT_EQ(MaximumSize(staging.get()).cx, c.surface.cx);
        EXPECT_EQ(MaximumSize(staging.get()).cy, c.surface.cy);
        EXPECT_NE(SurfaceOf(kept.get()), nullptr);
        // Every kept picture has its own surface: there is no pool.
        auto second = Allocate(allocator);
        EXPECT_NE(SurfaceOf(second.get()), SurfaceOf(kept.get()));
        // The limit is fixed at construction.
        allocator->Lock();
        EXPECT_EQ(allocator->SetTextureLimit(2000, 2000), S_OK);
        auto limited = Allocate(allocator);
        EXPECT_EQ(MaximumSize(limited.get()).cx, c.surface.cx);
        allocator->Unlock();
        kept.reset();
        staging.reset();
        second.reset();
        limited.reset();
        allocator->NonDelegatingRelease();
    }
}

TEST_F(DirectDraw7Pictures, UnlockingMarksTheDrawnAreaGrownByOnePixel)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto staging = Staging(allocator);
    struct Case {
        RECT drawn;
        RECT dirty;
    };
    const Case cases[] = {{{10, 10, 50, 30}, {9, 9, 51, 31}},
                          {{0, 0, 5, 5}, {0, 0, 6, 6}},
                          {{60, 60, 64, 64}, {59, 59, 64, 64}},
                          {{3, 3, 3, 9}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        sl::PictureBuffer buffer;
        ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
        EXPECT_EQ(buffer.width, 64);
        EXPECT_EQ(buffer.height, 64);
        EXPECT_EQ(buffer.bitsPerPixel, 32);
        EXPECT_NE(buffer.bits, nullptr);
        ASSERT_EQ(staging->UnlockBuffer(&c.drawn), S_OK);
        const RECT dirty = Dirty(staging.get());
        EXPECT_TRUE(EqualRect(&dirty, &c.dirty)) << c.drawn.left << "," << c.drawn.top;
    }
    sl::PictureBuffer buffer;
    ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
    ASSERT_EQ(staging->UnlockBuffer(nullptr), S_OK);
    const RECT dirty = Dirty(staging.get());
    EXPECT_TRUE(EqualRect(&dirty, std::data({RECT{0, 0, 64, 64}})));
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(DirectDraw7Pictures, ClearingFillsTheDirtyAreaAndThenHasNothingToDo)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    Paint(staging.get(), {{{0, 0, 64, 32}, 0x00123456}});
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    EXPECT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_FALSE);
    int width = 0;
    const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels7(SurfaceOf(staging.get()), &width);
    ASSERT_EQ(pixels.size(), size_t(64) * 32);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], sl::kClearPicturePixel) << i;
    staging.reset();
    allocator->NonDelegatingRelease();
}

// A colour fill that fails (a busy or lost surface) falls back to the
// processor; when that cannot be done either, the call fails and the
// dirty area stays, so old pixels never pass for a cleared picture and
// come back inside a later drawn area.
TEST_F(DirectDraw7Pictures, AFailedColourFillFallsBackToTheProcessorOrFails)
{
    struct Case {
        bool failFills;
        bool failLocks;
        bool cleared;
    };
    const Case cases[] = {{false, false, true}, {true, false, true}, {true, true, false}};
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    IDirectDrawSurface7* real = SurfaceOf(staging.get());
    for (const Case& c : cases) {
        ASSERT_TRUE(sltest::FillSurface7(real, 0x00123456));
        auto* failing = new ddraw7test::CFailingSurface7(real);
        auto* picture = new sl::CDirectDraw7Picture(device.Device(), failing);
        picture->NonDelegatingAddRef();
        failing->Release();
        const RECT area = {4, 4, 20, 20};
        picture->SetContentSize(64, 32, RECT{0, 0, 64, 32});
        picture->SetDirtyArea(&area);
        failing->failFills = c.failFills;
        failing->failLocks = c.failLocks;
        const HRESULT hr = picture->ClearDirtyArea(sl::kClearPicturePixel);
        EXPECT_EQ(failing->fills, 1);
        const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels7(real);
        ASSERT_FALSE(pixels.empty());
        const RECT dirty = Dirty(picture);
        if (c.cleared) {
            EXPECT_EQ(hr, S_OK) << c.failFills;
            EXPECT_TRUE(IsRectEmpty(&dirty));
            EXPECT_EQ(pixels[size_t(4) * 64 + 4], sl::kClearPicturePixel);
            EXPECT_EQ(pixels[size_t(19) * 64 + 19], sl::kClearPicturePixel);
            EXPECT_EQ(pixels[size_t(20) * 64 + 20], 0x00123456u);
        } else {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_TRUE(EqualRect(&dirty, &area));
            EXPECT_EQ(pixels[size_t(4) * 64 + 4], 0x00123456u);
        }
        picture->NonDelegatingRelease();
    }
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(DirectDraw7Pictures, CopyingNeedsADirtyAreaAndAPictureOfThisBackEnd)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    auto kept = Allocate(allocator);
    staging->ClearDirtyArea(sl::kClearPicturePixel);
    EXPECT_EQ(staging->CopyInto(kept.get()), S_FALSE);
    EXPECT_EQ(staging->CopyInto(nullptr), E_POINTER);

    sl::PictureBuffer memory;
    memory.width = memory.height = 16;
    memory.bitsPerPixel = 32;
    memory.pitch = 16 * 4;
    memory.bits = static_cast<uint8_t*>(std::malloc(16 * 16 * 4));
    auto* other = new sl::CMemoryPicture(memory);
    other->NonDelegatingAddRef();
    Paint(staging.get(), {{{1, 1, 5, 5}, 0}});
    EXPECT_EQ(staging->CopyInto(other), E_INVALIDARG);
    other->NonDelegatingRelease();
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

// The whole road: draw into the staging picture, load it into a kept one,
// blend that over the render target and read the pixels back.
TEST_F(DirectDraw7Pictures, DrawnPixelsReachTheRenderTargetOneToOne)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, kTargetWidth, kTargetHeight);
    auto staging = Staging(allocator);
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    // Opaque red, then half-transparent green, premultiplied: colour
    // halved, alpha byte 0x80.
    Paint(staging.get(), {{{10, 10, 40, 20}, 0x00FF0000}, {{40, 10, 50, 20}, 0x80008000}});
    auto kept = Allocate(allocator);
    ASSERT_EQ(staging->CopyInto(kept.get()), S_OK);
    const RECT copiedDirty = Dirty(kept.get());
    EXPECT_TRUE(EqualRect(&copiedDirty, std::data({RECT{9, 9, 51, 21}})));

    const RECT area = {10, 10, 50, 20};
    const std::vector<uint32_t> pixels = BlendOntoBlue(kept.get(), &area, &area);
    ASSERT_EQ(pixels.size(), size_t(kTargetWidth) * kTargetHeight);
    EXPECT_EQ(At(pixels, 10, 10), 0xFF0000u);
    EXPECT_EQ(At(pixels, 39, 19), 0xFF0000u);
    EXPECT_EQ(At(pixels, 9, 10), kBlue);
    EXPECT_EQ(At(pixels, 10, 9), kBlue);
    EXPECT_EQ(At(pixels, 50, 15), kBlue);
    EXPECT_EQ(At(pixels, 20, 20), kBlue);
    const uint32_t mixed = At(pixels, 45, 15);
    EXPECT_EQ(mixed >> 16, 0u);
    EXPECT_NEAR(int((mixed >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(int(mixed & 0xFF), 0x80, 2);

    // Scaled twice as large: the middle of the red part is still red.
    const RECT doubled = {20, 20, 100, 40};
    const std::vector<uint32_t> scaled = BlendOntoBlue(kept.get(), &area, &doubled);
    EXPECT_EQ(At(scaled, 40, 30), 0xFF0000u);
    EXPECT_EQ(At(scaled, 10, 30), kBlue);
    EXPECT_EQ(kept->BlendTo(nullptr, &area, nullptr), E_POINTER);
    EXPECT_EQ(kept->BlendTo(&area, nullptr, nullptr), E_POINTER);
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(DirectDraw7Pictures, ANewDeviceMakesANewStagingPictureAndOthersAreRefused)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto first = Staging(allocator);
    void* firstSurface = SurfaceOf(first.get());
    auto again = Staging(allocator);
    EXPECT_EQ(SurfaceOf(again.get()), firstSurface);
    first.reset();
    again.reset();

    sltest::CTestDDraw7Device other(64, 64);
    ASSERT_NE(other.Device(), nullptr);
    EXPECT_EQ(allocator->SetDevice(other.Device()), S_OK);
    auto onNew = Staging(allocator);
    EXPECT_NE(onNew.get(), nullptr);
    auto kept = Allocate(allocator);
    Paint(onNew.get(), {{{0, 0, 8, 8}, 0}});
    EXPECT_EQ(onNew->CopyInto(kept.get()), S_OK);

    IUnknown* notADevice = allocator;
    EXPECT_EQ(allocator->SetDevice(notADevice), E_NOINTERFACE);
    // Without a device nothing can be made.
    EXPECT_EQ(allocator->SetDevice(nullptr), S_OK);
    ISubtitlePicture* none = nullptr;
    EXPECT_EQ(allocator->AllocatePicture(&none), E_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
    onNew.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

} // namespace
