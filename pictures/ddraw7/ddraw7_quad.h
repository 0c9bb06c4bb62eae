// The textured quad through which Direct3D 7 draws a surface onto the
// device's render target: subtitle pictures blended over the video, and
// the video frame itself. One routine for both, so the texel mapping and
// the sampler states cannot drift apart.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

namespace sl {

// A pre-transformed vertex with one texture coordinate set (XYZRHW | TEX1).
struct TexturedVertex7 {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(TexturedVertex7) == 24, "XYZRHW with one texture coordinate set");

enum class QuadBlend {
    Opaque,             // the texture replaces what is below (video)
    PremultipliedAlpha, // target = colour + target x alpha, the alpha byte holding transparency
};

// Draws texture over the four vertices (triangle-strip order: top-left,
// top-right, bottom-left, bottom-right, positions in render-target pixels)
// inside a scene of its own, so the caller must not be inside one. Every x
// and y is shifted by half a pixel so that texel (i, j) lands on pixel
// (i, j). Bilinear filtering, clamped addressing, culling and lighting off;
// these states are left as set. The texture is unset afterwards. E_POINTER
// for a null device, texture or strip; the failure of BeginScene (a lost
// render target answers DDERR_SURFACELOST); else the result of the draw.
HRESULT DrawTexturedQuad7(IDirect3DDevice7* device, IDirectDrawSurface7* texture,
                          const TexturedVertex7* strip, QuadBlend blend);

// The four vertices of a screen-aligned quad: destination in render-target
// pixels, source in texels of a textureWidth x textureHeight texture, at
// the middle of the depth range with no perspective.
void MakeScreenQuad7(const RECT& source, const RECT& destination, float textureWidth,
                     float textureHeight, TexturedVertex7 strip[4]);

} // namespace sl
