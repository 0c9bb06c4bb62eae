#include "platform/com_object.h"

namespace sl {

namespace {

volatile LONG g_liveObjects = 0;

} // namespace

LONG GetLiveObjectCount() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }
void AddModuleReference() { InterlockedIncrement(&g_liveObjects); }
void ReleaseModuleReference() { InterlockedDecrement(&g_liveObjects); }

// An INonDelegatingUnknown has the same three slots as IUnknown, in the same
// order, so a non-aggregated object is its own owner through it.
static_assert(sizeof(INonDelegatingUnknown) == sizeof(void*));

CUnknown::CUnknown(IUnknown* outer)
    : m_owner(outer ? outer
                    : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{
    AddModuleReference();
}

CUnknown::~CUnknown() { ReleaseModuleReference(); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown))
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)),
                            object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    LONG left = InterlockedDecrement(&m_references);
    if (left == 0) {
        // Guards against a re-entrant release from the destructor.
        m_references = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left > 0 ? left : 0);
}

HRESULT CUnknown::GetInterface(IUnknown* p, void** object)
{
    if (!object)
        return E_POINTER;
    *object = p;
    p->AddRef();
    return S_OK;
}

} // namespace sl
