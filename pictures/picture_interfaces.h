// ISubtitlePicture: one rendered subtitle image held by a back-end (a
// DirectDraw 7 surface, a Direct3D 9 texture or system memory), with the
// time span it shows, the part of it that holds pixels (the dirty area), the
// size of its content and the virtual canvas that places it over the video.
//
// This is a binary contract: the function-table order below is fixed and
// every implementation keeps it (slots 0-2 are those of IUnknown).
//
// Pixels follow the picture convention of picture_buffer.h: 32-bit words
// A, R, G, B from the most significant byte down, colour premultiplied by
// opacity, the alpha byte holding transparency (0x00 opaque, 0xFF
// transparent); a cleared picture is kClearPicturePixel (0xFF000000).
// Compositing is destination = source colour + destination x alpha / 256.
#pragma once

#include "pictures/picture_buffer.h"

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace sl {

// {3B76DCEB-3EDE-4924-9C0E-1D4D027EB83F}
inline constexpr IID IID_ISubtitlePicture = {
    0x3b76dceb, 0x3ede, 0x4924, {0x9c, 0x0e, 0x1d, 0x4d, 0x02, 0x7e, 0xb8, 0x3f}};

// Times are signed 64-bit counts of 100 ns.
struct ISubtitlePicture : public IUnknown {
    // Slot 3. The back-end object: the DirectDraw 7 surface, the Direct3D 9
    // texture, or the stored PictureBuffer of a memory picture. No reference
    // is added; the pointer lives as long as the picture.
    virtual void* STDMETHODCALLTYPE GetNativeObject() = 0;

    // Slots 4-7. The span the picture shows.
    virtual int64_t STDMETHODCALLTYPE GetStart() = 0;
    virtual int64_t STDMETHODCALLTYPE GetStop() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStart(int64_t start) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStop(int64_t stop) = 0;

    // Slot 8. Fills *out with the picture's pixel description without
    // locking the pixels. E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE Describe(PictureBuffer* out) = 0;

    // Slot 9. Copies the times, dirty area, content size and virtual canvas
    // into target, then the pixels of the dirty area. The target must be a
    // picture of the same back-end. E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) = 0;

    // Slot 10. Fills the dirty area with colour (kClearPicturePixel before
    // drawing) and empties it; S_FALSE when it was empty already.
    virtual HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) = 0;

    // Slots 11-12. The dirty area in picture pixels. E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetDirtyArea(RECT* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDirtyArea(const RECT* area) = 0;

    // Slot 13. The largest content the back-end object can hold.
    // E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetMaximumSize(SIZE* out) = 0;

    // Slot 14. Sets the content size and its video rectangle, scaled down to
    // fit the maximum size; also resets the virtual canvas size to the
    // resulting content size.
    virtual HRESULT STDMETHODCALLTYPE SetContentSize(int width, int height, RECT videoRect) = 0;

    // Slots 15-16. Lock the pixels for drawing into *out; unlock with the
    // drawn area (or null for the whole picture), which becomes the dirty
    // area by each back-end's rule.
    virtual HRESULT STDMETHODCALLTYPE LockBuffer(PictureBuffer* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawnArea) = 0;

    // Slot 17. Composites source (picture pixels) onto destination (target
    // pixels) of target, or of the back-end's device when target is null.
    virtual HRESULT STDMETHODCALLTYPE BlendTo(const RECT* source, const RECT* destination,
                                              PictureBuffer* target) = 0;

    // Slot 18. The source rectangle (the dirty area less a one-pixel rim)
    // and where it goes in a target of targetSize, through the virtual
    // canvas. E_POINTER for a null argument; E_INVALIDARG for an empty
    // content size or a virtual canvas of width or height <= 0, and then
    // nothing is written.
    virtual HRESULT STDMETHODCALLTYPE GetBlendRects(const SIZE* targetSize, RECT* source,
                                                    RECT* destination) = 0;

    // Slot 19. The coordinate frame the picture is placed in, and the
    // position of the picture's origin inside it.
    virtual HRESULT STDMETHODCALLTYPE SetVirtualCanvas(int width, int height, int left,
                                                       int top) = 0;

    // Slots 20-23. The whole subtitle segment the picture belongs to (a
    // time-varying segment is drawn as several pictures). An unset (0)
    // segment start or stop reads as the picture's own start or stop.
    virtual int64_t STDMETHODCALLTYPE GetSegmentStart() = 0;
    virtual int64_t STDMETHODCALLTYPE GetSegmentStop() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSegmentStart(int64_t start) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSegmentStop(int64_t stop) = 0;
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::ISubtitlePicture, 0x3b76dceb, 0x3ede, 0x4924, 0x9c, 0x0e, 0x1d, 0x4d, 0x02,
                0x7e, 0xb8, 0x3f)
#endif
