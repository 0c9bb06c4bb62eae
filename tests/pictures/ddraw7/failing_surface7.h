// A DirectDraw 7 surface whose colour fills and locks can be made to fail,
// standing in for a busy or lost surface (which the runtime here cannot be
// made to produce on demand). Every other operation goes to the real
// surface it wraps. Only for operations that reach the surface through its
// interface: Direct3D calls that take the runtime's own object (Load,
// SetTexture) must get the real one.
#pragma once

#include <ddraw.h>
#include <windows.h>

namespace ddraw7test {

// Is handed to a picture in place of its surface. The public switches are read at each call, so a
// test can set up with a working surface and turn failures on just before the step it examines.
// The wrapper has a reference count of its own and holds one reference on the real surface for its
// whole life.
class CFailingSurface7 : public IDirectDrawSurface7 {
public:
    // Takes its own reference, so the caller keeps the one it had. real must not be null, as it is
    // used at once.
    explicit CFailingSurface7(IDirectDrawSurface7 *real) : m_real(real) { m_real->AddRef(); }
    // Reached through Release when the count falls to zero; gives back the reference taken in the
    // constructor.
    virtual ~CFailingSurface7() { m_real->Release(); }
    // A copy would hold the same m_real without an AddRef, and the two destructors would release
    // it twice.
    CFailingSurface7(const CFailingSurface7 &) = delete;
    CFailingSurface7 &operator=(const CFailingSurface7 &) = delete;

    // Affects colour fills through Blt only; copies still work.
    bool failFills = false;
    // Affects Lock only; GetDC and Unlock still reach the real surface.
    bool failLocks = false;
    int fills = 0; // colour fills asked for

    // Answers for itself and does not ask the real surface, whose pointer would lead the caller
    // past the switches. Interfaces other than these two are refused.
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectDrawSurface7) {
            *object = this;
            // COM requires a reference for each pointer handed out; the caller releases it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counts references to the wrapper; the count of the real surface does not change.
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(InterlockedIncrement(&m_references)); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The result is kept in a local because m_references no longer exists after delete this.
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    STDMETHOD(Blt)
    (LPRECT destination, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
     LPDDBLTFX fx) override
    {
        // Tested as a bit, so a fill combined with other flags, such as DDBLT_WAIT, is recognised
        // too.
        if (flags & DDBLT_COLORFILL) {
            // Counted before the failure check, so a refused fill counts as well. A test can thus
            // see that a fill was tried before any fallback.
            ++fills;
            // Returns before the real surface is reached, so its pixels stay as they were.
            if (failFills)
                return DDERR_SURFACELOST;
        }
        // The source pointer goes on unchanged; another wrapper given as source would reach the
        // runtime as it is.
        return m_real->Blt(destination, source, sourceRect, flags, fx);
    }
    STDMETHOD(Lock)(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override
    {
        // On failure the real surface is not locked and desc is not filled in, so no Unlock may
        // follow.
        return failLocks ? DDERR_SURFACELOST : m_real->Lock(rect, desc, flags, event);
    }
    // Everything else goes to the real surface.
    STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) override
    {
        return m_real->AddAttachedSurface(lpDDSAttachedSurface);
    }
    STDMETHOD(AddOverlayDirtyRect)(LPRECT lpRect) override
    {
        return m_real->AddOverlayDirtyRect(lpRect);
    }
    // Passed on whole: fills counts colour fills asked for through Blt, not those inside a batch.
    STDMETHOD(BltBatch)(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags) override
    {
        return m_real->BltBatch(lpDDBltBatch, dwCount, dwFlags);
    }
    STDMETHOD(BltFast)
    (DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
     DWORD dwTrans) override
    {
        return m_real->BltFast(dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans);
    }
    STDMETHOD(DeleteAttachedSurface)
    (DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) override
    {
        return m_real->DeleteAttachedSurface(dwFlags, lpDDSAttachedSurface);
    }
    // The callback receives the runtime's own surfaces, not wrapped ones.
    STDMETHOD(EnumAttachedSurfaces)
    (LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback) override
    {
        return m_real->EnumAttachedSurfaces(lpContext, lpEnumSurfacesCallback);
    }
    STDMETHOD(EnumOverlayZOrders)
    (DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpfnCallback) override
    {
        return m_real->EnumOverlayZOrders(dwFlags, lpContext, lpfnCallback);
    }
    STDMETHOD(Flip)(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride, DWORD dwFlags) override
    {
        return m_real->Flip(lpDDSurfaceTargetOverride, dwFlags);
    }
    // The surface returned is the runtime's own, so the switches here have no effect on it.
    STDMETHOD(GetAttachedSurface)
    (LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE7 *lplpDDAttachedSurface) override
    {
        return m_real->GetAttachedSurface(lpDDSCaps, lplpDDAttachedSurface);
    }
    STDMETHOD(GetBltStatus)(DWORD dwFlags) override { return m_real->GetBltStatus(dwFlags); }
    STDMETHOD(GetCaps)(LPDDSCAPS2 lpDDSCaps) override { return m_real->GetCaps(lpDDSCaps); }
    STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER *lplpDDClipper) override
    {
        return m_real->GetClipper(lplpDDClipper);
    }
    STDMETHOD(GetColorKey)(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override
    {
        return m_real->GetColorKey(dwFlags, lpDDColorKey);
    }
    // Gives access to the pixels even while failLocks is set.
    STDMETHOD(GetDC)(HDC *lphDC) override { return m_real->GetDC(lphDC); }
    STDMETHOD(GetFlipStatus)(DWORD dwFlags) override { return m_real->GetFlipStatus(dwFlags); }
    STDMETHOD(GetOverlayPosition)(LPLONG lplX, LPLONG lplY) override
    {
        return m_real->GetOverlayPosition(lplX, lplY);
    }
    STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE *lplpDDPalette) override
    {
        return m_real->GetPalette(lplpDDPalette);
    }
    STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT lpDDPixelFormat) override
    {
        return m_real->GetPixelFormat(lpDDPixelFormat);
    }
    STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC2 lpDDSurfaceDesc) override
    {
        return m_real->GetSurfaceDesc(lpDDSurfaceDesc);
    }
    STDMETHOD(Initialize)(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc) override
    {
        return m_real->Initialize(lpDD, lpDDSurfaceDesc);
    }
    // Reports the state of the real surface, so it can say that nothing is lost right after Blt or
    // Lock returned DDERR_SURFACELOST.
    STDMETHOD(IsLost)() override { return m_real->IsLost(); }
    STDMETHOD(ReleaseDC)(HDC hDC) override { return m_real->ReleaseDC(hDC); }
    // Restores the real surface but leaves the switches alone; fills and locks go on failing until
    // the test turns them off.
    STDMETHOD(Restore)() override { return m_real->Restore(); }
    STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER lpDDClipper) override
    {
        return m_real->SetClipper(lpDDClipper);
    }
    STDMETHOD(SetColorKey)(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override
    {
        return m_real->SetColorKey(dwFlags, lpDDColorKey);
    }
    STDMETHOD(SetOverlayPosition)(LONG lX, LONG lY) override
    {
        return m_real->SetOverlayPosition(lX, lY);
    }
    STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE lpDDPalette) override
    {
        return m_real->SetPalette(lpDDPalette);
    }
    // Not tied to failLocks, so a lock taken before the switch was set can still be ended.
    STDMETHOD(Unlock)(LPRECT lpSurfaceData) override { return m_real->Unlock(lpSurfaceData); }
    STDMETHOD(UpdateOverlay)
    (LPRECT lpSrcRect, LPDIRECTDRAWSURFACE7 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags,
     LPDDOVERLAYFX lpDDOverlayFx) override
    {
        return m_real->UpdateOverlay(lpSrcRect, lpDDDestSurface, lpDestRect, dwFlags,
                                     lpDDOverlayFx);
    }
    STDMETHOD(UpdateOverlayDisplay)(DWORD dwFlags) override
    {
        return m_real->UpdateOverlayDisplay(dwFlags);
    }
    STDMETHOD(UpdateOverlayZOrder)(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSReference) override
    {
        return m_real->UpdateOverlayZOrder(dwFlags, lpDDSReference);
    }
    // Hands out the DirectDraw object behind the real surface.
    STDMETHOD(GetDDInterface)(LPVOID *lplpDD) override { return m_real->GetDDInterface(lplpDD); }
    STDMETHOD(PageLock)(DWORD dwFlags) override { return m_real->PageLock(dwFlags); }
    STDMETHOD(PageUnlock)(DWORD dwFlags) override { return m_real->PageUnlock(dwFlags); }
    STDMETHOD(SetSurfaceDesc)(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags) override
    {
        return m_real->SetSurfaceDesc(lpDDSD, dwFlags);
    }
    // The data is stored with the real surface and can outlast the wrapper.
    STDMETHOD(SetPrivateData)(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags) override
    {
        return m_real->SetPrivateData(tag, pData, cbSize, dwFlags);
    }
    STDMETHOD(GetPrivateData)(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize) override
    {
        return m_real->GetPrivateData(tag, pBuffer, pcbBufferSize);
    }
    STDMETHOD(FreePrivateData)(REFGUID tag) override { return m_real->FreePrivateData(tag); }
    STDMETHOD(GetUniquenessValue)(LPDWORD pValue) override
    {
        return m_real->GetUniquenessValue(pValue);
    }
    STDMETHOD(ChangeUniquenessValue)() override { return m_real->ChangeUniquenessValue(); }
    STDMETHOD(SetPriority)(DWORD prio) override { return m_real->SetPriority(prio); }
    STDMETHOD(GetPriority)(LPDWORD prio) override { return m_real->GetPriority(prio); }
    STDMETHOD(SetLOD)(DWORD lod) override { return m_real->SetLOD(lod); }
    STDMETHOD(GetLOD)(LPDWORD lod) override { return m_real->GetLOD(lod); }

private:
    // Owned reference, set once in the constructor and never null.
    IDirectDrawSurface7 *m_real;
    // Starts at one for whoever called new, who must Release it even after passing the wrapper on.
    volatile LONG m_references = 1;
};

} // namespace ddraw7test
