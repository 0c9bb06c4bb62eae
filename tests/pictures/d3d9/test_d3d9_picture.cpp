// What only the Direct3D 9 back-end does: a pool of textures, texture limits
// and device changes, and the device states put back after blending. What
// every texture back-end does is tested over all of them in
// tests/pictures/texture_backends/.
#include "pictures/d3d9/d3d9_picture.h"
#include "tests/pictures/d3d9/d3d9_texture_backend.h"
#include "tests/pictures/picture_backend_test_support.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

namespace {

using backendtest::Allocate;
using backendtest::MaximumSize;
using backendtest::Staging;
using sl::CDirect3D9PictureAllocator;

using Direct3D9Pictures = backendtest::CTextureBackendTest<backendtest::CDirect3D9Backend>;

// Follows one texture from a released picture through the pool to the next picture.
TEST_F(Direct3D9Pictures, AReleasedPicturesTextureServesTheNextOne)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(true, 720, 576);
    auto first = Allocate(allocator);
    void* texture = first->GetNativeObject();
    // Later counts are compared with this one, so the test does not depend on how many textures
    // the first picture took.
    const int created = allocator->TexturesCreated();
    // Has to come before the next Allocate: while first is alive its texture is in use and cannot
    // be handed out.
    first.reset();
    auto second = Allocate(allocator);
    EXPECT_EQ(second->GetNativeObject(), texture);
    EXPECT_EQ(allocator->TexturesCreated(), created);
    // With the pool empty again, another picture needs a new texture.
    auto third = Allocate(allocator);
    // second still holds the reused texture, so exactly one more is created.
    EXPECT_EQ(allocator->TexturesCreated(), created + 1);
    second.reset();
    third.reset();
    allocator->NonDelegatingRelease();
}

TEST_F(Direct3D9Pictures, PicturesOutliveTheirAllocator)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto kept = Allocate(allocator);
    // Gives up the reference from NewAllocator, so allocator must not be used after this line.
    allocator->NonDelegatingRelease();
    EXPECT_NE(kept->GetNativeObject(), nullptr);
    kept.reset(); // returns its texture to no one
}

TEST_F(Direct3D9Pictures, ANewDeviceTakesNoTextureOfTheOld)
{
    // A second device beside the one of the fixture, so a texture can be traced to its owner.
    sltest::CTestD3D9Device other(64, 64);
    ASSERT_NE(other.Device(), nullptr);
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto onOld = Allocate(allocator);
    EXPECT_EQ(allocator->SetDevice(other.Device()), S_OK);
    onOld.reset(); // alive across the change: its texture must not come back
    auto onNew = Allocate(allocator);
    auto* texture = static_cast<IDirect3DTexture9*>(onNew->GetNativeObject());
    IDirect3DDevice9* owner = nullptr;
    // Asks the texture itself which device made it. GetDevice adds a reference to the device,
    // which is why owner is released below.
    ASSERT_EQ(texture->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, other.Device());
    owner->Release();

    IUnknown* notADevice = allocator; // an object without IDirect3DDevice9
    EXPECT_EQ(allocator->SetDevice(notADevice), E_NOINTERFACE);
    onNew.reset();
    allocator->NonDelegatingRelease();
}

// With power-of-two sizes, 720 x 576 becomes 1024 x 1024, and a limit of 1500 x 300 becomes 2048 x
// 512. The limit holds from SetTextureLimit until Unlock.
TEST_F(Direct3D9Pictures, ATextureLimitSizesTexturesAndTheStagingPictureForItsHold)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(true, 720, 576);
    // The size before any limit is set, for comparison with the one after Unlock.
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
    // Goes back to the pool before the limit is set again; a pool emptied by that call could not
    // return the same texture.
    limited.reset();
    ASSERT_EQ(allocator->SetTextureLimit(1500, 300), S_OK);
    auto again = Allocate(allocator);
    EXPECT_EQ(again->GetNativeObject(), texture);
    allocator->Unlock();

    // Nobody resets the limit by hand: after Unlock both staging and ordinary pictures have the
    // allocator's own size again, 576 rows rounded up to 1024.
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

// Sets states to known values, blends once, and reads each of them back.
TEST_F(Direct3D9Pictures, BlendingPutsBackTheDeviceStatesItChanges)
{
    CDirect3D9PictureAllocator* allocator = NewAllocator(false, 64, 64);
    auto kept = Allocate(allocator);
    IDirect3DDevice9* d = backend.device.Device();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Source blend, cull mode and magnify filter get values other than Direct3D's defaults (one,
    // counter-clockwise, point). Resetting to defaults instead of restoring would therefore be
    // noticed.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The destination is twice the source in both directions, so the blend has to stretch.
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
    // Starts as a non-null value that is never dereferenced, so a null afterwards must have been
    // written by GetTexture.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    d->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    // The source rectangle is required; without it the blend is refused.
    EXPECT_EQ(kept->BlendTo(nullptr, &destination, nullptr), E_POINTER);
    kept.reset();
    allocator->NonDelegatingRelease();
}

} // namespace
