/*
 * Serves a still of the picture now showing as a packed DIB. GetCurrentImage has the caller's
 * buffer checked, writes the header and hands the rest of the buffer to CopyCurrentImage, which
 * brings the current video surface into lockable system memory and then copies it out row by row.
 * The surface lock taken in GetCurrentImage is held through both steps, so the surface whose size
 * went into the header is also the one copied.
 */
#include "presenters/d3d9/d3d9_presenter.h"

#include "pictures/picture_queue.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/packed_dib.h"

#include <d3dx9tex.h>

#include <cstring>

namespace sl {

namespace {

using LoadSurfaceProc = decltype(&D3DXLoadSurfaceFromSurface);

LoadSurfaceProc SurfaceConverter()
{
    // The export is looked up at run time, so a system without D3DX9 gets null here and
    // CopyCurrentImage takes another route.
    HMODULE module = GetD3DX9Module();
    return module ? reinterpret_cast<LoadSurfaceProc>(reinterpret_cast<void*>(
                        GetProcAddress(module, "D3DXLoadSurfaceFromSurface")))
                  : nullptr;
}

} // namespace

HRESULT STDMETHODCALLTYPE CD3D9Presenter::GetCurrentImage(BYTE* buffer, uint32_t* size)
{
    if (!size)
        return E_POINTER;
    return GuardHResult([&]() -> HRESULT {
        CLockScope surfaces(m_surfaceLock);
        IDirect3DSurface9* video = CurrentVideoSurface();
        D3DSURFACE_DESC desc = {};
        if (!video || FAILED(video->GetDesc(&desc)))
            return E_UNEXPECTED;
        // Anything but S_OK ends the call before a byte is written here; a success code such as
        // S_FALSE reaches the caller as plain S_OK.
        const HRESULT prepared = PrepareDibBuffer(buffer, size, desc.Width, desc.Height);
        if (prepared != S_OK)
            return SUCCEEDED(prepared) ? S_OK : prepared;
        WriteDibHeader(buffer, int(desc.Width), int(desc.Height));
        return CopyCurrentImage(buffer + kDibHeaderBytes, int(desc.Width), int(desc.Height));
    });
}

// Into a system-memory A8R8G8B8 copy of the current surface, which can be
// locked whatever pool and format the video surface has: render targets
// through GetRenderTargetData, other formats through the D3DX9 converter.
HRESULT CD3D9Presenter::CopyCurrentImage(BYTE* pixels, int width, int height)
{
    IDirect3DDevice9* device = Device();
    IDirect3DSurface9* video = CurrentVideoSurface();
    D3DSURFACE_DESC desc = {};
    if (!device || !video || FAILED(video->GetDesc(&desc)))
        return E_UNEXPECTED;
    IDirect3DSurface9* copy = nullptr;
    HRESULT hr = device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_A8R8G8B8,
                                                     D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (FAILED(hr))
        return hr;
    // Owns the system-memory copy from here on, so each return below releases it.
    InterfaceRef<IDirect3DSurface9> held(copy);
    const bool eightBit = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8;
    if (eightBit && (desc.Usage & D3DUSAGE_RENDERTARGET)) {
        hr = device->GetRenderTargetData(video, copy);
    } else if (LoadSurfaceProc convert = SurfaceConverter()) {
        // Null palettes and rectangles mean whole surfaces, and the colour key 0 turns keying off.
        hr = convert(copy, nullptr, nullptr, video, nullptr, nullptr, D3DX_DEFAULT, 0);
    } else if (eightBit) {
        // A plain default-pool surface in 8-bit RGB: its lock is the copy.
        D3DLOCKED_RECT from = {};
        D3DLOCKED_RECT to = {};
        hr = video->LockRect(&from, nullptr, D3DLOCK_READONLY);
        if (SUCCEEDED(hr)) {
            if (SUCCEEDED(copy->LockRect(&to, nullptr, 0))) {
                // Row by row, since the two pitches may differ and may exceed the width * 4 bytes
                // of pixels.
                for (int y = 0; y < height; ++y)
                    std::memcpy(static_cast<BYTE*>(to.pBits) + ptrdiff_t(y) * to.Pitch,
                                static_cast<const BYTE*>(from.pBits) + ptrdiff_t(y) * from.Pitch,
                                size_t(width) * 4);
                copy->UnlockRect();
            }
            video->UnlockRect();
        }
    } else {
        hr = E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked = {};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return E_FAIL;
    // A DIB with a positive height lists its rows bottom first.
    const size_t rowBytes = size_t(width) * 4;
    // Packed rows need no padding, because 4 bytes a pixel is already DWORD aligned. At 1920x1080,
    // row 0 of the copy goes to row 1079 of the DIB, at byte 1079 * 7680 = 8286720.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(height - 1 - y) * rowBytes,
                    static_cast<const BYTE*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                    rowBytes);
    copy->UnlockRect();
    return S_OK;
}

} // namespace sl
