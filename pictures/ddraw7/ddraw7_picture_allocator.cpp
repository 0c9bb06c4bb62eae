/*
 * Creates DirectDraw 7 texture surfaces and wraps each in a picture. CreatePicture gets from the
 * device to its Direct3D object and on to DirectDraw, then asks for a surface of the size
 * SurfaceSize gives, laid out by PictureSurfaceDesc. m_lock keeps SetDevice from replacing the
 * device halfway through.
 */
#include "pictures/ddraw7/ddraw7_picture.h"

#include "pictures/picture_queue.h"
#include "platform/lock_scope.h"

#include <algorithm>
#include <new>

namespace sl {

namespace {

// Surface sizes stop doubling here: no DirectDraw texture is larger, and
// the loop cannot overflow.
constexpr LONG kLargestSurfaceSide = LONG(1) << 15;

// SurfaceSize clamps value to 32768 first, so the result is not smaller than what it passes: 720
// gives 1024 and 1024 stays.
LONG PowerOfTwoAtLeast(LONG value)
{
    LONG p = 1;
    while (p < value && p < kLargestSurfaceSide)
        p <<= 1;
    return p;
}

// 32-bit ARGB with the alpha byte on top, as the picture convention lays
// pixels out.
DDPIXELFORMAT ArgbPixelFormat()
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof format;
    // The alpha mask counts only with DDPF_ALPHAPIXELS; without it the surface might not keep the
    // transparency that blending reads.
    format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0x00FF0000;
    format.dwGBitMask = 0x0000FF00;
    format.dwBBitMask = 0x000000FF;
    format.dwRGBAlphaBitMask = 0xFF000000;
    return format;
}

// The staging picture must be lockable by the processor (system memory);
// kept pictures are managed textures that the runtime uploads once.
DDSURFACEDESC2 PictureSurfaceDesc(SIZE size, bool staging)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // CreateSurface heeds only the fields flagged here, so a field added below needs its flag as
    // well.
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(size.cx);
    desc.dwHeight = DWORD(size.cy);
    desc.ddpfPixelFormat = ArgbPixelFormat();
    desc.ddsCaps.dwCaps = staging ? DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY : DDSCAPS_TEXTURE;
    // DirectDraw does not accept texture management together with system memory, so the staging
    // picture goes without these flags.
    desc.ddsCaps.dwCaps2 = staging ? 0 : DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTSTATIC;
    return desc;
}

} // namespace

CDirectDraw7PictureAllocator::CDirectDraw7PictureAllocator(IDirect3DDevice7* device,
                                                           bool powerOfTwo, int width, int height)
    : CPictureAllocator(true, powerOfTwo, width, height), m_device(device), m_limit{width, height}
{
    InitializeCriticalSection(&m_lock);
    if (m_device)
        m_device->AddRef();
}

CDirectDraw7PictureAllocator::~CDirectDraw7PictureAllocator()
{
    DropReference(m_device);
    DeleteCriticalSection(&m_lock);
}

SIZE CDirectDraw7PictureAllocator::SurfaceSize() const
{
    // The lower bound turns a zero or negative limit into a side of one pixel.
    SIZE size = {std::clamp<LONG>(m_limit.cx, 1, kLargestSurfaceSide),
                 std::clamp<LONG>(m_limit.cy, 1, kLargestSurfaceSide)};
    if (UsesPowerOfTwo())
        size = {PowerOfTwoAtLeast(size.cx), PowerOfTwoAtLeast(size.cy)};
    return size;
}

bool CDirectDraw7PictureAllocator::CreatePicture(bool staging, ISubtitlePicture** out)
{
    *out = nullptr;
    CLockScope hold(m_lock);
    if (!m_device)
        return false;
    DDSURFACEDESC2 desc = PictureSurfaceDesc(SurfaceSize(), staging);
    IDirect3D7* d3d = nullptr;
    if (FAILED(m_device->GetDirect3D(&d3d)) || !d3d)
        return false;
    // From here on the holders release what was obtained, whichever return is taken.
    InterfaceRef<IDirect3D7> heldD3d(d3d);
    IDirectDraw7* directDraw = nullptr;
    if (FAILED(d3d->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&directDraw))))
        return false;
    InterfaceRef<IDirectDraw7> heldDirectDraw(directDraw);
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &surface, nullptr)) || !surface)
        return false;
    InterfaceRef<IDirectDrawSurface7> heldSurface(surface);
    // The picture adds its own references to device and surface, so heldSurface can let go on
    // success; if the allocation fails, the surface is freed with it.
    auto* picture = new (std::nothrow) CDirectDraw7Picture(m_device, surface);
    if (!picture)
        return false;
    picture->NonDelegatingAddRef();
    *out = picture;
    return true;
}

HRESULT STDMETHODCALLTYPE CDirectDraw7PictureAllocator::SetDevice(IUnknown* device)
{
    // Queried first, so a refused object leaves the current device in place. The reference
    // obtained becomes m_device's, hence no AddRef.
    IDirect3DDevice7* next = nullptr;
    if (device &&
        FAILED(device->QueryInterface(IID_IDirect3DDevice7, reinterpret_cast<void**>(&next))))
        return E_NOINTERFACE;
    {
        // The lock ends before the base call, because it ranks after the allocator lock.
        CLockScope hold(m_lock);
        DropReference(m_device);
        m_device = next;
    }
    return CPictureAllocator::SetDevice(device);
}

} // namespace sl
