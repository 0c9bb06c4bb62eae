// What the tests of the texture back-ends (Direct3D 9, DirectDraw 7) do
// alike with an allocator and its pictures: take pictures out, read their
// sizes, and draw rectangles into one as a provider would.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_queue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <initializer_list>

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

} // namespace backendtest
