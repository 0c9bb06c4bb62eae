// The alpha-bitmap parameters a host gives a Direct3D 9 presenter, kept for
// it and handed back: the record has the layout of the renderer's own
// alpha-bitmap block (flags, source device context, source surface, source
// and destination rectangles, opacity, colour key, filter mode), so that a
// host's block is stored as it was given. The presenters store the record
// only; they do not draw the bitmap.
//
// IRendererAlphaBitmap is the system's own interface for it (the record is
// 56 bytes, not any smaller public block, so a caller's buffer is never
// overrun by a larger copy).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace sl {

struct AlphaBitmapRecord {
    // Bit 31 is set by the presenter whenever the parameters are set.
    DWORD flags;
    HDC sourceDC;
    void* sourceSurface; // the host's IDirect3DSurface9*, not owned, never used
    RECT sourceRect;
    float destinationLeft, destinationTop, destinationRight, destinationBottom;
    float alpha;
    COLORREF sourceColorKey;
    DWORD filterMode;
};
static_assert(sizeof(AlphaBitmapRecord) == 56);

inline constexpr DWORD kAlphaBitmapParametersSet = 0x80000000u;

// {976B976E-3F55-40C7-BF86-DA008B9D08E5}
inline constexpr IID IID_IRendererAlphaBitmap = {
    0x976b976e, 0x3f55, 0x40c7, {0xbf, 0x86, 0xda, 0x00, 0x8b, 0x9d, 0x08, 0xe5}};

struct IRendererAlphaBitmap : public IUnknown {
    // Slot 3. Copies the stored record to *out; E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBitmapParameters(AlphaBitmapRecord* out) = 0;
    // Slot 4. Stores *in and marks it set (bit 31 of the flags); E_POINTER
    // for null.
    virtual HRESULT STDMETHODCALLTYPE SetAlphaBitmap(const AlphaBitmapRecord* in) = 0;
};

// The presenter's record with the lock that guards it (taken alone).
class CAlphaBitmapStore {
public:
    CAlphaBitmapStore();
    ~CAlphaBitmapStore();
    CAlphaBitmapStore(const CAlphaBitmapStore&) = delete;
    CAlphaBitmapStore& operator=(const CAlphaBitmapStore&) = delete;

    HRESULT Get(AlphaBitmapRecord* out);
    HRESULT Set(const AlphaBitmapRecord* in);

private:
    CRITICAL_SECTION m_lock; // alone: no other lock is taken inside it
    AlphaBitmapRecord m_record = {};
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::IRendererAlphaBitmap, 0x976b976e, 0x3f55, 0x40c7, 0xbf, 0x86, 0xda, 0x00, 0x8b, 0x9d,
                0x08, 0xe5)
#endif
