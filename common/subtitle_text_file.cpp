#include "common/subtitle_text_file.h"

#include <cstdio>
#include <cwchar>

namespace sl {

bool CSubtitleTextFile::Open(const wchar_t* path)
{
    constexpr size_t kMarkerLength = sizeof kTempCopyMarker / sizeof kTempCopyMarker[0] - 1;
    if (path && wcsncmp(path, kTempCopyMarker, kMarkerLength) == 0)
        path = m_tempCopyPath.c_str();
    return CEncodedTextFile::Open(path);
}

void CSubtitleTextFile::Close()
{
    CEncodedTextFile::Close();
    if (!m_tempCopyPath.empty()) {
        _wremove(m_tempCopyPath.c_str());
        m_tempCopyPath.clear();
    }
}

} // namespace sl
