/*
 * Keeps a subtitle picture in a malloc block and passes its pixels through drawing, conversion and
 * blending. A provider locks the buffer, clears and draws, then unlocks it, which converts the
 * drawn area in place; after that BlendTo can put it into frames. The dirty area links these
 * steps: unlocking sets it, while clearing and copying work through it. The allocator builds each
 * picture and hands over its pixel block together with the duty to free it.
 */
#include "pictures/memory_picture.h"

#include "pictures/memory_picture_blend.h"
#include "pictures/memory_picture_convert.h"
#include "platform/rect_math.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace sl {

CMemoryPicture::CMemoryPicture(const PictureBuffer& buffer) : m_buffer(buffer)
{
    SetMaximumSize({buffer.width, buffer.height});
    StoreDirtyArea({0, 0, buffer.width, buffer.height});
}

CMemoryPicture::~CMemoryPicture() { std::free(m_buffer.bits); }

void* STDMETHODCALLTYPE CMemoryPicture::GetNativeObject() { return &m_buffer; }

HRESULT STDMETHODCALLTYPE CMemoryPicture::Describe(PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    // The whole-record assignment below would overwrite the caller's value, so it is saved here
    // and put back afterwards.
    const int32_t chromaPitch = out->chromaPitch;
    *out = m_buffer;
    out->width = ContentSize().cx;
    out->height = ContentSize().cy;
    out->videoRect = VideoRect();
    out->chromaPitch = chromaPitch;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemoryPicture::LockBuffer(PictureBuffer* out) { return Describe(out); }

HRESULT STDMETHODCALLTYPE CMemoryPicture::CopyInto(ISubtitlePicture* target)
{
    if (!target)
        return E_POINTER;
    HRESULT hr = CSubtitlePicture::CopyInto(target);
    if (FAILED(hr))
        return hr;
    PictureBuffer from = {};
    PictureBuffer to = {};
    SIZE targetSize = {};
    if (FAILED(Describe(&from)) || FAILED(target->Describe(&to)) ||
        FAILED(target->GetMaximumSize(&targetSize)))
        return E_FAIL;
    // Only a picture whose pixels the processor can write, 32 bits each,
    // can take the rows (a texture describes no bits).
    if (!to.bits || to.bitsPerPixel != 32)
        return E_FAIL;
    // Clipping goes by the target's maximum size, since the width and height in its description
    // may be only the content size, as they are in Describe above.
    return CopyDirtyPixels(m_buffer.bits, m_buffer.pitch, to.bits, to.pitch, targetSize);
}

HRESULT STDMETHODCALLTYPE CMemoryPicture::ClearDirtyArea(DWORD colour)
{
    return ClearDirtyPixels(m_buffer.bits, m_buffer.pitch, colour);
}

HRESULT STDMETHODCALLTYPE CMemoryPicture::UnlockBuffer(const RECT* drawnArea)
{
    // Null means the full buffer, not the smaller content size that LockBuffer reports.
    const RECT drawn = drawnArea ? *drawnArea : RECT{0, 0, m_buffer.width, m_buffer.height};
    // With nothing drawn there is nothing to convert, but the empty area is still stored so that
    // it takes the place of the previous one.
    if (IsEmptyRect(drawn)) {
        StoreDirtyArea(drawn);
        return S_OK;
    }
    const RECT area = ConvertedAreaFor(m_buffer.type, drawn, m_buffer.width, m_buffer.height);
    // The widened area is stored, not the drawn one, because conversion may change pixels just
    // outside the drawn edge. Conversion works in place, so a second unlock over the same pixels
    // without redrawing would convert them twice.
    StoreDirtyArea(area);
    ConvertPictureArea(m_buffer.type, m_buffer.bits, m_buffer.pitch, area);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemoryPicture::BlendTo(const RECT* source, const RECT* destination,
                                                  PictureBuffer* target)
{
    if (!source || !destination || !target)
        return E_POINTER;
    // The stored record goes in, so clipping is against the full buffer and not the content size.
    return BlendMemoryPicture(m_buffer, *source, *destination, *target);
}

CMemoryPictureAllocator::CMemoryPictureAllocator(PictureBufferType type, int width, int height)
    : CPictureAllocator(false, false, width, height), m_type(type), m_width(width),
      m_height(height)
{
}

bool CMemoryPictureAllocator::CreatePicture(bool staging, ISubtitlePicture** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (m_width < 0 || m_height < 0)
        return false;
    // The pitch is a 32-bit field and the block must fit the address space;
    // host frame sizes come from outside, so the product is checked wide.
    const uint64_t pitch = static_cast<uint64_t>(m_width) * 4;
    // Both factors are below 2^31, so even the largest product, with 4 bytes a pixel, fits 64
    // unsigned bits. A 1920 x 1080 picture has a pitch of 7680 and takes 8294400 bytes.
    const uint64_t bytes = pitch * static_cast<uint64_t>(m_height);
    if (pitch > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        bytes > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()))
        return false;
    // A picture of zero width or height is allowed; it asks for one byte because malloc(0) may
    // return null, which would look like a failure.
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes != 0 ? static_cast<size_t>(bytes) : 1));
    if (!pixels)
        return false;
    PictureBuffer buffer;
    buffer.type = m_type;
    buffer.width = m_width;
    buffer.height = m_height;
    buffer.bitsPerPixel = 32;
    buffer.pitch = static_cast<int32_t>(pitch);
    buffer.chromaPitch = 0;
    buffer.bits = pixels;
    buffer.bitsU = nullptr;
    buffer.bitsV = nullptr;
    buffer.videoRect = RECT{};
    auto* picture = new (std::nothrow) CMemoryPicture(buffer);
    if (!picture) {
        // The picture's destructor frees the pixels only once a picture exists, so until then they
        // must be freed here.
        std::free(pixels);
        return false;
    }
    // This reference belongs to the caller that receives the picture in out.
    picture->NonDelegatingAddRef();
    *out = picture;
    return true;
}

} // namespace sl
