// IOverlayPresenter: the presenters' own interface, through which the
// subtitle controller drives whichever allocator-presenter it created for a
// window (Enhanced Video Renderer, Video Mixing Renderer 9 or 7): it hands
// over each track's provider, delay and position and the layout of the two
// tracks, and forwards the host's window, repaint and device calls.
//
// This is a binary contract: the function-table order below is fixed and
// every implementation keeps it (slots 0-2 are those of IUnknown).
//
// Times are signed 64-bit counts of 100 ns; delays cross the interface in
// milliseconds.
#pragma once

#include "pictures/subtitle_provider.h"

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace sl {

// {7FCCE485-AC0F-4788-B4B1-85D1CA87C4E0}
inline constexpr IID IID_IOverlayPresenter = {
    0x7fcce485, 0xac0f, 0x4788, {0xb4, 0xb1, 0x85, 0xd1, 0xca, 0x87, 0xc4, 0xe0}};

// A second identifier answered with the same interface, so that hosts that
// ask for the presenter under its older name still find it.
// {FD358900-894E-43D6-95EB-075FD2B68267}
inline constexpr IID IID_IOverlayPresenterAlias = {
    0xfd358900, 0x894e, 0x43d6, {0x95, 0xeb, 0x07, 0x5f, 0xd2, 0xb6, 0x82, 0x67}};

struct IOverlayPresenter : public IUnknown {
    // Slot 3. Builds the video renderer this presenter serves and hands it
    // out with one reference in *renderer.
    virtual HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown** renderer) = 0;

    // Slot 4. The native video size; with correctAspect the width follows
    // the picture aspect ratio when one is known.
    virtual SIZE STDMETHODCALLTYPE GetVideoSize(bool correctAspect) = 0;

    // Slot 5. The window's client rectangle and where the video lies in it.
    virtual HRESULT STDMETHODCALLTYPE SetPosition(RECT window, RECT video) = 0;

    // Slot 6. Draws the current frame with its subtitles.
    virtual HRESULT STDMETHODCALLTYPE Paint(bool redraw) = 0;

    // Slot 7. Kept for the table's layout; nothing calls it.
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;

    // Slots 8-11. Track delays in milliseconds (subtracted from the
    // presentation time).
    virtual HRESULT STDMETHODCALLTYPE SetSubtitleDelay(int delayMs) = 0;
    virtual int STDMETHODCALLTYPE GetSubtitleDelay() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSecondarySubtitleDelay(int delayMs) = 0;
    virtual int STDMETHODCALLTYPE GetSecondarySubtitleDelay() = 0;

    // Slot 12. Frames per second of the video presented.
    virtual double STDMETHODCALLTYPE GetFrameRate() = 0;

    // Slots 13-14. The provider of each track (null: none); the presenter
    // keeps its own reference and hands it to the track's queue.
    virtual HRESULT STDMETHODCALLTYPE SetSubtitleProvider(ISubtitleProvider* provider) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSecondarySubtitleProvider(ISubtitleProvider* provider) = 0;

    // Slot 15. Both tracks' content changed from time on (-1: everything).
    virtual HRESULT STDMETHODCALLTYPE InvalidateSubtitles(int64_t time) = 0;

    // Slot 16. The current video image as a packed DIB into buffer; with a
    // null buffer *size receives the bytes needed.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE* buffer, uint32_t* size) = 0;

    // Slot 17. Turns the video quad in space (angles in radians).
    virtual HRESULT STDMETHODCALLTYPE SetRotation(float angleX, float angleY, float angleZ,
                                                  bool repaint) = 0;

    // Slot 18. Adds a pixel-shader pass before the resize.
    virtual HRESULT STDMETHODCALLTYPE AddPixelShader(const wchar_t* source,
                                                     const wchar_t* profile) = 0;

    // Slot 19. Rebuilds the device after the host saw EC_DEVICE_LOST; true
    // when that worked.
    virtual bool STDMETHODCALLTYPE ResetDevice() = 0;

    // Slots 20-21. Vertical placement of a track: only the top member
    // counts, in native video lines, 20 meaning no shift. track 0 is the
    // first track, any other value the second.
    virtual HRESULT STDMETHODCALLTYPE SetTrackPosition(int track, RECT position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrackPosition(bool secondTrack, RECT* position) = 0;

    // Slots 22-23. 0: the tracks stack on each other; 1: the first track at
    // the lower edge, the second at the upper edge.
    virtual HRESULT STDMETHODCALLTYPE SetLayoutMode(unsigned mode) = 0;
    virtual int STDMETHODCALLTYPE GetLayoutMode() = 0;

    // Slot 24. The rectangles SetPosition stored; null arguments are skipped.
    virtual HRESULT STDMETHODCALLTYPE GetPosition(RECT* window, RECT* video) = 0;

    // Slot 25. Gives back the providers' owner locks (the controller's),
    // before the controller lets the presenter go.
    virtual HRESULT STDMETHODCALLTYPE DetachProviderLocks() = 0;

    // Slot 26. Has the renderer repaint the current frame.
    virtual HRESULT STDMETHODCALLTYPE RequestRepaint() = 0;

    // Slot 27. Adds a pixel-shader pass before or after the resize.
    virtual HRESULT STDMETHODCALLTYPE AddPixelShaderEx(const wchar_t* source,
                                                       const wchar_t* profile,
                                                       bool afterResize) = 0;

    // Slot 28. The native video width and height.
    virtual SIZE STDMETHODCALLTYPE GetNativeVideoSize() = 0;
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::IOverlayPresenter, 0x7fcce485, 0xac0f, 0x4788, 0xb4, 0xb1, 0x85, 0xd1, 0xca,
                0x87, 0xc4, 0xe0)
#endif
