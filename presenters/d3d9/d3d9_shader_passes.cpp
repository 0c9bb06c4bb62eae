/*
 * Holds what shader passes share: constants describing the texture read, render-target textures to
 * write into, and the draw itself. DrawTextureQuad covers the given corners of the current render
 * target with one textured quad. It sets the render and sampler states it depends on and leaves
 * them set, but clears texture and shader. The caller chooses the render target and shader
 * constants beforehand and must be between BeginScene and EndScene.
 */
#include "presenters/d3d9/d3d9_shader_passes.h"

namespace sl {

namespace {

// Has to match the FVF set in DrawTextureQuad: four floats of XYZRHW position, then one pair of
// texture coordinates.
struct PassVertex {
    float x, y, z, rhw, u, v;
};

// Direct3D 9 puts pixel centres at integer coordinates and texel centres at
// half texels: the half-pixel shift maps texels 1:1 onto pixels.
constexpr float kPixelCentreOffset = -0.5f;
// The pass clock starts over after this long (ms).
constexpr DWORD kClockRestartMs = 600000;

} // namespace

void CPassClock::Constants(float width, float height, float out[8])
{
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when GetTickCount wraps: a base of 0xFFFFFF00 and a now of
    // 0x100 give 512 ms.
    if (!m_started || now - m_base >= kClockRestartMs) {
        m_base = now;
        m_started = true;
    }
    out[0] = width;
    out[1] = height;
    out[2] = float(m_counter++);
    out[3] = float(now - m_base) / 1000.0f;
    out[4] = width > 0 ? 1.0f / width : 0.0f;
    out[5] = height > 0 ? 1.0f / height : 0.0f;
    out[6] = 0;
    out[7] = 0;
}

bool CPassTargets::Prepare(IDirect3DDevice9* device, int count, UINT width, UINT height,
                           D3DFORMAT format)
{
    // Two textures also serve a request for one, but not the reverse. The device is not compared,
    // so Release has to come before a change of device, and before a Reset too, as the textures
    // live in D3DPOOL_DEFAULT.
    if (m_count >= count && m_width == width && m_height == height && m_format == format)
        return true;
    Release();
    for (int i = 0; i < count && i < 2; ++i) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format,
                                         D3DPOOL_DEFAULT, &texture, nullptr))) {
            Release();
            return false;
        }
        m_textures[i].reset(texture);
    }
    m_count = count;
    m_width = width;
    m_height = height;
    m_format = format;
    return true;
}

void CPassTargets::Release()
{
    m_textures[0].reset();
    m_textures[1].reset();
    m_count = 0;
    m_width = m_height = 0;
}

void FlatCorners(const RECT& r, float out[4][3])
{
    const float xs[2] = {float(r.left), float(r.right)};
    const float ys[2] = {float(r.top), float(r.bottom)};
    // Bit 0 of i picks left or right and bit 1 top or bottom, so i = 2 is bottom-left, the order a
    // triangle strip needs.
    for (int i = 0; i < 4; ++i) {
        out[i][0] = xs[i & 1];
        out[i][1] = ys[i >> 1];
        out[i][2] = 0.5f;
    }
}

HRESULT DrawTextureQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, const RECT& source,
                        const float corners[4][3], DWORD filter, IDirect3DPixelShader9* shader)
{
    D3DSURFACE_DESC desc = {};
    if (!device || !texture || FAILED(texture->GetLevelDesc(0, &desc)) || !desc.Width ||
        !desc.Height)
        return E_FAIL;
    const float w = float(desc.Width), h = float(desc.Height);
    const float u[2] = {float(source.left) / w, float(source.right) / w};
    const float v[2] = {float(source.top) / h, float(source.bottom) / h};
    PassVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // z is the perspective factor t of the projection (0.5 when flat).
        const float t = corners[i][2];
        // A flat t of 0.5 gives rhw 1 and a t of 0.25 gives 2; the fallback of 1 avoids dividing
        // by zero. Texture coordinates are fractions of the whole texture, not of source.
        quad[i] = {corners[i][0] + kPixelCentreOffset, corners[i][1] + kPixelCentreOffset, t,
                   t > 0 ? 1.0f / (2 * t) : 1.0f, u[i & 1], v[i >> 1]};
    }
    device->SetTexture(0, texture);
    device->SetPixelShader(shader);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PassVertex));
    // The texture may be the next render target, and Direct3D 9 does not define reading a texture
    // while drawing into it.
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    return hr;
}

} // namespace sl
