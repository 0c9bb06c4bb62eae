// Shared by the script reader tests: run a reader over text written to a
// scratch file, the way the loader runs it over a real file.
#pragma once

#include "common/subtitle_text_file.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <windows.h>

#include <string>

namespace sltest {

using ScriptReaderFn = bool (*)(sl::CSubtitleTextFile&, sl::CSubtitleDocument&, int);

// Writes bytes to a scratch file, opens it with encoding detection and runs
// reader over it into document.
inline bool ReadScriptBytes(ScriptReaderFn reader, const std::string& bytes, sl::CSubtitleDocument& document,
                            const CScratchFolder& folder)
{
    std::wstring path = folder.Write(L"script.txt", bytes);
    sl::CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    bool result = reader(file, document, DEFAULT_CHARSET);
    file.Close();
    return result;
}

inline bool ReadScriptBytes(ScriptReaderFn reader, const std::string& bytes, sl::CSubtitleDocument& document)
{
    CScratchFolder folder;
    return ReadScriptBytes(reader, bytes, document, folder);
}

inline bool ReadScriptFile(ScriptReaderFn reader, const std::wstring& path, sl::CSubtitleDocument& document)
{
    sl::CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    return reader(file, document, DEFAULT_CHARSET);
}

} // namespace sltest
