// The COM object base: a non-delegating IUnknown, aggregation through an
// outer unknown, and the module-wide count of live objects that
// DllCanUnloadNow answers from.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace sl {

// Objects and server locks that keep the module loaded.
LONG GetLiveObjectCount();
void AddModuleReference();
void ReleaseModuleReference();

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every reference-counted object of the system. Derived classes
// answer their own interfaces in NonDelegatingQueryInterface and hand the
// rest to this base; their IUnknown methods forward to the owner
// (SL_DECLARE_IUNKNOWN), which is the outer unknown when aggregated.
class CUnknown : public INonDelegatingUnknown {
public:
    // outer: the controlling unknown when aggregated, or null.
    explicit CUnknown(IUnknown* outer = nullptr);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return m_owner; }

protected:
    // Hands out interface pointer p with a reference taken through it.
    static HRESULT GetInterface(IUnknown* p, void** object);

private:
    IUnknown* m_owner;
    volatile LONG m_references = 0;
};

} // namespace sl

// IUnknown of an object deriving from CUnknown: forwards to the owner.
#define SL_DECLARE_IUNKNOWN                                                              \
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override                      \
    {                                                                                    \
        return GetOwner()->QueryInterface(iid, object);                                  \
    }                                                                                    \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }              \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
