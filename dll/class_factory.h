// CClassFactory: the class factory DllGetClassObject hands out for one
// entry of the class table, and the table's record type.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

namespace sl {

// Builds an object. outer: the controlling unknown (only for classes that
// can be aggregated). Returns an IUnknown holding exactly one reference that
// the caller owns (for an aggregatable class: its non-delegating unknown),
// or null; *result gets S_OK or the failure. The object may be a foreign
// one (a system renderer): it is only ever released, never deleted.
using CreateObjectFunction = IUnknown* (*)(IUnknown* outer, HRESULT* result);

struct ClassEntry {
    const wchar_t* name; // display name, also the registered filter name
    const CLSID* classId;
    CreateObjectFunction create;
    bool aggregatable;
    // Filters: their registration record for the filter mapper; null for
    // plain COM classes.
    const REGFILTER2* filter;
};

class CClassFactory final : public IClassFactory {
public:
    explicit CClassFactory(const ClassEntry& entry);
    ~CClassFactory();
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    // Server locks keep the module loaded: they count as live objects.
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const ClassEntry& m_entry;
    volatile LONG m_references = 1;
};

} // namespace sl
