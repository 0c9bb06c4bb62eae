/*
 * Builds, rebuilds and tears down the presenter's DirectDraw 7 objects. The constructor makes the
 * DirectDraw and Direct3D objects, which last as long as the presenter, and then calls
 * CreateDevice for the primary surface, render target, device and subtitle queues. AllocSurfaces
 * adds the video and capture surfaces, and needs a native video size by then. ResetDevice repeats
 * both stages under the object lock. The references are released in two groups matching these
 * stages, by ReleaseDevice and ReleaseSurfaces.
 */
#include "presenters/ddraw7/ddraw7_presenter.h"

#include "pictures/ddraw7/ddraw7_picture.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/d3d_error_text.h"
#include "presenters/ddraw7/ddraw7_surface_choices.h"
#include "presenters/presenter_settings.h"
#include "presenters/subtitle_queue_factory.h"

#include <new>

namespace sl {

namespace {

using DirectDrawCreateExProc = HRESULT(WINAPI*)(GUID*, void**, REFIID, IUnknown*);

// Displays of 256 colours or fewer cannot show the video's colours.
constexpr int kFewestDisplayBits = 9;

// A clipper whose clip list is the rectangle (0, 0, width, height), so that
// blits into the render target are clipped to it.
HRESULT AttachRectangleClipper(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, SIZE size)
{
    // Without a clipper, DirectDraw refuses a blit whose destination reaches past the surface
    // instead of cutting it. SetClipper gives the surface its own reference, so the clipper
    // outlives the local one.
    IDirectDrawClipper* clipper = nullptr;
    HRESULT hr = directDraw->CreateClipper(0, &clipper, nullptr);
    if (FAILED(hr))
        return hr;
    InterfaceRef<IDirectDrawClipper> held(clipper);
    // RGNDATA is a header with the rectangles directly behind it; this struct lays out exactly
    // one, so nCount is 1 and nRgnSize the size of one RECT.
    struct {
        RGNDATAHEADER header;
        RECT rect;
    } region = {};
    region.header.dwSize = sizeof(RGNDATAHEADER);
    region.header.iType = RDH_RECTANGLES;
    region.header.nCount = 1;
    region.header.nRgnSize = sizeof(RECT);
    region.header.rcBound = {0, 0, size.cx, size.cy};
    region.rect = region.header.rcBound;
    hr = clipper->SetClipList(reinterpret_cast<RGNDATA*>(&region), 0);
    return FAILED(hr) ? hr : surface->SetClipper(clipper);
}

} // namespace

CDDraw7VideoPresenter::CDDraw7VideoPresenter(HWND window, HRESULT* result, std::wstring* error)
    : CVideoPresenterBase(window, result, error)
{
    // A failure of the base class stands as it is, and nothing of DirectDraw is created.
    if (result && FAILED(*result))
        return;
    const HRESULT hr = GuardHResult([&]() -> HRESULT {
        // Loading the library at run time turns its absence into a reported failure. The handle is
        // kept because the code of the objects created below lives in the library.
        m_ddrawModule = LoadLibraryW(L"ddraw.dll");
        auto create = m_ddrawModule ? reinterpret_cast<DirectDrawCreateExProc>(reinterpret_cast<void*>(
                                          GetProcAddress(m_ddrawModule, "DirectDrawCreateEx")))
                                    : nullptr;
        if (!create) {
            AppendD3DError(error, L"DirectDraw 7 (ddraw.dll) is not available.");
            return E_FAIL;
        }
        HRESULT created =
            create(nullptr, reinterpret_cast<void**>(&m_directDraw), IID_IDirectDraw7, nullptr);
        // Failures are reported through result and not thrown, so the destructor later runs on a
        // half-built presenter; the failure branches therefore set the pointer they could not fill
        // to null.
        if (FAILED(created) || !m_directDraw) {
            m_directDraw = nullptr;
            AppendD3DError(error, L"The DirectDraw 7 object could not be created.", created);
            return FAILED(created) ? created : E_FAIL;
        }
        // DDSCL_NORMAL shares the screen with other windows, which is why the primary surface gets
        // a window clipper in CreateSurfaces.
        created = m_directDraw->SetCooperativeLevel(Window(), DDSCL_NORMAL);
        if (FAILED(created)) {
            AppendD3DError(error, L"The DirectDraw cooperative level could not be set.", created);
            return created;
        }
        if (FAILED(m_directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&m_d3d)))) {
            m_d3d = nullptr;
            AppendD3DError(error, L"Direct3D 7 is not available.");
            return E_NOINTERFACE;
        }
        // Named with its class, the call runs this version even where a derived class has its own
        // CreateDevice.
        return CDDraw7VideoPresenter::CreateDevice(error);
    });
    if (result)
        *result = hr;
}

CDDraw7VideoPresenter::~CDDraw7VideoPresenter()
{
    // The queues hold pictures of the device: they go first.
    AttachTrackQueues(nullptr, nullptr, nullptr, nullptr);
    // Surfaces and device go before the Direct3D and DirectDraw objects that made them, and the
    // library last: each release runs code inside ddraw.dll.
    ReleaseSurfaces();
    ReleaseDevice();
    DropReference(m_d3d);
    DropReference(m_directDraw);
    if (m_ddrawModule)
        FreeLibrary(m_ddrawModule);
}

HMONITOR CDDraw7VideoPresenter::WindowMonitor() const
{
    // The flag gives the primary monitor when the window lies on none, so the result is usable
    // even for a window off the screen.
    return MonitorFromWindow(Window(), MONITOR_DEFAULTTOPRIMARY);
}

// A null area fills the whole surface. DDBLT_WAIT retries while the blitter is busy instead of
// failing with DDERR_WASSTILLDRAWING.
HRESULT CDDraw7VideoPresenter::FillBlack(IDirectDrawSurface7* surface, RECT* area)
{
    if (!surface)
        return E_POINTER;
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    return surface->Blt(area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void CDDraw7VideoPresenter::ReleaseDevice()
{
    // The device goes first, ahead of the render target it draws on.
    DropReference(m_device);
    DropReference(m_primary);
    DropReference(m_renderTarget);
}

void CDDraw7VideoPresenter::ReleaseSurfaces()
{
    // In the texture mode m_videoTexture and m_videoSurface are one object holding two references,
    // so both must be dropped.
    DropReference(m_videoTexture);
    DropReference(m_videoSurface);
    DropReference(m_captureSurface);
}

// Works in order of dependence: the device needs the render target. A failure leaves the objects
// made so far in the members, and the caller, CreateDevice, releases them.
HRESULT CDDraw7VideoPresenter::CreateSurfaces(std::wstring* error)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    HRESULT hr = m_directDraw->CreateSurface(&desc, &m_primary, nullptr);
    if (FAILED(hr)) {
        m_primary = nullptr;
        AppendD3DError(error, L"The primary surface could not be created.", hr);
        return hr;
    }
    IDirectDrawClipper* clipper = nullptr;
    hr = m_directDraw->CreateClipper(0, &clipper, nullptr);
    if (SUCCEEDED(hr)) {
        InterfaceRef<IDirectDrawClipper> held(clipper);
        // Tied to the window, the clipper follows its visible region, so copies to the primary
        // surface do not paint over windows in front of it.
        hr = clipper->SetHWnd(0, Window());
        if (SUCCEEDED(hr))
            hr = m_primary->SetClipper(clipper);
    }
    // Catches a failure of any of the three steps above: creating the clipper, tying it to the
    // window or attaching it.
    if (FAILED(hr)) {
        AppendD3DError(error, L"The window clipper could not be attached.", hr);
        return hr;
    }
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Sized to the display and not the window, so resizing the window within the display needs no
    // new target.
    desc.dwWidth = DWORD(m_displaySize.cx);
    desc.dwHeight = DWORD(m_displaySize.cy);
    // Direct3D 7 accepts only a surface with DDSCAPS_3DDEVICE as a render target, and its hardware
    // device needs that surface in video memory.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    hr = m_directDraw->CreateSurface(&desc, &m_renderTarget, nullptr);
    if (FAILED(hr)) {
        m_renderTarget = nullptr;
        AppendD3DError(error, L"The render target could not be created.", hr);
        return hr;
    }
    hr = AttachRectangleClipper(m_directDraw, m_renderTarget, m_displaySize);
    if (FAILED(hr)) {
        AppendD3DError(error, L"The render target clipper could not be attached.", hr);
        return hr;
    }
    hr = m_d3d->CreateDevice(IID_IDirect3DHALDevice, m_renderTarget, &m_device);
    if (FAILED(hr)) {
        m_device = nullptr;
        AppendD3DError(error, L"The Direct3D 7 device could not be created.", hr);
        return hr;
    }
    return S_OK;
}

HRESULT CDDraw7VideoPresenter::CreateDevice(std::wstring* error)
{
    // The pictures of the old device hold it, and DirectDraw makes no
    // second device while the first lives: the queues and allocators go
    // first. The providers stay with the presenter and reach the new
    // queues.
    AttachTrackQueues(nullptr, nullptr, nullptr, nullptr);
    ReleaseDevice();
    if (!m_directDraw || !m_d3d)
        return E_UNEXPECTED;
    DDSURFACEDESC2 mode = {};
    mode.dwSize = sizeof mode;
    // Depths up to 8 bits are refused, 16 and 32 accepted. The size and depth stored below are
    // what CreateSurfaces, the subtitle textures and the video surfaces go by, so the mode is read
    // first.
    if (FAILED(m_directDraw->GetDisplayMode(&mode)) ||
        int(mode.ddpfPixelFormat.dwRGBBitCount) < kFewestDisplayBits) {
        AppendD3DError(error, L"The display mode has too few colours for video.");
        return DDERR_INVALIDMODE;
    }
    m_displaySize = {LONG(mode.dwWidth), LONG(mode.dwHeight)};
    m_displayBits = int(mode.ddpfPixelFormat.dwRGBBitCount);
    HRESULT hr = CreateSurfaces(error);
    if (FAILED(hr)) {
        ReleaseDevice();
        return hr;
    }
    // When this fails the new device and its surfaces stay in place; the next CreateDevice or the
    // destructor releases them.
    return CreateSubtitleQueues(error);
}

// Allocators and queues are attached together at the end, so a failure part way leaves the
// presenter with none, as CreateDevice had detached the old ones. The locals then release what was
// made.
HRESULT CDDraw7VideoPresenter::CreateSubtitleQueues(std::wstring* error)
{
    const PresenterSettings& settings = GetPresenterSettings();
    const SIZE pictureSize = SubtitleTextureSize(settings.textureSizePreset, m_displaySize);
    const RECT window = WindowRect();
    InterfaceRef<IPictureAllocator> allocators[2];
    for (auto& allocator : allocators) {
        // The nothrow form gives null when memory runs out, which the check below turns into an
        // error text and E_FAIL.
        auto* made = new (std::nothrow) CDirectDraw7PictureAllocator(
            m_device, settings.powerOfTwoTextures, pictureSize.cx, pictureSize.cy);
        if (!made) {
            AppendD3DError(error, L"The subtitle picture allocator could not be created.");
            return E_FAIL;
        }
        made->NonDelegatingAddRef();
        allocator.reset(made);
        // Window size and video rectangle are set before the allocators are handed on to the
        // queues.
        allocator->SetCurrentSize(window.right - window.left, window.bottom - window.top);
        allocator->SetCurrentVideoRect(VideoRect());
    }
    InterfaceRef<IPictureQueue> queues[2];
    for (auto& queue : queues) {
        const HRESULT hr = CreateSubtitleQueue(settings, allocators[0].get(), &queue);
        if (FAILED(hr)) {
            AppendD3DError(error, L"A subtitle picture queue could not be created.", hr);
            return E_FAIL;
        }
    }
    AttachTrackQueues(allocators[0].get(), queues[0].get(), allocators[1].get(), queues[1].get());
    return S_OK;
}

// Tries the descriptions in the order VideoSurfaceDescs lists them and keeps the first that
// DirectDraw accepts. If none works, *out is null and the last error is returned, or E_FAIL for an
// empty list.
HRESULT CDDraw7VideoPresenter::CreateVideoSurface(IDirectDrawSurface7** out)
{
    *out = nullptr;
    HRESULT hr = E_FAIL;
    for (DDSURFACEDESC2 desc : VideoSurfaceDescs(GetNativeVideoSize(),
                                                 GetPresenterSettings().renderMode, m_displayBits)) {
        hr = m_directDraw->CreateSurface(&desc, out, nullptr);
        if (SUCCEEDED(hr))
            return hr;
        *out = nullptr;
    }
    return hr;
}

HRESULT CDDraw7VideoPresenter::AllocSurfaces()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope object(ObjectLock());
        // The old surfaces go before the checks, so a call that fails leaves none behind, and
        // their memory is free for the new ones.
        ReleaseSurfaces();
        const SIZE native = GetNativeVideoSize();
        if (!m_directDraw || native.cx <= 0 || native.cy <= 0)
            return E_UNEXPECTED;
        HRESULT hr = CreateVideoSurface(&m_videoSurface);
        if (SUCCEEDED(hr))
            hr = CreateVideoSurface(&m_captureSurface);
        // Both surfaces exist or neither: a failure of the second also releases the first.
        if (FAILED(hr)) {
            ReleaseSurfaces();
            return hr;
        }
        if (GetPresenterSettings().renderMode == VideoSurfacePerBufferTexture) {
            // The same surface under a second name; the extra reference pays for the second
            // release in ReleaseSurfaces.
            m_videoTexture = m_videoSurface;
            m_videoTexture->AddRef();
        }
        // A new surface has undefined contents, so both are black until a picture is written.
        FillBlack(m_videoSurface);
        FillBlack(m_captureSurface);
        return S_OK;
    });
}

void CDDraw7VideoPresenter::DeleteSurfaces()
{
    GuardHResult([&] {
        CLockScope object(ObjectLock());
        ReleaseSurfaces();
    });
}

bool STDMETHODCALLTYPE CDDraw7VideoPresenter::ResetDevice()
{
    return GuardValue(false, [&] {
        // A paint on the renderer's thread must not meet half a device.
        CLockScope object(ObjectLock());
        // DeleteSurfaces and AllocSurfaces take the object lock again while it is held here, so it
        // must admit the same thread twice.
        DeleteSurfaces();
        // No error text is wanted; AppendD3DError accepts the null pointer.
        HRESULT hr = CreateDevice(nullptr);
        if (SUCCEEDED(hr))
            hr = AllocSurfaces();
        if (FAILED(hr)) {
            // The loss is reported again, so the host tries again.
            ClearDeviceLostReport();
            return false;
        }
        // Reached only when device and surfaces both exist again; from here Paint gets past its
        // DeviceLost check and draws.
        ClearDeviceLost();
        return true;
    });
}

} // namespace sl
