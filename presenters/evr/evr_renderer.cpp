// The renderer the EVR presenter hands the host: the system's Enhanced
// Video Renderer aggregated behind the renderer forwarder, with this
// presenter plugged in and the input-pin hooks on its first input pin.
#include "presenters/evr/evr_presenter.h"

#include "platform/hresult_error.h"
#include "presenters/forwarder/renderer_forwarder.h"
#include "presenters/input_pin_hooks.h"

#include <mfapi.h>

namespace sl {

namespace {

// The renderer's mixer takes this many input streams: the video and room
// for substreams a host may connect.
constexpr DWORD kRendererStreams = 3;

constexpr wchar_t kRendererInputPin[] = L"EVR Input0";

} // namespace

IPin* FindRendererInputPin(IBaseFilter* filter)
{
    IPin* pin = nullptr;
    if (SUCCEEDED(filter->FindPin(kRendererInputPin, &pin)) && pin)
        return pin;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    InterfaceRef<IEnumPins> hold(pins);
    pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            return pin;
        pin->Release();
        pin = nullptr;
    }
    return nullptr;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::CreateRenderer(IUnknown** renderer)
{
    return GuardHResult([&]() -> HRESULT {
        if (!renderer)
            return E_POINTER;
        *renderer = nullptr;
        CRendererForwarder* forwarder = nullptr;
        CRendererWrapper* wrapper = nullptr;
        HRESULT hr = BuildForwardedRenderer(
            CLSID_EnhancedVideoRendererFilter,
            [this](IUnknown* outer) { return new CRendererWrapper(outer, this); },
            CreateAggregatedObject, &forwarder, &wrapper);
        if (FAILED(hr))
            return hr;
        // The forwarder's reference is released on every failure below.
        InterfaceRef<IUnknown> made(static_cast<IKsPropertySet*>(forwarder));
        InterfaceRef<IEVRFilterConfig> config(
            wrapper->RendererInterface<IEVRFilterConfig>(__uuidof(IEVRFilterConfig)));
        if (!config)
            return E_NOINTERFACE;
        hr = config->SetNumberOfStreams(kRendererStreams);
        // A renderer that cannot take substreams (Wine's) still renders its
        // one video stream.
        if (FAILED(hr) && hr != E_NOTIMPL)
            return hr;
        IMFVideoRenderer* videoRenderer = nullptr;
        InterfaceRef<IMFGetService> services(
            wrapper->RendererInterface<IMFGetService>(__uuidof(IMFGetService)));
        if (services)
            hr = services->GetService(MR_VIDEO_RENDER_SERVICE, __uuidof(IMFVideoRenderer),
                                      reinterpret_cast<void**>(&videoRenderer));
        // A renderer that does not offer itself as a service (Wine's) still
        // answers for its renderer face.
        if (!services || FAILED(hr) || !videoRenderer)
            videoRenderer = wrapper->RendererInterface<IMFVideoRenderer>(__uuidof(IMFVideoRenderer));
        if (!videoRenderer)
            return E_NOINTERFACE;
        InterfaceRef<IMFVideoRenderer> holdRenderer(videoRenderer);
        hr = videoRenderer->InitializeRenderer(nullptr, static_cast<IMFVideoPresenter*>(this));
        if (FAILED(hr))
            return hr;
        m_wrapper = wrapper;
        InterfaceRef<IBaseFilter> filter(wrapper->RendererInterface<IBaseFilter>(IID_IBaseFilter));
        if (filter) {
            InterfaceRef<IPin> pin(FindRendererInputPin(filter.get()));
            IMemInputPin* input = nullptr;
            if (pin && SUCCEEDED(pin->QueryInterface(IID_IMemInputPin,
                                                     reinterpret_cast<void**>(&input)))) {
                InterfaceRef<IMemInputPin> holdInput(input);
                m_hooksInstalled = InstallInputPinHooks(pin.get(), input);
                if (m_hooksInstalled) {
                    m_hooksInstallation = InputPinHooksInstallation();
                    FollowSegmentsOf(pin.get());
                }
            }
        }
        // Not owned: the host's renderer holds this presenter, so the
        // renderer outlives every use the presenter makes of it.
        IBaseFilter* face = nullptr;
        if (SUCCEEDED(made->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&face))) && face) {
            SetRenderer(face);
            face->Release();
        }
        *renderer = made.release();
        return S_OK;
    });
}

} // namespace sl
