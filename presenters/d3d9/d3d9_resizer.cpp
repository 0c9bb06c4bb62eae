/*
 * Resizes a rectangle of a Direct3D 9 texture in two shader draws, x first and then y, with a
 * texture in between. Prepare fills m_passes by kernel and axis and has to succeed before Draw,
 * which fails while a shader it needs is absent. Draw makes the intermediate texture on demand and
 * keeps it for later draws of the same size and format. Release drops shaders and texture together
 * and clears the failure mark, so the next Prepare builds afresh.
 */
#include "presenters/d3d9/d3d9_resizer.h"

#include "presenters/d3d9/resizer_shader_texts.h"
#include "presenters/shader_compiler.h"

#include <algorithm>
#include <string>

namespace sl {

namespace {

constexpr ResizeKernel kShaderKernels[2] = {ResizeKernel::Lanczos, ResizeKernel::Cubic};
constexpr ResizeAxis kAxes[2] = {ResizeAxis::Horizontal, ResizeAxis::Vertical};

// Gives the row of m_passes, in the order of kShaderKernels. A kernel other than Lanczos lands on
// row 1, so Bilinear or Point would be drawn with the cubic shaders.
int KernelIndex(ResizeKernel kernel) { return kernel == ResizeKernel::Lanczos ? 0 : 1; }

// c0 = (width, height, 0, 0), c1 = (1 / width, 1 / height, 0, 0) of the
// texture a pass reads.
void SetTextureSizeConstants(IDirect3DDevice9* device, IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    const float w = float(desc.Width), h = float(desc.Height);
    const float constants[8] = {w, h, 0, 0, w > 0 ? 1 / w : 0, h > 0 ? 1 / h : 0, 0, 0};
    device->SetPixelShaderConstantF(0, constants, 2);
}

} // namespace

bool CD3D9Resizer::Prepare(CShaderCompiler* compiler, DWORD pixelShaderVersion,
                           const char* profile, double parameter)
{
    if (pixelShaderVersion < D3DPS_VERSION(2, 0) || !compiler)
        return false;
    bool complete = true;
    for (const auto& kernel : m_passes) {
        for (const auto& pass : kernel)
            complete = complete && pass;
    }
    // A failed build has emptied m_passes, so complete is false here and a repeated call with the
    // same parameter returns false without compiling again.
    if (m_parameter == parameter && (complete || m_failed))
        return complete;
    Release();
    m_parameter = parameter;
    const std::string hlsl = ResizerHlslSource(parameter);
    Route route = Route::Compiled;
    for (int k = 0; k < 2; ++k) {
        for (int a = 0; a < 2; ++a) {
            IDirect3DPixelShader9* shader = nullptr;
            if (FAILED(compiler->CompileShader(hlsl.c_str(),
                                               ResizerEntryPoint(kShaderKernels[k], kAxes[a]),
                                               profile, &shader, nullptr, nullptr))) {
                const std::string assembly =
                    ResizerAssembly(kShaderKernels[k], kAxes[a], parameter);
                if (FAILED(compiler->AssembleShader(assembly.c_str(), &shader, nullptr))) {
                    Release();
                    // Set after Release, which clears the mark.
                    m_failed = true;
                    return false;
                }
                // One assembled pass is enough to make the whole set count as Assembled.
                route = Route::Assembled;
            }
            m_passes[k][a].reset(shader);
        }
    }
    m_route = route;
    return true;
}

void CD3D9Resizer::Release()
{
    for (auto& kernel : m_passes) {
        for (auto& pass : kernel)
            pass.reset();
    }
    m_route = Route::None;
    m_failed = false;
    m_intermediate.Release();
}

HRESULT CD3D9Resizer::Draw(IDirect3DDevice9* device, ResizeKernel kernel,
                           IDirect3DTexture9* texture, const RECT& source, LONG destinationWidth,
                           const float corners[4][3], IDirect3DSurface9* target,
                           D3DFORMAT format, UINT maxTextureWidth)
{
    IDirect3DPixelShader9* horizontal = m_passes[KernelIndex(kernel)][0].get();
    IDirect3DPixelShader9* vertical = m_passes[KernelIndex(kernel)][1].get();
    const LONG sourceHeight = source.bottom - source.top;
    // At least 1, so that a destination without width still gives a valid texture size; clamp
    // needs maxTextureWidth to be 1 or more. A 720x480 source resized to a width of 1280 gets a
    // 1280x480 intermediate.
    const UINT width = UINT(std::clamp<LONG>(destinationWidth, 1, LONG(maxTextureWidth)));
    if (!device || !texture || !target || !horizontal || !vertical || sourceHeight <= 0 ||
        source.right <= source.left)
        return E_FAIL;
    if (!m_intermediate.Prepare(device, 1, width, UINT(sourceHeight), format))
        return E_OUTOFMEMORY;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(m_intermediate.Texture(0)->GetSurfaceLevel(0, &surface)))
        return E_FAIL;
    InterfaceRef<IDirect3DSurface9> held(surface);
    const RECT across = {0, 0, LONG(width), sourceHeight};
    float flat[4][3];
    FlatCorners(across, flat);
    device->SetRenderTarget(0, surface);
    SetTextureSizeConstants(device, texture);
    HRESULT hr = DrawTextureQuad(device, texture, source, flat, D3DTEXF_POINT, horizontal);
    // The intermediate must stop being the render target before the second pass reads it.
    // Switching ahead of the check also leaves target bound when the first pass failed.
    device->SetRenderTarget(0, target);
    if (FAILED(hr))
        return hr;
    SetTextureSizeConstants(device, m_intermediate.Texture(0));
    return DrawTextureQuad(device, m_intermediate.Texture(0), across, corners, D3DTEXF_POINT,
                           vertical);
}

} // namespace sl
