/*
 * Turns a source and destination rectangle into a four-vertex triangle strip and draws such a
 * strip as one textured quad. MakeScreenQuad7 keeps positions on whole pixel edges;
 * DrawTexturedQuad7 adds the pixel-centre shift to a copy of its own, so a strip can be drawn
 * again without drifting and must not arrive already shifted. The render and texture states are
 * set on the device before the scene opens, and stage 0 is unbound on both ways out once the
 * texture has been bound.
 */
#include "pictures/ddraw7/ddraw7_quad.h"

namespace sl {

namespace {

// Pre-transformed vertices sit in the middle of the depth range and need
// no perspective (the same values as the Direct3D 9 quad).
constexpr float kQuadDepth = 0.5f;
constexpr float kQuadRhw = 1.0f;
// Direct3D 7 puts pixel centres at integer coordinates and texel centres
// at half texels.
constexpr float kPixelCentreOffset = -0.5f;
constexpr DWORD kQuadVertexFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;

} // namespace

void MakeScreenQuad7(const RECT& source, const RECT& destination, float textureWidth,
                     float textureHeight, TexturedVertex7 strip[4])
{
    // The texture size is a divisor and must not be zero. A source of 0 to 320 in a 512-texel
    // texture gives u from 0 to 0.625.
    const float u0 = float(source.left) / textureWidth, u1 = float(source.right) / textureWidth;
    const float v0 = float(source.top) / textureHeight, v1 = float(source.bottom) / textureHeight;
    const float left = float(destination.left), right = float(destination.right);
    const float top = float(destination.top), bottom = float(destination.bottom);
    strip[0] = {left, top, kQuadDepth, kQuadRhw, u0, v0};
    strip[1] = {right, top, kQuadDepth, kQuadRhw, u1, v0};
    strip[2] = {left, bottom, kQuadDepth, kQuadRhw, u0, v1};
    strip[3] = {right, bottom, kQuadDepth, kQuadRhw, u1, v1};
}

HRESULT DrawTexturedQuad7(IDirect3DDevice7* device, IDirectDrawSurface7* texture,
                          const TexturedVertex7* strip, QuadBlend blend)
{
    if (!device || !texture || !strip)
        return E_POINTER;
    TexturedVertex7 shifted[4];
    for (int i = 0; i < 4; ++i) {
        shifted[i] = strip[i];
        // A left edge at 0 moves to -0.5, so at 1:1 size pixel 0 samples u at texel position 0.5,
        // the centre of texel 0. Unshifted, bilinear filtering would mix neighbouring texels.
        shifted[i].x += kPixelCentreOffset;
        shifted[i].y += kPixelCentreOffset;
    }
    const bool blended = blend == QuadBlend::PremultipliedAlpha;
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blended ? TRUE : FALSE);
    if (blended) {
        // Alpha 255 with colour 0 leaves the target as it is; alpha 0 replaces it.
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCALPHA);
    }
    // The vertices carry no diffuse colour, so colour and alpha both come from the texture alone.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    HRESULT hr = device->BeginScene();
    if (FAILED(hr)) {
        device->SetTexture(0, nullptr);
        return hr;
    }
    hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kQuadVertexFormat, shifted, 4, D3DDP_WAIT);
    // A scene that was begun must be ended even when the draw failed; hr still holds the draw's
    // result.
    device->EndScene();
    device->SetTexture(0, nullptr);
    return FAILED(hr) ? hr : S_OK;
}

} // namespace sl
