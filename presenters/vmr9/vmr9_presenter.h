// CVmr9VideoPresenter: the renderless allocator-presenter of the Video
// Mixing Renderer 9. The renderer asks it for surfaces on the presenter's
// own Direct3D 9 device (through the renderer's allocation helper), draws
// each frame into one of them and calls PresentImage, on which the
// presenter takes the frame into its video surface, sets the subtitle time
// from the hooked input pin and paints video and subtitles. It hands the
// host the renderer behind a forwarder (presenters/forwarder/).
//
// Locks, in order: the object lock, then the surface lock; every callback
// of the renderer takes both. The renderer calls the allocator and
// presenter faces on its own threads.
#pragma once

#include "presenters/d3d9/d3d9_presenter.h"
#include "presenters/forwarder/alpha_bitmap_record.h"
#include "presenters/forwarder/vmr9_renderer_wrapper.h"
#include "presenters/vmr9/vmr9_surface_rotation.h"
#include "presenters/vmr9/vmr9_windowless_face.h"

#include <windows.h>
#include <d3d9.h>
#include <vmr9.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// The user id given with AdviseSurfaceAllocator; the callbacks do not check
// it ("SLV9").
inline constexpr DWORD_PTR kVmr9UserId = 0x534C5639;

class CVmr9VideoPresenter : public CD3D9Presenter,
                            public IVMRSurfaceAllocator9,
                            public IVMRImagePresenter9,
                            public IRendererAlphaBitmap,
                            private IVmr9RendererWrapperOwner,
                            private IVmr9VideoGeometry {
public:
    // A presenter for window with its IOverlayPresenter in *out (one
    // reference). On failure *out is null, the result is returned and a
    // readable text is appended to *error when given.
    static HRESULT Create(HWND window, IOverlayPresenter** out, std::wstring* error = nullptr);

    SL_DECLARE_IUNKNOWN
    // IVMRSurfaceAllocator9, IVMRImagePresenter9, IVMRWindowlessControl9
    // (the presenter's own face) and IRendererAlphaBitmap; then the base.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Slot 3: the Video Mixing Renderer 9 in renderless mode with this
    // presenter as its allocator, behind a forwarder; *renderer receives it
    // (one reference), or null on any failure.
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown** renderer) override;

    // IVMRSurfaceAllocator9.
    HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* info,
                                               DWORD* count) override;
    HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR userId) override;
    HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR userId, DWORD index, DWORD flags,
                                         IDirect3DSurface9** surface) override;
    // Keeps notify (a reference) and gives it the presenter's device.
    HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override;

    // IVMRImagePresenter9.
    HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR userId) override;
    HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR userId) override;
    HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR userId, VMR9PresentationInfo* info) override;

    // IRendererAlphaBitmap: the presenter's store (also the wrapper's).
    HRESULT STDMETHODCALLTYPE GetAlphaBitmapParameters(AlphaBitmapRecord* out) override;
    HRESULT STDMETHODCALLTYPE SetAlphaBitmap(const AlphaBitmapRecord* in) override;

protected:
    // *result and *error as for CD3D9Presenter (not timed).
    CVmr9VideoPresenter(HWND window, HRESULT* result, std::wstring* error);
    ~CVmr9VideoPresenter() override;

    // The Direct3D 9 device, then the renderer is told of it.
    HRESULT CreateDevice(std::wstring* error) override;
    // The renderer's surfaces go first, then the presenter's.
    void DeleteSurfaces() override;

    // For tests: how many surfaces the renderer had allocated, and whether
    // they are textures.
    size_t RendererSurfaceCount() const { return m_surfaces.size(); }
    bool RendererSurfacesAreTextures() const { return m_surfacesAreTextures; }

private:
    // IRendererWrapperOwner / IVmr9RendererWrapperOwner.
    bool IsPrerolling(FILTER_STATE*, HRESULT*) override { return false; }
    CAlphaBitmapStore& AlphaBitmap() override { return m_alphaBitmap; }
    IVMRWindowlessControl9* PresenterWindowlessControl() override { return &m_windowless; }
    void OnRendererReleasing(CRendererWrapper* wrapper) override;
    // IVmr9VideoGeometry.
    void GetVideoGeometry(SIZE* native, SIZE* aspect, RECT* video) override;

    // Keeps notify; counted says whether the presenter holds a reference
    // (not for its own renderer's, see OnRendererReleasing).
    HRESULT KeepNotify(IVMRSurfaceAllocatorNotify9* notify, bool counted);
    void ForgetNotify();
    // The notify with a reference for a call made without the presenter's
    // locks, or null.
    IVMRSurfaceAllocatorNotify9* NotifyReference();
    HMONITOR DeviceMonitor() const;
    HRESULT ConfigureMixer(IUnknown* renderer);
    void ReleaseRendererSurfaces();
    HRESULT AllocateRendererSurfaces(VMR9AllocationInfo info, DWORD requested, DWORD* count);
    // Reads the frame time, size and aspect from the renderer's input
    // connection and reports the size.
    void ReadConnectionFormat();
    void CheckPresentedSize(SIZE infoAspect);
    void TakePresentedFrame(IDirect3DSurface9* surface);
    void SetAspect(SIZE aspect);

    CVmr9WindowlessFace m_windowless;
    CAlphaBitmapStore m_alphaBitmap;
    IVMRSurfaceAllocatorNotify9* m_notify = nullptr;
    bool m_notifyCounted = false;               // a reference is held on m_notify
    std::vector<IDirect3DSurface9*> m_surfaces; // the renderer's, owned references
    bool m_surfacesAreTextures = false;
    SurfaceRotation m_rotation;
    std::atomic<bool> m_formatChanged{true};   // PresentImage reads the media type again
    std::atomic<int64_t> m_frameDurationRt{0}; // 0: unknown
    CRendererWrapper* m_wrapper = nullptr;     // the renderer made last, while it lives
    SIZE m_aspect = {};                        // the aspect given to the base
    bool m_hooksInstalled = false;
    uint32_t m_hooksInstallation = 0;
    std::atomic<bool> m_threadNamed{false};
};

// True on Windows NT 6 (Vista) or later; computed once per process.
bool IsVistaOrLater();
// True when the primary display device's description names the display
// family whose drivers mix into YUV render targets well before Vista.
bool IsQualifyingPrimaryDisplay();

} // namespace sl
