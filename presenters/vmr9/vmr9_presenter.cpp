/*
 * Builds the presenter and the renderer it feeds, and keeps the renderer's notify interface, the
 * shared Direct3D device and the renderer's surfaces in step. CreateRenderer wraps a renderer in a
 * forwarder, hooks its input pin, sets up mixing, switches it to renderless mode and then advises
 * this object as allocator. From then on, a newly created device is passed on through the kept
 * notify. Notify and surface list change under the object lock and then the surface lock; helpers
 * take both again while callers already hold them, so the locks must stay reentrant.
 */
#include "presenters/vmr9/vmr9_presenter.h"

#include "common/filter_graph_helpers.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/d3d9/d3d9_frame_packing.h"
#include "presenters/d3d_error_text.h"
#include "presenters/forwarder/renderer_forwarder.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/presenter_settings.h"

#include <uuids.h>

#include <cwchar>

namespace sl {

namespace {

// Mixing preferences the presenter adds: no decimation, and mixing that
// keeps non-square pixels (MixerPref9_NoDecimation | MixerPref9_NonSquareMixing).
constexpr DWORD kMixingPreferencesAdded = 0x9;
// Clears the render-target bits other than the YUV one.
constexpr DWORD kRenderTargetMask = 0xFFF02FFF;
// The display family whose drivers handle YUV mixing targets before Vista.
constexpr wchar_t kQualifyingDisplayText[] = L"NVIDIA";

// The result carries a reference the caller must release. Interface has to be the type iid names,
// because the pointer comes back as void* and the cast cannot check it.
template <class Interface>
Interface* QueryOn(IUnknown* object, REFIID iid)
{
    void* p = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<Interface*>(p);
}

template <class T>
void ReleaseAndNull(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// Windows XP reports version 5.1 and gives false; Vista reports 6.0 and gives true. A failed
// version query also counts as earlier than Vista.
bool IsVistaOrLater()
{
    static const bool vista = [] {
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const bool known = GetVersionExW(&version) != 0;
#pragma GCC diagnostic pop
        return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5;
    }();
    return vista;
}

// Only the primary device decides: the walk stops there even if a later adapter would match.
// Without a primary device the answer is false.
bool IsQualifyingPrimaryDisplay()
{
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof device;
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)
            return std::wcsstr(device.DeviceString, kQualifyingDisplayText) != nullptr;
        // The call overwrites the structure, so it is cleared and its size set again before the
        // next device; enumeration fails without a valid cb.
        device = {};
        device.cb = sizeof device;
    }
    return false;
}

HRESULT CVmr9VideoPresenter::Create(HWND window, IOverlayPresenter** out, std::wstring* error)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = E_FAIL;
        // A constructor cannot return a result, so it reports through hr, which starts as E_FAIL
        // and therefore has to be set to a success code explicitly.
        auto* presenter = new CVmr9VideoPresenter(window, &hr, error);
        // Taken before hr is checked, so the failure path can destroy the object through its
        // reference count; on success this same reference becomes the caller's.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr)) {
            AppendD3DError(error, L"The VMR-9 presenter could not be built.", hr);
            presenter->NonDelegatingRelease();
            return hr;
        }
        *out = static_cast<IOverlayPresenter*>(presenter);
        return S_OK;
    });
}

// The windowless face gets the presenter's non-delegating unknown as a plain IUnknown. The
// reinterpret_cast relies on INonDelegatingUnknown declaring its three methods in IUnknown's
// order.
CVmr9VideoPresenter::CVmr9VideoPresenter(HWND window, HRESULT* result, std::wstring* error)
    : CD3D9Presenter(window, result, false, error),
      m_windowless(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), this)
{
}

// Surfaces are released before the notify is dropped. The hooks are removed by the installation
// number saved when they were installed.
CVmr9VideoPresenter::~CVmr9VideoPresenter()
{
    ReleaseRendererSurfaces();
    ForgetNotify();
    if (m_hooksInstalled)
        RemoveInputPinHooksIfCurrent(m_hooksInstallation);
}

// The windowless control is answered by a member object and the frame packing helper is created on
// request; the other interfaces named here are faces of this object. Whatever is not matched goes
// to the base class.
HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IVMRSurfaceAllocator9))
            return GetInterface(static_cast<IVMRSurfaceAllocator9*>(this), object);
        if (IsEqualIID(iid, IID_IVMRImagePresenter9))
            return GetInterface(static_cast<IVMRImagePresenter9*>(this), object);
        if (IsEqualIID(iid, IID_IVMRWindowlessControl9))
            return GetInterface(&m_windowless, object);
        if (IsEqualIID(iid, IID_IRendererAlphaBitmap))
            return GetInterface(static_cast<IRendererAlphaBitmap*>(this), object);
        if (IsEqualIID(iid, IID_IFramePackingHelperSource))
            return CreateFramePackingHelper(iid, object);
        return CD3D9Presenter::NonDelegatingQueryInterface(iid, object);
    });
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::CreateRenderer(IUnknown** renderer)
{
    if (!renderer)
        return E_POINTER;
    *renderer = nullptr;
    return GuardHResult([&]() -> HRESULT {
        CRendererForwarder* forwarder = nullptr;
        CRendererWrapper* wrapper = nullptr;
        HRESULT hr = BuildForwardedRenderer(
            CLSID_VideoMixingRenderer9,
            [&](IUnknown* outer) { return new CVmr9RendererWrapper(outer, this); }, CreateAggregatedObject,
            &forwarder, &wrapper);
        if (FAILED(hr))
            return hr;
        IUnknown* object = static_cast<IKsPropertySet*>(forwarder);
        // Releases the forwarder (and the renderer in it) on every failure.
        auto fail = [&](HRESULT failure) {
            {
                CLockScope lock(ObjectLock());
                if (m_notify && !m_notifyCounted)
                    ForgetNotify();
            }
            SetRenderer(nullptr);
            if (m_hooksInstalled) {
                RemoveInputPinHooksIfCurrent(m_hooksInstallation);
                m_hooksInstalled = false;
                FollowSegmentsOf(nullptr);
            }
            object->Release();
            return failure;
        };

        // Hooking is optional: without an input pin, IMemInputPin or installed hooks, creation
        // continues, and PresentImage then leaves the presentation time unset.
        IBaseFilter* filter = static_cast<IBaseFilter*>(wrapper);
        if (Microsoft::WRL::ComPtr<IPin> pin = GetFirstPinWithDirection(filter, PINDIR_INPUT)) {
            if (auto* input = QueryOn<IMemInputPin>(pin.Get(), IID_IMemInputPin)) {
                m_hooksInstalled = InstallInputPinHooks(pin.Get(), input);
                if (m_hooksInstalled) {
                    m_hooksInstallation = InputPinHooksInstallation();
                    FollowSegmentsOf(pin.Get());
                }
                input->Release();
            }
        }
        hr = ConfigureMixer(object);
        if (FAILED(hr))
            return fail(hr);
        auto* config = QueryOn<IVMRFilterConfig9>(object, IID_IVMRFilterConfig9);
        if (!config)
            return fail(E_NOINTERFACE);
        // Renderless mode has to be set before the allocator is advised, since it is the mode in
        // which the renderer takes surfaces and presentation from outside.
        hr = config->SetRenderingMode(VMR9Mode_Renderless);
        config->Release();
        if (FAILED(hr))
            return fail(hr);

        auto* notify = QueryOn<IVMRSurfaceAllocatorNotify9>(object, IID_IVMRSurfaceAllocatorNotify9);
        if (!notify)
            return fail(E_NOINTERFACE);
        hr = notify->AdviseSurfaceAllocator(kVmr9UserId, static_cast<IVMRSurfaceAllocator9*>(this));
        // The renderer's notify lives inside the forwarder: a counted
        // reference on it would keep the forwarder, its renderer and so this
        // presenter alive for ever. The wrapper tells the presenter before
        // the renderer goes (OnRendererReleasing).
        if (SUCCEEDED(hr))
            hr = KeepNotify(notify, false);
        notify->Release();
        if (FAILED(hr))
            return fail(hr);
        {
            // Recorded only after every step has succeeded, so that OnRendererReleasing acts for
            // this renderer and not for one made earlier.
            CLockScope lock(ObjectLock());
            m_wrapper = wrapper;
        }
        // The forwarder's reference passes to the caller through *renderer; it is not released
        // here.
        SetRenderer(filter);
        *renderer = object;
        return S_OK;
    });
}

// With mixerOptionA off, the renderer keeps its own stream count and preferences. With it on, a
// missing filter configuration or a refused stream count fails the whole creation.
HRESULT CVmr9VideoPresenter::ConfigureMixer(IUnknown* renderer)
{
    const PresenterSettings& settings = GetPresenterSettings();
    if (!settings.mixerOptionA)
        return S_OK;
    auto* config = QueryOn<IVMRFilterConfig9>(renderer, IID_IVMRFilterConfig9);
    if (!config)
        return E_NOINTERFACE;
    HRESULT hr = config->SetNumberOfStreams(1);
    config->Release();
    if (FAILED(hr))
        return hr;
    // The preferences only tune the mixer: a renderer without them still
    // presents.
    if (auto* mixer = QueryOn<IVMRMixerControl9>(renderer, IID_IVMRMixerControl9)) {
        DWORD preferences = 0;
        if (SUCCEEDED(mixer->GetMixingPrefs(&preferences))) {
            preferences |= kMixingPreferencesAdded;
            // The mask removes the current render target choice before YUV is set, because only
            // one target may be selected. For example, 0x1001 becomes 0x1009 with the added
            // preferences, 0x0009 after the mask and 0x2009 with the YUV bit.
            if (settings.mixerOptionB && !IsVistaOrLater() && IsQualifyingPrimaryDisplay())
                preferences = (preferences & kRenderTargetMask) | MixerPref9_RenderTargetYUV;
            mixer->SetMixingPrefs(preferences);
        }
        mixer->Release();
    }
    return S_OK;
}

// Returns null when there is no device or a query fails. GetDirect3D adds a reference, which is
// released once the adapter's monitor has been read.
HMONITOR CVmr9VideoPresenter::DeviceMonitor() const
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return nullptr;
    HMONITOR monitor = nullptr;
    D3DDEVICE_CREATION_PARAMETERS parameters = {};
    IDirect3D9* d3d = nullptr;
    if (SUCCEEDED(device->GetCreationParameters(&parameters)) && SUCCEEDED(device->GetDirect3D(&d3d)) &&
        d3d) {
        monitor = d3d->GetAdapterMonitor(parameters.AdapterOrdinal);
        d3d->Release();
    }
    return monitor;
}

HRESULT CVmr9VideoPresenter::CreateDevice(std::wstring* error)
{
    HRESULT hr = CD3D9Presenter::CreateDevice(error);
    if (FAILED(hr))
        return hr;
    // The renderer is called without the presenter's locks: it may be
    // presenting on its own thread, holding its lock while it waits for
    // ours.
    IVMRSurfaceAllocatorNotify9* notify = NotifyReference();
    // No renderer is attached yet; KeepNotify will hand over the device when one is.
    if (!notify)
        return S_OK;
    // ChangeD3DDevice replaces a device the renderer already has, whereas KeepNotify uses
    // SetD3DDevice for the first one. A refusal fails CreateDevice even though the base class made
    // its device.
    hr = notify->ChangeD3DDevice(Device(), DeviceMonitor());
    notify->Release();
    if (FAILED(hr))
        AppendD3DError(error, L"The VMR-9 renderer did not take the new Direct3D 9 device.", hr);
    return hr;
}

void CVmr9VideoPresenter::DeleteSurfaces()
{
    CLockScope object(ObjectLock());
    CLockScope surfaces(SurfaceLock());
    ReleaseRendererSurfaces();
    CD3D9Presenter::DeleteSurfaces();
}

void CVmr9VideoPresenter::ReleaseRendererSurfaces()
{
    CLockScope object(ObjectLock());
    CLockScope surfaces(SurfaceLock());
    for (IDirect3DSurface9*& surface : m_surfaces)
        ReleaseAndNull(surface);
    // Emptying the list also makes GetSurface fail until a new allocation fills it, so no released
    // pointer can be handed out.
    m_surfaces.clear();
}

HRESULT CVmr9VideoPresenter::KeepNotify(IVMRSurfaceAllocatorNotify9* notify, bool counted)
{
    CLockScope object(ObjectLock());
    CLockScope surfaces(SurfaceLock());
    // The new reference is taken before the old one is released, so passing the same notify twice
    // cannot destroy it in between.
    if (notify && counted)
        notify->AddRef();
    if (m_notify && m_notifyCounted)
        m_notify->Release();
    m_notify = notify;
    m_notifyCounted = counted;
    if (!notify)
        return S_OK;
    // The notify stays stored even if the renderer refuses the device, so a caller that gives up
    // must also forget it, as CreateRenderer does on failure.
    return notify->SetD3DDevice(Device(), DeviceMonitor());
}

// The reference is added under the lock, so the notify cannot be forgotten between reading and
// using it. The caller releases it after its call.
IVMRSurfaceAllocatorNotify9* CVmr9VideoPresenter::NotifyReference()
{
    CLockScope object(ObjectLock());
    if (m_notify)
        m_notify->AddRef();
    return m_notify;
}

void CVmr9VideoPresenter::ForgetNotify()
{
    CLockScope object(ObjectLock());
    CLockScope surfaces(SurfaceLock());
    if (m_notify && m_notifyCounted)
        m_notify->Release();
    m_notify = nullptr;
    m_notifyCounted = false;
}

void CVmr9VideoPresenter::OnRendererReleasing(CRendererWrapper* wrapper)
{
    CLockScope object(ObjectLock());
    // A renderer made before the last one says nothing about the notify and
    // renderer kept now.
    if (wrapper != m_wrapper)
        return;
    // Only an uncounted notify belongs to the departing renderer. One given through AdviseNotify
    // holds its own reference and is kept.
    if (m_notify && !m_notifyCounted)
        ForgetNotify();
    SetRenderer(nullptr);
    m_wrapper = nullptr;
}

void CVmr9VideoPresenter::GetVideoGeometry(SIZE* native, SIZE* aspect, RECT* video)
{
    // One lock covers all three values, so the reader never gets a size from before a format
    // change with an aspect from after it.
    CLockScope object(ObjectLock());
    *native = GetNativeVideoSize();
    *aspect = m_aspect;
    *video = VideoRect();
}

// The aspect is stored as well as passed to the base, because ReadConnectionFormat compares
// against it and GetVideoGeometry returns it. Callers hold the object lock.
void CVmr9VideoPresenter::SetAspect(SIZE aspect)
{
    m_aspect = aspect;
    SetAspectRatio(aspect.cx, aspect.cy);
}

HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::GetAlphaBitmapParameters(AlphaBitmapRecord* out)
{
    return GuardHResult([&] { return m_alphaBitmap.Get(out); });
}

// Writes the same store that AlphaBitmap() gives the wrapper, so a bitmap set through either is
// seen by both.
HRESULT STDMETHODCALLTYPE CVmr9VideoPresenter::SetAlphaBitmap(const AlphaBitmapRecord* in)
{
    return GuardHResult([&] { return m_alphaBitmap.Set(in); });
}

} // namespace sl
