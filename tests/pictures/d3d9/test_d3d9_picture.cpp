#include "pictures/d3d9/d3d9_picture.h"
#include "pictures/picture_queue.h"
#include "tests/pictures/picture_backend_test_support.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using backendtest::Allocate;
using backendtest::MaximumSize;
using backendtest::Paint;
using backendtest::Staging;
using sl::CDirect3D9PictureAllocator;
using sl::InterfaceRef;
using sl::ISubtitlePicture;

constexpr int kTargetWidth = 256;
constexpr int kTargetHeight = 128;
constexpr uint32_t kBlue = 0x0000FF;

class Direct3D9Pictures : public testing::Test {
protected:
    void SetUp() override
    {
        if (!device.Device())
            GTEST_SKIP() << "no Direct3D 9 device here: 0x" << std::hex
                         << device.CreationResult();
    }

    // An allocator on the test device; the caller releases it.
    CDirect3D9PictureAllocator* NewAllocator(bool powerOfTwo, int width, int height)
    {
        auto* allocator = new CDirect3D9PictureAllocator(device.Device(), powerOfTwo, width, height);
        allocator->NonDelegatingAddRef();
        return allocator;
    }

    // Clears the back buffer to blue, blends picture from source to
    // destination in a scene and reads the result back.
    std::vector<uint32_t> BlendOntoBlue(ISubtitlePicture* picture, const RECT* source,
                                        const RECT* destination)
    {
        IDirect3DDevice9* d = device.Device();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | kBlue, 1.0f, 0);
        d->BeginScene();
        EXPECT_EQ(picture->BlendTo(source, destination, nullptr), S_OK);
        d->EndScene();
        return device.ReadRenderTarget();
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kTargetWidth + x] & 0xFFFFFF;
    }

    sltest::CTestD3D9Device device{kTargetWidth, kTargetHeight};
};

TEST_F(Direct3D9Pictures, TexturesArePowerOfTwoSizedWhenAsked)
{
    struct Case {
        bool powerOfTwo;
        SIZE size;
        SIZE texture;
    };
    const Case cases[] = {{true, {720, 576}, {1024, 1024}},
                          {false, {720, 576}, {720, 576}},
                          {true, {1, 1}, {1, 1}},
                          {true, {256, 129}, {256, 256}}};
    for (const Case& c : cases) {
        CDirect3D9PictureAllocator* allocator = NewAllocator(c.powerOfTwo, c.size.cx, c.size.cy);
        auto kept = Allocate(allocator);
        auto staging = Staging(allocator);
        ASSERT_TRUE(kept && staging);
        EXPECT_EQ(MaximumSize(kept.get()).cx, c.texture.cx);
        EXPECT_EQ(MaximumSize(kept.get()).cy, c.texture.cy);
        EXPECT_EQ(MaximumSize(staging.get()).cx, c.texture.cx);
        EXPECT_NE(kept->GetNativeObject(), nullptr);
        kept.reset();
        staging.reset();
        allocator->NonDelegatingRelease();
    }
}

TEST_F(Direct3D9Pictures, AReleasedPicturesTextureServesTheNextOne)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(true, 720, 576);
    auto first = Allocate(allocator);
    void* texture = first->GetNativeObject();
    const int created = allocator->TexturesCreated();
    first.reset();
    auto second = Allocate(allocator);
    EXPECT_EQ(second->GetNativeObject(), texture);
    EXPECT_EQ(allocator->TexturesCreated(), created);
    // With the pool empty again, another picture needs a new texture.
    auto third = Allocate(allocator);
    EXPECT_EQ(allocator->TexturesCreated(), created + 1);
    second.reset();
    third.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, PicturesOutliveTheirAllocator)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto kept = Allocate(allocator);
    allocator->NonDelegatingRelease();
    EXPECT_NE(kept->GetNativeObject(), nullptr);
    kept.reset(); // returns its texture to no one
}

TEST_F(Direct3D9Pictures, ANewDeviceTakesNoTextureOfTheOld)
{
    sltest::CTestD3D9Device other(64, 64);
    ASSERT_NE(other.Device(), nullptr);
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto onOld = Allocate(allocator);
    EXPECT_EQ(allocator->SetDevice(other.Device()), S_OK);
    onOld.reset(); // alive across the change: its texture must not come back
    auto onNew = Allocate(allocator);
    auto* texture = static_cast<IDirect3DTexture9*>(onNew->GetNativeObject());
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, other.Device());
    owner->Release();

    IUnknown* notADevice = allocator; // an object without IDirect3DDevice9
    EXPECT_EQ(allocator->SetDevice(notADevice), E_NOINTERFACE);
    onNew.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, ATextureLimitSizesTexturesAndTheStagingPictureForItsHold)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(true, 720, 576);
    auto ownerStaging = Staging(allocator);
    EXPECT_EQ(MaximumSize(ownerStaging.get()).cx, 1024);
    ownerStaging.reset();

    allocator->Lock();
    ASSERT_EQ(allocator->SetTextureLimit(1500, 300), S_OK);
    auto limited = Allocate(allocator);
    auto limitedStaging = Staging(allocator);
    EXPECT_EQ(MaximumSize(limited.get()).cx, 2048);
    EXPECT_EQ(MaximumSize(limited.get()).cy, 512);
    // A smaller staging texture would cut what providers draw at this size.
    EXPECT_EQ(MaximumSize(limitedStaging.get()).cx, 2048);
    EXPECT_EQ(MaximumSize(limitedStaging.get()).cy, 512);
    limitedStaging.reset();
    // The same limit again keeps the pool: a released texture is reused.
    void* texture = limited->GetNativeObject();
    limited.reset();
    ASSERT_EQ(allocator->SetTextureLimit(1500, 300), S_OK);
    auto again = Allocate(allocator);
    EXPECT_EQ(again->GetNativeObject(), texture);
    allocator->Unlock();

    auto after = Staging(allocator);
    EXPECT_EQ(MaximumSize(after.get()).cx, 1024);
    EXPECT_EQ(MaximumSize(after.get()).cy, 1024);
    auto plain = Allocate(allocator);
    EXPECT_EQ(MaximumSize(plain.get()).cx, 1024);
    again.reset();
    after.reset();
    plain.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, UnlockingMarksTheDrawnAreaGrownByOnePixel)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 100, 50);
    auto staging = Staging(allocator);
    struct Case {
        RECT drawn;
        RECT dirty;
    };
    const Case cases[] = {{{10, 10, 20, 20}, {9, 9, 21, 21}},
                          {{0, 0, 5, 5}, {0, 0, 6, 6}},
                          {{95, 45, 100, 50}, {94, 44, 100, 50}},
                          {{3, 3, 3, 9}, {3, 3, 3, 9}}};
    for (const Case& c : cases) {
        sl::PictureBuffer buffer;
        ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
        EXPECT_EQ(buffer.width, 100);
        EXPECT_EQ(buffer.height, 50);
        EXPECT_EQ(buffer.bitsPerPixel, 32);
        ASSERT_EQ(staging->UnlockBuffer(&c.drawn), S_OK);
        RECT dirty = {};
        staging->GetDirtyArea(&dirty);
        EXPECT_TRUE(EqualRect(&dirty, &c.dirty)) << c.drawn.left << "," << c.drawn.top;
    }
    sl::PictureBuffer buffer;
    ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
    ASSERT_EQ(staging->UnlockBuffer(nullptr), S_OK);
    RECT dirty = {};
    staging->GetDirtyArea(&dirty);
    EXPECT_TRUE(EqualRect(&dirty, std::data({RECT{0, 0, 100, 50}})));
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, ClearingTheStagingPictureFillsItsDirtyAreaByProcessor)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    Paint(staging.get(), {{{0, 0, 64, 32}, 0x00123456}});
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    EXPECT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_FALSE);
    sl::PictureBuffer buffer;
    ASSERT_EQ(staging->LockBuffer(&buffer), S_OK);
    for (int y = 0; y < 32; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(buffer.bits + ptrdiff_t(y) * buffer.pitch);
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(row[x], sl::kClearPicturePixel) << x << "," << y;
    }
    staging->UnlockBuffer(std::data({RECT{0, 0, 0, 0}}));
    staging.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, CopyingAnEmptyDirtyAreaCopiesNothing)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 32);
    auto staging = Staging(allocator);
    auto kept = Allocate(allocator);
    staging->ClearDirtyArea(sl::kClearPicturePixel);
    EXPECT_EQ(staging->CopyInto(kept.get()), S_FALSE);
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

// The whole road: draw into the staging picture, copy into a kept one,
// blend that over the back buffer and read the pixels back.
TEST_F(Direct3D9Pictures, DrawnPixelsReachTheRenderTargetOneToOne)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, kTargetWidth, kTargetHeight);
    auto staging = Staging(allocator);
    ASSERT_EQ(staging->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    // Opaque red, then half-transparent green, premultiplied: colour
    // halved, alpha byte 0x80.
    Paint(staging.get(), {{{10, 10, 40, 20}, 0x00FF0000}, {{40, 10, 50, 20}, 0x80008000}});
    auto kept = Allocate(allocator);
    ASSERT_EQ(staging->CopyInto(kept.get()), S_OK);

    const RECT area = {10, 10, 50, 20};
    const std::vector<uint32_t> pixels = BlendOntoBlue(kept.get(), &area, &area);
    ASSERT_EQ(pixels.size(), size_t(kTargetWidth) * kTargetHeight);
    EXPECT_EQ(At(pixels, 10, 10), 0xFF0000u);
    EXPECT_EQ(At(pixels, 39, 19), 0xFF0000u);
    // Outside the rectangle, and on its first rows and columns beyond.
    EXPECT_EQ(At(pixels, 9, 10), kBlue);
    EXPECT_EQ(At(pixels, 10, 9), kBlue);
    EXPECT_EQ(At(pixels, 50, 15), kBlue);
    EXPECT_EQ(At(pixels, 20, 20), kBlue);
    // 0x80 green plus blue x 0x80 / 256 (about 0x80 either way of rounding).
    const uint32_t mixed = At(pixels, 45, 15);
    EXPECT_EQ(mixed >> 16, 0u);
    EXPECT_NEAR(int((mixed >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(int(mixed & 0xFF), 0x80, 2);
    staging.reset();
    kept.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, BlendingPutsBackTheDeviceStatesItChanges)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto kept = Allocate(allocator);
    IDirect3DDevice9* d = device.Device();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const RECT source = {0, 0, 32, 32}, destination = {0, 0, 64, 64};
    BlendOntoBlue(kept.get(), &source, &destination);
    DWORD value = 0;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    d->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_ZERO));
    d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
    d->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_ANISOTROPIC));
    d->GetFVF(&value);
    EXPECT_EQ(value, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    d->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(kept->BlendTo(nullptr, &destination, nullptr), E_POINTER);
    kept.reset();
    allocator->NonDelegatingRelease();
}

} // namespace
