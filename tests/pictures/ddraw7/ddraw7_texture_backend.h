// The DirectDraw 7 back-end as its tests see it: a test device with the
// common render target, and allocators on it.
#pragma once

#include "pictures/ddraw7/ddraw7_picture.h"
#include "tests/pictures/picture_backend_test_support.h"
#include "tests/support/test_ddraw7_device.h"

namespace backendtest {

class CDirectDraw7Backend final : public CTextureBackend {
public:
    std::string MissingDevice() const override;
    sl::CDirectDraw7PictureAllocator* NewAllocator(bool powerOfTwo, int width, int height) override;
    std::vector<uint32_t> BlendOnto(uint32_t background, sl::ISubtitlePicture* picture,
                                    const RECT* source, const RECT* destination) override;
    // Reads the picture's surface.
    std::vector<uint32_t> ReadPixels(sl::ISubtitlePicture* picture, int* width) override;
    bool KeepsAnEmptyDrawnArea() const override { return false; }

    static IDirectDrawSurface7* SurfaceOf(sl::ISubtitlePicture* picture)
    {
        return static_cast<IDirectDrawSurface7*>(picture->GetNativeObject());
    }

    sltest::CTestDDraw7Device device{kTargetWidth, kTargetHeight};
};

} // namespace backendtest
