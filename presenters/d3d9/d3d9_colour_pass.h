// CD3D9ColourPass: the last pass of the texture path when colour management
// is active. It draws the finished picture through a 64^3 lookup volume
// (the colour conversion) and adds an ordered dither of one output level,
// so that the float lattice's precision is not lost to banding.
#pragma once

#include "pictures/picture_queue.h"
#include "presenters/d3d9/colour_management.h"
#include "presenters/d3d9/d3d9_resizer.h"

#include <windows.h>
#include <d3d9.h>

namespace sl {

class CShaderCompiler;

struct ColourPassSettings {
    ColourManagementOptions colour;
    bool tenBitDisplay = false; // dither to 1023 levels, not 255

    bool operator==(const ColourPassSettings&) const = default;
};

class CD3D9ColourPass {
public:
    using Route = CD3D9Resizer::Route;

    // Builds (or keeps, while settings stay) the lookup volume, the dither
    // texture and the final shader: the HLSL text with profile or, where it
    // does not compile, its assembly. False when one cannot be made; it is
    // then not tried again for the same settings until Release.
    bool Prepare(IDirect3DDevice9* device, CShaderCompiler* compiler, const char* profile,
                 const ColourPassSettings& settings);
    void Release();
    Route BuiltBy() const { return m_route; }

    // Draws area of source (a pass texture whose c0 size the dither follows)
    // 1:1 onto area of target, the device's render target 0 afterwards.
    HRESULT Draw(IDirect3DDevice9* device, IDirect3DTexture9* source, const RECT& area,
                 IDirect3DSurface9* target);

private:
    bool MakeResources(IDirect3DDevice9* device);

    InterfaceRef<IDirect3DVolumeTexture9> m_lattice;
    InterfaceRef<IDirect3DTexture9> m_dither;
    InterfaceRef<IDirect3DPixelShader9> m_shader;
    ColourPassSettings m_settings;
    Route m_route = Route::None;
    bool m_failed = false;
};

} // namespace sl
