// Reading a script file into a styled-text document for ReloadFromFile.
//
// Until the loader with the whole format table exists, a reload reads the
// two script formats that carry their own styles, in the loader's manner:
// each reader in turn from the start of the file, a reader that fails after
// adding cues ending the load.
#include <string>

#include "common/handle_file.h"
#include "common/subtitle_text_file.h"
#include "render/styled_text_stream.h"
#include "subtitles/script_reader.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

// Play resolution of a script that names none (the SubStation Alpha default).
constexpr int32_t kDefaultPlayResX = 384;
constexpr int32_t kDefaultPlayResY = 288;

using ScriptReader = bool (*)(CSubtitleTextFile&, CSubtitleDocument&, int);

constexpr ScriptReader kReaders[] = {ReadSectionedScriptFormat, ReadKeyValueScriptFormat};

// The display name of a path: the title without its extension, or the last
// dot-separated part of the title when that is at least 2 characters
// ("movie.en.ass" gives "en").
std::wstring NameFromPath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return L"";
    std::wstring title = path.substr(0, dot);
    const size_t slash = title.rfind(L'/');
    if (slash != std::wstring::npos)
        title = title.substr(slash + 1);
    const size_t inner = title.rfind(L'.');
    if (inner != std::wstring::npos && title.size() - inner - 1 >= 2)
        title = title.substr(inner + 1);
    return title;
}

} // namespace

bool LoadStyledTextScript(CSubtitleDocument& document, const std::wstring& path, int charset,
                          const std::wstring& name)
{
    document.Empty();
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    const int64_t start = file.GetPosition();
    int formatId = 0;
    bool accepted = false;
    for (ScriptReader reader : kReaders) {
        ++formatId;
        if (reader(file, document, charset)) {
            accepted = true;
            break;
        }
        const bool hadCues = document.GetCueCount() > 0;
        document.Empty();
        if (hadCues)
            break; // the file is in this format but broken
        file.Seek(start, kSeekBegin);
    }
    if (!accepted) {
        file.Close();
        return false;
    }
    document.name = name.empty() ? NameFromPath(path) : name;
    document.formatId = formatId;
    document.timeUnit = kTimeUnitMilliseconds;
    document.encoding = file.GetEncoding();
    document.path = path;
    file.Close();
    document.RebuildSegments();
    document.EnsureDefaultStyle(charset);
    document.ValidateCueStyles();
    if (document.playResX == 0 && document.playResY == 0) {
        document.playResX = kDefaultPlayResX;
        document.playResY = kDefaultPlayResY;
    }
    return true;
}

} // namespace sl
