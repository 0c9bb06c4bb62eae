// Test parts for the VMR-9 presenter: the back buffer's pixels after a
// present, and a surface-allocator notify that follows the renderer's
// public contract (surfaces on the device it was given, textures when
// asked) so the allocator paths run without a renderer.
#pragma once

#include "tests/support/test_d3d9_device.h"

#include <windows.h>
#include <d3d9.h>
#include <strmif.h>
#include <vmr9.h>

#include <cstdint>
#include <vector>

namespace vmr9test {

// The back buffer of device after the last present (the presenters' swap
// effect copies), row by row; empty when it cannot be read.
inline std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device, int* width)
{
    IDirect3DSurface9* back = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return {};
    std::vector<uint32_t> pixels = sltest::ReadSurfacePixels(device, back, width);
    back->Release();
    return pixels;
}

class CFakeAllocatorNotify : public IVMRSurfaceAllocatorNotify9 {
public:
    ~CFakeAllocatorNotify()
    {
        for (IDirect3DSurface9* surface : made)
            surface->Release();
        if (m_device)
            m_device->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IVMRSurfaceAllocatorNotify9) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator9*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR) override
    {
        if (device)
            device->AddRef();
        if (m_device)
            m_device->Release();
        m_device = device;
        return device ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override
    {
        ++deviceChanges;
        return SetD3DDevice(device, monitor);
    }
    // Makes min(*count, limit) surfaces of info's size and format: textures
    // when info asks for them, else off-screen plain surfaces.
    HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count,
                                                    IDirect3DSurface9** surfaces) override
    {
        ++allocations;
        if (!m_device || !info || !count || !surfaces)
            return E_POINTER;
        lastInfo = *info;
        const DWORD n = *count < limit ? *count : limit;
        for (DWORD i = 0; i < n; ++i) {
            IDirect3DSurface9* surface = nullptr;
            HRESULT hr;
            if (info->dwFlags & VMR9AllocFlag_TextureSurface) {
                IDirect3DTexture9* texture = nullptr;
                hr = m_device->CreateTexture(info->dwWidth, info->dwHeight, 1, D3DUSAGE_RENDERTARGET,
                                             info->Format, D3DPOOL_DEFAULT, &texture, nullptr);
                if (SUCCEEDED(hr)) {
                    hr = texture->GetSurfaceLevel(0, &surface);
                    texture->Release();
                }
            } else {
                hr = m_device->CreateOffscreenPlainSurface(info->dwWidth, info->dwHeight, info->Format,
                                                           D3DPOOL_DEFAULT, &surface, nullptr);
            }
            if (FAILED(hr))
                return hr;
            surface->AddRef(); // the helper's own, released by the fake
            made.push_back(surface);
            surfaces[i] = surface;
        }
        *count = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyEvent(LONG code, LONG_PTR, LONG_PTR) override
    {
        events.push_back(code);
        return S_OK;
    }

    IDirect3DDevice9* Device() const { return m_device; }

    ULONG references = 1;
    DWORD limit = 64;
    int allocations = 0;
    int deviceChanges = 0;
    VMR9AllocationInfo lastInfo = {};
    std::vector<IDirect3DSurface9*> made; // every surface made, with the fake's reference
    std::vector<LONG> events;

private:
    IDirect3DDevice9* m_device = nullptr;
};

} // namespace vmr9test
