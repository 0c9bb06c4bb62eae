/*
 * Aggregates a system renderer and stands in front of its filter interface. Queries are tried in a
 * fixed order: the wrapper's own faces, the derived class's early faces, the renderer, the derived
 * class's late faces, then CUnknown. Filter calls go through WithRendererFilter, which borrows the
 * renderer's IBaseFilter for one call, while GetState asks the owner first and the alpha-bitmap
 * calls go to the owner's store. BuildForwardedRenderer ties the pieces together: forwarder, then
 * wrapper, then renderer.
 */
#include "presenters/forwarder/renderer_wrapper.h"

#include "platform/hresult_error.h"
#include "presenters/forwarder/renderer_forwarder.h"

#include <vfwmsgs.h>

namespace sl {

HRESULT CreateAggregatedObject(REFCLSID clsid, IUnknown* outer, IUnknown** inner)
{
    // COM requires that an aggregated object be requested as IID_IUnknown; the pointer returned is
    // then its non-delegating unknown.
    return CoCreateInstance(clsid, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(inner));
}

CRendererWrapper::CRendererWrapper(IUnknown* outer, IRendererWrapperOwner* owner)
    : CUnknown(outer), m_owner(owner)
{
}

CRendererWrapper::~CRendererWrapper()
{
    if (!m_renderer)
        return;
    // The owner is told before the release, while the pointers it keeps into the renderer still
    // refer to a live object. The guard keeps an exception from leaving the destructor.
    if (m_owner)
        GuardHResult([&] { m_owner->OnRendererReleasing(this); });
    m_renderer->Release();
}

HRESULT CRendererWrapper::AggregateRenderer(REFCLSID rendererClass, const AggregatedObjectCreator& create)
{
    if (m_renderer)
        return E_UNEXPECTED;
    IUnknown* inner = nullptr;
    // The renderer gets the wrapper's controlling unknown, not the wrapper itself, so interfaces
    // of both lead back to the same outer object.
    HRESULT hr = create(rendererClass, GetOwner(), &inner);
    if (FAILED(hr))
        return hr;
    // A creator that reports success without an object counts as a failure, so S_OK from here
    // means m_renderer is set.
    if (!inner)
        return E_UNEXPECTED;
    m_renderer = inner;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IBaseFilter derives from the other two, so one pointer serves all three. Letting the
        // renderer answer any of them would let the host bypass GetState's pre-roll answer.
        if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
            IsEqualIID(iid, IID_IPersist))
            return GetInterface(static_cast<IBaseFilter*>(this), object);
        if (IsEqualIID(iid, IID_IRendererAlphaBitmap))
            return GetInterface(static_cast<IRendererAlphaBitmap*>(this), object);
        // IUnknown skips the renderer, whose inner unknown would return itself and so break the
        // single identity.
        if (!IsEqualIID(iid, IID_IUnknown)) {
            if (SUCCEEDED(QueryFaceBeforeRenderer(iid, object)))
                return S_OK;
            if (m_renderer && SUCCEEDED(m_renderer->QueryInterface(iid, object)))
                return S_OK;
            *object = nullptr;
            if (SUCCEEDED(QueryFaceAfterRenderer(iid, object)))
                return S_OK;
        }
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    });
}

template <class Call>
HRESULT CRendererWrapper::WithRendererFilter(Call&& call)
{
    return GuardHResult([&]() -> HRESULT {
        // This asks the renderer's inner unknown and therefore yields the renderer's own filter.
        // The same query on the outer unknown could return this wrapper's filter face, and the
        // call would loop.
        IBaseFilter* filter = RendererInterface<IBaseFilter>(IID_IBaseFilter);
        if (!filter)
            return E_NOTIMPL;
        HRESULT hr = E_FAIL;
        // The borrowed reference is given back on both paths; the rethrown exception is then
        // turned into a result by the guard around it.
        try {
            hr = call(filter);
        } catch (...) {
            filter->Release();
            throw;
        }
        filter->Release();
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::GetClassID(CLSID* clsid)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->GetClassID(clsid); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::Stop()
{
    return WithRendererFilter([](IBaseFilter* f) { return f->Stop(); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::Pause()
{
    return WithRendererFilter([](IBaseFilter* f) { return f->Pause(); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::Run(REFERENCE_TIME start)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->Run(start); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::GetState(DWORD timeoutMs, FILTER_STATE* state)
{
    return GuardHResult([&]() -> HRESULT {
        // Checked before the owner is asked, because the owner writes through state while
        // pre-rolling. The timeout plays no part in that answer.
        if (!state)
            return E_POINTER;
        HRESULT prerolling = S_OK;
        if (m_owner && m_owner->IsPrerolling(state, &prerolling))
            return prerolling;
        return WithRendererFilter([&](IBaseFilter* f) { return f->GetState(timeoutMs, state); });
    });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::SetSyncSource(IReferenceClock* clock)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->SetSyncSource(clock); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::GetSyncSource(IReferenceClock** clock)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->GetSyncSource(clock); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::EnumPins(IEnumPins** pins)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->EnumPins(pins); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::FindPin(LPCWSTR id, IPin** pin)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->FindPin(id, pin); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::QueryFilterInfo(FILTER_INFO* info)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->QueryFilterInfo(info); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->JoinFilterGraph(graph, name); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::QueryVendorInfo(LPWSTR* info)
{
    return WithRendererFilter([&](IBaseFilter* f) { return f->QueryVendorInfo(info); });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::GetAlphaBitmapParameters(AlphaBitmapRecord* out)
{
    return GuardHResult([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        return m_owner ? m_owner->AlphaBitmap().Get(out) : E_UNEXPECTED;
    });
}

HRESULT STDMETHODCALLTYPE CRendererWrapper::SetAlphaBitmap(const AlphaBitmapRecord* in)
{
    return GuardHResult([&]() -> HRESULT {
        if (!in)
            return E_POINTER;
        return m_owner ? m_owner->AlphaBitmap().Set(in) : E_UNEXPECTED;
    });
}

HRESULT BuildForwardedRenderer(REFCLSID rendererClass,
                               const std::function<CRendererWrapper*(IUnknown* outer)>& makeWrapper,
                               const AggregatedObjectCreator& create, CRendererForwarder** forwarder,
                               CRendererWrapper** wrapper)
{
    if (!forwarder || !wrapper)
        return E_POINTER;
    *forwarder = nullptr;
    *wrapper = nullptr;
    auto* built = new CRendererForwarder;
    // This is the reference the caller receives on success; the failure paths below give it back.
    built->NonDelegatingAddRef();
    CRendererWrapper* inner = nullptr;
    try {
        inner = makeWrapper(built->GetOwner());
    } catch (...) {
        built->NonDelegatingRelease();
        throw;
    }
    if (!inner) {
        built->NonDelegatingRelease();
        return E_OUTOFMEMORY;
    }
    // The wrapper stands behind the forwarder before the renderer exists,
    // so that a renderer that asks its outer unknown for interfaces while it
    // is being made finds them.
    built->SetInnerRenderer(inner);
    // A failed result needs no separate release of inner: the forwarder's destructor drops the
    // reference SetInnerRenderer took.
    HRESULT hr = inner->AggregateRenderer(rendererClass, create);
    if (FAILED(hr)) {
        built->NonDelegatingRelease();
        return hr;
    }
    *forwarder = built;
    *wrapper = inner;
    return S_OK;
}

} // namespace sl
