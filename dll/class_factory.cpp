#include "dll/class_factory.h"

#include "platform/com_object.h"
#include "platform/hresult_error.h"

namespace sl {

CClassFactory::CClassFactory(const ClassEntry& entry) : m_entry(entry)
{
    // The factory's code is in this module: it stays loaded while a
    // factory lives.
    AddModuleReference();
}

CClassFactory::~CClassFactory() { ReleaseModuleReference(); }

STDMETHODIMP CClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // An aggregating caller must get an object that delegates to it, and
        // may only ask for its inner IUnknown.
        if (outer && (!m_entry.aggregatable || !IsEqualIID(iid, IID_IUnknown)))
            return CLASS_E_NOAGGREGATION;
        HRESULT result = S_OK;
        IUnknown* made = m_entry.create(outer, &result);
        if (!made)
            return FAILED(result) ? result : E_OUTOFMEMORY;
        if (FAILED(result)) {
            made->Release();
            return result;
        }
        // The creation function's reference is exchanged for the caller's.
        HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    });
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        AddModuleReference();
    else
        ReleaseModuleReference();
    return S_OK;
}

} // namespace sl
