/*
 * Creates a DirectDraw 7 object, its Direct3D 7 interface, an off-screen target and a HAL device
 * as a chain, and reads or fills surfaces by locking them. The constructor stops at the first step
 * that fails, and the destructor releases whatever was reached, last made first. The surface
 * helpers work on 32-bit pixels only and pair each successful Lock with one Unlock before they
 * return.
 */
#include "tests/support/test_ddraw7_device.h"

#include <cstring>

namespace sltest {

DirectDrawCreateExProc LoadDirectDrawCreateEx()
{
    // The static loads the library on the first call only. It is not freed, so procedure pointers
    // handed out stay valid for later callers.
    static HMODULE module = LoadLibraryW(L"ddraw.dll");
    if (!module)
        return nullptr;
    return reinterpret_cast<DirectDrawCreateExProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "DirectDrawCreateEx")));
}

std::vector<uint32_t> ReadSurfacePixels7(IDirectDrawSurface7* surface, int* width, int* height)
{
    std::vector<uint32_t> pixels;
    if (!surface)
        return pixels;
    DDSURFACEDESC2 desc = {};
    // DirectDraw checks dwSize to tell structure versions apart, so it must be set before Lock,
    // which then fills in the size, pitch, format and address.
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return pixels;
    // A surface of another depth skips the copy but still reaches Unlock; the result is empty, and
    // width and height keep the caller's values.
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
        pixels.resize(size_t(desc.dwWidth) * desc.dwHeight);
        // lPitch can exceed dwWidth * 4, so each row's source address is computed from the pitch
        // while the vector stays tightly packed.
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            std::memcpy(&pixels[size_t(y) * desc.dwWidth],
                        static_cast<const uint8_t*>(desc.lpSurface) + size_t(y) * desc.lPitch,
                        size_t(desc.dwWidth) * 4);
        if (width)
            *width = int(desc.dwWidth);
        if (height)
            *height = int(desc.dwHeight);
    }
    surface->Unlock(nullptr);
    return pixels;
}

bool FillSurface7(IDirectDrawSurface7* surface, uint32_t value, int top, int bottom)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (!surface || FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return false;
    const bool ok = desc.ddpfPixelFormat.dwRGBBitCount == 32;
    // The range is clipped to the surface: top -3 and bottom 2 write rows 0 and 1, and the default
    // INT_MAX stops at dwHeight. An empty range writes nothing and still returns true on a 32-bit
    // surface.
    for (int y = top < 0 ? 0 : top; ok && y < bottom && y < int(desc.dwHeight); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(desc.lpSurface) +
                                                size_t(y) * desc.lPitch);
        for (DWORD x = 0; x < desc.dwWidth; ++x)
            row[x] = value;
    }
    surface->Unlock(nullptr);
    return ok;
}

CTestDDraw7Device::CTestDDraw7Device(int width, int height)
{
    m_window = CreateWindowExW(0, L"STATIC", L"ddraw7 test", WS_POPUP, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    DirectDrawCreateExProc create = LoadDirectDrawCreateEx();
    // As m_result is still E_FAIL, a missing window or procedure also shows as a failed creation.
    if (!m_window || !create)
        return;
    m_result = create(nullptr, reinterpret_cast<void**>(&m_directDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(m_result)) {
        m_directDraw = nullptr;
        return;
    }
    // DirectDraw refuses to create surfaces until a cooperative level is set, so this must come
    // before CreateSurface.
    m_result = m_directDraw->SetCooperativeLevel(m_window, DDSCL_NORMAL);
    if (SUCCEEDED(m_result))
        m_result = m_directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&m_d3d));
    if (FAILED(m_result))
        return;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // Without DDSD_PIXELFORMAT the surface takes the display's format, so ReadRenderTarget returns
    // pixels only when the display runs at 32 bits.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    // DDSCAPS_3DDEVICE is what lets the surface serve as a render target, and a HAL device needs
    // that target in video memory.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    m_result = m_directDraw->CreateSurface(&desc, &m_target, nullptr);
    if (FAILED(m_result)) {
        m_target = nullptr;
        return;
    }
    m_result = m_d3d->CreateDevice(IID_IDirect3DHALDevice, m_target, &m_device);
    if (FAILED(m_result))
        m_device = nullptr;
}

CTestDDraw7Device::~CTestDDraw7Device()
{
    // The device is released before the target it draws on, and the window outlives the DirectDraw
    // object whose cooperative level refers to it.
    if (m_device)
        m_device->Release();
    if (m_target)
        m_target->Release();
    if (m_d3d)
        m_d3d->Release();
    if (m_directDraw)
        m_directDraw->Release();
    if (m_window)
        DestroyWindow(m_window);
}

IDirectDrawSurface7* CreatePlainSurface7(IDirectDraw7* directDraw, int width, int height)
{
    if (!directDraw)
        return nullptr;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // Unlike the constructor's target, this surface states its format, so it does not follow the
    // display's depth and suits the 32-bit helpers above.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    // The nested pixel format has a dwSize of its own, which must be set as well as the outer one.
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &surface, nullptr)))
        return nullptr;
    return surface;
}

} // namespace sltest
