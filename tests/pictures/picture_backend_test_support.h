// What the tests of the texture back-ends (Direct3D 9, DirectDraw 7) do
// alike with an allocator and its pictures: take pictures out, read their
// sizes, draw rectangles into one as a provider would; and a back-end seen
// through what every texture back-end has (its test device, allocators on
// it, blending onto its render target and reading pictures back).
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_queue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace backendtest {

inline sl::InterfaceRef<sl::ISubtitlePicture> Allocate(sl::IPictureAllocator* allocator)
{
    sl::ISubtitlePicture* picture = nullptr;
    EXPECT_EQ(allocator->AllocatePicture(&picture), S_OK);
    return sl::InterfaceRef<sl::ISubtitlePicture>(picture);
}

inline sl::InterfaceRef<sl::ISubtitlePicture> Staging(sl::IPictureAllocator* allocator)
{
    sl::ISubtitlePicture* picture = nullptr;
    EXPECT_EQ(allocator->GetStagingPicture(&picture), S_OK);
    return sl::InterfaceRef<sl::ISubtitlePicture>(picture);
}

inline SIZE MaximumSize(sl::ISubtitlePicture* picture)
{
    SIZE size = {};
    picture->GetMaximumSize(&size);
    return size;
}

inline RECT Dirty(sl::ISubtitlePicture* picture)
{
    RECT dirty = {};
    picture->GetDirtyArea(&dirty);
    return dirty;
}

struct Fill {
    RECT area;
    uint32_t pixel;
};

// Draws the fills into picture through one lock, as a provider would, and
// unlocks with the area they cover.
inline void Paint(sl::ISubtitlePicture* picture, std::initializer_list<Fill> fills)
{
    sl::PictureBuffer buffer;
    ASSERT_EQ(picture->LockBuffer(&buffer), S_OK);
    ASSERT_EQ(buffer.bitsPerPixel, 32);
    RECT drawn = {0, 0, 0, 0};
    for (const Fill& fill : fills) {
        for (LONG y = fill.area.top; y < fill.area.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(buffer.bits + ptrdiff_t(y) * buffer.pitch);
            for (LONG x = fill.area.left; x < fill.area.right; ++x)
                row[x] = fill.pixel;
        }
        UnionRect(&drawn, &drawn, &fill.area);
    }
    ASSERT_EQ(picture->UnlockBuffer(&drawn), S_OK);
}

// The render target of every back-end's test device.
constexpr int kTargetWidth = 256;
constexpr int kTargetHeight = 128;
constexpr uint32_t kBlue = 0x0000FF;

// The colour of pixel (x, y) of a render target read back.
inline uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[size_t(y) * kTargetWidth + x] & 0xFFFFFF;
}

// Why a test of device (its name, as "Direct3D 9") is skipped: its test
// device could not be made, with the result of the attempt.
inline std::string NoDeviceText(const char* device, HRESULT creation)
{
    char code[16];
    snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(creation));
    return std::string("no ") + device + " device here: 0x" + code;
}

// A texture back-end with its own test device. Each back-end lives in its
// own files: the Direct3D 9 and Direct3D 7 headers cannot meet in one.
class CTextureBackend {
public:
    virtual ~CTextureBackend() = default;

    // Why there is no test device here, to skip a test with; empty when
    // there is one.
    virtual std::string MissingDevice() const = 0;
    // An allocator on the test device; the caller releases it.
    virtual sl::CPictureAllocator* NewAllocator(bool powerOfTwo, int width, int height) = 0;
    // Fills the render target with background (0xRRGGBB), blends picture
    // from source to destination and reads the render target back.
    virtual std::vector<uint32_t> BlendOnto(uint32_t background, sl::ISubtitlePicture* picture,
                                            const RECT* source, const RECT* destination) = 0;
    // The picture's pixels row after row, as this back-end reads them;
    // its width goes to *width. Empty when they cannot be read.
    virtual std::vector<uint32_t> ReadPixels(sl::ISubtitlePicture* picture, int* width) = 0;
    // Whether an empty area given to UnlockBuffer stays the dirty area as
    // given (or leaves nothing dirty).
    virtual bool KeepsAnEmptyDrawnArea() const = 0;
};

std::unique_ptr<CTextureBackend> MakeDirect3D9Backend();
std::unique_ptr<CTextureBackend> MakeDirectDraw7Backend();

// A test of one back-end; Backend is a CTextureBackend of that back-end,
// made without arguments.
template <class Backend>
class CTextureBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = backend.MissingDevice();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }

    auto* NewAllocator(bool powerOfTwo, int width, int height)
    {
        return backend.NewAllocator(powerOfTwo, width, height);
    }

    std::vector<uint32_t> BlendOntoBlue(sl::ISubtitlePicture* picture, const RECT* source,
                                        const RECT* destination)
    {
        return backend.BlendOnto(kBlue, picture, source, destination);
    }

    Backend backend;
};

} // namespace backendtest
