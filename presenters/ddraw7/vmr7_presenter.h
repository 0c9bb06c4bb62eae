// CVmr7VideoPresenter: the renderless allocator-presenter the system plugs
// into the Video Mixing Renderer 7. The system's default allocator-presenter
// allocates the renderer's surfaces; each presented frame is copied into
// the presenter's own video surface, the subtitle time is taken from the
// hooked renderer input pin, and the DirectDraw 7 core paints. The host is
// handed the renderer itself, without a forwarder.
//
// The renderer calls the allocator, presenter and windowless faces on its
// own thread; each takes the object lock.
#pragma once

#include "presenters/ddraw7/ddraw7_presenter.h"

#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <atomic>
#include <cstdint>

namespace sl {

// The user id under which the presenter advises itself to the renderer and
// frees the default allocator's surfaces: any fixed value does.
constexpr DWORD_PTR kVmr7UserId = 0x53554231; // "SUB1"

// The largest video side accepted from a renderer: far above any video
// format (8K is 7680 x 4320), low enough that surface sizes cannot
// overflow.
constexpr int64_t kLargestVideoSide = 16384;

class CVmr7VideoPresenter : public CDDraw7VideoPresenter {
public:
    // The allocator, image-presenter and windowless-control faces, then the
    // base's interfaces. E_POINTER for a null out-pointer.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Slot 3: a Video Mixing Renderer 7 in renderless mode with this
    // presenter as its allocator-presenter and its input pin hooked; the
    // reference goes to the caller. E_POINTER for null; E_FAIL, with *out
    // null and nothing kept, when any step fails.
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown** out) override;

    // IVMRSurfaceAllocator.
    HRESULT AllocateSurface(DWORD_PTR userId, VMRALLOCATIONINFO* info, DWORD* buffers,
                            IDirectDrawSurface7** surface);
    HRESULT FreeSurface(DWORD_PTR userId);
    HRESULT PrepareSurface(DWORD_PTR userId, IDirectDrawSurface7* surface, DWORD flags);
    HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify* notify);
    // IVMRImagePresenter.
    HRESULT StartPresenting(DWORD_PTR userId);
    HRESULT StopPresenting(DWORD_PTR userId);
    HRESULT PresentImage(DWORD_PTR userId, VMRPRESENTATIONINFO* info);
    // The windowless-control face: each out-pointer only when not null.
    HRESULT DescribeNativeVideo(LONG* width, LONG* height, LONG* aspectX, LONG* aspectY);
    HRESULT DescribeVideoPosition(RECT* source, RECT* destination);

    // The renderer's input pin hooked as CreateRenderer hooks it (its first
    // input pin and IMemInputPin), so that PresentImage sets the subtitle
    // time from the sample times. True when the hooks are in.
    bool HookRendererInput(IBaseFilter* renderer);

protected:
    // defaultAllocator: the allocator-presenter that allocates the
    // renderer's surfaces (a reference is taken), or null for the system's
    // default one (CoCreateInstance). *result as for the DirectDraw 7 core;
    // E_FAIL when no default allocator-presenter can be had.
    CVmr7VideoPresenter(HWND window, HRESULT* result, std::wstring* error,
                        IVMRSurfaceAllocator* defaultAllocator);
    ~CVmr7VideoPresenter() override;

    HRESULT CreateDevice(std::wstring* error) override;
    void DeleteSurfaces() override;

    friend HRESULT CreateVmr7VideoPresenter(HWND window, IOverlayPresenter** out);

private:
    class CAllocatorFace;
    class CPresenterFace;
    class CWindowlessFace;

    // The frame's size with the info's aspect applied (32-bit, truncating),
    // or the native size.
    SIZE PresentedSize(const VMRPRESENTATIONINFO& info) const;
    void FollowPresentedSize(const VMRPRESENTATIONINFO& info);
    LONG AspectCorrectedWidth() const;
    void StoreAspect(SIZE aspect);

    IVMRSurfaceAllocatorNotify* m_notify = nullptr;     // owned
    IVMRSurfaceAllocator* m_defaultAllocator = nullptr; // owned
    CAllocatorFace* m_allocatorFace = nullptr;
    CPresenterFace* m_presenterFace = nullptr;
    CWindowlessFace* m_windowlessFace = nullptr;
    SIZE m_aspect = {}; // as given to the base; 0 = no correction
    bool m_hooksInstalled = false;
    uint32_t m_hooksInstallation = 0;
    std::atomic<bool> m_rendererThreadNamed{false};
};

// The presenter for window with one reference in *out. E_POINTER for null
// out; E_OUTOFMEMORY; otherwise the construction result, with *out null
// when construction failed.
HRESULT CreateVmr7VideoPresenter(HWND window, IOverlayPresenter** out);

} // namespace sl
