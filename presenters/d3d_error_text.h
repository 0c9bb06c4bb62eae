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

// Appends text and a line break to *error (nothing for a null error); for a
// failed hr, GetD3DErrorText(hr) on its own line before the break.
void AppendD3DError(std::wstring* error, const wchar_t* text, HRESULT hr = S_OK);

} // namespace sl
