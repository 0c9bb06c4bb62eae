// DLL entry point: records the module handle; the COM server exports live
// beside it.
#include <windows.h>

#include "dll/module.h"
#include "platform/com_object.h"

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

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return sl::GetLiveObjectCount() == 0 ? S_OK : S_FALSE;
}
