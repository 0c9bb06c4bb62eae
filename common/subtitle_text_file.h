// CSubtitleTextFile: the text file every subtitle reader reads lines from
// (ReadLine, IsUnicode, GetEncoding, Seek, GetPosition, GetLength,
// GetFilePath come from CEncodedTextFile).
#pragma once

#include "common/byte_string.h"
#include "common/encoded_text_file.h"

#include <string>

namespace sl {

// A path beginning with this text names the file's temporary copy instead
// of a file of its own.
constexpr wchar_t kTempCopyMarker[] = L"sublayer-temp:";

class CSubtitleTextFile : public CEncodedTextFile {
public:
    CSubtitleTextFile() = default;

    // Opens path and finds its encoding; a path that begins with
    // kTempCopyMarker opens the temporary copy (none is held unless one was
    // made, and then opening fails).
    bool Open(const wchar_t* path) override;
    // Closes the file and deletes a temporary copy it held.
    void Close() override;

private:
    std::wstring m_tempCopyPath;
};

} // namespace sl
