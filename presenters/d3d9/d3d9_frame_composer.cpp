/*
 * Draws the current video frame into the back buffer. On the texture path the frame runs through
 * the pre-resize shaders, the resize, the post-resize shaders and the colour pass, each stage
 * reading the texture that the one before it wrote; stages that are not needed or cannot be
 * prepared are skipped. The stretch path is a single StretchRect. Shader lists outlive the device
 * as source text, so they compile again after ReleaseDrawingResources, once a new compiler is set.
 */
#include "presenters/d3d9/d3d9_frame_composer.h"

#include "presenters/presenter_settings.h"

#include <algorithm>

namespace sl {

namespace {

// Clears the lowest bit: 7 becomes 6, 8 stays 8.
LONG EvenDown(LONG v) { return v & ~LONG(1); }

// On a 1920x1080 surface {-5, 3, 1921, 1081} is clipped to {0, 3, 1920, 1080} and then rounded to
// {0, 2, 1920, 1080}. Rounding down cannot leave the surface, as the clipped edges are never
// negative. Rectangles that do not overlap give an empty result.
RECT ClipTo(const RECT& r, const D3DSURFACE_DESC& desc)
{
    RECT bounds = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    RECT clipped = {};
    IntersectRect(&clipped, &r, &bounds);
    return {EvenDown(clipped.left), EvenDown(clipped.top), EvenDown(clipped.right),
            EvenDown(clipped.bottom)};
}

} // namespace

CD3D9FrameComposer::CD3D9FrameComposer(HWND window, HRESULT* result, std::wstring* error)
    : CVideoPresenterBase(window, result, error)
{
}

// The video surface arrays hold raw pointers, so their references have to be given back by hand.
CD3D9FrameComposer::~CD3D9FrameComposer() { ReleaseVideoSurfaces(); }

void CD3D9FrameComposer::ReleaseVideoSurfaces()
{
    for (int i = 0; i < kMaximumVideoSurfaces; ++i) {
        // Surface and texture of a slot each hold their own reference, and either may be null.
        // Clearing both slots afterwards makes a second call harmless.
        if (m_videoSurfaces[i])
            m_videoSurfaces[i]->Release();
        if (m_videoTextures[i])
            m_videoTextures[i]->Release();
        m_videoSurfaces[i] = nullptr;
        m_videoTextures[i] = nullptr;
    }
}

// An index outside the array counts as no frame, and a slot inside it may still be empty, so
// callers have to check for null.
IDirect3DSurface9* CD3D9FrameComposer::CurrentVideoSurface() const
{
    if (m_currentSurface < 0 || m_currentSurface >= kMaximumVideoSurfaces)
        return nullptr;
    return m_videoSurfaces[m_currentSurface];
}

IDirect3DTexture9* CD3D9FrameComposer::CurrentVideoTexture() const
{
    if (m_currentSurface < 0 || m_currentSurface >= kMaximumVideoSurfaces)
        return nullptr;
    return m_videoTextures[m_currentSurface];
}

// Compiles on first use and keeps the result in the entry. After a failure the entry stays empty,
// so the next paint tries again as long as there is a compiler.
IDirect3DPixelShader9* CD3D9FrameComposer::CompiledShader(PixelShaderEntry& entry)
{
    if (!entry.shader && m_shaderCompiler) {
        IDirect3DPixelShader9* shader = nullptr;
        if (SUCCEEDED(m_shaderCompiler->CompileShader(entry.source.c_str(), "main",
                                                      entry.profile.c_str(), &shader, nullptr,
                                                      nullptr)))
            entry.shader.reset(shader);
    }
    return entry.shader.get();
}

HRESULT CD3D9FrameComposer::AddShaderPass(bool afterResize, const std::string& source)
{
    if (!m_shaderCompiler)
        return E_FAIL;
    PixelShaderEntry entry;
    entry.source = source;
    entry.profile = m_pixelShaderProfile;
    IDirect3DPixelShader9* shader = nullptr;
    // Compiled before it is added, so source that fails never enters the list; the shader made
    // here also saves CompiledShader the work at the first paint.
    const HRESULT hr = m_shaderCompiler->CompileShader(entry.source.c_str(), "main",
                                                       entry.profile.c_str(), &shader, nullptr,
                                                       nullptr);
    if (FAILED(hr))
        return hr;
    entry.shader.reset(shader);
    (afterResize ? m_postResizeShaders : m_preResizeShaders).push_back(std::move(entry));
    return S_OK;
}

void CD3D9FrameComposer::ClearShaderPasses(bool afterResize)
{
    (afterResize ? m_postResizeShaders : m_preResizeShaders).clear();
}

void CD3D9FrameComposer::ReleaseDrawingResources()
{
    // Only the device's shader objects go; source and profile stay in the entries, from which
    // CompiledShader rebuilds them.
    for (auto* list : {&m_preResizeShaders, &m_postResizeShaders}) {
        for (PixelShaderEntry& entry : *list)
            entry.shader.reset();
    }
    m_videoTargets.Release();
    m_screenTargets.Release();
    m_resizerShaders.Release();
    m_colourPass.Release();
    // The next device may be on another display, so its profile has to be read anew.
    m_displayProfileRead = false;
    m_shaderCompiler.reset();
}

IDirect3DTexture9* CD3D9FrameComposer::RunPreResizePasses(IDirect3DDevice9* device,
                                                          IDirect3DTexture9* input,
                                                          RECT& inputRect)
{
    if (m_preResizeShaders.empty())
        return input;
    const SIZE native = GetNativeVideoSize();
    // A pass must not read the texture it draws into. A single pass reads the video texture and
    // needs one target; more passes alternate between two.
    const int targets = m_preResizeShaders.size() > 1 ? 2 : 1;
    if (!m_videoTargets.Prepare(device, targets, UINT(native.cx), UINT(native.cy),
                                m_surfaceFormat))
        return input; // the passes are left out of this paint
    const RECT whole = {0, 0, native.cx, native.cy};
    float corners[4][3];
    FlatCorners(whole, corners);
    int next = 0;
    for (PixelShaderEntry& entry : m_preResizeShaders) {
        IDirect3DPixelShader9* shader = CompiledShader(entry);
        if (!shader)
            continue;
        IDirect3DTexture9* target = m_videoTargets.Texture(next);
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(target->GetSurfaceLevel(0, &surface)))
            continue;
        InterfaceRef<IDirect3DSurface9> held(surface);
        device->SetRenderTarget(0, surface);
        float constants[8];
        m_preClock.Constants(float(native.cx), float(native.cy), constants);
        // The eight floats fill two registers, c0 and c1.
        device->SetPixelShaderConstantF(0, constants, 2);
        if (SUCCEEDED(DrawTextureQuad(device, input, inputRect, corners, D3DTEXF_POINT, shader))) {
            // Input and target move on only after a successful draw, so three passes go video to
            // 0, 0 to 1, 1 to 0. If one fails, the next reads the same input and overwrites the
            // same target. From the first success on, the input rectangle is the whole texture,
            // since the source crop has already been drawn across it.
            input = target;
            inputRect = whole;
            next ^= 1;
        }
    }
    return input;
}

HRESULT CD3D9FrameComposer::RunPostResizePasses(IDirect3DDevice9* device,
                                                IDirect3DSurface9* backBuffer, const RECT& area,
                                                bool colourPass)
{
    float corners[4][3];
    FlatCorners(area, corners);
    const float width = float(m_screenTargets.Width()), height = float(m_screenTargets.Height());
    // The resize left its picture in screen texture 0. Two passes then go 0 to 1 and 1 to the back
    // buffer; with the colour pass they go 0 to 1 and 1 to 0, and the colour pass reads 0.
    int current = 0;
    const size_t count = m_postResizeShaders.size();
    for (size_t i = 0; i < count; ++i) {
        IDirect3DPixelShader9* shader = CompiledShader(m_postResizeShaders[i]);
        const bool last = i + 1 == count && !colourPass;
        IDirect3DSurface9* surface = nullptr;
        if (last) {
            surface = backBuffer;
            // The back buffer is borrowed, while held releases what it is given; this reference
            // balances that release.
            surface->AddRef();
        } else if (FAILED(m_screenTargets.Texture(current ^ 1)->GetSurfaceLevel(0, &surface))) {
            return E_FAIL;
        }
        InterfaceRef<IDirect3DSurface9> held(surface);
        device->SetRenderTarget(0, surface);
        float constants[8];
        m_postClock.Constants(width, height, constants);
        device->SetPixelShaderConstantF(0, constants, 2);
        // A shader that did not compile passes the picture on unchanged.
        DrawTextureQuad(device, m_screenTargets.Texture(current), area, corners, D3DTEXF_POINT,
                        shader);
        current ^= 1;
    }
    if (colourPass)
        return m_colourPass.Draw(device, m_screenTargets.Texture(current), area, backBuffer);
    return S_OK;
}

bool CD3D9FrameComposer::ColourPassActive() const
{
    // Float and 10-bit pictures lose their precision at an 8-bit back
    // buffer without the pass's dither.
    const bool tenBitOnEightBits = m_tenBitOptions && m_passDisplayFormat != D3DFMT_A2R10G10B10;
    // Without filterable float volume textures the pass stays off, whatever the other options ask
    // for.
    return g_floatVolumeTexturesFilterable.load() &&
           (m_colourManagement || m_floatProcessing || m_halfFloatProcessing || tenBitOnEightBits);
}

ColourPassSettings CD3D9FrameComposer::ColourSettings()
{
    ColourPassSettings settings;
    settings.colour.manage = m_colourManagement;
    settings.colour.primaries = PrimariesForVideoSize(GetNativeVideoSize());
    settings.colour.videoGamma = m_colourParameters[0];
    settings.colour.displayGamma = m_colourParameters[1];
    if (m_colourManagement && !m_displayProfileRead) {
        // Once per device: the display it was made on keeps its profile.
        ReadDisplayProfile(&m_displayProfile);
        // Set whatever the read gave, so it is not repeated at each paint; ReleaseDrawingResources
        // clears it.
        m_displayProfileRead = true;
    }
    // With management off the profile is always the default one, so a stale profile cannot make
    // the settings differ and the pass rebuild its resources.
    settings.colour.display = m_colourManagement ? m_displayProfile : DisplayProfile{};
    settings.tenBitDisplay = m_passDisplayFormat == D3DFMT_A2R10G10B10;
    return settings;
}

HRESULT CD3D9FrameComposer::RenderVideoPasses(IDirect3DSurface9* backBuffer, const RECT& source,
                                              const RECT& destination)
{
    IDirect3DDevice9* device = DrawingDevice();
    IDirect3DTexture9* texture = CurrentVideoTexture();
    if (!texture)
        return S_OK;
    if (!device || !backBuffer)
        return E_UNEXPECTED;
    RECT inputRect = source;
    // inputRect goes in as the source crop and comes back as the full video size if a pass ran, so
    // the resize must use it and not source.
    IDirect3DTexture9* input = RunPreResizePasses(device, texture, inputRect);

    // With passes after the resize, it goes to a screen texture first: as
    // wide as the display and as high as the display or the video, within
    // the device's largest texture.
    const RECT window = WindowRect();
    const SIZE native = GetNativeVideoSize();
    // A 1920x1080 display and a video 1200 lines high give a 1920x1200 texture, if the device
    // allows that size.
    const UINT screenWidth = UINT(std::min(m_passDisplaySize.cx, m_maxTextureSize.cx));
    const UINT screenHeight =
        UINT(std::min(std::max(m_passDisplaySize.cy, native.cy), m_maxTextureSize.cy));
    const RECT area = {0, 0, std::min<LONG>(window.right - window.left, LONG(screenWidth)),
                       std::min<LONG>(window.bottom - window.top, LONG(screenHeight))};
    // Prepare runs only when the pass is wanted; if it fails, the picture is drawn without colour
    // conversion.
    bool colourPass = ColourPassActive() &&
                      m_colourPass.Prepare(device, m_shaderCompiler.get(),
                                           m_pixelShaderProfile.c_str(), ColourSettings());
    const bool toScreen = (!m_postResizeShaders.empty() || colourPass) && area.right > 0 &&
                          area.bottom > 0 &&
                          m_screenTargets.Prepare(device, 2, screenWidth, screenHeight,
                                                  m_surfaceFormat);
    // The colour pass reads a screen texture, so without one it is dropped and the resize goes
    // straight to the back buffer.
    colourPass = colourPass && toScreen;
    IDirect3DSurface9* resizeTarget = backBuffer;
    InterfaceRef<IDirect3DSurface9> screenSurface;
    if (toScreen) {
        IDirect3DSurface9* surface = nullptr;
        // On failure the target remains the back buffer, and the test after the resize then skips
        // the later passes.
        if (SUCCEEDED(m_screenTargets.Texture(0)->GetSurfaceLevel(0, &surface))) {
            screenSurface.reset(surface);
            resizeTarget = surface;
        }
    }
    device->SetRenderTarget(0, resizeTarget);
    // The quad need not cover the whole texture, and what an earlier paint left around it would
    // otherwise show.
    if (resizeTarget != backBuffer)
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Vec3 placed[4];
    ComputeQuadVertices(placed, destination);
    float corners[4][3];
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = placed[i].x;
        corners[i][1] = placed[i].y;
        corners[i][2] = placed[i].z;
    }
    HRESULT hr = Resize(device, input, inputRect, destination, corners, resizeTarget);
    if (resizeTarget != backBuffer)
        hr = RunPostResizePasses(device, backBuffer, area, colourPass);
    // The passes leave other targets and shaders set, so later drawing gets the back buffer and no
    // pixel shader, also after a failure.
    device->SetRenderTarget(0, backBuffer);
    device->SetPixelShader(nullptr);
    return hr;
}

HRESULT CD3D9FrameComposer::Resize(IDirect3DDevice9* device, IDirect3DTexture9* input,
                                   const RECT& inputRect, const RECT& destination,
                                   const float corners[4][3], IDirect3DSurface9* target)
{
    // Same size: a 1:1 copy, point sampled; otherwise the resizer.
    const bool sameSize = inputRect.right - inputRect.left == destination.right - destination.left &&
                          inputRect.bottom - inputRect.top == destination.bottom - destination.top;
    const ResizerChoice choice = ResizerForSetting(m_resizer);
    const bool shaderKernel =
        choice.kernel == ResizeKernel::Lanczos || choice.kernel == ResizeKernel::Cubic;
    // The tests run in order, so the shaders are neither built nor used for a 1:1 copy. A failure
    // in building or drawing falls through to plain sampling.
    if (!sameSize && shaderKernel &&
        m_resizerShaders.Prepare(m_shaderCompiler.get(), m_pixelShaderVersion,
                                 m_pixelShaderProfile.c_str(), choice.parameter) &&
        SUCCEEDED(m_resizerShaders.Draw(device, choice.kernel, input, inputRect,
                                        destination.right - destination.left, corners, target,
                                        m_surfaceFormat, UINT(m_maxTextureSize.cx))))
        return S_OK;
    // A shader resizer that cannot be built falls back to bilinear.
    const bool point = sameSize || choice.kernel == ResizeKernel::Point;
    // Set again in case the failed shader resize left another target bound.
    device->SetRenderTarget(0, target);
    return DrawTextureQuad(device, input, inputRect, corners,
                           point ? D3DTEXF_POINT : D3DTEXF_LINEAR, nullptr);
}

HRESULT CD3D9FrameComposer::StretchVideo(const RECT& source, IDirect3DSurface9* backBuffer,
                                         const RECT& destination)
{
    IDirect3DDevice9* device = DrawingDevice();
    IDirect3DSurface9* video = CurrentVideoSurface();
    if (!device || !video || !backBuffer)
        return E_UNEXPECTED;
    D3DSURFACE_DESC videoDesc = {}, targetDesc = {};
    if (FAILED(video->GetDesc(&videoDesc)) || FAILED(backBuffer->GetDesc(&targetDesc)))
        return E_FAIL;
    // Each rectangle is clipped to its own surface. One that lies outside, or that rounding leaves
    // without width or height, ends as S_OK with nothing drawn.
    const RECT from = ClipTo(source, videoDesc);
    const RECT to = ClipTo(destination, targetDesc);
    if (IsRectEmpty(&from) || IsRectEmpty(&to))
        return S_OK;
    return device->StretchRect(video, &from, backBuffer, &to, D3DTEXF_LINEAR);
}

} // namespace sl
