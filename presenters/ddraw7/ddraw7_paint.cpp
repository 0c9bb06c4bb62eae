/*
 * Composes the video and subtitles on an off-screen render target, then copies the window's part
 * of it to the primary surface after waiting for the vertical blank. Paint holds the object lock
 * over both steps, and GetCurrentImage takes the same lock to read the last composed frame back
 * through the capture surface. A lost surface in either step marks the device lost, and later
 * paints then only report that until a reset clears it.
 */
#include "presenters/ddraw7/ddraw7_presenter.h"

#include "pictures/ddraw7/ddraw7_quad.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/ddraw7/ddraw7_surface_choices.h"
#include "presenters/packed_dib.h"

namespace sl {

namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The first failure of a paint's steps is kept; a lost surface anywhere
// means a lost device, whichever step saw it.
struct PaintSteps {
    HRESULT first = S_OK;
    // E_FAIL followed by DDERR_SURFACELOST leaves first at E_FAIL but sets lost, so a loss is not
    // hidden by an earlier failure. Success codes such as S_FALSE change nothing.
    void Note(HRESULT hr)
    {
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
        if (hr == DDERR_SURFACELOST)
            lost = true;
    }
    bool lost = false;
};

} // namespace

HRESULT CDDraw7VideoPresenter::DrawVideoQuad(IDirect3DDevice7* device, const Vec3 vertices[4],
                                             IDirectDrawSurface7* texture, float left, float top,
                                             float right, float bottom)
{
    if (!device || !texture || !vertices)
        return E_POINTER;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (FAILED(texture->GetSurfaceDesc(&desc)) || desc.dwWidth == 0 || desc.dwHeight == 0)
        return E_FAIL;
    // The source rectangle is in texels, and the division uses the surface's real size, which may
    // exceed the video's: a right edge of 720 in a texture 1024 wide gives u = 0.703.
    const float w = float(desc.dwWidth), h = float(desc.dwHeight);
    const float u[2] = {left / w, right / w};
    const float v[2] = {top / h, bottom / h};
    TexturedVertex7 strip[4];
    // Bit 0 of i picks left or right and bit 1 top or bottom, so the vertices must come as top
    // left, top right, bottom left, bottom right.
    for (int i = 0; i < 4; ++i) {
        // z carries the perspective of the placement; flat quads have 0.5.
        const float z = vertices[i].z;
        // The fourth value is the reciprocal of z: 0.5 gives 2. A z of 0 or less gets 1, which
        // avoids dividing by zero.
        strip[i] = {vertices[i].x, vertices[i].y, z, z > 0 ? 1.0f / z : 1.0f, u[i & 1], v[i >> 1]};
    }
    return DrawTexturedQuad7(device, texture, strip, QuadBlend::Opaque);
}

HRESULT CDDraw7VideoPresenter::ComposeFrame()
{
    PaintSteps steps;
    // The video covers only its own rectangle; without this fill the area around it would keep the
    // previous frame's subtitles.
    steps.Note(FillBlack(m_renderTarget));
    const SIZE native = GetNativeVideoSize();
    RECT source = {0, 0, native.cx, native.cy};
    RECT destination = VideoRect();
    if (!IsEmpty(destination)) {
        // The texture exists only in the VideoSurfacePerBufferTexture mode. Otherwise a plain blit
        // stretches the whole video surface into the rectangle.
        if (m_videoTexture) {
            Vec3 vertices[4];
            ComputeQuadVertices(vertices, destination);
            steps.Note(DrawVideoQuad(m_device, vertices, m_videoTexture, 0, 0, float(native.cx),
                                     float(native.cy)));
        } else {
            steps.Note(m_renderTarget->Blt(&destination, m_videoSurface, &source, DDBLT_WAIT,
                                           nullptr));
        }
    }
    const RECT window = WindowRect();
    // Drawn last so that subtitles lie over the video, and sized to the window, not the video, so
    // this also runs when the video rectangle is empty.
    DrawSubtitles({Width(window), Height(window)});
    // A loss takes precedence over the first failure, because Paint's own PaintSteps recognises it
    // by this code alone.
    return steps.lost ? DDERR_SURFACELOST : steps.first;
}

HRESULT CDDraw7VideoPresenter::CopyToScreen()
{
    const RECT window = WindowRect();
    POINT origin = {0, 0};
    // The primary surface is addressed in screen coordinates, so the window's client origin is
    // mapped to the screen first.
    MapWindowPoints(Window(), nullptr, &origin, 1);
    ScreenCopy copy = ScreenCopyRects({Width(window), Height(window)}, origin, m_displaySize);
    // S_FALSE counts as success in PaintSteps::Note, so a window with nothing to copy is no
    // failure.
    if (IsEmpty(copy.source))
        return S_FALSE;
    return m_primary->Blt(&copy.destination, m_renderTarget, &copy.source, DDBLT_WAIT, nullptr);
}

HRESULT STDMETHODCALLTYPE CDDraw7VideoPresenter::Paint(bool draw)
{
    return GuardHResult([&]() -> HRESULT {
        if (DeviceLost()) {
            NotifyDeviceLost();
            return S_FALSE;
        }
        CLockScope object(ObjectLock());
        const SIZE native = GetNativeVideoSize();
        // Missing surfaces or an empty window or video make the paint do nothing and return
        // S_FALSE.
        if (IsEmpty(WindowRect()) || native.cx <= 0 || native.cy <= 0 || !m_primary ||
            !m_renderTarget || !m_videoSurface || !m_captureSurface || !m_device)
            return S_FALSE;
        PaintSteps steps;
        // Without draw, the frame already in the render target is copied to the screen again.
        if (draw)
            steps.Note(ComposeFrame());
        m_directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
        steps.Note(CopyToScreen());
        // Only a loss alters the result; after other failures the paint still returns S_OK.
        if (steps.lost) {
            MarkDeviceLost();
            NotifyDeviceLost();
            return S_FALSE;
        }
        return S_OK;
    });
}

// The capture surface receives the composed video rectangle only when an
// image is asked for: the render target keeps the last composed frame
// until the next paint, so copying it every frame would only cost a scaled
// blit.
HRESULT CDDraw7VideoPresenter::CaptureVideoRect()
{
    // The render target has the display's size, so the video rectangle is cut to it: one from -40
    // to 1000 is read from 0 to 1000.
    const RECT target = {0, 0, m_displaySize.cx, m_displaySize.cy};
    const RECT video = VideoRect();
    RECT source = {};
    if (!m_renderTarget || !IntersectRect(&source, &video, &target))
        return S_FALSE;
    // The null destination scales the source to the whole capture surface.
    return m_captureSurface->Blt(nullptr, m_renderTarget, &source, DDBLT_WAIT, nullptr);
}

HRESULT STDMETHODCALLTYPE CDDraw7VideoPresenter::GetCurrentImage(BYTE* buffer, uint32_t* size)
{
    if (!size)
        return E_POINTER;
    return GuardHResult([&]() -> HRESULT {
        CLockScope object(ObjectLock());
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (!m_captureSurface || FAILED(m_captureSurface->GetSurfaceDesc(&desc)))
            return E_FAIL;
        const DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        if (bits != 16 && bits != 32)
            return E_FAIL;
        const HRESULT prepared = PrepareDibBuffer(buffer, size, desc.dwWidth, desc.dwHeight);
        // A success other than S_OK also ends the call here, with S_OK and before any pixel is
        // copied.
        if (prepared != S_OK)
            return SUCCEEDED(prepared) ? S_OK : prepared;
        // Must precede the Lock, since a locked surface cannot be the target of a blit.
        CaptureVideoRect();
        // Lock fills desc again, now with the address and pitch of the pixels that the row copy
        // reads.
        if (FAILED(m_captureSurface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            return E_FAIL;
        WriteDibHeader(buffer, int(desc.dwWidth), int(desc.dwHeight));
        const bool copied = CopySurfaceToDibRows(desc, buffer + kDibHeaderBytes);
        m_captureSurface->Unlock(nullptr);
        return copied ? S_OK : E_FAIL;
    });
}

} // namespace sl
