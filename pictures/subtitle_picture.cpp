/*
 * Keeps the state that picture back-ends share and turns it into blend rectangles and bounded
 * pixel operations. Setters store times, dirty area, content size and virtual canvas;
 * GetBlendRects later combines the dirty area with the canvas to tell where the pixels land on a
 * target. SetContentSize resets the canvas size, so SetVirtualCanvas has to follow it, as it does
 * in CopyInto. The two pixel helpers work on memory the back-end passes in and clip the dirty area
 * first, because it is stored as given.
 */
#include "pictures/subtitle_picture.h"

#include "platform/out_argument.h"
#include "platform/rect_math.h"
#include "platform/saturating_math.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// value x numerator / denominator, rounded toward zero, in 64 bits; value
// and numerator are within the int range, so the product cannot overflow.
LONG ScaleTowardZero(int64_t value, int64_t numerator, int64_t denominator)
{
    // The denominator is a canvas dimension, which GetBlendRects has already refused below 1.
    // Division drops the fraction on both sides of zero, so -7 x 1 / 2 gives -3. A small canvas on
    // a large target can exceed 32 bits, hence the saturation.
    return SaturateToInt32(value * numerator / denominator);
}

// The part of area that lies inside a bitmap of size bounds.
RECT ClipToBounds(const RECT& area, SIZE bounds)
{
    // With bounds 16 wide, an area from -5 to 20 becomes 0 to 16. An area wholly outside becomes
    // the zero rectangle, so callers need only one emptiness test and their loops never see a
    // negative coordinate.
    const RECT clipped = RectIntersection(area, {0, 0, bounds.cx, bounds.cy});
    return IsEmptyRect(clipped) ? RECT{} : clipped;
}

template <class Byte>
Byte* PixelAt(Byte* bits, int pitch, LONG x, LONG y)
{
    // Widening before the multiplication keeps y x pitch from being computed in a narrower type,
    // and lets a negative pitch step backwards through memory.
    return bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * 4;
}

} // namespace

CSubtitlePicture::CSubtitlePicture() : CUnknown(nullptr) {}

CSubtitlePicture::~CSubtitlePicture() = default;

HRESULT STDMETHODCALLTYPE CSubtitlePicture::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_ISubtitlePicture))
        return GetInterface(static_cast<ISubtitlePicture*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

int64_t STDMETHODCALLTYPE CSubtitlePicture::GetStart() { return m_start.load(); }

int64_t STDMETHODCALLTYPE CSubtitlePicture::GetStop() { return m_stop.load(); }

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetStart(int64_t start)
{
    m_start.store(start);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetStop(int64_t stop)
{
    m_stop.store(stop);
    return S_OK;
}

int64_t STDMETHODCALLTYPE CSubtitlePicture::GetSegmentStart()
{
    // The fallback is read at call time: while no segment start is stored, a later SetStart shows
    // through here too.
    int64_t segmentStart = m_segmentStart.load();
    return segmentStart != 0 ? segmentStart : GetStart();
}

int64_t STDMETHODCALLTYPE CSubtitlePicture::GetSegmentStop()
{
    int64_t segmentStop = m_segmentStop.load();
    return segmentStop != 0 ? segmentStop : GetStop();
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetSegmentStart(int64_t start)
{
    m_segmentStart.store(start);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetSegmentStop(int64_t stop)
{
    m_segmentStop.store(stop);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::CopyInto(ISubtitlePicture* target)
{
    if (!target)
        return E_POINTER;
    // Everything is read before the first call: the target may be this
    // picture, and its SetContentSize resets the canvas that is copied last.
    const int64_t start = m_start.load();
    const int64_t stop = m_stop.load();
    // Read raw rather than through GetSegmentStart, so that an unset value stays unset in the
    // target and goes on following the target's own times.
    const int64_t segmentStart = m_segmentStart.load();
    const int64_t segmentStop = m_segmentStop.load();
    const RECT dirtyArea = m_dirtyArea;
    const SIZE contentSize = m_contentSize;
    const RECT videoRect = m_videoRect;
    const SIZE canvasSize = m_canvasSize;
    const POINT canvasTopLeft = m_canvasTopLeft;

    // Braced initialisers are evaluated from left to right, which fixes the order of the calls.
    // All seven run even if an early one fails, so a failed copy can leave the target partly
    // updated; the loop below reports the first failure.
    HRESULT steps[] = {
        target->SetStart(start),
        target->SetStop(stop),
        target->SetSegmentStart(segmentStart),
        target->SetSegmentStop(segmentStop),
        target->SetDirtyArea(&dirtyArea),
        target->SetContentSize(contentSize.cx, contentSize.cy, videoRect),
        target->SetVirtualCanvas(canvasSize.cx, canvasSize.cy, canvasTopLeft.x, canvasTopLeft.y),
    };
    for (HRESULT hr : steps) {
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::GetDirtyArea(RECT* out)
{
    return SetOut(out, m_dirtyArea);
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetDirtyArea(const RECT* area)
{
    if (!area)
        return E_POINTER;
    // Stored without clipping to the maximum size. ClearDirtyPixels and CopyDirtyPixels clip it
    // when they use it.
    m_dirtyArea = *area;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::GetMaximumSize(SIZE* out)
{
    return SetOut(out, m_maximumSize);
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetContentSize(int width, int height, RECT videoRect)
{
    // Shrinks the content to the maximum size, width first and then height, scaling the other side
    // along to keep the proportions. With a maximum of 1000x500, 2000x2000 becomes 1000x1000 and
    // then 500x500. Content that already fits is never enlarged.
    SIZE content = {width, height};
    if (content.cx > m_maximumSize.cx) {
        content.cy = MulDivSaturated(content.cy, m_maximumSize.cx, content.cx);
        content.cx = m_maximumSize.cx;
    }
    if (content.cy > m_maximumSize.cy) {
        content.cx = MulDivSaturated(content.cx, m_maximumSize.cy, content.cy);
        content.cy = m_maximumSize.cy;
    }
    // The video rectangle shrinks with the content.
    if (content.cx != width) {
        // Scales from the requested width straight to the final one, so both shrinking steps are
        // covered at once: in the example above, a left edge of 400 becomes 400 x 500 / 2000 =
        // 100. The divisor cannot be 0, since a width of 0 is left unchanged and does not get
        // here.
        videoRect.left = MulDivSaturated(videoRect.left, content.cx, width);
        videoRect.right = MulDivSaturated(videoRect.right, content.cx, width);
    }
    if (content.cy != height) {
        videoRect.top = MulDivSaturated(videoRect.top, content.cy, height);
        videoRect.bottom = MulDivSaturated(videoRect.bottom, content.cy, height);
    }
    m_contentSize = content;
    m_videoRect = videoRect;
    // Without a later SetVirtualCanvas the content itself is the canvas. Only the size is reset;
    // the canvas origin keeps its value.
    m_canvasSize = content;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::GetBlendRects(const SIZE* targetSize, RECT* source,
                                                          RECT* destination)
{
    if (!targetSize || !source || !destination)
        return E_POINTER;
    // A canvas comes from provider geometry, which bitmap providers take
    // from file data: it is a divisor here and must be refused, not trusted.
    if (m_contentSize.cx < 1 || m_contentSize.cy < 1 || m_canvasSize.cx <= 0 ||
        m_canvasSize.cy <= 0)
        return E_INVALIDARG;

    // The outermost pixel row and column of the dirty area are left out.
    const RECT inner = {SaturateToInt32(int64_t{m_dirtyArea.left} + 1),
                        SaturateToInt32(int64_t{m_dirtyArea.top} + 1),
                        SaturateToInt32(int64_t{m_dirtyArea.right} - 1),
                        SaturateToInt32(int64_t{m_dirtyArea.bottom} - 1)};
    // The origin is added before scaling, because it is measured in canvas pixels. For example, a
    // dirty area from 9 to 101 gives 10 to 100 inside; an origin of 20 moves that to 30 to 120,
    // and a canvas 400 wide on a target 800 wide doubles it to 60 to 240.
    const RECT onCanvas = {SaturateToInt32(int64_t{inner.left} + m_canvasTopLeft.x),
                           SaturateToInt32(int64_t{inner.top} + m_canvasTopLeft.y),
                           SaturateToInt32(int64_t{inner.right} + m_canvasTopLeft.x),
                           SaturateToInt32(int64_t{inner.bottom} + m_canvasTopLeft.y)};
    const int64_t targetWidth = targetSize->cx;
    const int64_t targetHeight = targetSize->cy;
    *source = inner;
    *destination = {ScaleTowardZero(onCanvas.left, targetWidth, m_canvasSize.cx),
                    ScaleTowardZero(onCanvas.top, targetHeight, m_canvasSize.cy),
                    ScaleTowardZero(onCanvas.right, targetWidth, m_canvasSize.cx),
                    ScaleTowardZero(onCanvas.bottom, targetHeight, m_canvasSize.cy)};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubtitlePicture::SetVirtualCanvas(int width, int height, int left,
                                                             int top)
{
    // Taken unchecked; GetBlendRects refuses a canvas without a positive width and height.
    m_canvasSize = {width, height};
    m_canvasTopLeft = {left, top};
    return S_OK;
}

HRESULT CSubtitlePicture::ClearDirtyPixels(uint8_t* bits, int pitch, uint32_t colour)
{
    if (IsEmptyRect(m_dirtyArea))
        return S_FALSE;
    const RECT area = ClipToBounds(m_dirtyArea, m_maximumSize);
    if (!IsEmptyRect(area)) {
        // Bits are required only when something is left to fill. Returning here keeps the dirty
        // area, so the clearing can be repeated with valid bits.
        if (!bits)
            return E_POINTER;
        for (LONG y = area.top; y < area.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(PixelAt(bits, pitch, area.left, y));
            std::fill(row, row + (area.right - area.left), colour);
        }
    }
    // Emptied even when the area lay wholly outside the buffer and no pixel was written.
    m_dirtyArea = RECT{};
    return S_OK;
}

HRESULT CSubtitlePicture::CopyDirtyPixels(const uint8_t* fromBits, int fromPitch, uint8_t* toBits,
                                          int toPitch, SIZE toSize) const
{
    // Pixels keep their coordinates in the target, so one rectangle clipped to both sizes serves
    // both sides. The picture's own dirty area is left as it is.
    const RECT area = ClipToBounds(ClipToBounds(m_dirtyArea, m_maximumSize), toSize);
    if (IsEmptyRect(area))
        return S_OK;
    if (!fromBits || !toBits)
        return E_POINTER;
    const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 4;
    // Copying row by row lets the two pitches differ and leaves padding untouched. memmove allows
    // source and target to be the same memory, as when a picture is copied into itself.
    for (LONG y = area.top; y < area.bottom; ++y)
        std::memmove(PixelAt(toBits, toPitch, area.left, y),
                     PixelAt(fromBits, fromPitch, area.left, y), rowBytes);
    return S_OK;
}

} // namespace sl
