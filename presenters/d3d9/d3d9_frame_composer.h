// CD3D9FrameComposer: the video half of the Direct3D 9 presenters. It holds
// the video surfaces into which the renderer's frames land and draws the
// current one into the back buffer, either as a textured quad through the
// placement matrix (the texture path) or with StretchRect (the stretch
// path). The device itself belongs to the derived presenter.
#pragma once

#include "presenters/video_presenter_base.h"

#include <windows.h>
#include <d3d9.h>

namespace sl {

class CD3D9FrameComposer : public CVideoPresenterBase {
public:
    // The most video surfaces a presenter keeps (the EVR's sample count).
    static constexpr int kMaximumVideoSurfaces = 60;

protected:
    CD3D9FrameComposer(HWND window, HRESULT* result, std::wstring* error);
    ~CD3D9FrameComposer() override;

    // The device the passes draw with (the derived presenter's), or null.
    virtual IDirect3DDevice9* DrawingDevice() const = 0;

    // How frames are drawn, fixed by AllocSurfaces.
    enum DrawPath : int { StretchPath = 0, TexturePath = 1 };

    // Releases every video surface and texture.
    void ReleaseVideoSurfaces();
    // The surface holding the frame to show, or null.
    IDirect3DSurface9* CurrentVideoSurface() const;
    IDirect3DTexture9* CurrentVideoTexture() const;

    // The texture path: source of the current video texture onto
    // destination of the render target, through the placement matrix. S_OK
    // without a current texture.
    HRESULT RenderVideoPasses(IDirect3DSurface9* backBuffer, const RECT& source,
                              const RECT& destination);
    // The stretch path: the current surface's source into backBuffer's
    // destination, both clipped to their surfaces and taken at even
    // coordinates.
    HRESULT StretchVideo(const RECT& source, IDirect3DSurface9* backBuffer,
                         const RECT& destination);

    int m_bufferCount = 1;
    int m_currentSurface = 0;
    D3DFORMAT m_surfaceFormat = D3DFMT_A8R8G8B8;
    int m_path = StretchPath;
    IDirect3DTexture9* m_videoTextures[kMaximumVideoSurfaces] = {}; // owned
    IDirect3DSurface9* m_videoSurfaces[kMaximumVideoSurfaces] = {}; // owned
    bool m_floatProcessing = false;
    bool m_halfFloatProcessing = false;
    int m_resizer = 1; // 0 point, otherwise bilinear (no shader resizers here)
};

} // namespace sl
