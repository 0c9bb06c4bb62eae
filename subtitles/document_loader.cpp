#include "subtitles/document_loader.h"

#include "common/subtitle_text_file.h"
#include "subtitles/format_table.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace sl {

namespace {

// LoadFromMemory writes in pieces of this size.
constexpr size_t kMemoryWritePiece = 1024;

// Removes a temporary file when the load is over, however it ends.
class CTemporaryFile {
public:
    explicit CTemporaryFile(std::wstring path) : m_path(std::move(path)) {}
    ~CTemporaryFile() { _wremove(m_path.c_str()); }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// Writes every byte or reports failure: a short write (a full disk) must
// not load as a shorter subtitle file.
bool WriteWholeFile(const std::wstring& path, const uint8_t* data, size_t size)
{
    FILE* stream = _wfopen(path.c_str(), L"wb");
    if (!stream)
        return false;
    bool written = true;
    size_t offset = 0;
    while (written && size - offset >= kMemoryWritePiece) {
        written = fwrite(data + offset, kMemoryWritePiece, 1, stream) == 1;
        offset += kMemoryWritePiece;
    }
    if (written && offset < size)
        written = fwrite(data + offset, size - offset, 1, stream) == 1;
    const bool closed = fclose(stream) == 0;
    return written && closed;
}

// The readers' cues are placed in segments once, after the reader that
// accepts the file: the loader rebuilds them then anyway. However the load
// ends, the document is left with exact segments and no deferral.
class CSegmentDeferral {
public:
    explicit CSegmentDeferral(CSubtitleDocument& document) : m_document(document) { document.DeferSegments(); }
    ~CSegmentDeferral()
    {
        try {
            m_document.EndSegmentDeferral();
        } catch (...) {
            // Out of memory on the way out of a failed load: the deferral
            // has ended all the same.
        }
    }
    CSegmentDeferral(const CSegmentDeferral&) = delete;
    CSegmentDeferral& operator=(const CSegmentDeferral&) = delete;

private:
    CSubtitleDocument& m_document;
};

void OpenCompanionFile(CSubtitleDocument& document, const std::wstring& path, int charset)
{
    CSubtitleTextFile companion;
    if (!companion.Open((path + kCompanionStyleSuffix).c_str()))
        return;
    // Its styles and settings are added; whether it has cues of its own
    // does not matter.
    ReadSectionedScriptFormat(companion, document, charset);
    companion.Close();
}

// What LoadFile and LoadFileBytes do once the file of path is open.
bool ParseOpenedFile(CSubtitleDocument& document, CSubtitleTextFile& file, const std::wstring& path, int charset,
                     std::wstring name)
{
    if (name.empty())
        name = DeriveDocumentName(path);
    const bool loaded = ParseWithFormatReaders(document, file, charset, std::move(name));
    file.Close();
    return loaded;
}

} // namespace

std::wstring DeriveDocumentName(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    const size_t slash = path.rfind(L'/');
    std::wstring title = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t extension = title.rfind(L'.');
    if (extension != std::wstring::npos)
        title.resize(extension);
    const size_t tag = title.rfind(L'.');
    if (tag != std::wstring::npos && title.size() - tag - 1 >= 2)
        title.erase(0, tag + 1);
    return title;
}

bool ParseWithFormatReaders(CSubtitleDocument& document, CSubtitleTextFile& file, int charset,
                            std::wstring name)
{
    document.Empty();
    const int64_t start = std::max<int64_t>(file.GetPosition(), 0);
    CSegmentDeferral deferral(document);

    const SubtitleFormatDescriptor* accepted = nullptr;
    for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable) {
        if (row.reader(file, document, charset)) {
            accepted = &row;
            break;
        }
        // The file is in this row's format but broken: no other reader
        // gets to misread it.
        if (document.GetCueCount() > 0) {
            document.Empty();
            return false;
        }
        document.Empty();
        if (file.Seek(start, kSeekBegin) != start)
            return false;
    }
    if (!accepted)
        return false;

    document.name = std::move(name);
    document.formatId = accepted->formatId;
    document.timeUnit = accepted->timeUnit;
    document.encoding = file.GetEncoding();
    document.path = file.GetFilePath();
    document.RebuildSegments();

    OpenCompanionFile(document, document.path, charset);

    document.EnsureDefaultStyle(charset);
    document.ValidateCueStyles();
    if (document.playResX == 0 && document.playResY == 0) {
        document.playResX = kDefaultPlayResX;
        document.playResY = kDefaultPlayResY;
    }
    return true;
}

bool LoadFile(CSubtitleDocument& document, std::wstring path, int charset, std::wstring name)
{
    document.Empty();
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    return ParseOpenedFile(document, file, path, charset, std::move(name));
}

bool LoadFileBytes(CSubtitleDocument& document, const void* data, size_t size, std::wstring path, int charset,
                   std::wstring name)
{
    document.Empty();
    CSubtitleTextFile file;
    if (!file.OpenBytes(data, size, path.c_str()))
        return false;
    return ParseOpenedFile(document, file, path, charset, std::move(name));
}

bool LoadFromMemory(CSubtitleDocument& document, const void* data, size_t size, std::wstring name)
{
    if (!data && size != 0)
        return false;
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD folderLength = GetTempPathW(MAX_PATH, folder);
    if (folderLength == 0 || folderLength > MAX_PATH)
        return false;
    wchar_t tempPath[MAX_PATH] = {};
    if (GetTempFileNameW(folder, kMemoryLoadTempPrefix, 0, tempPath) == 0)
        return false;
    // GetTempFileNameW has created the file: from here on it is removed
    // on every path.
    CTemporaryFile temporary(tempPath);
    if (!WriteWholeFile(temporary.Path(), static_cast<const uint8_t*>(data), size))
        return false;
    return LoadFile(document, temporary.Path(), kDefaultCharset, std::move(name));
}

} // namespace sl
