// CD3D9Resizer: the two two-pass shader resizers of the texture path. The
// first pass resamples the video along x into a texture of the destination's
// width and the source's height; the second resamples that along y onto the
// destination's corners.
#pragma once

#include "pictures/picture_queue.h"
#include "presenters/d3d9/d3d9_shader_passes.h"
#include "presenters/d3d9/resize_kernels.h"

#include <windows.h>
#include <d3d9.h>

namespace sl {

class CShaderCompiler;

class CD3D9Resizer {
public:
    // How the passes were built, for the presenter's diagnostics and tests.
    enum class Route { None, Compiled, Assembled };

    // Builds the four passes for parameter, each from the HLSL text with
    // profile or, where that does not compile, from its assembly; kept while
    // the parameter stays and all four exist. False when the device runs
    // pixel shaders below 2.0 or a pass cannot be built either way (then
    // the same parameter is not tried again until Release).
    bool Prepare(CShaderCompiler* compiler, DWORD pixelShaderVersion, const char* profile,
                 double parameter);
    // Releases the passes and the intermediate texture (device gone).
    void Release();
    Route BuiltBy() const { return m_route; }

    // Resamples source of texture with kernel (Lanczos or Cubic) onto
    // corners of target (the device's render target 0 afterwards).
    // destinationWidth: the width the picture is resized to, within
    // maxTextureWidth for the intermediate texture of format.
    HRESULT Draw(IDirect3DDevice9* device, ResizeKernel kernel, IDirect3DTexture9* texture,
                 const RECT& source, LONG destinationWidth, const float corners[4][3],
                 IDirect3DSurface9* target, D3DFORMAT format, UINT maxTextureWidth);

private:
    InterfaceRef<IDirect3DPixelShader9> m_passes[2][2]; // [Lanczos, Cubic][x, y]
    double m_parameter = 0;
    Route m_route = Route::None;
    // The parameter whose passes could not be built: not tried again on
    // every paint, only for another parameter or after Release.
    bool m_failed = false;
    CPassTargets m_intermediate;
};

} // namespace sl
