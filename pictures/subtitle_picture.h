// CSubtitlePicture: the abstract base of every subtitle picture. It keeps
// what all back-ends share (times, dirty area, sizes, virtual canvas) and
// implements every ISubtitlePicture operation except the pixel ones, which
// each back-end supplies: GetNativeObject, Describe, the pixel half of
// CopyInto, ClearDirtyArea, LockBuffer, UnlockBuffer and BlendTo.
//
// A picture has no lock of its own: it is drawn under its allocator's lock
// and the provider's owner lock, and read under a queue's list lock or by
// the one thread that asked the queue for it. The four times are atomic all
// the same, since a plain 64-bit access can tear on this 32-bit target.
#pragma once

#include "pictures/picture_buffer.h"
#include "pictures/picture_interfaces.h"
#include "platform/com_object.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace sl {

class CSubtitlePicture : public CUnknown, public ISubtitlePicture {
public:
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int64_t STDMETHODCALLTYPE GetStart() override;
    int64_t STDMETHODCALLTYPE GetStop() override;
    HRESULT STDMETHODCALLTYPE SetStart(int64_t start) override;
    HRESULT STDMETHODCALLTYPE SetStop(int64_t stop) override;

    // The shared first half of every back-end's CopyInto: sets on target, in
    // this order, start, stop, the raw segment start and stop (0 stays 0),
    // the dirty area, the content size with the video rectangle, and last
    // the virtual canvas (the target's SetContentSize resets its canvas).
    // Back-ends call this and then copy the pixels of the dirty area.
    // E_POINTER for null; a failure of one of the target's setters is
    // returned as it is.
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override;

    HRESULT STDMETHODCALLTYPE GetDirtyArea(RECT* out) override;
    HRESULT STDMETHODCALLTYPE SetDirtyArea(const RECT* area) override;
    HRESULT STDMETHODCALLTYPE GetMaximumSize(SIZE* out) override;
    HRESULT STDMETHODCALLTYPE SetContentSize(int width, int height, RECT videoRect) override;
    HRESULT STDMETHODCALLTYPE GetBlendRects(const SIZE* targetSize, RECT* source,
                                            RECT* destination) override;
    HRESULT STDMETHODCALLTYPE SetVirtualCanvas(int width, int height, int left, int top) override;

    int64_t STDMETHODCALLTYPE GetSegmentStart() override;
    int64_t STDMETHODCALLTYPE GetSegmentStop() override;
    HRESULT STDMETHODCALLTYPE SetSegmentStart(int64_t start) override;
    HRESULT STDMETHODCALLTYPE SetSegmentStop(int64_t stop) override;

protected:
    // Every field starts at zero; the back-end's constructor sets the
    // maximum size from its surface, texture or buffer.
    CSubtitlePicture();
    ~CSubtitlePicture() override;

    // The shared state, for back-ends. Sizes and rectangles are in picture
    // pixels; a negative maximum size is taken as 0.
    void SetMaximumSize(SIZE size)
    {
        m_maximumSize = {std::max<LONG>(size.cx, 0), std::max<LONG>(size.cy, 0)};
    }
    SIZE MaximumSize() const { return m_maximumSize; }
    SIZE ContentSize() const { return m_contentSize; }
    const RECT& VideoRect() const { return m_videoRect; }
    const RECT& DirtyArea() const { return m_dirtyArea; }
    void StoreDirtyArea(const RECT& area) { m_dirtyArea = area; }
    SIZE VirtualCanvasSize() const { return m_canvasSize; }
    POINT VirtualCanvasTopLeft() const { return m_canvasTopLeft; }

    // For back-ends whose pixels the processor can address (system memory,
    // a locked surface or texture). Both take the back-end object's real
    // pixels, 32 bits each, bounded by the maximum size: a dirty area set
    // from outside may reach past the buffer, and only the part inside it is
    // touched.

    // Fills the dirty area with colour and empties it: ClearDirtyArea's
    // behaviour. S_FALSE when the dirty area was empty; E_POINTER for null
    // bits with a non-empty area.
    HRESULT ClearDirtyPixels(uint8_t* bits, int pitch, uint32_t colour);

    // Copies the pixels of this picture's dirty area from (fromBits,
    // fromPitch) of this picture to (toBits, toPitch) of a target whose
    // maximum size is toSize, clipped to both: the pixel half of CopyInto.
    // E_POINTER for null bits with a non-empty area.
    HRESULT CopyDirtyPixels(const uint8_t* fromBits, int fromPitch, uint8_t* toBits, int toPitch,
                            SIZE toSize) const;

private:
    std::atomic<int64_t> m_start{0};
    std::atomic<int64_t> m_stop{0};
    std::atomic<int64_t> m_segmentStart{0}; // 0 = not set
    std::atomic<int64_t> m_segmentStop{0};  // 0 = not set
    RECT m_dirtyArea = {};                  // picture pixels that hold something
    SIZE m_maximumSize = {};                // what the back-end object can hold
    SIZE m_contentSize = {};                // what is in use
    RECT m_videoRect = {};                  // goes with the content into PictureBuffer::videoRect
    SIZE m_canvasSize = {};                 // frame that GetBlendRects maps onto the target
    POINT m_canvasTopLeft = {};             // the picture's origin inside the canvas
};

} // namespace sl
