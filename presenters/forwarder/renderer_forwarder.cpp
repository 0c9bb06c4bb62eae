/*
 * Gives the host one COM object while most interface queries are answered by the wrapper held in
 * m_inner. A query goes to the wrapper's non-delegating unknown first and falls back to CUnknown;
 * IUnknown and IKsPropertySet are kept back for the forwarder. The property-set methods fetch the
 * inner IKsPropertySet afresh for each call, forward the arguments and release it, so no pointer
 * into the renderer is cached. They succeed only once SetInnerRenderer has supplied a wrapper.
 */
#include "presenters/forwarder/renderer_forwarder.h"

#include "platform/hresult_error.h"

namespace sl {

CRendererForwarder::CRendererForwarder(IUnknown* outer) : CUnknown(outer) {}

CRendererForwarder::~CRendererForwarder() { SetInnerRenderer(nullptr); }

void CRendererForwarder::SetInnerRenderer(INonDelegatingUnknown* inner)
{
    // The new reference is taken before the old one is released, so setting the same wrapper again
    // cannot destroy it in between.
    if (inner)
        inner->NonDelegatingAddRef();
    INonDelegatingUnknown* old = m_inner;
    m_inner = inner;
    if (old)
        old->NonDelegatingRelease();
}

HRESULT STDMETHODCALLTYPE CRendererForwarder::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Object identity in COM rests on IUnknown, so this query must not reach the inner
        // renderer, which would answer with a different pointer.
        if (IsEqualIID(iid, IID_IUnknown))
            return CUnknown::NonDelegatingQueryInterface(iid, object);
        if (IsEqualIID(iid, IID_IKsPropertySet)) {
            // Answered only when it can be passed on, so that a host that
            // probes for it learns the truth about the renderer.
            IKsPropertySet* inner = InnerPropertySet();
            if (!inner)
                return E_NOINTERFACE;
            inner->Release();
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        }
        // The renderer wrapper is not built yet: nothing to pass on.
        if (m_inner && SUCCEEDED(m_inner->NonDelegatingQueryInterface(iid, object)))
            return S_OK;
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    });
}

IKsPropertySet* CRendererForwarder::InnerPropertySet()
{
    if (!m_inner)
        return nullptr;
    // The non-delegating unknown is essential here: a delegating query would come back to the
    // forwarder's own NonDelegatingQueryInterface, which calls this method, and recurse without
    // end.
    void* set = nullptr;
    if (FAILED(m_inner->NonDelegatingQueryInterface(IID_IKsPropertySet, &set)))
        return nullptr;
    return static_cast<IKsPropertySet*>(set);
}

HRESULT STDMETHODCALLTYPE CRendererForwarder::Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize,
                                                  void* data, DWORD dataSize)
{
    return GuardHResult([&]() -> HRESULT {
        IKsPropertySet* inner = InnerPropertySet();
        if (!inner)
            return E_UNEXPECTED;
        HRESULT hr = inner->Set(set, id, instance, instanceSize, data, dataSize);
        inner->Release();
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CRendererForwarder::Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize,
                                                  void* data, DWORD dataSize, DWORD* returned)
{
    return GuardHResult([&]() -> HRESULT {
        IKsPropertySet* inner = InnerPropertySet();
        if (!inner)
            return E_UNEXPECTED;
        HRESULT hr = inner->Get(set, id, instance, instanceSize, data, dataSize, returned);
        inner->Release();
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CRendererForwarder::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return GuardHResult([&]() -> HRESULT {
        IKsPropertySet* inner = InnerPropertySet();
        if (!inner)
            return E_UNEXPECTED;
        HRESULT hr = inner->QuerySupported(set, id, support);
        inner->Release();
        return hr;
    });
}

} // namespace sl
