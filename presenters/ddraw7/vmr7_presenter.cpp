/*
 * Builds the presenter, ties it to a Video Mixing Renderer 7 and takes both apart again.
 * CreateVmr7VideoPresenter makes the object with its default allocator; CreateRenderer then makes
 * the filter, puts it in renderless mode and connects the two through the allocator face and
 * AdviseNotify. Surface requests are shared with the default allocator, so freeing and advising
 * must reach both it and the base class. The renderer's notify interface, once stored, is also how
 * a remade device is announced.
 */
#include "presenters/ddraw7/vmr7_presenter.h"

#include "common/thread_name.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/ddraw7/vmr7_faces.h"
#include "presenters/input_pin_hooks.h"

#include <new>

namespace sl {

namespace {

// The renderer's first input pin.
InterfaceRef<IPin> FirstInputPin(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    InterfaceRef<IEnumPins> held(pins);
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        // The holder takes over the reference Next returned, so a pin that does not match is
        // released at the end of its round.
        InterfaceRef<IPin> candidate(pin);
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            return candidate;
    }
    return nullptr;
}

} // namespace

CVmr7VideoPresenter::CVmr7VideoPresenter(HWND window, HRESULT* result, std::wstring* error,
                                         IVMRSurfaceAllocator* defaultAllocator)
    : CDDraw7VideoPresenter(window, result, error)
{
    // The faces are made before the result is looked at, so they exist even in a presenter whose
    // base failed. They only store the reference here and call nothing on it.
    m_allocatorFace = new CAllocatorFace(*this);
    m_presenterFace = new CPresenterFace(*this);
    m_windowlessFace = new CWindowlessFace(*this);
    if (result && FAILED(*result))
        return;
    HRESULT hr = S_OK;
    // Either branch leaves exactly one reference owned by the presenter, which the destructor
    // drops: AddRef for an allocator passed in, the creation itself for a new one.
    if (defaultAllocator) {
        m_defaultAllocator = defaultAllocator;
        m_defaultAllocator->AddRef();
    } else {
        hr = CoCreateInstance(CLSID_AllocPresenter, nullptr, CLSCTX_ALL, IID_IVMRSurfaceAllocator,
                              reinterpret_cast<void**>(&m_defaultAllocator));
    }
    if (FAILED(hr) || !m_defaultAllocator) {
        m_defaultAllocator = nullptr;
        if (error)
            error->append(L"The default allocator-presenter of the Video Mixing Renderer 7 "
                          L"could not be created.\n");
        // Whatever code the creation returned, the caller sees E_FAIL; this also covers a success
        // that delivered no object.
        hr = E_FAIL;
    }
    if (result)
        *result = hr;
}

CVmr7VideoPresenter::~CVmr7VideoPresenter()
{
    // A renderer of this presenter's making must not keep calling into the
    // module once the presenter is gone.
    if (m_hooksInstalled)
        RemoveInputPinHooksIfCurrent(m_hooksInstallation);
    // The surface is freed while the allocator is still held. The faces are deleted last, so a
    // call coming back through one during these releases still finds it.
    if (m_defaultAllocator)
        m_defaultAllocator->FreeSurface(kVmr7UserId);
    DropReference(m_defaultAllocator);
    DropReference(m_notify);
    delete m_windowlessFace;
    delete m_presenterFace;
    delete m_allocatorFace;
}

HRESULT STDMETHODCALLTYPE CVmr7VideoPresenter::NonDelegatingQueryInterface(REFIID iid,
                                                                          void** object)
{
    if (!object)
        return E_POINTER;
    // The three renderer interfaces are not bases of the presenter, so they are answered with its
    // faces; other requests go on to the base class.
    if (iid == IID_IVMRSurfaceAllocator)
        return GetInterface(m_allocatorFace, object);
    if (iid == IID_IVMRImagePresenter)
        return GetInterface(m_presenterFace, object);
    if (iid == IID_IVMRWindowlessControl)
        return GetInterface(m_windowlessFace, object);
    return CDDraw7VideoPresenter::NonDelegatingQueryInterface(iid, object);
}

// Hooking is optional: CreateRenderer ignores the result, and without hooks PresentImage sets no
// presentation time. An exception counts as false.
bool CVmr7VideoPresenter::HookRendererInput(IBaseFilter* renderer)
{
    return GuardValue(false, [&] {
        InterfaceRef<IPin> pin = FirstInputPin(renderer);
        auto input = QueryInterfaceRef<IMemInputPin>(pin.get(), IID_IMemInputPin);
        m_hooksInstalled = pin && input && InstallInputPinHooks(pin.get(), input.get());
        if (m_hooksInstalled) {
            // Remembered so that the destructor removes the hooks only while this installation is
            // the current one, leaving those of a later presenter in place.
            m_hooksInstallation = InputPinHooksInstallation();
            FollowSegmentsOf(pin.get());
        }
        return m_hooksInstalled;
    });
}

HRESULT STDMETHODCALLTYPE CVmr7VideoPresenter::CreateRenderer(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return GuardHResult([&]() -> HRESULT {
        IBaseFilter* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_ALL,
                                    IID_IBaseFilter, reinterpret_cast<void**>(&made))) ||
            !made)
            return E_FAIL;
        InterfaceRef<IBaseFilter> renderer(made);
        auto config = QueryInterfaceRef<IVMRFilterConfig>(made, IID_IVMRFilterConfig);
        auto notify = QueryInterfaceRef<IVMRSurfaceAllocatorNotify>(made, IID_IVMRSurfaceAllocatorNotify);
        // The tests run left to right: renderless mode must be on before the allocator face is
        // offered. On each early return the holders release the filter and its interfaces.
        if (!config || !notify || FAILED(config->SetRenderingMode(VMRMode_Renderless)) ||
            FAILED(notify->AdviseSurfaceAllocator(kVmr7UserId, m_allocatorFace)))
            return E_FAIL;
        // AdviseNotify stores the interface before it can fail, so a failure has to drop it here;
        // otherwise the presenter would go on holding a renderer the caller never received.
        if (FAILED(AdviseNotify(notify.get()))) {
            CLockScope object(ObjectLock());
            DropReference(m_notify);
            return E_FAIL;
        }
        HookRendererInput(made);
        // The presenter learns of the filter while the local holder still keeps it; release then
        // passes that reference to the caller.
        SetRenderer(made);
        *out = renderer.release();
        return S_OK;
    });
}

HRESULT CVmr7VideoPresenter::AdviseNotify(IVMRSurfaceAllocatorNotify* notify)
{
    if (!notify)
        return E_POINTER;
    CLockScope object(ObjectLock());
    // AddRef comes before the old reference is dropped, so being given the same interface twice
    // cannot destroy it in between.
    notify->AddRef();
    DropReference(m_notify);
    m_notify = notify;
    // The renderer must know the DirectDraw object before the default allocator is advised, as
    // that allocator makes its surfaces on it. On failure m_notify stays set.
    HRESULT hr = notify->SetDDrawDevice(DirectDraw(), WindowMonitor());
    if (SUCCEEDED(hr))
        hr = m_defaultAllocator->AdviseNotify(notify);
    return hr;
}

// While the base constructor runs, a call to CreateDevice reaches the base version, so this one
// serves only later device resets. Before AdviseNotify there is no renderer to tell.
HRESULT CVmr7VideoPresenter::CreateDevice(std::wstring* error)
{
    const HRESULT hr = CDDraw7VideoPresenter::CreateDevice(error);
    // The renderer makes its surfaces on the new DirectDraw object from now on.
    if (SUCCEEDED(hr) && m_notify)
        m_notify->ChangeDDrawDevice(DirectDraw(), WindowMonitor());
    return hr;
}

// Frees the default allocator's surface together with the presenter's own, under one lock so that
// no frame is presented between the two. The guard's result is dropped, so callers are not told of
// a failure.
void CVmr7VideoPresenter::DeleteSurfaces()
{
    GuardHResult([&] {
        CLockScope object(ObjectLock());
        if (m_defaultAllocator)
            m_defaultAllocator->FreeSurface(kVmr7UserId);
        CDDraw7VideoPresenter::DeleteSurfaces();
    });
}

// The user id is not compared: there is one renderer per presenter, and everything is freed.
HRESULT CVmr7VideoPresenter::FreeSurface(DWORD_PTR)
{
    DeleteSurfaces();
    return S_OK;
}

HRESULT CVmr7VideoPresenter::PrepareSurface(DWORD_PTR, IDirectDrawSurface7* surface, DWORD)
{
    // The renderer's thread gets a name a debugger shows, on its first call.
    if (!m_rendererThreadNamed.exchange(true))
        SetCurrentThreadName("Video Mixing Renderer 7");
    // The default allocator is not asked; a surface that is not null counts as ready.
    return surface ? S_OK : E_POINTER;
}

// No playing state is kept; the answer only tells whether a Direct3D device exists.
HRESULT CVmr7VideoPresenter::StartPresenting(DWORD_PTR) { return Device() ? S_OK : E_FAIL; }

HRESULT CVmr7VideoPresenter::StopPresenting(DWORD_PTR) { return Device() ? S_OK : E_FAIL; }

HRESULT CreateVmr7VideoPresenter(HWND window, IOverlayPresenter** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = E_FAIL;
        std::wstring error;
        auto* presenter = new (std::nothrow) CVmr7VideoPresenter(window, &hr, &error, nullptr);
        if (!presenter)
            return E_OUTOFMEMORY;
        // The first reference, taken before the result is checked, so that the release on failure
        // destroys the half-built presenter through the normal path. On success it passes to the
        // caller.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr)) {
            presenter->NonDelegatingRelease();
            return hr;
        }
        *out = presenter;
        return S_OK;
    });
}

} // namespace sl
