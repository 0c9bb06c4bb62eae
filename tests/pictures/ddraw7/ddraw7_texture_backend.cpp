/*
 * Drives DirectDraw 7 pictures on a test device: it makes allocators, blends a picture onto a
 * filled render target and reads the result back, or reads a picture's own surface. MissingDevice
 * returns an empty string when there is a device, and the other methods rely on that.
 */
#include "tests/pictures/ddraw7/ddraw7_texture_backend.h"

namespace backendtest {

std::string CDirectDraw7Backend::MissingDevice() const
{
    return device.Device() ? std::string() : NoDeviceText("Direct3D 7", device.CreationResult());
}

sl::CDirectDraw7PictureAllocator* CDirectDraw7Backend::NewAllocator(bool powerOfTwo, int width,
                                                                    int height)
{
    auto* allocator =
        new sl::CDirectDraw7PictureAllocator(device.Device(), powerOfTwo, width, height);
    // The caller owns this reference and ends it with NonDelegatingRelease.
    allocator->NonDelegatingAddRef();
    return allocator;
}

std::vector<uint32_t> CDirectDraw7Backend::BlendOnto(uint32_t background,
                                                     sl::ISubtitlePicture* picture,
                                                     const RECT* source, const RECT* destination)
{
    // Each blend starts from a freshly filled target, so earlier blends leave no trace.
    EXPECT_TRUE(sltest::FillSurface7(device.RenderTarget(), background));
    EXPECT_EQ(picture->BlendTo(source, destination, nullptr), S_OK);
    return device.ReadRenderTarget();
}

std::vector<uint32_t> CDirectDraw7Backend::ReadPixels(sl::ISubtitlePicture* picture, int* width)
{
    return sltest::ReadSurfacePixels7(SurfaceOf(picture), width);
}

std::unique_ptr<CTextureBackend> MakeDirectDraw7Backend()
{
    return std::make_unique<CDirectDraw7Backend>();
}

} // namespace backendtest
