// The memory back-end: subtitle pictures kept in system memory as 32-bit
// pixels and blended by the processor into frames of the nine
// PictureBufferType layouts. It serves the overlay filter and the
// frame-server and CSRI functions.
//
// A memory picture is made for one target layout. Providers draw it in the
// picture convention (premultiplied colour, 0xFF = transparent); UnlockBuffer
// then converts the drawn area in place into a form quick to blend into that
// layout (see memory_picture_convert.h), once per drawing. BlendTo needs a
// target of the same layout.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_buffer.h"
#include "pictures/subtitle_picture.h"

#include <windows.h>

namespace sl {

class CMemoryPicture : public CSubtitlePicture {
public:
    // Takes ownership of buffer.bits, a block from std::malloc of at least
    // buffer.pitch x buffer.height bytes (freed with std::free). buffer.type
    // is the target layout; bitsPerPixel 32 and pitch width x 4; the planar
    // fields are 0. The maximum size and the dirty area become the whole
    // buffer.
    explicit CMemoryPicture(const PictureBuffer& buffer);
    ~CMemoryPicture() override;

    // The stored PictureBuffer (not a copy; lives as long as the picture).
    void* STDMETHODCALLTYPE GetNativeObject() override;

    // Describe and LockBuffer: the stored record with width and height
    // replaced by the content size and videoRect by the picture's video
    // rectangle; out->chromaPitch is left as the caller set it. Nothing is
    // locked. E_POINTER for null.
    HRESULT STDMETHODCALLTYPE Describe(PictureBuffer* out) override;
    HRESULT STDMETHODCALLTYPE LockBuffer(PictureBuffer* out) override;

    // The shared part of CopyInto, then the rows of this picture's dirty
    // area copied, 4 bytes a pixel, to the same rectangle of target (which
    // must describe 32-bit processor-addressable pixels), clipped to this
    // picture and to target's maximum size. E_POINTER for null; E_FAIL when
    // either Describe fails or target has no processor pixels.
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override;

    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) override;

    // drawnArea (null: the whole buffer) becomes the dirty area, widened to
    // whole chroma pairs for the YUV 4:2:x layouts and clipped to the buffer;
    // its pixels are then converted for the picture's layout. S_OK.
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawnArea) override;

    // Blends source (picture pixels) onto destination of target, which must
    // have the picture's layout; see memory_picture_blend.h for the rules,
    // the clipping and the error codes.
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT* source, const RECT* destination,
                                      PictureBuffer* target) override;

private:
    PictureBuffer m_buffer;
};

// Hands out memory pictures of one layout and one buffer size. No staging
// picture, no power-of-two sizes; SetDevice releases nothing but the
// (never created) staging picture, and SetTextureLimit changes nothing.
class CMemoryPictureAllocator : public CPictureAllocator {
public:
    // type: the layout pictures are made for; width and height: the buffer
    // size of every picture, which also seeds the current size.
    CMemoryPictureAllocator(PictureBufferType type, int width, int height);

    PictureBufferType Type() const { return m_type; }

protected:
    // A new picture of width x height 32-bit pixels, their content left to
    // the first ClearDirtyArea (the dirty area starts as the whole buffer);
    // false when the size is negative, does not fit a 32-bit pitch and the
    // address space, or cannot be allocated.
    bool CreatePicture(bool staging, ISubtitlePicture** out) override;

private:
    const PictureBufferType m_type;
    const int m_width;
    const int m_height;
};

} // namespace sl
