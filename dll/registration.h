// Self-registration of the class table: each class as an in-process server
// under HKEY_CLASSES_ROOT\CLSID, and each filter with its pins and media
// types through the system's filter mapper.
#pragma once

#include <windows.h>

namespace sl {

// register true: writes every class's server key (display name, module
// path, threading model "Both") and registers the filters; false: removes
// the same. Keys and filters that are already absent are not an error.
HRESULT RegisterClassTable(HMODULE module, bool registering);

} // namespace sl
