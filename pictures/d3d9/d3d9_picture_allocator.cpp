/*
 * Supplies pictures over A8R8G8B8 surfaces, reusing those of released pictures where the size
 * matches. CreatePicture looks in the free pool for a kept picture and creates a texture when none
 * fits; ReturnSurface puts a surface back for a later TakeFreeSurface. m_lock covers the device
 * and the staging size, the process-wide pool lock covers the two vectors, and where both are held
 * m_lock is taken first. A change of device or texture limit drops what no longer suits it.
 */
#include "pictures/d3d9/d3d9_picture.h"

#include "pictures/d3d9/d3d9_texture_pool.h"
#include "platform/lock_scope.h"

#include <algorithm>

namespace sl {

namespace {

// Released pictures keep at most this many textures ready per allocator: a
// render-ahead queue holds about ten pictures per track, and textures of
// sizes no longer asked for should not pile up.
constexpr size_t kMaximumFreeSurfaces = 32;

// Doubles from 1 until value is reached: 640 gives 1024, 512 stays 512, and 1 or less gives 1. The
// stop at 2^30 keeps the shift from overflowing a LONG.
LONG PowerOfTwoAtLeast(LONG value)
{
    LONG p = 1;
    while (p < value && p < (LONG(1) << 30))
        p <<= 1;
    return p;
}

// A failed GetDesc counts as a mismatch, so the pool search passes over that surface.
bool SurfaceHasSize(IDirect3DSurface9* surface, SIZE size)
{
    D3DSURFACE_DESC desc = {};
    return SUCCEEDED(surface->GetDesc(&desc)) && LONG(desc.Width) == size.cx &&
           LONG(desc.Height) == size.cy;
}

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

} // namespace

CRITICAL_SECTION& Direct3D9TexturePoolLock()
{
    // The wrapper lets a function-local static initialise the critical section exactly once, even
    // when several threads arrive together.
    struct PoolLock {
        CRITICAL_SECTION lock;
        PoolLock() { InitializeCriticalSection(&lock); }
    };
    static PoolLock pool;
    return pool.lock;
}

CDirect3D9PictureAllocator::CDirect3D9PictureAllocator(IDirect3DDevice9* device, bool powerOfTwo,
                                                       int width, int height)
    : CPictureAllocator(true, powerOfTwo, width, height), m_device(device)
{
    InitializeCriticalSection(&m_lock);
    if (m_device)
        m_device->AddRef();
}

CDirect3D9PictureAllocator::~CDirect3D9PictureAllocator()
{
    {
        // Pictures that outlive the allocator get a null m_allocator here, so none is left
        // pointing at a destroyed object.
        CLockScope pool(Direct3D9TexturePoolLock());
        ClearPools();
    }
    if (m_device)
        m_device->Release();
    DeleteCriticalSection(&m_lock);
}

SIZE CDirect3D9PictureAllocator::TextureSizeForCaller()
{
    SIZE size = TextureLimit();
    // CreateTexture refuses a zero side, so a limit of 0 x 0 still asks for 1 x 1.
    size.cx = std::max<LONG>(size.cx, 1);
    size.cy = std::max<LONG>(size.cy, 1);
    if (UsesPowerOfTwo())
        size = {PowerOfTwoAtLeast(size.cx), PowerOfTwoAtLeast(size.cy)};
    return size;
}

bool CDirect3D9PictureAllocator::CreatePicture(bool staging, ISubtitlePicture** out)
{
    *out = nullptr;
    CLockScope hold(m_lock);
    if (!m_device)
        return false;
    const SIZE size = TextureSizeForCaller();
    IDirect3DSurface9* surface = nullptr;
    if (!staging) {
        // The pool holds default-pool textures, so a staging picture, which needs system memory,
        // skips it.
        CLockScope pool(Direct3D9TexturePoolLock());
        surface = TakeFreeSurface(size);
    }
    if (!surface) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(m_device->CreateTexture(UINT(size.cx), UINT(size.cy), 1, 0, D3DFMT_A8R8G8B8,
                                           staging ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT,
                                           &texture, nullptr)))
            return false;
        const HRESULT level = texture->GetSurfaceLevel(0, &surface);
        // The surface keeps its texture alive.
        texture->Release();
        if (FAILED(level) || !surface)
            return false;
        ++m_texturesCreated;
    }
    auto* picture = new (std::nothrow) CDirect3D9Picture(surface, staging ? nullptr : this);
    // The picture took its own reference, so this one goes whether or not the allocation worked;
    // if it failed, the texture goes too.
    surface->Release();
    if (!picture)
        return false;
    picture->NonDelegatingAddRef();
    if (staging) {
        m_stagingSize = size;
    } else {
        CLockScope pool(Direct3D9TexturePoolLock());
        m_picturesInUse.push_back(picture);
    }
    *out = picture;
    return true;
}

HRESULT STDMETHODCALLTYPE CDirect3D9PictureAllocator::SetDevice(IUnknown* device)
{
    // Asked before anything changes, so a refused object leaves the old device and pools as they
    // were.
    IDirect3DDevice9* next = nullptr;
    if (device && FAILED(device->QueryInterface(__uuidof(IDirect3DDevice9),
                                                reinterpret_cast<void**>(&next))))
        return E_NOINTERFACE;
    {
        // The pool lock is let go before m_lock is taken, since CreatePicture nests the two the
        // other way round.
        CLockScope pool(Direct3D9TexturePoolLock());
        ClearPools();
    }
    {
        CLockScope hold(m_lock);
        if (m_device)
            m_device->Release();
        m_device = next;
        m_stagingSize = {};
    }
    return CPictureAllocator::SetDevice(device);
}

HRESULT STDMETHODCALLTYPE CDirect3D9PictureAllocator::SetTextureLimit(int width, int height)
{
    const HRESULT hr = ApplyTextureLimit(width, height);
    // The rounded size is compared: with powers of two, going from 600 x 400 to 700 x 500 keeps
    // the staging texture, as both give 1024 x 512.
    if (SUCCEEDED(hr))
        DropStagingOfAnotherSize(TextureSizeForCaller());
    return hr;
}

void CDirect3D9PictureAllocator::OnTextureLimitEnded()
{
    DropStagingOfAnotherSize(TextureSizeForCaller());
}

void CDirect3D9PictureAllocator::DropStagingOfAnotherSize(SIZE size)
{
    bool drop = false;
    {
        // The choice is made under m_lock but the base call waits until it is released, because
        // m_lock ranks after the allocator lock.
        CLockScope hold(m_lock);
        drop = m_stagingSize.cx != 0 && !SameSize(m_stagingSize, size);
        if (drop)
            m_stagingSize = {};
    }
    // A staging texture smaller than the pictures would cut what providers
    // draw; one made again at the new size replaces it.
    if (drop)
        CPictureAllocator::SetDevice(nullptr);
}

void CDirect3D9PictureAllocator::ReturnSurface(CDirect3D9Picture* picture)
{
    auto found = std::find(m_picturesInUse.begin(), m_picturesInUse.end(), picture);
    if (found != m_picturesInUse.end())
        m_picturesInUse.erase(found);
    picture->m_surface->AddRef();
    m_freeSurfaces.push_back(picture->m_surface);
    // Surfaces join at the back, so the front one has waited longest; a 33rd surface pushes it
    // out.
    if (m_freeSurfaces.size() > kMaximumFreeSurfaces) {
        m_freeSurfaces.front()->Release();
        m_freeSurfaces.erase(m_freeSurfaces.begin());
    }
}

IDirect3DSurface9* CDirect3D9PictureAllocator::TakeFreeSurface(SIZE size)
{
    for (auto it = m_freeSurfaces.begin(); it != m_freeSurfaces.end(); ++it) {
        if (SurfaceHasSize(*it, size)) {
            // The pool's reference passes to the caller, hence no AddRef or Release here.
            IDirect3DSurface9* surface = *it;
            m_freeSurfaces.erase(it);
            return surface;
        }
    }
    return nullptr;
}

void CDirect3D9PictureAllocator::ClearPools()
{
    // Cutting the link keeps a live picture's old-device surface from entering the pool again.
    for (CDirect3D9Picture* picture : m_picturesInUse)
        picture->m_allocator = nullptr;
    m_picturesInUse.clear();
    for (IDirect3DSurface9* surface : m_freeSurfaces)
        surface->Release();
    m_freeSurfaces.clear();
}

} // namespace sl
