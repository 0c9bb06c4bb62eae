/*
 * Drives Direct3D 9 pictures on a test device: it makes allocators, blends a picture over a plain
 * background and reads the result back, or reads a picture's own pixels. MissingDevice has to be
 * asked first, since the other methods use the device without checking it.
 */
#include "tests/pictures/d3d9/d3d9_texture_backend.h"

#include <cstring>

namespace backendtest {

std::string CDirect3D9Backend::MissingDevice() const
{
    return device.Device() ? std::string() : NoDeviceText("Direct3D 9", device.CreationResult());
}

sl::CDirect3D9PictureAllocator* CDirect3D9Backend::NewAllocator(bool powerOfTwo, int width,
                                                                int height)
{
    auto* allocator = new sl::CDirect3D9PictureAllocator(device.Device(), powerOfTwo, width, height);
    // This reference belongs to the caller, who ends it with NonDelegatingRelease.
    allocator->NonDelegatingAddRef();
    return allocator;
}

std::vector<uint32_t> CDirect3D9Backend::BlendOnto(uint32_t background, sl::ISubtitlePicture* picture,
                                                   const RECT* source, const RECT* destination)
{
    IDirect3DDevice9* d = device.Device();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | background, 1.0f, 0);
    d->BeginScene();
    // A failed blend is recorded without leaving the function, so EndScene still closes the scene.
    EXPECT_EQ(picture->BlendTo(source, destination, nullptr), S_OK);
    d->EndScene();
    return device.ReadRenderTarget();
}

std::vector<uint32_t> CDirect3D9Backend::ReadPixels(sl::ISubtitlePicture* picture, int* width)
{
    sl::PictureBuffer buffer;
    if (picture->LockBuffer(&buffer) != S_OK)
        return {};
    std::vector<uint32_t> pixels(size_t(buffer.width) * buffer.height);
    // Copied row by row because the pitch may be larger than width * 4; the result has no gaps.
    for (int y = 0; y < buffer.height; ++y)
        std::memcpy(&pixels[size_t(y) * buffer.width], buffer.bits + ptrdiff_t(y) * buffer.pitch,
                    size_t(buffer.width) * 4);
    *width = buffer.width;
    picture->UnlockBuffer(std::data({RECT{0, 0, 0, 0}}));
    return pixels;
}

std::unique_ptr<CTextureBackend> MakeDirect3D9Backend()
{
    return std::make_unique<CDirect3D9Backend>();
}

} // namespace backendtest
