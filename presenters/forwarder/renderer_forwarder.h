// CRendererForwarder: the object a Direct3D 9 presenter hands the host in
// place of the system renderer. It is the outer unknown of the presenter's
// renderer wrapper (renderer_wrapper.h), which aggregates the renderer:
// every interface the host asks for comes from the wrapper, except the
// property set, which the forwarder answers itself by passing each call to
// the renderer's own, so that the host sees one identity.
#pragma once

#include "platform/com_object.h"

#include <windows.h>
#include <strmif.h>

namespace sl {

class CRendererForwarder : public CUnknown, public IKsPropertySet {
public:
    // outer: the controlling unknown when the forwarder itself is
    // aggregated, else null.
    explicit CRendererForwarder(IUnknown* outer = nullptr);
    ~CRendererForwarder() override;

    SL_DECLARE_IUNKNOWN
    // IUnknown: the forwarder; IKsPropertySet: its own face, only while the
    // inner renderer has one; anything else: the inner renderer's answer.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The wrapper (its non-delegating unknown) that stands behind the
    // forwarder; the forwarder takes a reference and releases any held
    // before. Null lets the inner renderer go.
    void SetInnerRenderer(INonDelegatingUnknown* inner);

    // Each passes the call to the inner renderer's IKsPropertySet and
    // returns its result; E_UNEXPECTED without one.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD dataSize) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD dataSize, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    // The inner renderer's property set with a reference, or null.
    IKsPropertySet* InnerPropertySet();

    INonDelegatingUnknown* m_inner = nullptr; // owned reference
};

} // namespace sl
