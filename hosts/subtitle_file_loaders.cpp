#include "hosts/subtitle_file_loaders.h"

#include <vector>

#include "common/whole_file_read.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/definition/char_reader.h"
#include "subtitles/document_loader.h"

namespace sl {

namespace {

// Text subtitle files above this size are not held whole: each format then
// reads the file itself, as a stream (real ones are at most a few MB).
constexpr size_t kMaxWholeReadBytes = size_t(16) << 20;
// The buffer reader takes no null pointer, even for no bytes.
const uint8_t kNoBytes[1] = {};

// Holds a new provider by one reference for the length of a load.
template <class Provider>
struct CProviderHold {
    explicit CProviderHold(CRITICAL_SECTION* ownerLock) : provider(new Provider(ownerLock)) { provider->AddRef(); }
    ~CProviderHold() { provider->Release(); }
    CProviderHold(const CProviderHold&) = delete;
    CProviderHold& operator=(const CProviderHold&) = delete;
    Provider* provider;
};

} // namespace

CBitmapIndexFileLoader::CBitmapIndexFileLoader(const std::wstring& path)
{
    if (!path.empty())
        LoadFile(path);
}

bool CBitmapIndexFileLoader::LoadFile(const std::wstring& path)
{
    SetWatchedPath(L"");
    ReplaceContent(nullptr);
    CProviderHold<CDvdSubtitleFile> hold(ContentLock());
    if (!hold.provider->Open(path))
        return false;
    ReplaceContent(hold.provider);
    SetWatchedPath(path);
    return true;
}

CTextSubtitleFileLoader::CTextSubtitleFileLoader(const std::wstring& path, float frameRateOverride, int charset)
    : m_charset(charset)
{
    SetFrameRateOverride(frameRateOverride);
    if (!path.empty())
        LoadFile(path, charset);
}

bool CTextSubtitleFileLoader::LoadFile(const std::wstring& path, int charset)
{
    SetWatchedPath(L"");
    ReplaceContent(nullptr);
    // Both formats read the file: one read serves both (opening a file is
    // most of a small file's load under Wine). A file too large to hold, or
    // one that cannot be read whole, is opened by each in turn as before.
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(path.c_str(), kMaxWholeReadBytes, bytes);
    const uint8_t* data = bytes.empty() ? kNoBytes : bytes.data();
    {
        // The definition language first: a file it reads is never handed
        // to the styled-text formats.
        CProviderHold<CDefinitionTextStream> definition(ContentLock());
        bool opened = false;
        if (read) {
            CBufferCharReader reader(data, static_cast<int32_t>(bytes.size()));
            opened = definition.provider->OpenFileFromReader(reader, path, L"");
        } else {
            opened = definition.provider->OpenFile(path, L"");
        }
        if (opened) {
            ReplaceContent(definition.provider);
            SetWatchedPath(path);
            return true;
        }
    }
    CProviderHold<CStyledTextStream> hold(ContentLock());
    hold.provider->SetSharedPreparation(m_sharedPreparation);
    const bool loaded = read ? LoadFileBytes(*hold.provider, data, bytes.size(), path, charset, L"")
                             : sl::LoadFile(*hold.provider, path, charset, L"");
    if (!loaded)
        return false;
    ReplaceContent(hold.provider);
    SetWatchedPath(path);
    return true;
}

} // namespace sl
