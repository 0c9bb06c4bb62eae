// A presenter for controller tests: records what the controller hands it
// and answers the host's forwarded calls with fixed values.
#pragma once

#include "presenters/overlay_presenter.h"

#include <wrl/client.h>

namespace sl {

// Records what the controller hands the presenter.
class CFakePresenter final : public IOverlayPresenter {
public:
    // Both accepted interfaces get the same pointer, so the object keeps one COM identity. For any
    // other id the out pointer is nulled before the error goes back, as callers of COM expect.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOverlayPresenter)) {
            *out = static_cast<IOverlayPresenter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the object may be gone by the return statement;
        // reading m_refs there would touch freed memory.
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    SIZE STDMETHODCALLTYPE GetVideoSize(bool) override { return {640, 480}; }
    HRESULT STDMETHODCALLTYPE SetPosition(RECT, RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Paint(bool) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSubtitleDelay(int d) override
    {
        // Slot 0 is the primary track and slot 1 the secondary one, in the delays as in providers,
        // providerCalls and positions. The getters read the same slots, so a delay comes back as
        // it was set.
        delays[0] = d;
        return S_OK;
    }
    int STDMETHODCALLTYPE GetSubtitleDelay() override { return delays[0]; }
    HRESULT STDMETHODCALLTYPE SetSecondarySubtitleDelay(int d) override
    {
        delays[1] = d;
        return S_OK;
    }
    int STDMETHODCALLTYPE GetSecondarySubtitleDelay() override { return delays[1]; }
    double STDMETHODCALLTYPE GetFrameRate() override { return 25.0; }
    HRESULT STDMETHODCALLTYPE SetSubtitleProvider(ISubtitleProvider* p) override { return Keep(0, p); }
    HRESULT STDMETHODCALLTYPE SetSecondarySubtitleProvider(ISubtitleProvider* p) override
    {
        return Keep(1, p);
    }
    HRESULT STDMETHODCALLTYPE InvalidateSubtitles(int64_t) override { return S_OK; }
    // Only the size is written and the buffer is left alone, so a test can recognise the forwarded
    // answer by 1234. The size pointer must not be null.
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE*, uint32_t* size) override
    {
        *size = 1234;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRotation(float, float, float, bool) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddPixelShader(const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    bool STDMETHODCALLTYPE ResetDevice() override { return resetSucceeds; }
    HRESULT STDMETHODCALLTYPE SetTrackPosition(int track, RECT position) override
    {
        // Every number but 1 falls to slot 0, which keeps the index inside the array: track 5 or
        // -1 overwrites the primary position.
        positions[track == 1 ? 1 : 0] = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrackPosition(bool second, RECT* position) override
    {
        *position = positions[second ? 1 : 0];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLayoutMode(unsigned mode) override
    {
        layoutMode = static_cast<int>(mode);
        return S_OK;
    }
    int STDMETHODCALLTYPE GetLayoutMode() override { return layoutMode; }
    HRESULT STDMETHODCALLTYPE GetPosition(RECT*, RECT*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DetachProviderLocks() override
    {
        ++detaches;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestRepaint() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddPixelShaderEx(const wchar_t*, const wchar_t*, bool) override
    {
        return E_NOTIMPL;
    }
    SIZE STDMETHODCALLTYPE GetNativeVideoSize() override { return {640, 480}; }

    // Each slot holds a reference to the last provider set for its track. Setting null drops that
    // reference, and so does destroying the presenter.
    Microsoft::WRL::ComPtr<ISubtitleProvider> providers[2];
    // Counted apart from the pointers, so a test can tell a provider set again, or set to null,
    // from no call at all.
    int providerCalls[2] = {};
    int delays[2] = {};
    RECT positions[2] = {};
    int layoutMode = 0;
    int detaches = 0;
    bool resetSucceeds = false;

private:
    // Shared by both provider setters. The count goes up for a null provider too.
    HRESULT Keep(int track, ISubtitleProvider* p)
    {
        providers[track] = p;
        ++providerCalls[track];
        return S_OK;
    }
    // The count starts at zero, so whoever creates the object must take a reference before handing
    // it on. Otherwise the first AddRef and Release pair goes 0, 1, 0 and deletes it.
    volatile LONG m_refs = 0;
};

} // namespace sl
