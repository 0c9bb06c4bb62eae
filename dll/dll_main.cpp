// The DLL's entry point and COM server exports: the module handle, class
// factories for the class table, the live-object answer to DllCanUnloadNow
// and self-registration.
#include <windows.h>

#include "dll/class_table.h"
#include "dll/module.h"
#include "dll/registration.h"
#include "platform/com_object.h"
#include "platform/hresult_error.h"

namespace sl {
HINSTANCE g_moduleInstance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    sl::g_moduleInstance = instance;
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

// The class id is looked up in the class table, and the matching entry gets a new factory.
// GuardHResult wraps the lookup because the allocation may throw, and an exception must not cross
// the COM boundary.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** object)
{
    return sl::GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        size_t count = 0;
        const sl::ClassEntry* table = sl::GetClassTable(&count);
        for (size_t i = 0; i < count; ++i) {
            if (!IsEqualCLSID(classId, *table[i].classId))
                continue;
            auto* factory = new sl::CClassFactory(table[i]);
            HRESULT hr = factory->QueryInterface(iid, object);
            // The factory starts with one reference of its own. Dropping it leaves the caller's
            // reference from QueryInterface as the only one, or destroys the factory if the
            // interface was refused.
            factory->Release();
            return hr;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Factories and server locks count too, so a client holding just a factory keeps the DLL
    // loaded.
    return sl::GetLiveObjectCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return sl::RegisterClassTable(sl::g_moduleInstance, true);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return sl::RegisterClassTable(sl::g_moduleInstance, false);
}
