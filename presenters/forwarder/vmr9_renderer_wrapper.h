// CVmr9RendererWrapper: the renderer wrapper of the Video Mixing Renderer 9
// presenter. Beside the filter and alpha-bitmap faces of every wrapper it
// answers the basic video-size queries (IBasicVideo2) from the renderer's
// windowless control. In renderless mode a renderer may refuse its
// windowless control (VFW_E_WRONG_STATE) or lack it; the presenter's own
// windowless-control face, which knows the size of the frames it was
// given, answers then.
//
// The video-size face is reached directly under IID_IRendererVideoSize, and
// under IBasicVideo and IBasicVideo2 only when the renderer itself refuses
// them, so a renderer's own answers keep priority.
#pragma once

#include "presenters/forwarder/renderer_wrapper.h"

#include <windows.h>
#include <control.h>
#include <d3d9.h>
#include <vmr9.h>

namespace sl {

// {DEC974BC-BE1D-4084-947A-C2ED1F4A1419}
inline constexpr IID IID_IRendererVideoSize = {
    0xdec974bc, 0xbe1d, 0x4084, {0x94, 0x7a, 0xc2, 0xed, 0x1f, 0x4a, 0x14, 0x19}};

class IVmr9RendererWrapperOwner : public IRendererWrapperOwner {
public:
    // The presenter's windowless-control face (no reference taken; lives as
    // long as the presenter), or null.
    virtual IVMRWindowlessControl9* PresenterWindowlessControl() = 0;

protected:
    ~IVmr9RendererWrapperOwner() = default;
};

class CVmr9RendererWrapper : public CRendererWrapper, public IBasicVideo2 {
public:
    CVmr9RendererWrapper(IUnknown* outer, IVmr9RendererWrapperOwner* owner);

    SL_DECLARE_IUNKNOWN

    // The renderer's native size and aspect (width, height, aspect width,
    // aspect height) and its source and destination rectangles; each from
    // the windowless control (see above). E_NOTIMPL when neither the
    // renderer nor the presenter has one.
    HRESULT NativeVideoSize(LONG* width, LONG* height, LONG* aspectX, LONG* aspectY);
    HRESULT VideoPosition(RECT* source, RECT* destination);

    // IDispatch: no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IBasicVideo: the queries below; every setter and the rest E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BitRate(LONG*) override { return E_NOTIMPL; }
    // 0: the presenter sees no bit errors.
    HRESULT STDMETHODCALLTYPE get_BitErrorRate(LONG* rate) override;
    HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceLeft(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceWidth(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceTop(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceTop(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceHeight(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationLeft(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationWidth(LONG) override { return E_NOTIMPL; }
    // The width / height of the destination rectangle.
    HRESULT STDMETHODCALLTYPE get_DestinationWidth(LONG* width) override;
    HRESULT STDMETHODCALLTYPE put_DestinationTop(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationTop(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationHeight(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationHeight(LONG* height) override;
    HRESULT STDMETHODCALLTYPE SetSourcePosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    // (0, 0) and the native width and height: the whole frame.
    HRESULT STDMETHODCALLTYPE GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSourcePosition() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDestinationPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    // The destination rectangle as left, top, width, height.
    HRESULT STDMETHODCALLTYPE GetDestinationPosition(LONG* left, LONG* top, LONG* width,
                                                     LONG* height) override;
    HRESULT STDMETHODCALLTYPE SetDefaultDestinationPosition() override { return E_NOTIMPL; }
    // The native size with the width following the aspect ratio.
    HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUsingDefaultSource() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUsingDefaultDestination() override { return E_NOTIMPL; }
    // IBasicVideo2: the aspect width and height of the native size.
    HRESULT STDMETHODCALLTYPE GetPreferredAspectRatio(LONG* x, LONG* y) override;

protected:
    HRESULT QueryFaceBeforeRenderer(REFIID iid, void** object) override;
    HRESULT QueryFaceAfterRenderer(REFIID iid, void** object) override;

private:
    template <class Call>
    HRESULT WithWindowlessControl(Call&& call);

    IVmr9RendererWrapperOwner* m_vmr9Owner; // not owned; see CRendererWrapper
};

} // namespace sl
