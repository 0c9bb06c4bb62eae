// The pixel-shader passes a host adds to the video path: shaders applied to
// the video before the resize (at the video's size) and to the resized
// picture after it (at the screen's size). Each pass reads the previous
// pass's texture and writes the next render target; two textures of each
// size are used in turn.
#pragma once

#include "pictures/picture_queue.h"

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class CShaderCompiler;

struct PixelShaderEntry {
    std::string source;
    std::string profile;
    InterfaceRef<IDirect3DPixelShader9> shader; // null until compiled
};

// The constants every pass shader gets: c0 = (width, height, frame counter,
// clock in seconds), c1 = (1 / width, 1 / height, 0, 0), for the size of
// the texture the pass reads. The counter counts every pass from process
// start; the clock starts over every 10 minutes so that it keeps its
// precision as a float.
class CPassClock {
public:
    void Constants(float width, float height, float out[8]);

private:
    uint32_t m_counter = 0;
    DWORD m_base = 0;
    bool m_started = false;
};

// A pair of render-target textures of one size used in turn by passes.
class CPassTargets {
public:
    // Makes (or keeps) count textures (1 or 2) of width x height in format;
    // false when one cannot be made (then none is kept).
    bool Prepare(IDirect3DDevice9* device, int count, UINT width, UINT height, D3DFORMAT format);
    void Release();
    IDirect3DTexture9* Texture(int index) const { return m_textures[index & 1].get(); }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }

private:
    InterfaceRef<IDirect3DTexture9> m_textures[2];
    UINT m_width = 0, m_height = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    int m_count = 0;
};

// Draws the source rectangle of texture onto the corners (top-left,
// top-right, bottom-left, bottom-right; z = perspective factor) of the
// device's render target 0 with the given filter and pixel shader (null:
// fixed function), without blending. The texture is unbound afterwards.
HRESULT DrawTextureQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, const RECT& source,
                        const float corners[4][3], DWORD filter, IDirect3DPixelShader9* shader);

// The four corners of rectangle, flat.
void FlatCorners(const RECT& rectangle, float out[4][3]);

} // namespace sl
