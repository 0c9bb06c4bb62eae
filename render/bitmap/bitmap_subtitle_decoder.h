// CBitmapSubtitleDecoder: what the bitmap subtitle stream needs of a decoder
// of palette-coded subtitle segments (DVB subtitling, HDMV presentation
// graphics). A decoder takes media samples, keeps the timed items (pages or
// compositions) they describe and paints the one that covers a time.
//
// Times are signed 64-bit counts of 100 ns. kBitmapNoTime marks a missing
// time, kBitmapOpenEnd an item whose end is not known yet.
#pragma once

#include "pictures/picture_buffer.h"

#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace sl {

constexpr int64_t kBitmapNoTime = INT64_MIN;
constexpr int64_t kBitmapOpenEnd = INT64_MAX;

enum BitmapDecoderKind : int32_t {
    BitmapDecoderDvb = 0,
    BitmapDecoderHdmv = 1,
};

// A decoder's name for one of its items; 0 is none. Valid until the next
// DecodeSample, Reset or PositionAtTime.
using BitmapPosition = uintptr_t;

class CBitmapSubtitleDecoder {
public:
    explicit CBitmapSubtitleDecoder(BitmapDecoderKind kind) : m_kind(kind) {}
    virtual ~CBitmapSubtitleDecoder() = default;
    CBitmapSubtitleDecoder(const CBitmapSubtitleDecoder&) = delete;
    CBitmapSubtitleDecoder& operator=(const CBitmapSubtitleDecoder&) = delete;

    BitmapDecoderKind Kind() const { return m_kind; }

    // Takes the sample's payload and parses every complete segment in it.
    // E_POINTER for a null sample; S_FALSE while a segment is incomplete.
    // May throw std::bad_alloc; the stream's COM methods catch it.
    virtual HRESULT DecodeSample(IMediaSample* sample) = 0;

    // Drops buffered bytes and every decoded item.
    virtual void Reset() = 0;

    // Deletes the items that are over at time and returns the first
    // remaining one, 0 when none. fps is not used by these formats.
    virtual BitmapPosition PositionAtTime(int64_t time, double fps) = 0;
    virtual BitmapPosition NextPosition(BitmapPosition position) = 0;

    // The item's start and (exclusive) stop; kBitmapNoTime for position 0.
    virtual int64_t SegmentStartTime(BitmapPosition position) = 0;
    virtual int64_t SegmentStopTime(BitmapPosition position) = 0;

    // Paints the item that covers time into a 32-bit target (picture pixel
    // convention). *drawn receives the area painted and is left untouched
    // when nothing covers time. S_OK when something was drawn, S_FALSE when
    // not.
    virtual HRESULT DrawFrame(const PictureBuffer& target, int64_t time, RECT* drawn) = 0;

    // The largest picture the item needs, the frame it is placed in and the
    // picture's origin in that frame. E_INVALIDARG when there is no item or
    // no usable frame size.
    virtual HRESULT GetPictureGeometry(BitmapPosition position, SIZE* maximumSize, SIZE* canvasSize,
                                       POINT* canvasTopLeft) = 0;

private:
    BitmapDecoderKind m_kind;
};

} // namespace sl
