// What only the DirectDraw 7 back-end does: a surface for every picture and
// a limit fixed at construction, a processor fallback for colour fills,
// copies between its own pictures only, and device changes. What every
// texture back-end does is tested over all of them in
// tests/pictures/texture_backends/.
#include "pictures/ddraw7/ddraw7_picture.h"
#include "pictures/memory_picture.h"
#include "pictures/picture_queue.h"
#include "tests/pictures/ddraw7/ddraw7_texture_backend.h"
#include "tests/pictures/ddraw7/failing_surface7.h"
#include "tests/pictures/picture_backend_test_support.h"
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
using sl::ISubtitlePicture;

using DirectDraw7Pictures = backendtest::CTextureBackendTest<backendtest::CDirectDraw7Backend>;

// Shortens the calls below, which need the surface itself to compare, fill or read it.
IDirectDrawSurface7* SurfaceOf(ISubtitlePicture* picture)
{
    return backendtest::CDirectDraw7Backend::SurfaceOf(picture);
}

// Checks the surface size for several limits, then that two living pictures never share a surface
// and that a later limit has no effect.
TEST_F(DirectDraw7Pictures, EveryKeptPictureHasItsOwnSurfaceAndTheLimitIsFixed)
{
    struct Case {
        bool powerOfTwo;
        SIZE limit;
        SIZE surface;
    };
    // With power-of-two sizes each side is rounded up by itself: 720 x 480 gives 1024 x 512, and
    // 129 gives 256. Sides that are powers already, such as 1 and 256, stay.
    const Case cases[] = {{true, {720, 480}, {1024, 512}},
                          {false, {720, 480}, {720, 480}},
                          {true, {1, 1}, {1, 1}},
                          {true, {256, 129}, {256, 256}}};
    for (const Case& c : cases) {
        CDirectDraw7PictureAllocator* allocator = NewAllocator(c.powerOfTwo, c.limit.cx, c.limit.cy);
        auto kept = Allocate(allocator);
        ASSERT_TRUE(kept);
        // There is no pool.
        auto second = Allocate(allocator);
        // Both pictures are alive here, so different pointers mean two surfaces and not an address
        // used again.
        EXPECT_NE(SurfaceOf(second.get()), SurfaceOf(kept.get()));
        allocator->Lock();
        // Accepted but without effect: for the first case the next picture is still 1024 wide,
        // although 2000 would round up to 2048.
        EXPECT_EQ(allocator->SetTextureLimit(2000, 2000), S_OK);
        auto limited = Allocate(allocator);
        EXPECT_EQ(MaximumSize(limited.get()).cx, c.surface.cx);
        allocator->Unlock();
        kept.reset();
        second.reset();
        limited.reset();
        allocator->NonDelegatingRelease();
    }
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
    // In order: the fill works; the fill fails and the processor clears through a lock; both fail
    // and nothing is cleared.
    const Case cases[] = {{false, false, true}, {true, false, true}, {true, true, false}};
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    // The surface of the staging picture serves as the real one in all three cases, so staging is
    // released after the loop.
    IDirectDrawSurface7* real = SurfaceOf(staging.get());
    for (const Case& c : cases) {
        // Fills the surface again for each case, so pixels cleared by the one before cannot pass
        // for a result.
        ASSERT_TRUE(sltest::FillSurface7(real, 0x00123456));
        auto* failing = new ddraw7test::CFailingSurface7(real);
        auto* picture = new sl::CDirectDraw7Picture(backend.device.Device(), failing);
        picture->NonDelegatingAddRef();
        // Drops the reference that came with new. From here failing stays valid only through the
        // reference the picture holds.
        failing->Release();
        const RECT area = {4, 4, 20, 20};
        picture->SetContentSize(64, 32, RECT{0, 0, 64, 32});
        picture->SetDirtyArea(&area);
        // Set after the picture is prepared, so that the clear is the step that meets the
        // failures.
        failing->failFills = c.failFills;
        failing->failLocks = c.failLocks;
        const HRESULT hr = picture->ClearDirtyArea(sl::kClearPicturePixel);
        // Each case asks for one fill: the processor is used only after a fill was tried, and the
        // fill is not repeated.
        EXPECT_EQ(failing->fills, 1);
        // Reads through the real surface, because the wrapper would refuse the lock in the last
        // case.
        const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels7(real);
        ASSERT_FALSE(pixels.empty());
        const RECT dirty = Dirty(picture);
        if (c.cleared) {
            EXPECT_EQ(hr, S_OK) << c.failFills;
            EXPECT_TRUE(IsRectEmpty(&dirty));
            // Right and bottom edges are outside the area: {4, 4, 20, 20} covers 4 to 19, so pixel
            // (19, 19) is cleared and (20, 20) keeps the fill colour.
            EXPECT_EQ(pixels[size_t(4) * 64 + 4], sl::kClearPicturePixel);
            EXPECT_EQ(pixels[size_t(19) * 64 + 19], sl::kClearPicturePixel);
            EXPECT_EQ(pixels[size_t(20) * 64 + 20], 0x00123456u);
        } else {
            EXPECT_TRUE(FAILED(hr));
            // The area stays exactly as set, so a later clear still knows what to remove.
            EXPECT_TRUE(EqualRect(&dirty, &area));
            EXPECT_EQ(pixels[size_t(4) * 64 + 4], 0x00123456u);
        }
        // Ends the picture and with it the wrapper, so failing is no longer valid after this.
        picture->NonDelegatingRelease();
    }
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(DirectDraw7Pictures, CopyingIntoAPictureOfAnotherBackEndIsRefused)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    sl::PictureBuffer memory;
    memory.width = memory.height = 16;
    memory.bitsPerPixel = 32;
    memory.pitch = 16 * 4;
    // 16 rows of 64 bytes, matching the pitch and height given above.
    memory.bits = static_cast<uint8_t*>(std::malloc(16 * 16 * 4));
    auto* other = new sl::CMemoryPicture(memory);
    other->NonDelegatingAddRef();
    // Something is painted first, so the refusal concerns a picture that has content to copy.
    Paint(staging.get(), {{{1, 1, 5, 5}, 0}});
    EXPECT_EQ(staging->CopyInto(other), E_INVALIDARG);
    other->NonDelegatingRelease();
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(DirectDraw7Pictures, ANewDeviceMakesANewStagingPictureAndOthersAreRefused)
{
    CDirectDraw7PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto first = Staging(allocator);
    void* firstSurface = SurfaceOf(first.get());
    auto again = Staging(allocator);
    // While the device stays the same, asking again gives the same staging surface.
    EXPECT_EQ(SurfaceOf(again.get()), firstSurface);
    // Both references to the old staging picture are dropped before the device changes.
    first.reset();
    again.reset();

    sltest::CTestDDraw7Device other(64, 64);
    ASSERT_NE(other.Device(), nullptr);
    EXPECT_EQ(allocator->SetDevice(other.Device()), S_OK);
    auto onNew = Staging(allocator);
    EXPECT_NE(onNew.get(), nullptr);
    auto kept = Allocate(allocator);
    Paint(onNew.get(), {{{0, 0, 8, 8}, 0}});
    // The copy succeeds, so the staging picture and the ordinary one work together on the new
    // device.
    EXPECT_EQ(onNew->CopyInto(kept.get()), S_OK);

    // The allocator serves as a COM object that is not a Direct3D device.
    IUnknown* notADevice = allocator;
    EXPECT_EQ(allocator->SetDevice(notADevice), E_NOINTERFACE);
    // Without a device nothing can be made.
    EXPECT_EQ(allocator->SetDevice(nullptr), S_OK);
    ISubtitlePicture* none = nullptr;
    // A missing device is reported as E_OUTOFMEMORY, and no picture is handed out.
    EXPECT_EQ(allocator->AllocatePicture(&none), E_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
    // These pictures were made on other, which is still alive at this point.
    onNew.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

} // namespace
