/*
 * Holds one subtitle picture in a DirectDraw surface and moves its pixels between the processor,
 * other surfaces and the render target. LockBuffer opens the pixels for drawing, and UnlockBuffer
 * closes them and records the drawn part as the dirty area. ClearDirtyArea and CopyInto work on
 * that area alone, so pixels written but not reported to UnlockBuffer may be neither cleared nor
 * copied. BlendTo draws a given part of the surface as a textured quad.
 */
#include "pictures/ddraw7/ddraw7_picture.h"

#include "pictures/ddraw7/ddraw7_quad.h"

#include <algorithm>

namespace sl {

namespace {

// Inverted rectangles count as empty too, not just those without width or height.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// DirectDraw checks dwSize and refuses a structure where it is not set, so the descriptions passed
// to it here start from this one.
DDSURFACEDESC2 EmptyDesc()
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    return desc;
}
static_assert(sizeof(DDSURFACEDESC2) == 124, "the surface description the back-end fills");

// The colour is written as a raw pixel value, without conversion, so it must already be in the
// surface's format.
DDBLTFX ColourFill(DWORD colour)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    return fx;
}
static_assert(sizeof(DDBLTFX) == 100, "the blit record of a colour fill");

// area clipped to the surface: a dirty area set from outside may reach past
// it, and DirectDraw refuses rectangles that do.
RECT InsideSurface(const RECT& area, const DDSURFACEDESC2& desc)
{
    const RECT bounds = {0, 0, LONG(desc.dwWidth), LONG(desc.dwHeight)};
    RECT inside = {};
    // IntersectRect sets its result to all zeros when the rectangles do not meet, so an area
    // wholly outside comes back empty.
    IntersectRect(&inside, &area, &bounds);
    return inside;
}

} // namespace

// surface must not be null, as it is used without a test. device may be null; CopyInto, once it
// has pixels to copy, and BlendTo then fail.
CDirectDraw7Picture::CDirectDraw7Picture(IDirect3DDevice7* device, IDirectDrawSurface7* surface)
    : m_device(device), m_surface(surface)
{
    if (m_device)
        m_device->AddRef();
    m_surface->AddRef();
    DDSURFACEDESC2 desc = EmptyDesc();
    if (SUCCEEDED(m_surface->GetSurfaceDesc(&desc))) {
        SetMaximumSize({LONG(desc.dwWidth), LONG(desc.dwHeight)});
        // A new surface has undefined pixels, so all of it starts as dirty and the first
        // ClearDirtyArea covers the whole surface.
        StoreDirtyArea({0, 0, LONG(desc.dwWidth), LONG(desc.dwHeight)});
    }
}

CDirectDraw7Picture::~CDirectDraw7Picture()
{
    m_surface->Release();
    if (m_device)
        m_device->Release();
}

void* STDMETHODCALLTYPE CDirectDraw7Picture::GetNativeObject() { return m_surface; }

// Width and height are those of the content, while pitch and bits belong to the surface. Rows must
// be stepped by pitch: content 640 pixels wide in a 1024-pixel, 32-bit surface has rows at least
// 4096 bytes apart, not 2560.
PictureBuffer CDirectDraw7Picture::BufferFor(const DDSURFACEDESC2& desc) const
{
    PictureBuffer buffer;
    buffer.type = PictureBufferArgb32;
    buffer.width = ContentSize().cx;
    buffer.height = ContentSize().cy;
    buffer.bitsPerPixel = int32_t(desc.ddpfPixelFormat.dwRGBBitCount);
    buffer.pitch = desc.lPitch;
    buffer.bits = static_cast<uint8_t*>(desc.lpSurface);
    buffer.videoRect = VideoRect();
    return buffer;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::Describe(PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    // GetSurfaceDesc does not lock the surface, so bits is not for reading or writing here;
    // LockBuffer gives a usable pointer.
    DDSURFACEDESC2 desc = EmptyDesc();
    if (FAILED(m_surface->GetSurfaceDesc(&desc)))
        return E_FAIL;
    *out = BufferFor(desc);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::LockBuffer(PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    DDSURFACEDESC2 desc = EmptyDesc();
    // The null rectangle locks the whole surface, so bits points at pixel (0, 0); DDLOCK_WAIT
    // retries while the surface is busy. A successful lock lasts until UnlockBuffer.
    if (FAILED(m_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return E_FAIL;
    *out = BufferFor(desc);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::UnlockBuffer(const RECT* drawnArea)
{
    m_surface->Unlock(nullptr);
    const SIZE content = ContentSize();
    const RECT whole = {0, 0, content.cx, content.cy};
    if (!drawnArea) {
        StoreDirtyArea(whole);
        return S_OK;
    }
    // This test must come before the growing: an empty area at (5, 5) would otherwise become the 2
    // x 2 square from (4, 4) to (6, 6).
    if (IsEmpty(*drawnArea)) {
        StoreDirtyArea({0, 0, 0, 0});
        return S_OK;
    }
    // In content of 640 x 480, a drawn area from (0, 10) to (50, 30) grows to (-1, 9) to (51, 31),
    // and the clipping brings the left edge back to 0.
    const RECT grown = {drawnArea->left - 1, drawnArea->top - 1, drawnArea->right + 1,
                        drawnArea->bottom + 1};
    RECT dirty = {};
    IntersectRect(&dirty, &grown, &whole);
    StoreDirtyArea(dirty);
    return S_OK;
}

HRESULT CDirectDraw7Picture::FillByProcessor(const RECT& area, DWORD colour)
{
    DDSURFACEDESC2 desc = EmptyDesc();
    const HRESULT hr = m_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(hr))
        return hr;
    const RECT inside = InsideSurface(area, desc);
    const int bits = int(desc.ddpfPixelFormat.dwRGBBitCount);
    for (LONG y = inside.top; y < inside.bottom && (bits == 32 || bits == 16); ++y) {
        // Pitch counts bytes, so the row is found on a byte pointer; after the cast to pixels,
        // inside.left counts pixels.
        uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + ptrdiff_t(y) * desc.lPitch;
        if (bits == 32)
            std::fill_n(reinterpret_cast<uint32_t*>(row) + inside.left, inside.right - inside.left,
                        uint32_t(colour));
        else
            std::fill_n(reinterpret_cast<uint16_t*>(row) + inside.left, inside.right - inside.left,
                        uint16_t(colour));
    }
    m_surface->Unlock(nullptr);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::ClearDirtyArea(DWORD colour)
{
    const RECT dirty = DirtyArea();
    if (IsEmpty(dirty))
        return S_FALSE;
    DDSURFACEDESC2 desc = EmptyDesc();
    if (FAILED(m_surface->GetSurfaceDesc(&desc)))
        return E_FAIL;
    // A dirty area lying wholly off the surface needs no fill and is simply forgotten below.
    RECT area = InsideSurface(dirty, desc);
    if (!IsEmpty(area)) {
        DDBLTFX fx = ColourFill(colour);
        if (FAILED(m_surface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx))) {
            const HRESULT filled = FillByProcessor(area, colour);
            if (FAILED(filled))
                return filled;
        }
    }
    StoreDirtyArea({0, 0, 0, 0});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::CopyInto(ISubtitlePicture* target)
{
    const HRESULT base = CSubtitlePicture::CopyInto(target);
    if (FAILED(base))
        return base;
    // The cast guards the use of to->m_surface, which exists only in a picture of this class.
    auto* to = dynamic_cast<CDirectDraw7Picture*>(target);
    if (!to)
        return E_INVALIDARG;
    const RECT dirty = DirtyArea();
    if (IsEmpty(dirty))
        return S_FALSE;
    DDSURFACEDESC2 from = EmptyDesc(), into = EmptyDesc();
    if (!m_device || FAILED(m_surface->GetSurfaceDesc(&from)) ||
        FAILED(to->m_surface->GetSurfaceDesc(&into)))
        return E_FAIL;
    // Only the dirty area carries pixels: nothing outside it is ever drawn.
    RECT copied = InsideSurface(InsideSurface(dirty, from), into);
    // Clipping to both surfaces can leave nothing. A dirty area of 600 x 400 at the origin, going
    // from a 1024 x 512 surface into a 512 x 512 one, is cut to 512 x 400.
    if (IsEmpty(copied))
        return S_FALSE;
    // Load does not stretch: it takes just a corner for the destination, and using the source's
    // corner keeps the pixels in place.
    POINT at = {copied.left, copied.top};
    return SUCCEEDED(m_device->Load(to->m_surface, &at, m_surface, &copied, 0)) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7Picture::BlendTo(const RECT* source, const RECT* destination,
                                                       PictureBuffer*)
{
    if (!m_device || !source || !destination)
        return E_POINTER;
    // Texture coordinates refer to the whole surface, so its size is passed on rather than the
    // content size.
    DDSURFACEDESC2 desc = EmptyDesc();
    if (FAILED(m_surface->GetSurfaceDesc(&desc)) || desc.dwWidth == 0 || desc.dwHeight == 0)
        return E_FAIL;
    TexturedVertex7 strip[4];
    MakeScreenQuad7(*source, *destination, float(desc.dwWidth), float(desc.dwHeight), strip);
    const HRESULT hr =
        DrawTexturedQuad7(m_device, m_surface, strip, QuadBlend::PremultipliedAlpha);
    return FAILED(hr) ? E_FAIL : S_OK;
}

} // namespace sl
