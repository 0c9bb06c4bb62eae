#include "presenters/d3d9/d3d9_frame_composer.h"

#include <algorithm>

namespace sl {

namespace {

// Pre-transformed video quad corner: position, reciprocal w, texture
// coordinate.
struct VideoVertex {
    float x, y, z, rhw, u, v;
};

// Direct3D 9 puts pixel centres at integer coordinates and texel centres at
// half texels: the half-pixel shift maps texels 1:1 onto pixels.
constexpr float kPixelCentreOffset = -0.5f;

LONG EvenDown(LONG v) { return v & ~LONG(1); }

RECT ClipTo(const RECT& r, const D3DSURFACE_DESC& desc)
{
    RECT bounds = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    RECT clipped = {};
    IntersectRect(&clipped, &r, &bounds);
    return {EvenDown(clipped.left), EvenDown(clipped.top), EvenDown(clipped.right),
            EvenDown(clipped.bottom)};
}

bool SameSize(const RECT& a, const RECT& b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

} // namespace

CD3D9FrameComposer::CD3D9FrameComposer(HWND window, HRESULT* result, std::wstring* error)
    : CVideoPresenterBase(window, result, error)
{
}

CD3D9FrameComposer::~CD3D9FrameComposer() { ReleaseVideoSurfaces(); }

void CD3D9FrameComposer::ReleaseVideoSurfaces()
{
    for (int i = 0; i < kMaximumVideoSurfaces; ++i) {
        if (m_videoSurfaces[i])
            m_videoSurfaces[i]->Release();
        if (m_videoTextures[i])
            m_videoTextures[i]->Release();
        m_videoSurfaces[i] = nullptr;
        m_videoTextures[i] = nullptr;
    }
}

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

HRESULT CD3D9FrameComposer::RenderVideoPasses(IDirect3DSurface9* backBuffer, const RECT& source,
                                              const RECT& destination)
{
    IDirect3DDevice9* device = DrawingDevice();
    IDirect3DTexture9* texture = CurrentVideoTexture();
    if (!texture)
        return S_OK;
    if (!device || !backBuffer)
        return E_UNEXPECTED;
    D3DSURFACE_DESC desc = {};
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
        return E_FAIL;
    Vec3 corners[4];
    ComputeQuadVertices(corners, destination);
    const float w = float(desc.Width), h = float(desc.Height);
    const float u[2] = {float(source.left) / w, float(source.right) / w};
    const float v[2] = {float(source.top) / h, float(source.bottom) / h};
    VideoVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // z holds the perspective factor t of the projection (t = 0.5 flat).
        const float t = corners[i].z;
        quad[i] = {corners[i].x + kPixelCentreOffset, corners[i].y + kPixelCentreOffset, t,
                   t > 0 ? 1.0f / (2 * t) : 1.0f, u[i & 1], v[i >> 1]};
    }
    device->SetRenderTarget(0, backBuffer);
    device->SetTexture(0, texture);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Same size: a 1:1 copy, point sampled; otherwise the resize filter.
    const DWORD filter = (SameSize(source, destination) || m_resizer == 0) ? D3DTEXF_POINT
                                                                            : D3DTEXF_LINEAR;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VideoVertex));
    device->SetTexture(0, nullptr);
    return hr;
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
    const RECT from = ClipTo(source, videoDesc);
    const RECT to = ClipTo(destination, targetDesc);
    if (IsRectEmpty(&from) || IsRectEmpty(&to))
        return S_OK;
    return device->StretchRect(video, &from, backBuffer, &to, D3DTEXF_LINEAR);
}

} // namespace sl
