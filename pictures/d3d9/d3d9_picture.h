// The Direct3D 9 picture back-end: subtitle pictures in 32-bit A8R8G8B8
// textures of the presenter's device, drawn over the video as a textured
// quad with alpha blending. Kept pictures live in default-pool textures,
// which the processor cannot write, so providers draw into one staging
// picture in a system-memory texture whose drawn area is then copied to the
// kept picture with UpdateSurface. Textures of released pictures return to
// their allocator's free pool and serve the next picture of their size.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/subtitle_picture.h"

#include <windows.h>
#include <d3d9.h>

#include <vector>

namespace sl {

class CDirect3D9PictureAllocator;

class CDirect3D9Picture : public CSubtitlePicture {
public:
    // surface: level 0 of the picture's texture (a reference is taken);
    // allocator: the pool the surface returns to, or null (the staging
    // picture). The maximum size is the surface's size.
    CDirect3D9Picture(IDirect3DSurface9* surface, CDirect3D9PictureAllocator* allocator);
    ~CDirect3D9Picture() override;

    // The IDirect3DTexture9 holding the surface, without a reference.
    void* STDMETHODCALLTYPE GetNativeObject() override;
    HRESULT STDMETHODCALLTYPE Describe(PictureBuffer* out) override;
    // The base part, then the dirty area's pixels into target's texture
    // (a picture of this back-end on the same device). S_FALSE, copying no
    // pixels, when the dirty area is empty.
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override;
    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) override;
    HRESULT STDMETHODCALLTYPE LockBuffer(PictureBuffer* out) override;
    // The dirty area becomes the drawn area grown by one pixel on every side
    // (clipped to the content), since blending leaves out the outermost ring
    // of the dirty area.
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawnArea) override;
    // Draws source of this picture at destination on the device's current
    // render target; target is ignored. Point sampling when source and
    // destination are the same RECT object, else bilinear. The device states
    // it changes are restored.
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT* source, const RECT* destination,
                                      PictureBuffer* target) override;

    IDirect3DSurface9* Surface() const { return m_surface; }

private:
    friend class CDirect3D9PictureAllocator;
    IDirect3DSurface9* m_surface;                // owned reference
    CDirect3D9PictureAllocator* m_allocator;     // not owned; guarded by the pool lock
};

class CDirect3D9PictureAllocator : public CPictureAllocator {
public:
    // device: the presenter's device (a reference is taken; may be null
    // until SetDevice). Textures are width x height, or the texture limit,
    // rounded up to powers of two when powerOfTwo is set.
    CDirect3D9PictureAllocator(IDirect3DDevice9* device, bool powerOfTwo, int width, int height);
    ~CDirect3D9PictureAllocator() override;

    // Takes the new device (any object answering IDirect3DDevice9, or null
    // for none; E_NOINTERFACE otherwise) and drops every texture of the old
    // one: the free pool, the staging picture, and the claim of pictures
    // still alive, whose textures are released with them.
    HRESULT STDMETHODCALLTYPE SetDevice(IUnknown* device) override;
    // Applies the limit for the calling thread's hold of the allocator lock
    // (see picture_allocator.h). A staging texture of another size is made
    // anew; the free pool keeps textures of every size it holds.
    HRESULT STDMETHODCALLTYPE SetTextureLimit(int width, int height) override;

    // Textures made so far (for tests and pool statistics).
    int TexturesCreated() const { return m_texturesCreated; }
    // The size of texture a picture asked for now gets.
    SIZE TextureSizeForCaller();

protected:
    bool CreatePicture(bool staging, ISubtitlePicture** out) override;
    void OnTextureLimitEnded() override;

private:
    friend class CDirect3D9Picture;
    // Under the pool lock.
    void ReturnSurface(CDirect3D9Picture* picture);
    void ClearPools();
    IDirect3DSurface9* TakeFreeSurface(SIZE size);
    void DropStagingOfAnotherSize(SIZE size);

    CRITICAL_SECTION m_lock;              // creation and the device; after the allocator lock
    IDirect3DDevice9* m_device = nullptr; // owned reference
    SIZE m_stagingSize = {};              // texture size of the staging picture, 0 when none
    int m_texturesCreated = 0;
    // Guarded by the process-wide texture-pool lock.
    std::vector<IDirect3DSurface9*> m_freeSurfaces;   // owned references
    std::vector<CDirect3D9Picture*> m_picturesInUse; // not owned
};

} // namespace sl
