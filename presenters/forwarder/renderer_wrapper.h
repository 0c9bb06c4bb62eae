// CRendererWrapper: the object that stands between a Direct3D 9 presenter's
// forwarder (renderer_forwarder.h) and the system renderer it aggregates.
// Its filter face passes every call to the renderer's IBaseFilter, except
// that the state query answers for the presenter while it pre-rolls; its
// alpha-bitmap face keeps the host's parameters in the presenter's store.
// Every other interface is the aggregated renderer's.
//
// The forwarder is the wrapper's outer unknown and the outer unknown of the
// aggregated renderer too, so the host sees one object. The wrapper keeps a
// plain pointer to the presenter: the renderer holds the presenter (as its
// allocator or presenter) for as long as the wrapper holds the renderer, and
// the wrapper tells the presenter before it lets the renderer go.
#pragma once

#include "platform/com_object.h"
#include "presenters/forwarder/alpha_bitmap_record.h"

#include <windows.h>
#include <strmif.h>

#include <functional>

namespace sl {

class CRendererForwarder;
class CRendererWrapper;

// What a renderer wrapper asks of the presenter that built it.
class IRendererWrapperOwner {
public:
    // True while the presenter is pre-rolling; then *state and *result are
    // what the filter's state query answers (without asking the renderer).
    virtual bool IsPrerolling(FILTER_STATE* state, HRESULT* result) = 0;
    // The presenter's alpha-bitmap record; lives as long as the presenter.
    virtual CAlphaBitmapStore& AlphaBitmap() = 0;
    // wrapper is letting its aggregated renderer go: the presenter forgets
    // every pointer into it that it keeps without a reference (a reference
    // would hold the renderer, and so the presenter, for ever).
    virtual void OnRendererReleasing(CRendererWrapper* wrapper) {}

protected:
    ~IRendererWrapperOwner() = default;
};

// Makes the aggregated object of class clsid with outer as its controlling
// unknown; *inner receives its non-delegating unknown with one reference.
using AggregatedObjectCreator = std::function<HRESULT(REFCLSID clsid, IUnknown* outer, IUnknown** inner)>;

// The system's way: CoCreateInstance in every class context.
HRESULT CreateAggregatedObject(REFCLSID clsid, IUnknown* outer, IUnknown** inner);

class CRendererWrapper : public CUnknown, public IBaseFilter, public IRendererAlphaBitmap {
public:
    // outer: the forwarder's controlling unknown. owner: the presenter.
    CRendererWrapper(IUnknown* outer, IRendererWrapperOwner* owner);
    ~CRendererWrapper() override;

    SL_DECLARE_IUNKNOWN
    // The filter face (IBaseFilter, IMediaFilter, IPersist) and the
    // alpha-bitmap face, then what the derived wrapper answers before the
    // renderer, then the renderer, then what it answers after the renderer
    // refused.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Creates the renderer of class rendererClass aggregated with the
    // wrapper's outer unknown and keeps its inner unknown. Once only.
    HRESULT AggregateRenderer(REFCLSID rendererClass,
                              const AggregatedObjectCreator& create = CreateAggregatedObject);

    // The aggregated renderer's interface iid with a reference (through the
    // outer unknown), or null; works before and after the host has it.
    template <class Interface>
    Interface* RendererInterface(REFIID iid) const
    {
        void* p = nullptr;
        if (!m_renderer || FAILED(m_renderer->QueryInterface(iid, &p)))
            return nullptr;
        return static_cast<Interface*>(p);
    }

    // IPersist, IMediaFilter, IBaseFilter: the renderer's IBaseFilter with
    // the same arguments; E_NOTIMPL without it.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // E_POINTER for a null state; while the presenter pre-rolls, its answer.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // IRendererAlphaBitmap: the presenter's store.
    HRESULT STDMETHODCALLTYPE GetAlphaBitmapParameters(AlphaBitmapRecord* out) override;
    HRESULT STDMETHODCALLTYPE SetAlphaBitmap(const AlphaBitmapRecord* in) override;

protected:
    IRendererWrapperOwner* Owner() const { return m_owner; }
    // Faces of a derived wrapper answered before the renderer is asked, and
    // after it refused; S_OK with *object set when answered.
    virtual HRESULT QueryFaceBeforeRenderer(REFIID, void**) { return E_NOINTERFACE; }
    virtual HRESULT QueryFaceAfterRenderer(REFIID, void**) { return E_NOINTERFACE; }

private:
    // Runs call with the renderer's IBaseFilter; E_NOTIMPL without it. Catches
    // everything: the filter methods call it directly.
    template <class Call>
    HRESULT WithRendererFilter(Call&& call);

    IRendererWrapperOwner* m_owner; // not owned; outlives the renderer's hold on it
    IUnknown* m_renderer = nullptr; // the aggregated renderer's inner unknown, owned
};

// Builds a forwarder and, as its inner renderer, the wrapper that
// makeWrapper creates for the forwarder's outer unknown, then has the
// wrapper aggregate rendererClass. On success *forwarder holds one
// reference (the caller's) and *wrapper points into it (valid while the
// forwarder lives); on failure both are null and everything is released.
HRESULT BuildForwardedRenderer(REFCLSID rendererClass,
                               const std::function<CRendererWrapper*(IUnknown* outer)>& makeWrapper,
                               const AggregatedObjectCreator& create, CRendererForwarder** forwarder,
                               CRendererWrapper** wrapper);

} // namespace sl
