// The Direct3D 9 back-end as its tests see it: a test device with the
// common render target, and allocators on it.
#pragma once

#include "pictures/d3d9/d3d9_picture.h"
#include "tests/pictures/picture_backend_test_support.h"
#include "tests/support/test_d3d9_device.h"

namespace backendtest {

class CDirect3D9Backend final : public CTextureBackend {
public:
    std::string MissingDevice() const override;
    sl::CDirect3D9PictureAllocator* NewAllocator(bool powerOfTwo, int width, int height) override;
    // Blends in a scene after clearing the back buffer.
    std::vector<uint32_t> BlendOnto(uint32_t background, sl::ISubtitlePicture* picture,
                                    const RECT* source, const RECT* destination) override;
    // Reads through a processor lock that draws nothing.
    std::vector<uint32_t> ReadPixels(sl::ISubtitlePicture* picture, int* width) override;
    bool KeepsAnEmptyDrawnArea() const override { return true; }

    sltest::CTestD3D9Device device{kTargetWidth, kTargetHeight};
};

} // namespace backendtest
