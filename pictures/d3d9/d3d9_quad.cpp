/*
 * Draws one rectangle of a texture on the render target as a strip of two triangles given directly
 * in screen coordinates. DrawPictureQuad works out the four vertices, then creates a
 * CSavedQuadStates, whose constructor reads the device's current states. It sets its own states
 * and draws, and the destructor writes the saved ones back on return. The three state tables steer
 * both the reading and the writing back.
 */
#include "pictures/d3d9/d3d9_quad.h"

#include "pictures/picture_queue.h"

#include <iterator>

namespace sl {

namespace {

// Pre-transformed vertices sit in the middle of the depth range and need
// no perspective.
constexpr float kQuadDepth = 0.5f;
constexpr float kQuadRhw = 1.0f;
// Direct3D 9 puts pixel centres at integer coordinates and texel centres at
// half texels: a half-pixel shift makes texel (i, j) land on pixel (i, j).
constexpr float kPixelCentreOffset = -0.5f;

// The field order is the one D3DFVF_XYZRHW | D3DFVF_TEX1 prescribes: position, rhw, then one
// texture coordinate pair. Six floats of 4 bytes make the 24 asserted below.
struct QuadVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(QuadVertex) == 24, "XYZRHW with one texture coordinate set");

// A render state newly set in DrawPictureQuad must be listed here too, or it stays changed on the
// device; the same goes for the stage and sampler tables.
const D3DRENDERSTATETYPE kRenderStates[] = {D3DRS_CULLMODE,  D3DRS_LIGHTING,  D3DRS_ZENABLE,
                                            D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                            D3DRS_DESTBLEND, D3DRS_BLENDOP,  D3DRS_ALPHATESTENABLE};
const D3DTEXTURESTAGESTATETYPE kStageStates[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1,
                                                 D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1};
const D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER,
                                              D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU,
                                              D3DSAMP_ADDRESSV,  D3DSAMP_BORDERCOLOR};

// What the quad changes, read before and written back after.
class CSavedQuadStates {
public:
    explicit CSavedQuadStates(IDirect3DDevice9* device) : m_device(device)
    {
        // The flags remember which reads worked, so a state that could not be read is left alone
        // later instead of being overwritten with the initial zero.
        for (size_t i = 0; i < std::size(kRenderStates); ++i)
            m_renderOk[i] = SUCCEEDED(device->GetRenderState(kRenderStates[i], &m_render[i]));
        for (size_t i = 0; i < std::size(kStageStates); ++i)
            m_stageOk[i] = SUCCEEDED(device->GetTextureStageState(0, kStageStates[i], &m_stage[i]));
        for (size_t i = 0; i < std::size(kSamplerStates); ++i)
            m_samplerOk[i] = SUCCEEDED(device->GetSamplerState(0, kSamplerStates[i], &m_sampler[i]));
        // Zero means there is no vertex format to write back.
        if (FAILED(device->GetFVF(&m_fvf)))
            m_fvf = 0;
        // GetTexture and GetPixelShader add a reference; the holders keep it until the destructor
        // has bound the objects again.
        IDirect3DBaseTexture9* texture = nullptr;
        if (SUCCEEDED(device->GetTexture(0, &texture)))
            m_texture.reset(texture);
        IDirect3DPixelShader9* shader = nullptr;
        if (SUCCEEDED(device->GetPixelShader(&shader)))
            m_shader.reset(shader);
    }

    ~CSavedQuadStates()
    {
        for (size_t i = 0; i < std::size(kRenderStates); ++i) {
            if (m_renderOk[i])
                m_device->SetRenderState(kRenderStates[i], m_render[i]);
        }
        for (size_t i = 0; i < std::size(kStageStates); ++i) {
            if (m_stageOk[i])
                m_device->SetTextureStageState(0, kStageStates[i], m_stage[i]);
        }
        for (size_t i = 0; i < std::size(kSamplerStates); ++i) {
            if (m_samplerOk[i])
                m_device->SetSamplerState(0, kSamplerStates[i], m_sampler[i]);
        }
        if (m_fvf)
            m_device->SetFVF(m_fvf);
        // If nothing was bound before, this null unbinds the picture's texture, so the device does
        // not go on holding it.
        m_device->SetTexture(0, m_texture.get());
        m_device->SetPixelShader(m_shader.get());
    }

    // A copy would write the states back a second time.
    CSavedQuadStates(const CSavedQuadStates&) = delete;
    CSavedQuadStates& operator=(const CSavedQuadStates&) = delete;

private:
    IDirect3DDevice9* m_device;
    DWORD m_render[std::size(kRenderStates)] = {};
    bool m_renderOk[std::size(kRenderStates)] = {};
    DWORD m_stage[std::size(kStageStates)] = {};
    bool m_stageOk[std::size(kStageStates)] = {};
    DWORD m_sampler[std::size(kSamplerStates)] = {};
    bool m_samplerOk[std::size(kSamplerStates)] = {};
    DWORD m_fvf = 0;
    InterfaceRef<IDirect3DBaseTexture9> m_texture;
    InterfaceRef<IDirect3DPixelShader9> m_shader;
};

} // namespace

HRESULT DrawPictureQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, float textureWidth,
                        float textureHeight, const RECT& source, const RECT& destination,
                        bool pointSample)
{
    // The texture sides are divisors below, so a zero is refused before any device state is
    // touched.
    if (!device || !texture || textureWidth <= 0 || textureHeight <= 0)
        return E_INVALIDARG;
    // A destination from 100 to 300 gives edges at 99.5 and 299.5, covering pixel centres 100 to
    // 299. With a source from 0 to 200 in a 256-texel texture, pixel 100 samples u = 0.5 / 256,
    // the centre of texel 0.
    const float left = float(destination.left) + kPixelCentreOffset;
    const float top = float(destination.top) + kPixelCentreOffset;
    const float right = float(destination.right) + kPixelCentreOffset;
    const float bottom = float(destination.bottom) + kPixelCentreOffset;
    // The divisor is the size of the texture, not of the picture's content: a right edge at 200 of
    // 256 texels gives u1 = 0.78125.
    const float u0 = float(source.left) / textureWidth, u1 = float(source.right) / textureWidth;
    const float v0 = float(source.top) / textureHeight, v1 = float(source.bottom) / textureHeight;
    // Top left, top right, bottom left, bottom right: in this order a strip's two triangles share
    // a diagonal and fill the rectangle.
    const QuadVertex strip[4] = {{left, top, kQuadDepth, kQuadRhw, u0, v0},
                                 {right, top, kQuadDepth, kQuadRhw, u1, v0},
                                 {left, bottom, kQuadDepth, kQuadRhw, u0, v1},
                                 {right, bottom, kQuadDepth, kQuadRhw, u1, v1}};

    // This must precede the first Set call, since it reads the states to be restored; its
    // destructor runs after a failed draw as well.
    CSavedQuadStates saved(device);
    device->SetTexture(0, texture);
    // Without culling, a mirrored destination, whose winding is reversed, is still drawn.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    // A black texel with alpha 255 leaves the target as it is, and alpha 0 replaces it. Colour 64
    // with alpha 128 over a target of 200 gives about 64 + 200 x 128 / 255 = 164.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    const DWORD filter = pointSample ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Bilinear filtering reads past the edge texels; wrapping would bring in the opposite side
    // there, and clamping would smear the edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    // Outside the texture is transparent black in the picture convention.
    device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF000000);
    // A bound pixel shader would take the place of the texture stage settings above.
    device->SetPixelShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // The vertices are consumed during the call, so the strip may live on the stack. No scene is
    // begun here; the caller must already be inside one.
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(QuadVertex));
    return FAILED(hr) ? hr : S_OK;
}

} // namespace sl
