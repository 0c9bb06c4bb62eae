#include "presenters/ddraw7/ddraw7_surface_choices.h"

#include "presenters/presenter_settings.h"

namespace sl {

namespace {

DDSURFACEDESC2 RgbSurfaceDesc(SIZE native, bool texture, DWORD bits, DWORD red, DWORD green,
                              DWORD blue)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(native.cx);
    desc.dwHeight = DWORD(native.cy);
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    desc.ddpfPixelFormat.dwRBitMask = red;
    desc.ddpfPixelFormat.dwGBitMask = green;
    desc.ddpfPixelFormat.dwBBitMask = blue;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    if (texture)
        desc.ddsCaps.dwCaps |= DDSCAPS_TEXTURE;
    return desc;
}

} // namespace

bool RenderModeUsesTexture(int renderMode)
{
    return renderMode == VideoSurfaceTexture || renderMode == VideoSurfacePerBufferTexture;
}

std::vector<DDSURFACEDESC2> VideoSurfaceDescs(SIZE native, int renderMode, int displayBits)
{
    const bool texture = RenderModeUsesTexture(renderMode);
    std::vector<DDSURFACEDESC2> descs = {
        RgbSurfaceDesc(native, texture, 32, 0x00FF0000, 0x0000FF00, 0x000000FF)};
    if (!texture && displayBits == 16)
        descs.push_back(RgbSurfaceDesc(native, false, 16, 0xF800, 0x07E0, 0x001F));
    return descs;
}

ScreenCopy ScreenCopyRects(SIZE windowSize, POINT screenOrigin, SIZE targetSize)
{
    ScreenCopy copy;
    const RECT window = {0, 0, windowSize.cx, windowSize.cy};
    const RECT target = {0, 0, targetSize.cx, targetSize.cy};
    if (!IntersectRect(&copy.source, &window, &target))
        return ScreenCopy{};
    copy.destination = copy.source;
    OffsetRect(&copy.destination, screenOrigin.x, screenOrigin.y);
    return copy;
}

} // namespace sl
