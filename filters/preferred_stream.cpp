#include "filters/preferred_stream.h"

#include <cwchar>
#include <iterator>
#include <vector>

namespace sl {

namespace {

// Full English subtitles first, then forced and hearing-impaired tracks,
// then the language codes container muxers write as track names.
constexpr const wchar_t* kPreferredStreamNames[] = {
    L"English",          L"English (Full)", L"English Full", L"English (Forced)", L"English Forced",
    L"English (SDH)",    L"English SDH",    L"English (CC)", L"English CC",       L"eng",
    L"en",
};
static_assert(std::size(kPreferredStreamNames) == 11);

} // namespace

int PreferredStreamIndex(int count, const std::function<std::wstring(int)>& displayName)
{
    if (count <= 0)
        return 0;
    std::vector<std::wstring> names;
    names.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        names.push_back(displayName(n));
    for (const wchar_t* preferred : kPreferredStreamNames)
        for (int n = 0; n < count; ++n)
            if (_wcsicmp(names[static_cast<size_t>(n)].c_str(), preferred) == 0)
                return n;
    return 0;
}

} // namespace sl
