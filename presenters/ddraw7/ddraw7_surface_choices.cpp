/*
 * Works out surface descriptions, copy rectangles and DIB rows from plain values and one already
 * locked surface, creating and locking nothing itself. VideoSurfaceDescs asks
 * RenderModeUsesTexture whether the surface must also be a texture and builds its candidates with
 * RgbSurfaceDesc, best first. ScreenCopyRects and CopySurfaceToDibRows stand apart from those, and
 * no state is shared between calls.
 */
#include "presenters/ddraw7/ddraw7_surface_choices.h"

#include "convert/blit_image.h"
#include "presenters/presenter_settings.h"

namespace sl {

namespace {

DDSURFACEDESC2 RgbSurfaceDesc(SIZE native, bool texture, DWORD bits, DWORD red, DWORD green,
                              DWORD blue)
{
    // Zeroed first, so the fields not named in dwFlags stay 0; both dwSize members must be set,
    // because DirectDraw checks them.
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
    // The fallback is 5-6-5 only, and never a texture; a texture mode is left with the single
    // 32-bit candidate.
    if (!texture && displayBits == 16)
        descs.push_back(RgbSurfaceDesc(native, false, 16, 0xF800, 0x07E0, 0x001F));
    return descs;
}

ScreenCopy ScreenCopyRects(SIZE windowSize, POINT screenOrigin, SIZE targetSize)
{
    ScreenCopy copy;
    const RECT window = {0, 0, windowSize.cx, windowSize.cy};
    const RECT target = {0, 0, targetSize.cx, targetSize.cy};
    // IntersectRect reports false for an empty result. A 1920x1200 window on a 1920x1080 target
    // gives the source 0,0,1920,1080; with its origin at (100, 50) the destination is
    // 100,50,2020,1130.
    if (!IntersectRect(&copy.source, &window, &target))
        return ScreenCopy{};
    copy.destination = copy.source;
    OffsetRect(&copy.destination, screenOrigin.x, screenOrigin.y);
    return copy;
}

bool CopySurfaceToDibRows(const DDSURFACEDESC2& locked, BYTE* rows)
{
    const DDPIXELFORMAT& format = locked.ddpfPixelFormat;
    PixelFormat layout = PixelFormat::None;
    // 32-bit surfaces are taken on their bit count alone. A 16-bit one must show the six-bit green
    // mask, so 5-5-5 is refused instead of being read with wrong colours.
    if (format.dwRGBBitCount == 32)
        layout = PixelFormat::Rgb32;
    else if (format.dwRGBBitCount == 16 && format.dwGBitMask == 0x07E0)
        layout = PixelFormat::Rgb565;
    const int width = int(locked.dwWidth), height = int(locked.dwHeight);
    if (layout == PixelFormat::None || !rows || !locked.lpSurface || width <= 0 || height <= 0)
        return false;
    // A DIB with a positive height lists its rows bottom first: its top row
    // is the last in memory.
    ImageDesc to;
    to.width = width;
    to.height = height;
    to.pitch0 = -width * 4;
    // For 4x3 pixels the pitch is -16 and the first row written starts at rows + 32, then come
    // rows + 16 and rows.
    to.plane0 = rows + size_t(height - 1) * size_t(width) * 4;
    to.format = PixelFormat::Rgb32;
    ImageDesc from;
    from.width = width;
    from.height = height;
    from.pitch0 = int32_t(locked.lPitch);
    from.plane0 = static_cast<uint8_t*>(locked.lpSurface);
    from.format = layout;
    return BlitImage(to, from);
}

} // namespace sl
