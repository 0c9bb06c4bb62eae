#include "common/subtitle_text_file.h"

#include <cstdio>
#include <cwchar>

namespace sl {

bool CSubtitleTextFile::Open(const wchar_t* path)
{
    constexpr size_t kMarkerLength = sizeof kTempCopyMarker / sizeof kTempCopyMarker[0] - 1;
    if (path && wcsncmp(path, kTempCopyMarker, kMarkerLength) == 0) {
        // A copy of the name: opening closes what is open first, and that
        // deletes the copy and empties the member.
        std::wstring copy;
        try {
            copy = m_tempCopyPath;
        } catch (...) {
            return false;
        }
        return CEncodedTextFile::Open(copy.c_str());
    }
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
