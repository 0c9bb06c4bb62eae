// The Video Mixing Renderer 9 presenter's windowless-control face. In
// renderless mode the renderer has no window of its own, so hosts (and the
// renderer wrapper's video-size answers) ask the presenter: it knows the
// native size and aspect of the frames it was given and where it shows
// them. Only those two queries are answered; the rest are E_NOTIMPL.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <d3d9.h>
#include <vmr9.h>

namespace sl {

// What the face reads from its presenter.
class IVmr9VideoGeometry {
public:
    // The native frame size, its picture aspect and the video rectangle in
    // the window.
    virtual void GetVideoGeometry(SIZE* native, SIZE* aspect, RECT* video) = 0;

protected:
    ~IVmr9VideoGeometry() = default;
};

class CVmr9WindowlessFace : public IVMRWindowlessControl9 {
public:
    // owner: the presenter's IUnknown, to which the face's IUnknown goes.
    CVmr9WindowlessFace(IUnknown* owner, IVmr9VideoGeometry* geometry) : m_owner(owner), m_geometry(geometry)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return m_owner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }

    // Native width and height and the aspect x and y; any out may be null.
    HRESULT STDMETHODCALLTYPE GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectX,
                                                 LONG* aspectY) override;
    // Source: the whole frame; destination: the video rectangle. Either may
    // be null.
    HRESULT STDMETHODCALLTYPE GetVideoPosition(RECT* source, RECT* destination) override;

    HRESULT STDMETHODCALLTYPE GetMinIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVideoPosition(const RECT*, const RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAspectRatioMode(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAspectRatioMode(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisplayModeChanged() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF*) override { return E_NOTIMPL; }

private:
    IUnknown* m_owner;
    IVmr9VideoGeometry* m_geometry;
};

} // namespace sl
