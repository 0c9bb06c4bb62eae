// The Video Mixing Renderer 9 presenter as the renderer's image presenter:
// each frame the renderer drew into one of the presenter's surfaces becomes
// the current video frame, gets the subtitle time of the sample the hooked
// input pin received, and is painted with both subtitle tracks.
#include "presenters/vmr9/vmr9_presenter.h"

#include "common/filter_graph_helpers.h"
#include "common/thread_name.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/vmr9/vmr9_video_format.h"

#include <evcode.h>

#include <cstdint>

namespace sl {

namespace {

// The name both Windows and Wine give the renderer's first input pin.
constexpr wchar_t kRendererInputPinName[] = L"VMR Input0";
constexpr double kRtPerSecond = 10000000.0;

// The media type of the renderer's input connection (FreeMediaType it), or
// false when the pin is missing or unconnected.
bool ReadInputConnectionType(IVMRSurfaceAllocatorNotify9* notify, AM_MEDIA_TYPE* type)
{
    IBaseFilter* filter = nullptr;
    if (FAILED(notify->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
        return false;
    Microsoft::WRL::ComPtr<IPin> pin;
    if (FAILED(filter->FindPin(kRendererInputPinName, pin.GetAddressOf())) || !pin)
        pin = GetFirstPinWithDirection(filter, PINDIR_INPUT);
    filter->Release();
    return pin && SUCCEEDED(pin->ConnectionMediaType(type));
}

void FreeTypeBlock(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    type.pbFormat = nullptr;
    type.pUnk = nullptr;
}

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

} // namespace

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::StartPresenting(DWORD_PTR)
{
    return GuardHResult([&] { return Device() ? S_OK : E_FAIL; });
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::StopPresenting(DWORD_PTR)
{
    return GuardHResult([&] { return Device() ? S_OK : E_FAIL; });
}

void CVmr9VideoPresenter::ReadConnectionFormat()
{
    IVMRSurfaceAllocatorNotify9* notify = NotifyReference();
    if (!notify)
        return;
    AM_MEDIA_TYPE type = {};
    const bool connected = ReadInputConnectionType(notify, &type);
    notify->Release();
    if (!connected)
        return;
    const Vmr9VideoFormat format = ReadVmr9VideoFormat(&type);
    FreeTypeBlock(type);

    CLockScope object(ObjectLock());
    if (format.hasSize) {
        if (format.size.cx > 0 && format.size.cy > 0 && !SameSize(format.size, GetNativeVideoSize()))
            SetNativeVideoSize(format.size.cx, format.size.cy);
        if (format.aspect.cx != 0 && !SameSize(format.aspect, m_aspect))
            SetAspect(format.aspect);
    }
    m_frameDurationRt = format.frameDurationRt > 0 ? format.frameDurationRt : kDefaultVmr9FrameDurationRt;
    const SIZE native = GetNativeVideoSize();
    NotifyGraphEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(native.cx, native.cy));
    SetFrameRate(kRtPerSecond / static_cast<double>(m_frameDurationRt.load()));
}

void CVmr9VideoPresenter::CheckPresentedSize(SIZE infoAspect)
{
    const SIZE native = GetNativeVideoSize();
    SIZE size = native;
    if (infoAspect.cx > 0 && infoAspect.cy > 0) {
        const int64_t width = static_cast<int64_t>(native.cy) * infoAspect.cx / infoAspect.cy;
        size.cx = width > LONG_MAX ? LONG_MAX : static_cast<LONG>(width);
    }
    if (SameSize(size, GetVideoSize(true)))
        return;
    SetAspect(infoAspect);
    NotifyGraphEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(native.cx, native.cy));
}

void CVmr9VideoPresenter::TakePresentedFrame(IDirect3DSurface9* surface)
{
    if (m_surfacesAreTextures) {
        IDirect3DTexture9* texture = nullptr;
        if (SUCCEEDED(surface->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture))) &&
            texture) {
            // The renderer's own texture is drawn in place; the slot holds a
            // reference of its own, so releasing the slots later releases
            // only what was taken here.
            IDirect3DSurface9*& slot = m_videoSurfaces[m_currentSurface];
            surface->AddRef();
            if (slot)
                slot->Release();
            slot = surface;
            IDirect3DTexture9*& textureSlot = m_videoTextures[m_currentSurface];
            if (textureSlot) {
                textureSlot->Release();
                textureSlot = texture;
            } else {
                texture->Release();
            }
            return;
        }
    }
    if (IDirect3DSurface9* video = CurrentVideoSurface())
        Device()->StretchRect(surface, nullptr, video, nullptr, D3DTEXF_NONE);
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::PresentImage(DWORD_PTR, VMR9PresentationInfo* info)
{
    return GuardHResult([&]() -> HRESULT {
        if (!m_threadNamed.exchange(true))
            SetCurrentThreadName("VMR-9 renderer");
        bool hasNotify = false;
        {
            CLockScope object(ObjectLock());
            hasNotify = m_notify != nullptr;
        }
        if (!hasNotify)
            return E_UNEXPECTED;
        if (m_formatChanged.exchange(false) || m_frameDurationRt == 0)
            ReadConnectionFormat();
        if (!info || !info->lpSurf)
            return E_POINTER;

        CLockScope object(ObjectLock());
        CLockScope surfaces(SurfaceLock());
        if (info->rtEnd > info->rtStart) {
            for (int track = 0; track < 2; ++track) {
                if (IPictureQueue* queue = Queue(track))
                    queue->SetFrameRate(GetFrameRate());
            }
            if (m_hooksInstalled)
                SetPresentationTime(g_lastSampleStart.load() + g_segmentStart.load());
        }
        CheckPresentedSize(info->szAspectRatio);
        if (!DeviceLost() && Device())
            TakePresentedFrame(info->lpSurf);
        Paint(true);
        return S_OK;
    });
}

} // namespace sl
