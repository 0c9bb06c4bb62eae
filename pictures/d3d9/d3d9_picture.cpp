/*
 * Keeps a subtitle picture in a Direct3D 9 surface and tracks which part of it holds pixels. A
 * caller draws between LockBuffer and UnlockBuffer, and the latter records the drawn area as
 * dirty. That area then steers the rest: CopyInto uploads it to another picture's texture, and
 * ClearDirtyArea wipes it and marks the picture empty. BlendTo draws the texture through the
 * device as a quad. The texture and device are looked up from the surface at each use, so the
 * picture itself stores just the surface and its allocator.
 */
#include "pictures/d3d9/d3d9_picture.h"

#include "pictures/d3d9/d3d9_quad.h"
#include "pictures/d3d9/d3d9_texture_pool.h"
#include "pictures/picture_queue.h"
#include "platform/lock_scope.h"

#include <algorithm>

namespace sl {

namespace {

// Lock flags for drawing: the whole surface is rewritten by the caller, so
// neither a system-wide lock nor the texture's dirty tracking is wanted.
constexpr DWORD kDrawLockFlags = D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

int BitsPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: return 32;
    case D3DFMT_A4R4G4B4: return 16;
    // With 0 for other formats, FillLocked writes nothing rather than guessing a pixel size.
    default: return 0;
    }
}

// Inverted rectangles count as empty too, not just those of zero size.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The texture a picture's surface belongs to, with a reference.
InterfaceRef<IDirect3DTexture9> TextureOf(IDirect3DSurface9* surface)
{
    void* texture = nullptr;
    // A surface that was not created as part of a texture fails here, so callers have to test the
    // result for null.
    if (!surface || FAILED(surface->GetContainer(__uuidof(IDirect3DTexture9), &texture)))
        return nullptr;
    return InterfaceRef<IDirect3DTexture9>(static_cast<IDirect3DTexture9*>(texture));
}

InterfaceRef<IDirect3DDevice9> DeviceOf(IDirect3DResource9* resource)
{
    IDirect3DDevice9* device = nullptr;
    if (!resource || FAILED(resource->GetDevice(&device)))
        return nullptr;
    return InterfaceRef<IDirect3DDevice9>(device);
}

// Fills area of a locked surface row by row: 32-bit pixels with colour,
// 16-bit ones with its low half.
void FillLocked(const D3DLOCKED_RECT& locked, const RECT& area, int bitsPerPixel, DWORD colour)
{
    for (LONG y = area.top; y < area.bottom; ++y) {
        // Pitch counts bytes, so the row is found on a byte pointer before the cast to pixels: row
        // 2 with a pitch of 1024 starts 2048 bytes in. Nothing is clipped here; area must already
        // lie inside the surface.
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
        if (bitsPerPixel == 32)
            std::fill_n(reinterpret_cast<uint32_t*>(row) + area.left, area.right - area.left,
                        uint32_t(colour));
        else if (bitsPerPixel == 16)
            std::fill_n(reinterpret_cast<uint16_t*>(row) + area.left, area.right - area.left,
                        uint16_t(colour));
    }
}

} // namespace

CDirect3D9Picture::CDirect3D9Picture(IDirect3DSurface9* surface,
                                     CDirect3D9PictureAllocator* allocator)
    : m_surface(surface), m_allocator(allocator)
{
    // The surface must not be null. This reference is given back at the end of the destructor.
    m_surface->AddRef();
    D3DSURFACE_DESC desc = {};
    if (SUCCEEDED(m_surface->GetDesc(&desc))) {
        SetMaximumSize({LONG(desc.Width), LONG(desc.Height)});
        // A new picture counts as dirty all over, so the first ClearDirtyArea wipes the whole
        // surface, whatever pixels it held before.
        StoreDirtyArea({0, 0, LONG(desc.Width), LONG(desc.Height)});
    }
}

CDirect3D9Picture::~CDirect3D9Picture()
{
    {
        // The allocator pointer is tested and used under one hold of the pool lock, so no other
        // thread holding that lock can act between the two. The picture's own surface reference is
        // dropped only afterwards, so the surface is still alive during ReturnSurface.
        CLockScope pool(Direct3D9TexturePoolLock());
        if (m_allocator)
            m_allocator->ReturnSurface(this);
    }
    m_surface->Release();
}

void* STDMETHODCALLTYPE CDirect3D9Picture::GetNativeObject()
{
    // The surface keeps its texture alive as long as the picture lives.
    return TextureOf(m_surface).get();
}

// Works without locking the surface, so pitch and bits keep the defaults of a fresh PictureBuffer;
// LockBuffer is the call that supplies them.
HRESULT STDMETHODCALLTYPE CDirect3D9Picture::Describe(PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    D3DSURFACE_DESC desc = {};
    if (FAILED(m_surface->GetDesc(&desc)))
        return E_FAIL;
    *out = PictureBuffer{};
    out->type = PictureBufferArgb32;
    out->width = ContentSize().cx;
    out->height = ContentSize().cy;
    out->bitsPerPixel = BitsPerPixel(desc.Format);
    out->videoRect = VideoRect();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirect3D9Picture::LockBuffer(PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    // The description is read first: if it fails, the surface has not been locked and there is
    // nothing to undo. After success the surface stays locked until UnlockBuffer.
    if (FAILED(m_surface->GetDesc(&desc)) ||
        FAILED(m_surface->LockRect(&locked, nullptr, kDrawLockFlags)))
        return E_FAIL;
    *out = PictureBuffer{};
    out->type = PictureBufferArgb32;
    out->width = ContentSize().cx;
    out->height = ContentSize().cy;
    out->bitsPerPixel = BitsPerPixel(desc.Format);
    // Rows must be stepped by this pitch, not by width times pixel size, since the driver may pad
    // them and the surface can be wider than the content.
    out->pitch = locked.Pitch;
    out->bits = static_cast<uint8_t*>(locked.pBits);
    out->videoRect = VideoRect();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirect3D9Picture::UnlockBuffer(const RECT* drawnArea)
{
    m_surface->UnlockRect();
    const SIZE content = ContentSize();
    const RECT whole = {0, 0, content.cx, content.cy};
    if (!drawnArea) {
        StoreDirtyArea(whole);
        return S_OK;
    }
    // Handled before the growing step, which would turn {0, 0, 0, 0} into {-1, -1, 1, 1} and, once
    // clipped, leave one pixel marked dirty on a picture with nothing drawn.
    if (IsEmpty(*drawnArea)) {
        StoreDirtyArea(*drawnArea);
        return S_OK;
    }
    // The recorded area takes in a one-pixel border, so CopyInto and ClearDirtyArea cover it as
    // well. In a 640 by 480 picture, {0, 10, 50, 20} grows to {-1, 9, 51, 21} and is clipped to
    // {0, 9, 51, 21}.
    RECT grown = {drawnArea->left - 1, drawnArea->top - 1, drawnArea->right + 1,
                  drawnArea->bottom + 1};
    RECT dirty = {};
    IntersectRect(&dirty, &grown, &whole);
    StoreDirtyArea(dirty);
    // LockBuffer locks with D3DLOCK_NO_DIRTY_UPDATE, so the texture has not noted this change by
    // itself.
    if (auto texture = TextureOf(m_surface))
        texture->AddDirtyRect(&dirty);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirect3D9Picture::ClearDirtyArea(DWORD colour)
{
    const RECT area = DirtyArea();
    if (IsEmpty(area))
        return S_FALSE;
    auto device = DeviceOf(m_surface);
    if (!device)
        return E_FAIL;
    // Only default-pool surfaces can be filled by the device; the staging
    // picture in system memory is filled by the processor.
    if (FAILED(device->ColorFill(m_surface, &area, colour))) {
        D3DSURFACE_DESC desc = {};
        D3DLOCKED_RECT locked = {};
        if (SUCCEEDED(m_surface->GetDesc(&desc))) {
            RECT inside = {};
            const RECT bounds = {0, 0, LONG(desc.Width), LONG(desc.Height)};
            // The processor fill writes straight to memory, so the area is first cut to the real
            // surface bounds.
            IntersectRect(&inside, &area, &bounds);
            if (!IsEmpty(inside) && SUCCEEDED(m_surface->LockRect(&locked, nullptr, kDrawLockFlags))) {
                FillLocked(locked, inside, BitsPerPixel(desc.Format), colour);
                m_surface->UnlockRect();
            }
        }
    }
    // With the area empty, another clear returns S_FALSE, and CopyInto has nothing to upload until
    // something is drawn again.
    StoreDirtyArea({0, 0, 0, 0});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDirect3D9Picture::CopyInto(ISubtitlePicture* target)
{
    const HRESULT base = CSubtitlePicture::CopyInto(target);
    if (FAILED(base))
        return base;
    const RECT dirty = DirtyArea();
    if (IsEmpty(dirty))
        return S_FALSE;
    // The cast is unchecked: target has to be a picture whose native object is a Direct3D 9
    // texture, or null.
    auto* targetTexture = static_cast<IDirect3DTexture9*>(target->GetNativeObject());
    IDirect3DSurface9* targetSurface = nullptr;
    if (!targetTexture || FAILED(targetTexture->GetSurfaceLevel(0, &targetSurface)))
        return E_FAIL;
    InterfaceRef<IDirect3DSurface9> heldTarget(targetSurface);
    D3DSURFACE_DESC from = {}, to = {};
    auto device = DeviceOf(m_surface);
    if (!device || FAILED(m_surface->GetDesc(&from)) || FAILED(targetSurface->GetDesc(&to)))
        return E_FAIL;
    // Only the dirty area carries pixels: nothing outside it is ever drawn.
    const RECT common = {0, 0, LONG(std::min(from.Width, to.Width)),
                         LONG(std::min(from.Height, to.Height))};
    RECT copied = {};
    // The two surfaces may differ in size. From 1024 by 512 to 800 by 600 the common part is 800
    // by 512, so a dirty {700, 100, 900, 200} is copied as {700, 100, 800, 200}.
    if (!IntersectRect(&copied, &dirty, &common))
        return S_FALSE;
    const POINT at = {copied.left, copied.top};
    // UpdateSurface neither scales nor converts: it needs a source in system memory, a target in
    // the default pool and the same format on both. The pixels land at the position they came
    // from.
    return SUCCEEDED(device->UpdateSurface(m_surface, &copied, targetSurface, &at)) ? S_OK
                                                                                    : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CDirect3D9Picture::BlendTo(const RECT* source, const RECT* destination,
                                                     PictureBuffer*)
{
    if (!source || !destination)
        return E_POINTER;
    auto texture = TextureOf(m_surface);
    auto device = texture ? DeviceOf(texture.get()) : nullptr;
    if (!texture || !device)
        return E_NOINTERFACE;
    D3DSURFACE_DESC desc = {};
    if (FAILED(texture->GetLevelDesc(0, &desc)))
        return E_FAIL;
    // The last argument compares the pointers, not the rectangles: it is true when the caller
    // passes one RECT for both, and false for two separate RECTs with equal values. The size given
    // is that of the texture's top level, not ContentSize().
    return DrawPictureQuad(device.get(), texture.get(), float(desc.Width), float(desc.Height),
                           *source, *destination, source == destination);
}

} // namespace sl
