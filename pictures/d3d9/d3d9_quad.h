// The textured quad through which a Direct3D 9 subtitle picture is drawn
// over the video, with the device states it needs saved and restored.
#pragma once

#include <windows.h>
#include <d3d9.h>

namespace sl {

// Draws the source rectangle of texture (textureWidth x textureHeight
// texels) onto destination of the device's render target with
// premultiplied-alpha blending: target = colour + target x alpha, the
// texture's alpha byte holding transparency. pointSample: point filtering
// for a 1:1 copy, else bilinear. Every render, stage and sampler state,
// the texture, the vertex format and the pixel shader it changes are put
// back afterwards.
HRESULT DrawPictureQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, float textureWidth,
                        float textureHeight, const RECT& source, const RECT& destination,
                        bool pointSample);

} // namespace sl
