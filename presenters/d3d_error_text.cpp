/*
 * Turns Direct3D results into text in two stages: a linear search of a fixed table for the
 * symbolic name, then, for a code not in it, a line with the number and the message Windows has
 * for it. AppendD3DError puts such a text behind a caller's sentence, so that one string can
 * gather several failures.
 */
#include "presenters/d3d_error_text.h"

#include "platform/wide_string.h"


namespace sl {

namespace {

struct ErrorName {
    DWORD code;
    const wchar_t* name;
};

// Entries starting 0x88 or 0x80 have the sign bit set and are failures; the 0x0876 ones at the end
// are successes, which AppendD3DError does not look up.
const ErrorName kErrorNames[] = {
    {0x8000FFFF, L"E_UNEXPECTED"},
    {0x8876017C, L"D3DERR_OUTOFVIDEOMEMORY"},
    {0x8876021C, L"D3DERR_WASSTILLDRAWING"},
    {0x88760818, L"D3DERR_WRONGTEXTUREFORMAT"},
    {0x88760819, L"D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {0x8876081A, L"D3DERR_UNSUPPORTEDCOLORARG"},
    {0x8876081B, L"D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {0x8876081C, L"D3DERR_UNSUPPORTEDALPHAARG"},
    {0x8876081D, L"D3DERR_TOOMANYOPERATIONS"},
    {0x8876081E, L"D3DERR_CONFLICTINGTEXTUREFILTER"},
    {0x8876081F, L"D3DERR_UNSUPPORTEDFACTORVALUE"},
    {0x88760821, L"D3DERR_CONFLICTINGRENDERSTATE"},
    {0x88760822, L"D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {0x88760826, L"D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {0x88760827, L"D3DERR_DRIVERINTERNALERROR"},
    {0x88760866, L"D3DERR_NOTFOUND"},
    {0x88760867, L"D3DERR_MOREDATA"},
    {0x88760868, L"D3DERR_DEVICELOST"},
    {0x88760869, L"D3DERR_DEVICENOTRESET"},
    {0x8876086A, L"D3DERR_NOTAVAILABLE"},
    {0x8876086B, L"D3DERR_INVALIDDEVICE"},
    {0x8876086C, L"D3DERR_INVALIDCALL"},
    {0x8876086D, L"D3DERR_DRIVERINVALIDCALL"},
    {0x88760870, L"D3DERR_DEVICEREMOVED"},
    {0x88760874, L"D3DERR_DEVICEHUNG"},
    {0x0876086F, L"D3DOK_NOAUTOGEN"},
    {0x08760875, L"S_NOT_RESIDENT"},
    {0x08760876, L"S_RESIDENT_IN_SHARED_MEMORY"},
    {0x08760877, L"S_PRESENT_MODE_CHANGED"},
    {0x08760878, L"S_PRESENT_OCCLUDED"},
};

std::wstring SystemMessage(HRESULT hr, HMODULE module)
{
    // No insert arguments are passed, so IGNORE_INSERTS is needed to leave sequences such as %1 in
    // a message untouched.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                  FORMAT_MESSAGE_IGNORE_INSERTS;
    // With both flags set, Windows searches the module's message table first and then its own.
    if (module)
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer through this argument,
    // hence the cast of &text; LocalFree below releases it. A length of 0 means no message was
    // found, and the result stays empty.
    const DWORD length =
        FormatMessageW(flags, module, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message;
    if (length && text)
        message.assign(text, length);
    if (text)
        LocalFree(text);
    return message;
}

} // namespace

std::wstring GetD3DErrorText(HRESULT hr, HMODULE messageModule)
{
    for (const ErrorName& entry : kErrorNames) {
        // HRESULT is signed, so the cast lets 0x8876086C, a negative result, match the unsigned
        // table value.
        if (entry.code == static_cast<DWORD>(hr))
            return entry.name;
    }
    return Format(L"Error 0x%08lX\n", static_cast<unsigned long>(hr)) +
           SystemMessage(hr, messageModule);
}

void AppendD3DError(std::wstring* error, const wchar_t* text, HRESULT hr)
{
    if (!error)
        return;
    error->append(text);
    // With the text "X" and a lost device the string gains "X\nD3DERR_DEVICELOST\n"; with the
    // default S_OK it gains only "X\n".
    if (FAILED(hr)) {
        error->append(L"\n");
        error->append(GetD3DErrorText(hr));
    }
    error->append(L"\n");
}

} // namespace sl
