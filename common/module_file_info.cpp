/*
 * Version and path lookups through the Win32 version and shell calls, each working on a local
 * buffer, with failure reported only through the return value.
 */
#include "common/module_file_info.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

namespace sl {

uint64_t GetFileVersion64(const std::wstring& path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return 0;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return 0;
    return (static_cast<uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}

bool StripFileNameFromPath(std::wstring& path)
{
    // The call cuts the string by writing a terminator, so assign takes only the part before it.
    std::vector<wchar_t> buffer(path.begin(), path.end());
    buffer.push_back(L'\0');
    bool removed = PathRemoveFileSpecW(buffer.data()) != FALSE;
    path.assign(buffer.data());
    return removed;
}

} // namespace sl
