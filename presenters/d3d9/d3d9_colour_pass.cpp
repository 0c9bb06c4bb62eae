/*
 * Draws a picture through a 3D lookup table and adds an ordered dither of less than half an output
 * level. Prepare must succeed before Draw: it builds the shader and, from the stored settings, the
 * lattice and dither textures, and it remembers success or failure for those settings. Both
 * textures are filled in system memory and then copied to the default pool. Draw supplies the
 * constants, binds the two textures beside the source and unbinds them afterwards. Release returns
 * the object to its unprepared state.
 */
#include "presenters/d3d9/d3d9_colour_pass.h"

#include "presenters/d3d9/d3d9_shader_passes.h"
#include "presenters/shader_compiler.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace sl {

namespace {

// The lattice's outer texels are its ends (0 and 1): colours are scaled
// into the texel centres, 63/64 and 0.5/64. The dither texture repeats
// every 32 pixels of the picture (c0 holds the picture's size) and is added
// scaled by c2.x, one output level.
const char kColourHlsl[] = R"(
sampler s0 : register(s0);
sampler3D s1 : register(s1);
sampler s2 : register(s2);
float4 p0 : register(c0);
float4 p2 : register(c2);

float4 main(float2 tex : TEXCOORD0) : COLOR
{
    float3 colour = tex2D(s0, tex).rgb;
    float3 managed = tex3D(s1, colour * (63.0 / 64) + 0.5 / 64).rgb;
    float dither = tex2D(s2, tex * p0.xy / 32).r;
    return float4(managed + dither * p2.x, 1);
}
)";

// The same arithmetic as the HLSL text, for when that does not compile: c3 is 63/64, c4 is 0.5/64
// and c5 is 1/32. These literals depend on kLatticeSteps and kDitherSize, so a change of either
// must be made in both shader texts. Constants defined here start at c3 because Draw sets c0 to
// c2.
const char kColourAssembly[] = R"(ps_2_0
def c3, 0.984375, 0.984375, 0.984375, 0
def c4, 0.0078125, 0.0078125, 0.0078125, 0
def c5, 0.03125, 0.03125, 0, 0
def c6, 0, 0, 0, 1
dcl t0.xy
dcl_2d s0
dcl_volume s1
dcl_2d s2
texld r0, t0, s0
mul r0.xyz, r0, c3
add r0.xyz, r0, c4
texld r1, r0, s1
mul r2.xy, t0, c0
mul r2.xy, r2, c5
texld r2, r2, s2
mad r1.xyz, r2.x, c2.x, r1
mov r1.w, c6.w
mov oC0, r1
)";

// The three definitions the shader text is preceded by.
std::string ColourHlslSource(const ColourPassSettings& settings)
{
    // Three integers of at most 11 characters each bring the text to 109 characters, so it fits
    // with its terminator.
    char definitions[160];
    snprintf(definitions, sizeof definitions,
             "#define VideoPrimaries %d\n#define ColourParameter1 %d\n"
             "#define ColourParameter2 %d\n",
             int(settings.colour.primaries), settings.colour.videoGamma,
             settings.colour.displayGamma);
    return definitions + std::string(kColourHlsl);
}

// A default-pool texture filled through a system-memory twin (the 9Ex
// device has no managed pool).
template <typename Texture, typename Create, typename Fill>
InterfaceRef<Texture> UploadedTexture(IDirect3DDevice9* device, Create create, Fill fill)
{
    // create runs once per pool, so the twins agree in size and format, as UpdateTexture requires.
    // Each pointer goes into an InterfaceRef before the next step that can fail, and any failure
    // returns an empty reference.
    Texture* staging = nullptr;
    if (FAILED(create(D3DPOOL_SYSTEMMEM, &staging)))
        return {};
    InterfaceRef<Texture> heldStaging(staging);
    if (!fill(staging))
        return {};
    Texture* texture = nullptr;
    if (FAILED(create(D3DPOOL_DEFAULT, &texture)))
        return {};
    InterfaceRef<Texture> held(texture);
    if (FAILED(device->UpdateTexture(staging, texture)))
        return {};
    return held;
}

} // namespace

bool CD3D9ColourPass::MakeResources(IDirect3DDevice9* device)
{
    // The lattice is built from m_settings, not from an argument, so Prepare has to store the new
    // settings before it calls this.
    const std::vector<uint16_t> lattice = BuildColourLattice(m_settings.colour);
    constexpr UINT n = kLatticeSteps;
    m_lattice = UploadedTexture<IDirect3DVolumeTexture9>(
        device,
        [&](D3DPOOL pool, IDirect3DVolumeTexture9** out) {
            return device->CreateVolumeTexture(n, n, n, 1, 0, D3DFMT_A16B16G16R16F, pool, out,
                                               nullptr);
        },
        [&](IDirect3DVolumeTexture9* texture) {
            D3DLOCKED_BOX box = {};
            if (FAILED(texture->LockBox(0, &box, nullptr, 0)))
                return false;
            // A row is 64 texels of four halves: 256 values, 512 bytes.
            const size_t row = size_t(n) * 4;
            for (UINT b = 0; b < n; ++b) {
                for (UINT g = 0; g < n; ++g) {
                    // The pitches are in bytes and may be larger than the data, so rows are copied
                    // one at a time. Blue selects the slice and green the row, matching the order
                    // of the lattice: b = 1, g = 2 starts at value 66 x 256 = 16896.
                    auto* to = static_cast<BYTE*>(box.pBits) + size_t(b) * box.SlicePitch +
                               size_t(g) * box.RowPitch;
                    memcpy(to, &lattice[(size_t(b) * n + g) * row], row * sizeof(uint16_t));
                }
            }
            texture->UnlockBox(0);
            return true;
        });
    const std::vector<float> dither = BuildDitherMatrix();
    constexpr UINT d = kDitherSize;
    m_dither = UploadedTexture<IDirect3DTexture9>(
        device,
        [&](D3DPOOL pool, IDirect3DTexture9** out) {
            // A float format keeps the negative dither values as they are, so the shader needs no
            // offset to restore them.
            return device->CreateTexture(d, d, 1, 0, D3DFMT_A16B16G16R16F, pool, out, nullptr);
        },
        [&](IDirect3DTexture9* texture) {
            D3DLOCKED_RECT locked = {};
            if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
                return false;
            for (UINT y = 0; y < d; ++y) {
                auto* to = reinterpret_cast<uint16_t*>(static_cast<BYTE*>(locked.pBits) +
                                                       size_t(y) * locked.Pitch);
                for (UINT x = 0; x < d; ++x) {
                    const uint16_t value = HalfFromFloat(dither[size_t(y) * d + x]);
                    to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = value;
                    to[4 * x + 3] = HalfFromFloat(1);
                }
            }
            texture->UnlockRect(0);
            return true;
        });
    return m_lattice && m_dither;
}

bool CD3D9ColourPass::Prepare(IDirect3DDevice9* device, CShaderCompiler* compiler,
                              const char* profile, const ColourPassSettings& settings)
{
    if (!device || !compiler)
        return false;
    // A failure is remembered like a success, so repeated calls with the same settings do not
    // compile again. Only the settings are compared: after a change of device or profile alone,
    // Release must be called first.
    if (m_settings == settings && (m_shader || m_failed))
        return m_shader != nullptr;
    Release();
    m_settings = settings;
    IDirect3DPixelShader9* shader = nullptr;
    Route route = Route::Compiled;
    if (FAILED(compiler->CompileShader(ColourHlslSource(settings).c_str(), "main", profile,
                                       &shader, nullptr, nullptr))) {
        // The assembled shader needs neither the definitions nor profile; only when this route
        // fails too is the pass given up.
        if (FAILED(compiler->AssembleShader(kColourAssembly, &shader, nullptr))) {
            m_failed = true;
            return false;
        }
        route = Route::Assembled;
    }
    m_shader.reset(shader);
    if (!MakeResources(device)) {
        // Release clears m_failed, so the failure is recorded after it; the other way round the
        // next Prepare would repeat all the work.
        Release();
        m_settings = settings;
        m_failed = true;
        return false;
    }
    m_route = route;
    return true;
}

// m_settings stays, but with no shader and m_failed cleared the next Prepare rebuilds even for
// equal settings.
void CD3D9ColourPass::Release()
{
    m_lattice.reset();
    m_dither.reset();
    m_shader.reset();
    m_route = Route::None;
    m_failed = false;
}

HRESULT CD3D9ColourPass::Draw(IDirect3DDevice9* device, IDirect3DTexture9* source,
                              const RECT& area, IDirect3DSurface9* target)
{
    if (!device || !source || !target || !m_shader)
        return E_FAIL;
    // The size comes from the source texture, not from area, so the dither advances one matrix
    // entry per source pixel: a width of 1920 repeats it 60 times.
    D3DSURFACE_DESC desc = {};
    source->GetLevelDesc(0, &desc);
    // One output level is 1/1023 or 1/255. Dither values stay within half a unit, so a colour
    // moves by less than half a level either way.
    const float levels = m_settings.tenBitDisplay ? 1023.0f : 255.0f;
    // Three registers of four floats: c0 holds the size, c1 is filler and c2.x the level step.
    const float constants[12] = {float(desc.Width), float(desc.Height), 0, 0, 0, 0, 0, 0,
                                 1 / levels, 0, 0, 0};
    device->SetPixelShaderConstantF(0, constants, 3);
    device->SetRenderTarget(0, target);
    device->SetTexture(1, m_lattice.get());
    device->SetTexture(2, m_dither.get());
    // The lattice is filtered linearly to interpolate between its 64 steps, and clamped so that
    // the ends do not blend into each other. The dither is point sampled and wrapped, which keeps
    // its values exact and tiles it over the picture.
    const DWORD samplerStates[][3] = {
        {1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR}, {1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
        {1, D3DSAMP_MIPFILTER, D3DTEXF_NONE},   {1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}, {1, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP},
        {2, D3DSAMP_MINFILTER, D3DTEXF_POINT},  {2, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {2, D3DSAMP_MIPFILTER, D3DTEXF_NONE},   {2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    };
    for (const auto& state : samplerStates)
        device->SetSamplerState(state[0], D3DSAMPLERSTATETYPE(state[1]), state[2]);
    float corners[4][3];
    FlatCorners(area, corners);
    const HRESULT hr = DrawTextureQuad(device, source, area, corners, D3DTEXF_POINT, m_shader.get());
    // The device holds a reference to a bound texture, so both are unbound, after a failed draw as
    // well; otherwise they would outlive Release.
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    return hr;
}

} // namespace sl
