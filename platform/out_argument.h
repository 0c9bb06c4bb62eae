// The common end of a COM getter: a null out argument is E_POINTER,
// otherwise the value goes out and the call succeeds.
#pragma once

#include <windows.h>

namespace sl {

// Writes value to *out and returns S_OK; returns E_POINTER and writes
// nothing when out is null.
template <class T, class Value>
HRESULT SetOut(T* out, const Value& value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace sl
