// CDDraw7VideoPresenter: the presenter core of the Video Mixing Renderer 7
// presenter. It draws with DirectDraw 7 and Direct3D 7: a primary surface
// clipped to the target window, a render target of the display's size, a
// video surface that receives each frame, a capture surface for
// GetCurrentImage, and subtitle pictures of the DirectDraw 7 back-end.
// Paint composes video and subtitles into the render target, waits for the
// vertical blank and copies the window's part of it to the screen.
//
// Every drawing step runs under the object lock, on the renderer's thread
// (PresentImage) or the host's (RequestRepaint, GetCurrentImage).
#pragma once

#include "presenters/video_presenter_base.h"

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <string>

namespace sl {

class CDDraw7VideoPresenter : public CVideoPresenterBase {
public:
    // Slot 6: composes the current frame and its subtitles when draw is
    // set, then copies the window's part of the render target to the
    // screen. S_OK when that was done; S_FALSE when there is nothing to show
    // yet or the device is lost (then EC_DEVICE_LOST has been sent once).
    HRESULT STDMETHODCALLTYPE Paint(bool draw) override;
    // Slot 19: surfaces and device made again; true when that worked.
    bool STDMETHODCALLTYPE ResetDevice() override;
    // Slot 16: the last composed video rectangle (video and subtitles),
    // scaled to the native video size, as a packed 32-bit DIB (header, then
    // rows bottom first); with a null buffer *size receives the bytes
    // needed.
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE* buffer, uint32_t* size) override;

    // Draws texture (its source rectangle, in texels) over the quad whose
    // corners are vertices (top-left, top-right, bottom-left, bottom-right;
    // x, y in render-target pixels, z the perspective factor), opaque, in a
    // scene of its own.
    static HRESULT DrawVideoQuad(IDirect3DDevice7* device, const Vec3 vertices[4],
                                 IDirectDrawSurface7* texture, float left, float top, float right,
                                 float bottom);

protected:
    // Loads ddraw.dll, creates the DirectDraw 7 object at the normal
    // cooperative level on window, and the device with CreateDevice.
    // *result: S_OK, or the first failure (E_FAIL without the library,
    // E_NOINTERFACE without Direct3D 7); readable texts go to *error.
    CDDraw7VideoPresenter(HWND window, HRESULT* result, std::wstring* error);
    ~CDDraw7VideoPresenter() override;

    // Primary surface, render target, Direct3D 7 device, picture
    // allocators and queues. DDERR_INVALIDMODE for a display of 8 bits per
    // pixel or less; each failure appends a text to *error (when given).
    virtual HRESULT CreateDevice(std::wstring* error);
    // The video and capture surfaces of the native size, black, under the
    // object lock.
    virtual HRESULT AllocSurfaces();
    virtual void DeleteSurfaces();

    IDirectDraw7* DirectDraw() const { return m_directDraw; }
    IDirect3DDevice7* Device() const { return m_device; }
    IDirectDrawSurface7* RenderTarget() const { return m_renderTarget; }
    IDirectDrawSurface7* VideoSurface() const { return m_videoSurface; }
    IDirectDrawSurface7* CaptureSurface() const { return m_captureSurface; }
    SIZE DisplaySize() const { return m_displaySize; }
    // The monitor the window is on, for the renderer's DirectDraw calls.
    HMONITOR WindowMonitor() const;
    // Fills surface (or the part given) with black, waiting.
    static HRESULT FillBlack(IDirectDrawSurface7* surface, RECT* area = nullptr);

private:
    HRESULT CreateSurfaces(std::wstring* error);
    HRESULT CreateSubtitleQueues(std::wstring* error);
    HRESULT CreateVideoSurface(IDirectDrawSurface7** out);
    void ReleaseDevice();
    void ReleaseSurfaces();
    // The video and its subtitles into the render target; the first
    // failure, or S_OK.
    HRESULT ComposeFrame();
    HRESULT CopyToScreen();
    HRESULT CaptureVideoRect();

    HMODULE m_ddrawModule = nullptr;
    SIZE m_displaySize = {};
    int m_displayBits = 0;
    IDirectDraw7* m_directDraw = nullptr;       // owned
    IDirect3D7* m_d3d = nullptr;                // owned
    IDirect3DDevice7* m_device = nullptr;       // owned
    IDirectDrawSurface7* m_primary = nullptr;   // owned
    IDirectDrawSurface7* m_renderTarget = nullptr; // owned
    // Render mode 2: the video surface itself, drawn as a texture (its own
    // reference).
    IDirectDrawSurface7* m_videoTexture = nullptr;
    IDirectDrawSurface7* m_videoSurface = nullptr;   // owned
    IDirectDrawSurface7* m_captureSurface = nullptr; // owned; native size
};

} // namespace sl
