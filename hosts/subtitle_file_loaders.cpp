#include "hosts/subtitle_file_loaders.h"

#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace sl {

namespace {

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
    {
        // The definition language first: a file it reads is never handed
        // to the styled-text formats.
        CProviderHold<CDefinitionTextStream> definition(ContentLock());
        if (definition.provider->OpenFile(path, L"")) {
            ReplaceContent(definition.provider);
            SetWatchedPath(path);
            return true;
        }
    }
    CProviderHold<CStyledTextStream> hold(ContentLock());
    hold.provider->SetSharedPreparation(m_sharedPreparation);
    if (!sl::LoadFile(*hold.provider, path, charset, L""))
        return false;
    ReplaceContent(hold.provider);
    SetWatchedPath(path);
    return true;
}

} // namespace sl
