// The module handle of sublayer.dll, recorded by DllMain.
#pragma once

#include <windows.h>

namespace sl {
extern HINSTANCE g_moduleInstance;
}
