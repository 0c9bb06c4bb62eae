// The faces through which the Video Mixing Renderer 7 reaches its
// allocator-presenter: sub-objects of CVmr7VideoPresenter whose IUnknown is
// the presenter's, each operation going to the presenter behind a guard so
// that nothing thrown reaches the renderer.
#pragma once

#include "presenters/ddraw7/vmr7_presenter.h"

namespace sl {

// Declares the objects that stand between the renderer's COM interfaces and one
// CVmr7VideoPresenter. They are separate classes rather than further bases of the presenter, and
// the presenter creates them in its constructor, hands them out from NonDelegatingQueryInterface
// and deletes them in its destructor. Each holds just a reference back to it, so a face must not
// be used once the presenter is gone.
class CVmr7VideoPresenter::CAllocatorFace : public IVMRSurfaceAllocator {
public:
    explicit CAllocatorFace(CVmr7VideoPresenter& presenter) : m_presenter(presenter) {}
    // The presenter deletes the face with a plain delete; Release does not, since it counts on the
    // presenter.
    virtual ~CAllocatorFace() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP AllocateSurface(DWORD_PTR userId, VMRALLOCATIONINFO* info, DWORD* buffers,
                                 LPDIRECTDRAWSURFACE7* surface) override;
    STDMETHODIMP FreeSurface(DWORD_PTR userId) override;
    STDMETHODIMP PrepareSurface(DWORD_PTR userId, LPDIRECTDRAWSURFACE7 surface,
                                DWORD flags) override;
    STDMETHODIMP AdviseNotify(IVMRSurfaceAllocatorNotify* notify) override;

private:
    // A plain reference, not a counted one: the presenter owns the face, and a count held here
    // would keep the presenter from ever being destroyed.
    CVmr7VideoPresenter& m_presenter;
};

// The per-frame side of the renderer's calls: PresentImage brings each picture, while the start
// and stop calls change nothing in the presenter and only report whether it has a device.
class CVmr7VideoPresenter::CPresenterFace : public IVMRImagePresenter {
public:
    explicit CPresenterFace(CVmr7VideoPresenter& presenter) : m_presenter(presenter) {}
    virtual ~CPresenterFace() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP StartPresenting(DWORD_PTR userId) override;
    STDMETHODIMP StopPresenting(DWORD_PTR userId) override;
    STDMETHODIMP PresentImage(DWORD_PTR userId, VMRPRESENTATIONINFO* info) override;

private:
    // Set once at construction and never rebound, so a face serves the same presenter for its
    // whole life.
    CVmr7VideoPresenter& m_presenter;
};

// Only the sizes and positions the host reads; everything else is the
// renderer's own business and answers E_NOTIMPL.
class CVmr7VideoPresenter::CWindowlessFace : public IVMRWindowlessControl {
public:
    explicit CWindowlessFace(CVmr7VideoPresenter& presenter) : m_presenter(presenter) {}
    virtual ~CWindowlessFace() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectX,
                                    LONG* aspectY) override;
    // The refusals leave the output arguments unwritten, so a caller must look at the result
    // before it reads them.
    STDMETHODIMP GetMinIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMaxIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    // Refused because the video rectangle is set on the presenter itself; GetVideoPosition below
    // only reports it.
    STDMETHODIMP SetVideoPosition(const LPRECT, const LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP GetVideoPosition(LPRECT source, LPRECT destination) override;
    STDMETHODIMP GetAspectRatioMode(DWORD* mode) override;
    STDMETHODIMP SetAspectRatioMode(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
    STDMETHODIMP RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
    STDMETHODIMP DisplayModeChanged() override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderColor(COLORREF) override { return E_NOTIMPL; }
    STDMETHODIMP GetBorderColor(COLORREF*) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorKey(COLORREF) override { return E_NOTIMPL; }
    STDMETHODIMP GetColorKey(COLORREF*) override { return E_NOTIMPL; }

private:
    CVmr7VideoPresenter& m_presenter;
};

} // namespace sl
