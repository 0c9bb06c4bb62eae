// Readable texts for Direct3D results, for the error strings of presenters
// whose creation failed.
#pragma once

#include <windows.h>

#include <string>

namespace sl {

// The symbolic name of a Direct3D 9 result as its headers spell it, or for
// any other code a line naming the code followed by the system's message
// for it (looked up in messageModule too, when given). Never fails.
std::wstring GetD3DErrorText(HRESULT hr, HMODULE messageModule = nullptr);

} // namespace sl
