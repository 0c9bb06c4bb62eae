// The DirectDraw 7 picture back-end: subtitle pictures in 32-bit ARGB
// DirectDraw texture surfaces, drawn over the video with the Direct3D 7
// device of the Video Mixing Renderer 7 presenter as a textured quad.
// Providers draw into one staging picture in a system-memory texture; its
// drawn area is then loaded into a picture kept in a managed texture. There
// is no texture pool: every kept picture gets a new surface.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/subtitle_picture.h"

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

namespace sl {

class CDirectDraw7Picture : public CSubtitlePicture {
public:
    // device draws the picture and surface holds it; a reference is taken
    // on each. The maximum size is the surface's size.
    CDirectDraw7Picture(IDirect3DDevice7* device, IDirectDrawSurface7* surface);
    ~CDirectDraw7Picture() override;

    // The IDirectDrawSurface7, without a reference.
    void* STDMETHODCALLTYPE GetNativeObject() override;
    HRESULT STDMETHODCALLTYPE Describe(PictureBuffer* out) override;
    // The base part, then the dirty area's pixels loaded into target (a
    // picture of this back-end) at the same place. S_FALSE, loading
    // nothing, when the dirty area is empty; E_INVALIDARG for a target of
    // another back-end; E_FAIL when the load fails.
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override;
    // Fills the dirty area by the device's colour fill, or by the processor
    // when the fill fails, and empties it. S_FALSE when it was empty; when
    // neither fill can be done (a busy or lost surface) the failure is
    // returned and the dirty area kept, so the old pixels are never taken
    // for cleared ones.
    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) override;
    HRESULT STDMETHODCALLTYPE LockBuffer(PictureBuffer* out) override;
    // The dirty area becomes the drawn area grown by one pixel on every side
    // (clipped to the content), since blending leaves out the outermost ring
    // of the dirty area; an empty drawn area stays empty; null means the
    // whole content.
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawnArea) override;
    // Draws source of this picture at destination on the device's render
    // target in a scene of its own (the caller must not be inside one);
    // target is ignored. The render states it sets are left set.
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT* source, const RECT* destination,
                                      PictureBuffer* target) override;

    IDirectDrawSurface7* Surface() const { return m_surface; }

private:
    PictureBuffer BufferFor(const DDSURFACEDESC2& desc) const;
    HRESULT FillByProcessor(const RECT& area, DWORD colour);

    IDirect3DDevice7* m_device;     // owned reference
    IDirectDrawSurface7* m_surface; // owned reference
};

class CDirectDraw7PictureAllocator : public CPictureAllocator {
public:
    // device: the Direct3D 7 device the pictures are drawn with (a
    // reference is taken; may be null until SetDevice). Every surface is
    // width x height, rounded up to powers of two when powerOfTwo is set:
    // the limit is fixed here and SetTextureLimit changes nothing.
    CDirectDraw7PictureAllocator(IDirect3DDevice7* device, bool powerOfTwo, int width, int height);
    ~CDirectDraw7PictureAllocator() override;

    // Takes the new device (any object answering IDirect3DDevice7, or null
    // for none; E_NOINTERFACE otherwise) and drops the staging picture.
    // Pictures still alive keep the device they were made on.
    HRESULT STDMETHODCALLTYPE SetDevice(IUnknown* device) override;

    // The size of every surface this allocator makes.
    SIZE SurfaceSize() const;

protected:
    bool CreatePicture(bool staging, ISubtitlePicture** out) override;

private:
    CRITICAL_SECTION m_lock;              // creation and the device; after the allocator lock
    IDirect3DDevice7* m_device = nullptr; // owned reference
    const SIZE m_limit;
};

} // namespace sl
