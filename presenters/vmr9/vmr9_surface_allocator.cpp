// The Video Mixing Renderer 9 presenter as the renderer's surface
// allocator: surfaces on the presenter's device, made through the
// renderer's own allocation helper, and handed out in rotation.
#include "presenters/vmr9/vmr9_presenter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <evcode.h>

#include <climits>
#include <cstdint>

namespace sl {

namespace {

bool IsPlanarYuv420(D3DFORMAT format)
{
    return format == static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2')) ||
           format == static_cast<D3DFORMAT>(MAKEFOURCC('I', '4', '2', '0'));
}

} // namespace

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::InitializeDevice(DWORD_PTR, VMR9AllocationInfo* info,
                                                                DWORD* count)
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope object(ObjectLock());
        CLockScope surfaces(SurfaceLock());
        if (!info || !count)
            return E_POINTER;
        if (!m_notify)
            return E_FAIL;
        // Holding Ctrl while the renderer negotiates makes it fall back from
        // the planar 4:2:0 formats to another one.
        if (GetKeyState(VK_CONTROL) < 0 && IsPlanarYuv420(info->Format))
            return E_FAIL;
        DeleteSurfaces();
        const DWORD requested = *count;
        return AllocateRendererSurfaces(*info, requested, count);
    });
}

HRESULT CVmr9VideoPresenter::AllocateRendererSurfaces(VMR9AllocationInfo info, DWORD requested, DWORD* count)
{
    const DWORD allocate = SurfacesToAllocate(requested, &m_rotation);
    // A height may come negative (a top-down layout); its size is the same.
    const int64_t signedHeight = static_cast<LONG>(info.dwHeight);
    const int64_t height64 = signedHeight < 0 ? -signedHeight : signedHeight;
    if (info.dwWidth == 0 || info.dwWidth > LONG_MAX || height64 == 0 || height64 > LONG_MAX)
        return E_INVALIDARG;
    const LONG width = static_cast<LONG>(info.dwWidth);
    const LONG height = static_cast<LONG>(height64);
    if (info.dwFlags & VMR9AllocFlag_3DRenderTarget)
        info.dwFlags |= VMR9AllocFlag_TextureSurface;
    m_surfacesAreTextures = (info.dwFlags & VMR9AllocFlag_TextureSurface) != 0;
    m_surfaces.assign(allocate, nullptr);
    DWORD received = allocate;
    HRESULT hr = m_notify->AllocateSurfaceHelper(&info, &received, m_surfaces.data());
    if (FAILED(hr)) {
        ReleaseRendererSurfaces();
        return hr;
    }
    // The helper may make fewer surfaces than asked for, never more than the
    // array holds.
    if (received < m_surfaces.size()) {
        for (size_t i = received; i < m_surfaces.size(); ++i) {
            if (m_surfaces[i])
                m_surfaces[i]->Release();
        }
        m_surfaces.resize(received);
    }
    received = static_cast<DWORD>(m_surfaces.size());
    SetNativeVideoSize(width, height);
    m_formatChanged = true;
    NotifyGraphEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(width, height));
    if (info.szAspectRatio.cx > 0 && info.szAspectRatio.cy > 0)
        SetAspect(info.szAspectRatio);
    else
        SetAspect({width, height});

    hr = AllocSurfaces();
    if (FAILED(hr))
        return hr;
    IDirect3DSurface9* video = CurrentVideoSurface();
    if (!video || m_surfaces.empty() || !m_surfaces[0]) {
        DeleteSurfaces();
        return E_FAIL;
    }
    // A format that cannot be copied into the video surface cannot be
    // shown: the renderer is told now, so it can offer another one.
    if (!m_surfacesAreTextures &&
        FAILED(Device()->StretchRect(m_surfaces[0], nullptr, video, nullptr, D3DTEXF_NONE))) {
        DeleteSurfaces();
        return E_FAIL;
    }
    Device()->ColorFill(video, nullptr, D3DCOLOR_XRGB(0, 0, 0));
    *count = FinishSurfaceAllocation(requested, received, &m_rotation);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::TerminateDevice(DWORD_PTR)
{
    return GuardHResult([&] { DeleteSurfaces(); });
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::GetSurface(DWORD_PTR, DWORD index, DWORD,
                                                          IDirect3DSurface9** surface)
{
    if (!surface)
        return E_POINTER;
    *surface = nullptr;
    return GuardHResult([&]() -> HRESULT {
        CLockScope object(ObjectLock());
        CLockScope surfaces(SurfaceLock());
        DWORD picked = 0;
        const HRESULT hr = PickSurface(index, static_cast<DWORD>(m_surfaces.size()), &m_rotation, &picked);
        if (FAILED(hr))
            return hr;
        if (!m_surfaces[picked])
            return E_FAIL;
        *surface = m_surfaces[picked];
        (*surface)->AddRef();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::AdviseNotify(IVMRSurfaceAllocatorNotify9* notify)
{
    return GuardHResult([&] { return KeepNotify(notify, true); });
}

} // namespace sl
