/*
 * Adds IBasicVideo2 answers to the renderer wrapper, drawn from a windowless control. Size and
 * position queries pass through NativeVideoSize or VideoPosition into WithWindowlessControl, which
 * tries the renderer's control first and the presenter's when the renderer has none or is in the
 * wrong state. Those helpers let exceptions through, so the public methods that use them run
 * inside GuardHResult. Methods with several outputs check all the pointers before asking for
 * anything.
 */
#include "presenters/forwarder/vmr9_renderer_wrapper.h"

#include "platform/hresult_error.h"
#include "platform/out_argument.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace sl {

namespace {

LONG ClampToLong(int64_t value) { return static_cast<LONG>(std::clamp<int64_t>(value, LONG_MIN, LONG_MAX)); }

} // namespace

CVmr9RendererWrapper::CVmr9RendererWrapper(IUnknown* outer, IVmr9RendererWrapperOwner* owner)
    : CRendererWrapper(outer, owner), m_vmr9Owner(owner)
{
}

HRESULT CVmr9RendererWrapper::QueryFaceBeforeRenderer(REFIID iid, void** object)
{
    // Answered ahead of the renderer, so a query for this identifier gets the wrapper's sizes
    // whatever the renderer supports.
    if (IsEqualIID(iid, IID_IRendererVideoSize))
        return GetInterface(static_cast<IBasicVideo2*>(this), object);
    return E_NOINTERFACE;
}

HRESULT CVmr9RendererWrapper::QueryFaceAfterRenderer(REFIID iid, void** object)
{
    // Reached only after the renderer refused, so a renderer with its own IBasicVideo keeps
    // precedence. IBasicVideo2 derives from IBasicVideo, so one pointer serves both.
    if (IsEqualIID(iid, IID_IBasicVideo) || IsEqualIID(iid, IID_IBasicVideo2))
        return GetInterface(static_cast<IBasicVideo2*>(this), object);
    return E_NOINTERFACE;
}

template <class Call>
HRESULT CVmr9RendererWrapper::WithWindowlessControl(Call&& call)
{
    // This result stands when neither the renderer nor the presenter offers a control.
    HRESULT hr = E_NOTIMPL;
    if (auto* control = RendererInterface<IVMRWindowlessControl9>(IID_IVMRWindowlessControl9)) {
        try {
            hr = call(control);
        } catch (...) {
            control->Release();
            throw;
        }
        control->Release();
        // Only the wrong-state result moves on to the presenter; any other failure is the
        // renderer's final answer. The call can thus run twice, so it must be repeatable and may
        // overwrite its outputs.
        if (hr != VFW_E_WRONG_STATE)
            return hr;
    }
    // In renderless mode the presenter is the one that knows the frames.
    if (IVMRWindowlessControl9* own = m_vmr9Owner ? m_vmr9Owner->PresenterWindowlessControl() : nullptr)
        return call(own);
    return hr;
}

HRESULT CVmr9RendererWrapper::NativeVideoSize(LONG* width, LONG* height, LONG* aspectX, LONG* aspectY)
{
    return WithWindowlessControl([&](IVMRWindowlessControl9* control) {
        return control->GetNativeVideoSize(width, height, aspectX, aspectY);
    });
}

HRESULT CVmr9RendererWrapper::VideoPosition(RECT* source, RECT* destination)
{
    return WithWindowlessControl(
        [&](IVMRWindowlessControl9* control) { return control->GetVideoPosition(source, destination); });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::GetTypeInfoCount(UINT* count)
{
    // A count of zero tells automation clients that the object provides no type information.
    return SetOut(count, 0);
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::get_BitErrorRate(LONG* rate)
{
    return SetOut(rate, 0);
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::get_DestinationWidth(LONG* width)
{
    return GuardHResult([&]() -> HRESULT {
        if (!width)
            return E_POINTER;
        RECT source = {}, destination = {};
        HRESULT hr = VideoPosition(&source, &destination);
        // On failure the caller's value stays untouched. A destination from left 100 to right 740
        // gives a width of 640.
        if (SUCCEEDED(hr))
            *width = destination.right - destination.left;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::get_DestinationHeight(LONG* height)
{
    return GuardHResult([&]() -> HRESULT {
        if (!height)
            return E_POINTER;
        RECT source = {}, destination = {};
        HRESULT hr = VideoPosition(&source, &destination);
        if (SUCCEEDED(hr))
            *height = destination.bottom - destination.top;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::GetSourcePosition(LONG* left, LONG* top, LONG* width,
                                                                  LONG* height)
{
    return GuardHResult([&]() -> HRESULT {
        if (!left || !top || !width || !height)
            return E_POINTER;
        // The frame's own size: an aspect-corrected width would name pixels
        // that anamorphic video does not have.
        LONG nativeWidth = 0, nativeHeight = 0, aspectX = 0, aspectY = 0;
        HRESULT hr = NativeVideoSize(&nativeWidth, &nativeHeight, &aspectX, &aspectY);
        if (FAILED(hr))
            return hr;
        *left = 0;
        *top = 0;
        *width = nativeWidth;
        *height = nativeHeight;
        // Returning hr instead of S_OK keeps any other success code the control gave.
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::GetDestinationPosition(LONG* left, LONG* top, LONG* width,
                                                                       LONG* height)
{
    return GuardHResult([&]() -> HRESULT {
        if (!left || !top || !width || !height)
            return E_POINTER;
        // The control fills both rectangles, though only the destination is reported.
        RECT source = {}, destination = {};
        HRESULT hr = VideoPosition(&source, &destination);
        if (FAILED(hr))
            return hr;
        *left = destination.left;
        *top = destination.top;
        *width = destination.right - destination.left;
        *height = destination.bottom - destination.top;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::GetVideoSize(LONG* width, LONG* height)
{
    return GuardHResult([&]() -> HRESULT {
        if (!width || !height)
            return E_POINTER;
        LONG aspectX = 0, aspectY = 0;
        HRESULT hr = NativeVideoSize(width, height, &aspectX, &aspectY);
        // The height is kept and the width is derived from the aspect ratio: a 720x576 frame at
        // 16:9 gives 576 * 16 / 9 = 1024, so 1024x576, while GetSourcePosition still reports 720.
        // The product is taken in 64 bits to avoid overflow and the quotient is clamped to LONG.
        // With aspectY at zero the native width stays, which avoids a division by zero.
        if (SUCCEEDED(hr) && aspectY != 0)
            *width = ClampToLong(static_cast<int64_t>(*height) * aspectX / aspectY);
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9RendererWrapper::GetPreferredAspectRatio(LONG* x, LONG* y)
{
    return GuardHResult([&]() -> HRESULT {
        if (!x || !y)
            return E_POINTER;
        // The control reports size and ratio together; the size is discarded and the ratio is
        // written straight to the caller.
        LONG width = 0, height = 0;
        return NativeVideoSize(&width, &height, x, y);
    });
}

} // namespace sl
