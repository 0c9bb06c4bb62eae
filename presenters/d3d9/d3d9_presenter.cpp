/*
 * Builds, rebuilds and tears down the Direct3D 9 device and what depends on it. The constructor
 * loads the modules, creates Direct3D and runs CreateDevice, which chooses the formats, makes the
 * device and the subtitle queues, and starts the timing thread last. ResetDevice runs the same
 * CreateDevice again and then AllocSurfaces. Each path stops the timing thread and releases queues
 * and video surfaces before the device, since they hold its resources. The settings copy and the
 * composition state taken at creation are what later presents are compared with.
 */
#include "presenters/d3d9/d3d9_presenter.h"

#include "pictures/d3d9/d3d9_picture.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/d3d9/d3d9_device_choices.h"
#include "presenters/d3d9/device_lost_wait.h"
#include "presenters/d3d_error_text.h"
#include "presenters/subtitle_queue_factory.h"
#include "platform/wide_string.h"

#include <algorithm>
#include <iterator>

namespace sl {

namespace {

// The SDK version of the June 2010 runtime, then the one before it.
constexpr UINT kSdkVersion = 32;
constexpr UINT kOlderSdkVersion = 31;
// A device lost at creation (a locked workstation, an exclusive full-screen
// program) is polled this often for this long before creation gives up.
constexpr DWORD kLostPollMs = 20;
constexpr DWORD kLostPollLimitMs = 3000;
// Highest GPU thread priority a 9Ex device takes.
constexpr INT kGpuThreadPriority = 7;

// Accepts null and leaves null behind, so releasing the same member twice does no harm.
template <class T>
void ReleaseInto(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

CD3D9Presenter::CD3D9Presenter(HWND window, HRESULT* result, bool timed, std::wstring* error)
    : CD3D9FrameComposer(window, result, error), m_timed(timed)
{
    // Both sections are initialised before the early return below, because the destructor deletes
    // them even when the base could not be built.
    InitializeCriticalSection(&m_surfaceLock);
    InitializeCriticalSection(&m_timingLock);
    m_settings = GetPresenterSettings().device;
    if (result && FAILED(*result)) {
        AppendD3DError(error, L"The presenter base could not be built.");
        return;
    }
    HRESULT hr = GuardHResult([&]() -> HRESULT {
        LoadModules(error);
        CreateDirect3D();
        // Done before CreateDevice, which reads the composition state to choose the presentation
        // interval. The flag makes the destructor turn composition on again.
        if (m_settings.disableComposition) {
            m_compositionDisabledByUs = true;
            EnableComposition(false);
        }
        // During construction this virtual call reaches the version of this class, not an override
        // in a derived one.
        return CreateDevice(error);
    });
    if (result)
        *result = hr;
}

// Goes from users to providers: first the timing thread, then queues and surfaces, the device, the
// Direct3D objects, and only then the libraries whose code those objects run. The locks go last.
CD3D9Presenter::~CD3D9Presenter()
{
    if (m_compositionDisabledByUs)
        EnableComposition(true);
    StopTimingThread();
    // The queues hold textures of the device: they go first.
    AttachTrackQueues(nullptr, nullptr, nullptr, nullptr);
    ReleaseVideoSurfaces();
    ReleaseDevice();
    ReleaseInto(m_d3dEx);
    ReleaseInto(m_d3d);
    if (m_dwmModule)
        FreeLibrary(m_dwmModule);
    if (m_d3d9Module)
        FreeLibrary(m_d3d9Module);
    DeleteCriticalSection(&m_timingLock);
    DeleteCriticalSection(&m_surfaceLock);
}

// Nothing here is fatal. A library or function that is absent leaves its pointer null, and the
// callers test for that; a missing D3DX9 only adds text to *error.
void CD3D9Presenter::LoadModules(std::wstring* error)
{
    if (!GetD3DX9Module()) {
        AppendD3DError(error, L"The Direct3D 9 extension library (D3DX9) is not installed.");
        AppendD3DError(error, L"Video is drawn without pixel-shader passes.");
    }
    m_dwmModule = LoadLibraryW(L"dwmapi.dll");
    if (m_dwmModule) {
        m_dwmIsCompositionEnabled = reinterpret_cast<decltype(m_dwmIsCompositionEnabled)>(
            reinterpret_cast<void*>(GetProcAddress(m_dwmModule, "DwmIsCompositionEnabled")));
        m_dwmEnableComposition = reinterpret_cast<decltype(m_dwmEnableComposition)>(
            reinterpret_cast<void*>(GetProcAddress(m_dwmModule, "DwmEnableComposition")));
    }
    m_d3d9Module = LoadLibraryW(L"d3d9.dll");
    if (m_d3d9Module)
        m_direct3DCreate9Ex = reinterpret_cast<decltype(m_direct3DCreate9Ex)>(
            reinterpret_cast<void*>(GetProcAddress(m_d3d9Module, "Direct3DCreate9Ex")));
}

void CD3D9Presenter::CreateDirect3D()
{
    if (m_direct3DCreate9Ex) {
        if (FAILED(m_direct3DCreate9Ex(kSdkVersion, &m_d3dEx)) || !m_d3dEx) {
            m_d3dEx = nullptr;
            if (FAILED(m_direct3DCreate9Ex(kOlderSdkVersion, &m_d3dEx)))
                m_d3dEx = nullptr;
        }
    }
    if (m_d3dEx) {
        // Both pointers refer to the same object but each holds its own reference, so each is
        // released on its own. The rest of the class can use m_d3d whether or not 9Ex is present.
        m_d3dEx->QueryInterface(__uuidof(IDirect3D9), reinterpret_cast<void**>(&m_d3d));
    } else {
        m_d3d = Direct3DCreate9(kSdkVersion);
        if (!m_d3d)
            m_d3d = Direct3DCreate9(kOlderSdkVersion);
    }
}

bool CD3D9Presenter::CompositionEnabled() const
{
    BOOL enabled = FALSE;
    // A missing function or a failed call counts as composition off.
    return m_dwmIsCompositionEnabled && SUCCEEDED(m_dwmIsCompositionEnabled(&enabled)) && enabled;
}

void CD3D9Presenter::EnableComposition(bool enable)
{
    if (m_dwmEnableComposition)
        m_dwmEnableComposition(enable ? 1u : 0u);
}

void CD3D9Presenter::ReleaseDevice()
{
    ReleaseDrawingResources();
    ReleaseInto(m_deviceEx);
    ReleaseInto(m_device);
}

HRESULT CD3D9Presenter::CreateDeviceObject(UINT adapter, D3DPRESENT_PARAMETERS& parameters)
{
    D3DCAPS9 caps = {};
    // Direct3D 9 otherwise lowers the FPU to single precision on the calling thread, which would
    // affect double arithmetic elsewhere in the process.
    DWORD behaviour = D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
    // Hardware vertex processing needs both hardware transform and vertex shader 2.0; when either
    // is missing or the capabilities cannot be read, vertices are processed in software.
    if (SUCCEEDED(m_d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps)) &&
        (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
        caps.VertexShaderVersion >= D3DVS_VERSION(2, 0))
        behaviour |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
    else
        behaviour |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HRESULT hr = E_FAIL;
    if (m_d3dEx) {
        hr = m_d3dEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, Window(),
                                     behaviour | D3DCREATE_ENABLE_PRESENTSTATS, &parameters,
                                     nullptr, &m_deviceEx);
        if (m_deviceEx)
            m_deviceEx->QueryInterface(__uuidof(IDirect3DDevice9),
                                       reinterpret_cast<void**>(&m_device));
    }
    // The plain device is the fallback when 9Ex is absent or its creation gave no device.
    // m_deviceEx is null from then on, and PresentFrame uses that to choose Present over
    // PresentEx.
    if (!m_device) {
        ReleaseInto(m_deviceEx);
        hr = m_d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, Window(), behaviour, &parameters,
                                 &m_device);
        if (FAILED(hr))
            m_device = nullptr;
    }
    return hr;
}

// Results other than a lost device pass through unchanged. For a lost one with a device in hand,
// the cooperative level is polled every 20 ms for up to 3 s: ready for reset leads to Reset,
// already usable turns the result into success, and still lost keeps the failure.
HRESULT CD3D9Presenter::WaitUntilUsable(D3DPRESENT_PARAMETERS& parameters, HRESULT created)
{
    HRESULT hr = created;
    HRESULT level = hr;
    if (hr == D3DERR_DEVICELOST && m_device)
        level = WaitWhileDeviceLost([&] { return m_device->TestCooperativeLevel(); }, kLostPollMs,
                                    kLostPollLimitMs);
    if (hr == D3DERR_DEVICELOST && m_device && level == D3DERR_DEVICENOTRESET)
        hr = m_device->Reset(&parameters);
    else if (hr == D3DERR_DEVICELOST && m_device && level == D3D_OK)
        hr = D3D_OK;
    return hr;
}

HRESULT CD3D9Presenter::CreateDevice(std::wstring* error)
{
    StopTimingThread();
    // The learnt blank size and the last present belong to the old display mode and would distort
    // the scan-line arithmetic on a new adapter or resolution.
    m_highestScanLine.store(0);
    m_vblankLines.store(kUnknownVblankLines);
    m_timeAfterPresent = 0;
    m_lineAfterPresent = 0;
    m_settings = GetPresenterSettings().device;
    // Pictures of the old device block its release and reset.
    AttachTrackQueues(nullptr, nullptr, nullptr, nullptr);
    ReleaseVideoSurfaces();
    ReleaseDevice();
    if (!m_d3d) {
        AppendD3DError(error, L"Direct3D 9 could not be created.");
        return E_UNEXPECTED;
    }
    const PresenterSettings& settings = GetPresenterSettings();
    m_adapter = SelectAdapter(m_d3d, Window(), settings.adapter, &m_vendorId);
    // Kept as a snapshot: NeedsReset compares the live state with it after each present.
    m_compositionEnabled = CompositionEnabled();
    m_presentImmediately = m_settings.presentImmediately;

    // Support for a format does not include linear filtering of it, so filtering is asked for
    // explicitly. The answers limit the options below and are also stored globally for code
    // outside this class.
    const bool floatFilterable = SUCCEEDED(m_d3d->CheckDeviceFormat(
        m_adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER, D3DRTYPE_VOLUMETEXTURE,
        D3DFMT_A32B32G32R32F));
    const bool tenBitFilterable = SUCCEEDED(
        m_d3d->CheckDeviceFormat(m_adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER,
                                 D3DRTYPE_TEXTURE, D3DFMT_A2R10G10B10));
    g_floatVolumeTexturesFilterable.store(floatFilterable);
    g_tenBitTexturesFilterable.store(tenBitFilterable);
    VideoSurfaceOptions options;
    // A setting is a request that counts only if the adapter can filter the format; ten-bit
    // surfaces and output also need a timed presenter. Full float wins over half float: with both
    // set and filterable, only floatProcessing becomes true.
    options.tenBitSurfaces = m_settings.tenBitSurfaces && m_timed && tenBitFilterable;
    options.tenBitOutput = m_settings.tenBitOutput && m_timed && tenBitFilterable;
    options.floatProcessing = m_settings.floatProcessing && floatFilterable;
    options.halfFloatProcessing =
        m_settings.halfFloatProcessing && floatFilterable && !options.floatProcessing;
    m_floatProcessing = options.floatProcessing;
    m_halfFloatProcessing = options.halfFloatProcessing;
    m_surfaceFormat = VideoSurfaceFormat(options, m_vendorId);

    D3DDISPLAYMODE mode = {};
    if (FAILED(m_d3d->GetAdapterDisplayMode(m_adapter, &mode))) {
        AppendD3DError(error, L"The display mode could not be read.");
        return E_FAIL;
    }
    m_displaySize = {LONG(mode.Width), LONG(mode.Height)};
    m_displayRefreshRate = mode.RefreshRate;
    m_displayFormat = mode.Format;

    D3DPRESENT_PARAMETERS& pp = m_presentParameters;
    pp = D3DPRESENT_PARAMETERS{};
    pp.Windowed = TRUE;
    pp.hDeviceWindow = Window();
    // The copy swap effect permits presenting only part of the back buffer, and it requires
    // exactly one back buffer.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.BackBufferCount = 1;
    pp.Flags = D3DPRESENTFLAG_VIDEO;
    // The back buffer has the size of the whole display, so a window resized within that display
    // needs no new device.
    pp.BackBufferWidth = mode.Width;
    pp.BackBufferHeight = mode.Height;
    pp.BackBufferFormat = mode.Format;
    // Under composition or with immediate presents the call should not wait for the vertical
    // blank, as Paint can do its own scan-line wait. Otherwise the default interval ties the
    // present to the refresh.
    pp.PresentationInterval = (m_compositionEnabled || m_presentImmediately)
                                  ? D3DPRESENT_INTERVAL_IMMEDIATE
                                  : D3DPRESENT_INTERVAL_DEFAULT;

    HRESULT hr = WaitUntilUsable(pp, CreateDeviceObject(m_adapter, pp));
    if (m_deviceEx)
        m_deviceEx->SetGPUThreadPriority(kGpuThreadPriority);
    // A success code without a device is turned into E_FAIL, so callers never see success with a
    // null device.
    if (FAILED(hr) || !m_device) {
        AppendD3DError(error, L"The Direct3D 9 device could not be created.", FAILED(hr) ? hr : E_FAIL);
        ReleaseDevice();
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_device->GetDeviceCaps(&m_caps);
    // From here on the inherited composer is given what it needs for the new device: compiler,
    // shader profile, resizer, colour settings and limits. The values depend on the adapter, so
    // they are set again on each creation.
    m_shaderCompiler = std::make_unique<CShaderCompiler>(m_device);
    m_pixelShaderProfile = m_caps.PixelShaderVersion >= D3DPS_VERSION(3, 0) ? "ps_3_0" : "ps_2_0";
    m_pixelShaderVersion = m_caps.PixelShaderVersion;
    m_resizer = GetPresenterSettings().resizer;
    m_colourManagement = m_settings.colourManagement;
    std::copy(std::begin(m_settings.colourManagementParameters),
              std::end(m_settings.colourManagementParameters), m_colourParameters);
    m_tenBitOptions = m_settings.tenBitOutput || m_settings.tenBitSurfaces;
    m_passDisplayFormat = m_displayFormat;
    m_passDisplaySize = m_displaySize;
    m_maxTextureSize = {LONG(m_caps.MaxTextureWidth), LONG(m_caps.MaxTextureHeight)};
    // Needs the new device and m_displaySize, from which the subtitle texture size is derived.
    const HRESULT queues = CreateSubtitleQueues(error);
    if (FAILED(queues))
        return queues;
    // Started last, when the device and the display values are complete.
    StartTimingThread();
    return S_OK;
}

HRESULT CD3D9Presenter::CreateSubtitleQueues(std::wstring* error)
{
    const PresenterSettings& settings = GetPresenterSettings();
    const SIZE pictureSize = SubtitleTextureSize(settings.textureSizePreset, m_displaySize);
    // A new allocator on the new device: the old one's pool and staging
    // texture belong to the device that is gone.
    InterfaceRef<IPictureAllocator> allocator;
    auto* made = new (std::nothrow) CDirect3D9PictureAllocator(
        m_device, settings.powerOfTwoTextures, pictureSize.cx, pictureSize.cy);
    if (!made) {
        AppendD3DError(error, L"The subtitle picture allocator could not be created.");
        return E_FAIL;
    }
    made->NonDelegatingAddRef();
    allocator.reset(made);
    const RECT window = WindowRect();
    // The allocator learns the window and video rectangles before a queue is built on it.
    allocator->SetCurrentSize(window.right - window.left, window.bottom - window.top);
    allocator->SetCurrentVideoRect(VideoRect());

    // The two queues, one for each subtitle track, share the one allocator.
    InterfaceRef<IPictureQueue> queues[2];
    for (auto& queue : queues) {
        const HRESULT hr = CreateSubtitleQueue(settings, allocator.get(), &queue);
        if (FAILED(hr)) {
            AppendD3DError(error, L"A subtitle picture queue could not be created.", hr);
            return E_FAIL;
        }
    }
    // The providers stay with the presenter across the new queues.
    AttachTrackQueues(allocator.get(), queues[0].get(), nullptr, queues[1].get());
    return S_OK;
}

HRESULT CD3D9Presenter::AllocSurfaces()
{
    // Taken in the order object lock, then surface lock; the reverse order could deadlock with
    // another thread that follows this one.
    CLockScope object(ObjectLock());
    CLockScope surfaces(m_surfaceLock);
    ReleaseVideoSurfaces();
    if (!m_device)
        return E_UNEXPECTED;
    const SIZE native = GetNativeVideoSize();
    if (native.cx <= 0 || native.cy <= 0)
        return E_INVALIDARG;
    const int renderMode = GetPresenterSettings().renderMode;
    HRESULT hr = S_OK;
    if (renderMode == VideoSurfaceTexture || renderMode == VideoSurfacePerBufferTexture) {
        // The texture count is kept between 1 and the array size: a buffer count of 0 still gives
        // one texture, and a count above kMaximumVideoSurfaces is cut to it.
        const int count = renderMode == VideoSurfaceTexture
                              ? 1
                              : std::min(std::max(m_bufferCount, 1), kMaximumVideoSurfaces);
        for (int i = 0; i < count; ++i) {
            // Render targets must live in the default pool, whose contents are lost with the
            // device, hence their release before each rebuild.
            hr = m_device->CreateTexture(UINT(native.cx), UINT(native.cy), 1,
                                         D3DUSAGE_RENDERTARGET, m_surfaceFormat, D3DPOOL_DEFAULT,
                                         &m_videoTextures[i], nullptr);
            if (FAILED(hr))
                return hr;
            hr = m_videoTextures[i]->GetSurfaceLevel(0, &m_videoSurfaces[i]);
            if (FAILED(hr))
                return hr;
        }
        if (renderMode == VideoSurfaceTexture)
            ReleaseInto(m_videoTextures[0]); // the surface alone, drawn by StretchRect
        m_path = renderMode == VideoSurfaceTexture ? StretchPath : TexturePath;
    } else {
        // The index is clamped to the array, so a current surface of -1 uses slot 0.
        const int index = std::min(std::max(m_currentSurface, 0), kMaximumVideoSurfaces - 1);
        hr = m_device->CreateOffscreenPlainSurface(UINT(native.cx), UINT(native.cy),
                                                   m_surfaceFormat, D3DPOOL_DEFAULT,
                                                   &m_videoSurfaces[index], nullptr);
        if (FAILED(hr))
            return hr;
        m_path = StretchPath;
    }
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    return S_OK;
}

void CD3D9Presenter::DeleteSurfaces()
{
    CLockScope object(ObjectLock());
    CLockScope surfaces(m_surfaceLock);
    ReleaseVideoSurfaces();
}

// On failure the lost mark is not cleared, so a device marked lost stays so and Paint keeps
// returning S_FALSE, while the report is cleared. The derived class's hook runs before the mark is
// removed, so it can finish its own work first.
bool STDMETHODCALLTYPE CD3D9Presenter::ResetDevice()
{
    return GuardValue(false, [&] {
        StopTimingThread();
        DeleteSurfaces();
        HRESULT hr = CreateDevice(nullptr);
        if (SUCCEEDED(hr))
            hr = AllocSurfaces();
        if (FAILED(hr)) {
            ClearDeviceLostReport();
            return false;
        }
        OnDeviceReset();
        ClearDeviceLost();
        return true;
    });
}

HRESULT STDMETHODCALLTYPE CD3D9Presenter::AddPixelShader(const wchar_t* source,
                                                         const wchar_t* profile)
{
    return AddPixelShaderEx(source, profile, false);
}

HRESULT STDMETHODCALLTYPE CD3D9Presenter::AddPixelShaderEx(const wchar_t* source,
                                                           const wchar_t* profile,
                                                           bool afterResize)
{
    return GuardHResult([&]() -> HRESULT {
        {
            // The lock covers only the change to the pass list. It is released before the repaint,
            // because Paint takes it for itself.
            CLockScope surfaces(m_surfaceLock);
            if (!source && !profile) {
                ClearShaderPasses(afterResize);
                if (m_device)
                    m_device->SetPixelShader(nullptr);
                return S_OK;
            }
            if (!source || !profile)
                return E_INVALIDARG;
            // The profile text is only tested for null; it is not handed on to the compilation.
            const HRESULT hr = AddShaderPass(afterResize, WideToUtf8(source));
            if (FAILED(hr))
                return hr;
        }
        // The result is ignored: the shader has been added even if nothing can be drawn at the
        // moment.
        Paint(false);
        return S_OK;
    });
}

bool CD3D9Presenter::HasSettingsChanged()
{
    const PresenterDeviceSettings& now = GetPresenterSettings().device;
    bool changed = now.presentImmediately != m_settings.presentImmediately ||
                   now.spinNearTarget != m_settings.spinNearTarget;
    if (m_settings.disableComposition && !m_compositionDisabledByUs) {
        m_compositionDisabledByUs = true;
        EnableComposition(false);
    } else if (!m_settings.disableComposition && m_compositionDisabledByUs) {
        m_compositionDisabledByUs = false;
        EnableComposition(true);
    }
    // The ten-bit settings had no part in the surfaces of an untimed presenter, so a change there
    // needs no new device.
    if (m_timed && (now.tenBitOutput != m_settings.tenBitOutput ||
                    now.tenBitSurfaces != m_settings.tenBitSurfaces))
        changed = true;
    // Copying makes each change count once. Settings not compared above, such as the flush
    // options, take effect through this copy without a reset.
    m_settings = now;
    return changed;
}

} // namespace sl
