// Stand-ins for the Video Mixing Renderer 7 side of a renderless
// allocator-presenter, which Wine 8 cannot attach (AdviseSurfaceAllocator
// is not implemented there): the renderer's surface-allocator notify and
// the system's default allocator-presenter, each following the public
// contract, with real DirectDraw 7 surfaces. And a real filter graph whose
// events a presenter's graph notifications can be read from.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <strmif.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vmr7test {

// The renderer's notify: keeps the DirectDraw object the allocator-presenter
// announces (the surfaces are made on it) and records what it is told.
class CFakeAllocatorNotify : public IVMRSurfaceAllocatorNotify {
public:
    CFakeAllocatorNotify() = default;
    virtual ~CFakeAllocatorNotify();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator* allocator) override;
    STDMETHODIMP SetDDrawDevice(LPDIRECTDRAW7 directDraw, HMONITOR monitor) override;
    STDMETHODIMP ChangeDDrawDevice(LPDIRECTDRAW7 directDraw, HMONITOR monitor) override;
    STDMETHODIMP RestoreDDrawSurfaces() override { return S_OK; }
    STDMETHODIMP NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) override;
    STDMETHODIMP SetBorderColor(COLORREF) override { return S_OK; }

    IDirectDraw7* directDraw = nullptr; // owned; the last one announced
    HMONITOR monitor = nullptr;
    int deviceChanges = 0;
    HRESULT setDeviceResult = S_OK; // what SetDDrawDevice answers
    std::vector<LONG> events;

private:
    volatile LONG m_references = 1;
};

// The default allocator-presenter: one 32-bit off-screen surface of the
// header's size on the announced DirectDraw object, filled with
// frameColour, handed to the renderer with a reference.
class CFakeDefaultAllocator : public IVMRSurfaceAllocator {
public:
    CFakeDefaultAllocator() = default;
    virtual ~CFakeDefaultAllocator();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP AllocateSurface(DWORD_PTR userId, VMRALLOCATIONINFO* info, DWORD* buffers,
                                 LPDIRECTDRAWSURFACE7* surface) override;
    STDMETHODIMP FreeSurface(DWORD_PTR userId) override;
    STDMETHODIMP PrepareSurface(DWORD_PTR, LPDIRECTDRAWSURFACE7, DWORD) override { return S_OK; }
    STDMETHODIMP AdviseNotify(IVMRSurfaceAllocatorNotify* notify) override;

    uint32_t frameColour = 0x0000FF00;
    HRESULT allocateResult = S_OK; // a failure makes AllocateSurface answer it
    int allocations = 0;
    int frees = 0;
    std::vector<DWORD_PTR> userIds;
    CFakeAllocatorNotify* notify = nullptr; // owned
    IDirectDrawSurface7* surface = nullptr; // owned: the one allocated

private:
    volatile LONG m_references = 1;
};

// A real filter graph with a sink filter in it standing for the renderer,
// so that events sent through the renderer's graph can be read back.
class CEventGraph {
public:
    CEventGraph();
    ~CEventGraph();
    CEventGraph(const CEventGraph&) = delete;
    CEventGraph& operator=(const CEventGraph&) = delete;

    IBaseFilter* Renderer() const { return m_renderer; }
    // The events queued since the last call: code and first parameter.
    std::vector<std::pair<long, LONG_PTR>> TakeEvents();

private:
    IGraphBuilder* m_graph = nullptr;
    IBaseFilter* m_renderer = nullptr;
};

} // namespace vmr7test
