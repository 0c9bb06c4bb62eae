// The subtitle overlay filter's subtitle sources: the files found beside the
// playing media file, the streams of its extra subtitle pins, and which of
// them each track's queue draws.
//
// Lock order as everywhere in the filter: filter lock, first track, second
// track; the settings lock only inside settings operations, and the queue
// lock innermost.
#include "filters/overlay_subtitle_pin.h"
#include "filters/subtitle_overlay_filter.h"
#include "filters/pins/subtitle_media_types.h"
#include "common/filter_graph_helpers.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/wide_string.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"
#include "subtitles/subtitle_file_search.h"

#include <shlwapi.h>

#include <algorithm>

namespace sl {

using Microsoft::WRL::ComPtr;

namespace {

// Folders searched for a media file's subtitles: its own and a subfolder
// where many releases keep them.
const std::vector<std::wstring> kSubtitleFolders = {L".", L"Subs"};
// Media names with these are network streams: no files lie beside them.
constexpr const wchar_t* kNetworkNameMarkers[] = {L"://", L"mms:"};
// The DVD index's pack file, named like it with this in place of ".idx".
constexpr wchar_t kDvdPackSuffix[] = L".sub";
constexpr wchar_t kDvdIndexSuffix[] = L".idx";
constexpr wchar_t kDefinitionSuffix[] = L".ssf";
// The title of styled-text providers made from files: their name comes
// from the file.
constexpr wchar_t kFileProviderTitle[] = L"";

bool IsNetworkName(const std::wstring& name)
{
    return std::any_of(std::begin(kNetworkNameMarkers), std::end(kNetworkNameMarkers),
                       [&](const wchar_t* marker) { return name.find(marker) != std::wstring::npos; });
}

// Compares the tail of the path, so the extension is passed with its dot. The length test comes
// first because the sizes are unsigned: for a path shorter than the extension the subtraction
// would wrap round.
bool HasExtension(const std::wstring& path, std::wstring_view extension)
{
    return path.size() >= extension.size() &&
           CompareFileNamesNoCase(std::wstring_view(path).substr(path.size() - extension.size()), extension) == 0;
}

bool IsSubtitleMajorType(const GUID& major)
{
    return IsEqualGUID(major, MEDIATYPE_Subtitle) || IsEqualGUID(major, MEDIATYPE_Text);
}

// Whether filter has a pin offering a subtitle stream.
bool OffersSubtitleStreams(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return false;
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(pin->EnumMediaTypes(&types)) || !types)
            continue;
        AM_MEDIA_TYPE* type = nullptr;
        bool found = false;
        while (!found && types->Next(1, &type, nullptr) == S_OK && type) {
            found = IsSubtitleMajorType(type->majortype);
            // Each enumerated type is owned by the caller, so it is freed here whether it matched
            // or not. The loop leaves only after this point, which keeps an early hit from leaking
            // the type.
            DeleteMediaType(type);
            type = nullptr;
        }
        if (found)
            return true;
    }
    return false;
}

// The first filter of graph that plays a file, with that file's name.
std::wstring MediaFileOfGraph(IFilterGraph* graph, ComPtr<IBaseFilter>* source)
{
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters)
        return {};
    for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
        ComPtr<IFileSourceFilter> file;
        if (FAILED(filter.As(&file)))
            continue;
        LPOLESTR name = nullptr;
        std::wstring text;
        if (SUCCEEDED(file->GetCurFile(&name, nullptr)) && name)
            text = name;
        // The name was allocated by the source filter and is copied into text before it is freed.
        // The call accepts null, so a failed GetCurFile needs no branch of its own.
        CoTaskMemFree(name);
        if (!text.empty()) {
            *source = filter;
            return text;
        }
    }
    return {};
}

} // namespace

// Decides from the auto-load options whether subtitles are wanted for the graph, and loads the
// files by passing the playing file's name to SetMediaFileName. Returns true when a load
// succeeded, when the source offers subtitle streams, or whenever mode is 1. Mode 2 and above
// returns false before the graph is looked at.
bool CSubtitleOverlayFilter::AutoLoadSubtitles(IFilterGraph* graph)
{
    return GuardValue(false, [&] {
        int mode = 0;
        bool byName = false, always = false, sourceCheck = false;
        GetAutoLoadOptions(&mode, &byName, &always, &sourceCheck);
        if (mode >= 2)
            return false;
        bool found = false;
        // Mode 1 overrides the three options and settles the answer at once. The source check
        // below is then skipped because found is already true, but the files are still loaded.
        if (mode == 1) {
            byName = always = sourceCheck = true;
            found = true;
        }
        ComPtr<IBaseFilter> source;
        std::wstring name = MediaFileOfGraph(graph, &source);
        // The source that plays the file is the one whose streams may carry
        // subtitles, whichever splitter it is.
        if (!found && sourceCheck && source)
            found = OffersSubtitleStreams(source.Get());
        // byName alone loads only for names that are not network names, while always loads for
        // either kind. A network name with byName set and always clear therefore gets no file
        // search.
        if ((byName || always) && (always || !IsNetworkName(name))) {
            // Read before the load, which passes through SelectStream and the settings. A hide
            // that was on is written back afterwards, so loading a new file does not itself turn
            // the subtitles on.
            bool hide = Values().hide;
            if (!name.empty()) {
                // S_FALSE counts as success here although SetMediaFileName loads nothing in that
                // case; only a failure code leaves found as it was.
                HRESULT hr = SetMediaFileName(name.c_str());
                found |= hr == S_OK || hr == S_FALSE;
            }
            if (hide) {
                CLockScope lock(CSubtitleOverlaySettings::m_lock);
                m_values.hide = true;
            }
        }
        return found;
    });
}

// Opens one file as a provider for one track and returns null when no loader gets a stream out of
// it. The provider is given that track's lock as its owner lock, so an object made for track 0
// must not be put in track 1's list. companion, which may be null, receives the second file read
// along with this one and stays untouched for definition files.
ComPtr<ISubtitleStreamInfo> CSubtitleOverlayFilter::LoadFileForTrack(int track, const std::wstring& path,
                                                                     std::wstring* companion)
{
    CRITICAL_SECTION* lock = &m_trackLocks[track];
    // Tried in this order: a DVD index names its set unambiguously, while
    // the styled-text loader accepts nearly any text. Each format is tried
    // only on its own extension, so that no file is taken for another kind.
    if (HasExtension(path, kDvdIndexSuffix)) {
        ComPtr<CDvdSubtitleFile> dvd(new CDvdSubtitleFile(lock));
        if (dvd->Open(path) && dvd->CountStreams() > 0) {
            // The 4 is the length of ".idx", already checked above: "film.idx" has 8 characters,
            // the first 4 are kept, and the companion becomes "film.sub".
            if (companion)
                *companion = path.substr(0, path.size() - 4) + kDvdPackSuffix;
            return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(dvd.Get()));
        }
    }
    if (HasExtension(path, kDefinitionSuffix)) {
        ComPtr<CDefinitionTextStream> definition(new CDefinitionTextStream(lock));
        if (definition->OpenFile(path, kFileProviderTitle) && definition->CountStreams() > 0)
            return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(definition.Get()));
    }
    ComPtr<CStyledTextStream> text(new CStyledTextStream(lock));
    bool loaded = false;
    {
        // The loader is passed the bare stream object, so its owner lock is taken here for the
        // length of the load and dropped before the streams are counted.
        CLockScope hold(*lock);
        loaded = LoadFile(*text.Get(), path, DEFAULT_CHARSET, kFileProviderTitle);
    }
    if (loaded && text->CountStreams() > 0) {
        if (companion)
            *companion = path + kCompanionStyleSuffix;
        return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(text.Get()));
    }
    return nullptr;
}

// Rebuilds both track lists from the stored media file name and the extra pins, then selects the
// preferred stream. The name must be in the settings before the call, as SetMediaFileName sees to.
// Returns whether the first track has any provider, so a connected subtitle pin makes it true even
// when no file was found.
bool CSubtitleOverlayFilter::LoadSubtitleFiles()
{
    return GuardValue(false, [&] {
        const std::wstring media = Values().mediaFileName;
        CLockScope filterLock(m_filterLock);
        std::vector<std::wstring> found;
        if (!media.empty())
            FindSubtitleFiles(media, kSubtitleFolders, found);
        // The new lists are built aside and swapped in together. After the swap these locals hold
        // the old streams, which are released when the lambda ends: after the new selection,
        // without the track locks but with the filter lock still held.
        StreamList lists[2];
        std::vector<std::wstring> watched;
        auto isWatched = [&](const std::wstring& path) {
            return std::any_of(watched.begin(), watched.end(),
                               [&](const std::wstring& w) { return CompareFileNamesNoCase(w, path) == 0; });
        };
        for (const std::wstring& path : found) {
            // A companion of a file loaded before is read through that file.
            if (isWatched(path))
                continue;
            std::wstring companion;
            // Each file is opened twice, once for each track, because a provider works under a
            // single track's lock and keeps its own active stream. Only the first load records the
            // file and its companion: once "film.idx" is loaded, a later "film.sub" is skipped by
            // isWatched.
            if (ComPtr<ISubtitleStreamInfo> first = LoadFileForTrack(0, path, &companion)) {
                lists[0].push_back(first);
                watched.push_back(path);
                watched.push_back(companion);
            }
            if (ComPtr<ISubtitleStreamInfo> second = LoadFileForTrack(1, path, nullptr))
                lists[1].push_back(second);
        }
        // Pin streams follow the files in both lists, so the files' streams have the lowest stream
        // numbers after a load.
        for (COverlaySubtitlePin* pin : m_extraPins) {
            // Each track gets the pin's stream object made for it, which
            // renders under that track's lock.
            ComPtr<ISubtitleStreamInfo> first, second;
            // The getters hand over a counted reference. Attach takes it without adding another; a
            // plain assignment would leak one reference on each load.
            first.Attach(pin->GetFirstStream());
            second.Attach(pin->GetSecondStream());
            if (first)
                lists[0].push_back(first);
            if (second)
                lists[1].push_back(second);
        }
        {
            // Both track locks are held across the swap, first before second, so neither list is
            // seen with the other still old.
            CLockScope firstLock(m_trackLocks[0]);
            CLockScope secondLock(m_trackLocks[1]);
            // The old providers are released after the swap, outside nothing
            // that they might need.
            m_trackLists[0].swap(lists[0]);
            m_trackLists[1].swap(lists[1]);
            m_watchedFiles = std::move(watched);
        }
        // GetStreamCount takes the filter lock again, which a critical section allows on the same
        // thread. Streams are counted rather than providers, because a provider may report none.
        int count = 0;
        GetStreamCount(&count);
        if (count >= 1) {
            SelectStream(PreferredStreamIndex());
        } else {
            // Nothing to show: the queues must not go on drawing the
            // subtitles of the file that was playing before.
            for (int track = 0; track < 2; ++track)
                ApplyTrackStream(track, nullptr, false);
        }
        if (m_watcher)
            m_watcher->Wake();
        return !m_trackLists[0].empty();
    });
}

// Turns a track-wide stream number into a provider and the number within it, by taking off each
// provider's count in turn. With counts 2 and 3, number 3 skips the first provider and gives the
// second with local 1; number 5 gives null. The result carries no reference, so the caller must
// hold the filter lock while using it. local is written only on success.
ISubtitleStreamInfo* CSubtitleOverlayFilter::LocateStream(int track, int n, int* local)
{
    if (n < 0)
        return nullptr;
    for (const ComPtr<ISubtitleStreamInfo>& stream : m_trackLists[track]) {
        // A negative count is taken as zero; subtracting it would raise n and shift the providers
        // that follow.
        int count = std::max(stream->CountStreams(), 0);
        if (n < count) {
            *local = n;
            return stream.Get();
        }
        n -= count;
    }
    return nullptr;
}

// Makes the stream numbered in the settings the one the track draws. When subtitles are hidden or
// the number matches no stream, null goes on to ApplyTrackStream, which clears the track. The
// filter lock is held throughout, so the located pointer stays in the list until it has been
// applied.
void CSubtitleOverlayFilter::SelectTrackStream(int track, bool applyStyle)
{
    CLockScope filterLock(m_filterLock);
    InvalidateSubtitles(-1, nullptr);
    OverlaySettingsValues values = Values();
    int index = track == 0 ? values.firstTrackStream : values.secondTrackStream;
    int local = 0;
    ISubtitleStreamInfo* stream = values.hide ? nullptr : LocateStream(track, index, &local);
    if (stream) {
        // The active stream is changed under the track's lock, the provider's owner lock, and the
        // lock is released before ApplyTrackStream takes it again for its own steps.
        CLockScope trackLock(m_trackLocks[track]);
        stream->SetActiveStream(local);
    }
    ApplyTrackStream(track, stream, applyStyle);
}

// Brings the settings' style and placement into a provider. The class id decides which concrete
// type the interface pointer is cast to, so a class added here must report an id that no other
// class shares. Providers of other classes are left alone.
void CSubtitleOverlayFilter::ApplyStyleTo(int track, ISubtitleStreamInfo* stream, bool applyStyle)
{
    CLSID clsid{};
    if (FAILED(stream->GetClassID(&clsid)))
        return;
    // The settings are copied before the track lock is taken, so the changes below work on one
    // consistent set of values.
    OverlaySettingsValues values = Values();
    CLockScope trackLock(m_trackLocks[track]);
    const bool dvdFile = IsEqualGUID(clsid, CLSID_DvdSubtitleFile);
    if (dvdFile || IsEqualGUID(clsid, CLSID_DvdSubtitleStream)) {
        if (!applyStyle)
            return;
        DvdSubtitleSettings& dvd = dvdFile ? static_cast<CDvdSubtitleFile*>(stream)->Settings()
                                           : static_cast<CDvdSubtitleStream*>(stream)->Settings();
        dvd.SetForcedPlacement(values.placementOverride, values.horizontalPercent, values.verticalPercent);
        dvd.forcedOnly = values.renderFlags[1];
    } else if (IsEqualGUID(clsid, CLSID_StyledTextStream)) {
        auto* text = static_cast<CStyledTextStream*>(stream);
        // A default style that came with the file is replaced only when applyStyle asks for it.
        // One that was synthesized has nothing of the file's to lose and is replaced on each
        // selection.
        if (applyStyle || text->defaultStyleSynthesized) {
            StyleRecord style = values.defaultStyle;
            if (values.placementOverride) {
                const int width = text->playResX, height = text->playResY;
                // The sum of the side margins is kept, so the text area keeps its width and only
                // its centre moves. With width 640, margins 20 and 20 and 25 percent: left is 160
                // - 300 = -140 and right is 40 + 140 = 180. The area is still 600 wide and is
                // centred on 160, a quarter of 640. A negative margin is therefore normal here.
                const LONG sum = style.margins.left + style.margins.right;
                style.alignment = 2;
                // The vertical percentage is measured from the top and the margin from the bottom:
                // height 480 at 90 percent gives 480 - 432 = 48.
                style.margins.bottom = height - MulDiv(height, values.verticalPercent, 100);
                style.margins.top = style.margins.bottom;
                style.margins.left = MulDiv(width, values.horizontalPercent, 100) - (width - sum) / 2;
                style.margins.right = sum - style.margins.left;
            }
            text->OverwriteDefaultStyle(style);
        }
        // Needed even when the style was left alone, since every selection of a styled-text stream
        // goes through here and must not reuse earlier layouts.
        text->ResetLayoutCache();
    }
}

// Puts a stream, or null for nothing, in place as what the track shows. It styles the stream,
// records its number, and replaces the current stream and the provider, each under the lock that
// guards it. SelectTrackProviders comes last because it must see the new provider.
void CSubtitleOverlayFilter::ApplyTrackStream(int track, ISubtitleStreamInfo* stream, bool applyStyle)
{
    CLockScope filterLock(m_filterLock);
    ComPtr<ISubtitleProvider> provider;
    if (stream) {
        ApplyStyleTo(track, stream, applyStyle);
        if (!applyStyle) {
            // Converts back from provider and local number to the track-wide number, the reverse
            // of LocateStream. Behind providers with 2 and 1 streams, active stream 0 is stored as
            // 3. Negative counts must be treated as LocateStream treats them, or the stored number
            // would find another stream.
            int before = 0;
            for (const ComPtr<ISubtitleStreamInfo>& s : m_trackLists[track]) {
                if (s.Get() == stream)
                    break;
                before += std::max(s->CountStreams(), 0);
            }
            CLockScope settingsLock(CSubtitleOverlaySettings::m_lock);
            (track == 0 ? m_values.firstTrackStream : m_values.secondTrackStream) =
                before + stream->GetActiveStream();
        }
        stream->QueryInterface(IID_ISubtitleProvider, reinterpret_cast<void**>(provider.GetAddressOf()));
    }
    {
        // InvalidateSubtitles reads the current streams under the queue lock alone, so they are
        // written under it too. The block ends before the track lock is taken, because the queue
        // lock is innermost and no other lock may be taken inside it.
        CLockScope queueLock(m_queueLock);
        m_currentStreams[track] = stream;
    }
    {
        // The slot is a plain pointer whose reference is counted by hand: one is added for the new
        // provider and the old one's is given up. A null provider, from a null stream or a failed
        // query, empties the slot.
        CLockScope trackLock(m_trackLocks[track]);
        if (provider)
            provider->AddRef();
        if (m_providers[track])
            m_providers[track]->Release();
        m_providers[track] = provider.Get();
    }
    SelectTrackProviders();
}

// Drops pictures made from timeRt on in the queues that show stream; a null stream means both
// tracks, and callers here pass -1 to drop everything. A stream that neither track shows has no
// effect.
void CSubtitleOverlayFilter::InvalidateSubtitles(int64_t timeRt, ISubtitleStreamInfo* stream)
{
    GuardHResult([&] {
        ComPtr<IPictureQueue> queues[2][2];
        {
            // Only the references are copied under the queue lock. The queues are called after it
            // is released, and the copies keep them alive if they are replaced meanwhile.
            CLockScope lock(m_queueLock);
            for (int track = 0; track < 2; ++track)
                if (!stream || m_currentStreams[track] == stream) {
                    queues[track][0] = m_queues[track];
                    queues[track][1] = m_standIns[track];
                }
        }
        for (int track = 0; track < 2; ++track) {
            if (!queues[track][0])
                continue;
            for (const ComPtr<IPictureQueue>& queue : queues[track])
                if (queue)
                    queue->Invalidate(timeRt);
            m_catchingUp[track] = true;
        }
        return S_OK;
    });
}

void CSubtitleOverlayFilter::EnsureSpareSubtitlePin()
{
    for (COverlaySubtitlePin* pin : m_extraPins)
        if (!pin->IsConnected())
            return;
    HRESULT made = S_OK;
    // The pin's index is the list's size before the insertion, so with two pins present the new
    // one gets index 2 and an id ending in 3.
    m_extraPins.push_back(new COverlaySubtitlePin(this, &m_filterLock, &m_trackLocks[0], &m_trackLocks[1],
                                                  static_cast<int>(m_extraPins.size()), &made));
    // Enumerators of the filter's pins notice the new one and start over.
    IncrementPinVersion();
}

// Adds a pin's stream to the end of the track's list, leaving existing stream numbers and the
// current selection as they are. A stream already listed is not added twice, as that would count
// its streams double.
void CSubtitleOverlayFilter::AddTrackStream(int track, ISubtitleStreamInfo* stream)
{
    GuardHResult([&] {
        CLockScope filterLock(m_filterLock);
        {
            // The lists are changed only with both the filter lock and the track's lock held, so
            // holding either one is enough to read them.
            CLockScope trackLock(m_trackLocks[track]);
            StreamList& list = m_trackLists[track];
            if (std::none_of(list.begin(), list.end(), [&](const auto& s) { return s.Get() == stream; }))
                list.push_back(stream);
        }
        EnsureSpareSubtitlePin();
        return S_OK;
    });
}

// Takes a stream out of the track's list. Whether it was on screen is asked first, and the new
// selection is made after the removal, so that LocateStream cannot return the same stream again.
// The stored number then names whichever stream moved into that place, or none, which clears the
// track.
void CSubtitleOverlayFilter::RemoveTrackStream(int track, ISubtitleStreamInfo* stream)
{
    GuardHResult([&] {
        CLockScope filterLock(m_filterLock);
        bool wasShown = false;
        {
            CLockScope queueLock(m_queueLock);
            wasShown = m_currentStreams[track] == stream;
        }
        {
            CLockScope trackLock(m_trackLocks[track]);
            StreamList& list = m_trackLists[track];
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& s) { return s.Get() == stream; }),
                       list.end());
        }
        // A disconnected pin's subtitles must leave the screen with it.
        if (wasShown)
            SelectTrackStream(track, false);
        return S_OK;
    });
}

// Returns a copy with its own references, so the caller can go through it without the filter lock
// while pins come and go. A track other than 0 or 1 gives an empty list.
CSubtitleOverlayFilter::StreamList CSubtitleOverlayFilter::TrackStreams(int track)
{
    CLockScope lock(m_filterLock);
    return track == 0 || track == 1 ? m_trackLists[track] : StreamList{};
}

// The reference is taken under the track lock, the one ApplyTrackStream releases the old provider
// under, so the pointer cannot die between being read and being counted.
ComPtr<ISubtitleProvider> CSubtitleOverlayFilter::SelectedProvider(int track)
{
    if (track != 0 && track != 1)
        return nullptr;
    CLockScope lock(m_filterLock);
    CLockScope trackLock(m_trackLocks[track]);
    return m_providers[track];
}

std::vector<std::wstring> CSubtitleOverlayFilter::WatchedFiles()
{
    CLockScope lock(m_filterLock);
    return m_watchedFiles;
}

bool CSubtitleOverlayFilter::IsWatchPausedNow()
{
    bool paused = false;
    IsWatchPaused(&paused);
    return paused;
}

// Repeats the whole search rather than reopening the listed files, so files that have appeared or
// vanished since are taken into account and the preferred stream is chosen anew.
void CSubtitleOverlayFilter::ReloadWatchedFiles() { LoadSubtitleFiles(); }

// --- Settings that load or select ----------------------------------------

STDMETHODIMP CSubtitleOverlayFilter::SetMediaFileName(const WCHAR* name)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetMediaFileName(name);
        // The base call has to store the name first, because LoadSubtitleFiles reads it from the
        // settings. Only S_OK leads to a load; other results go back to the caller as they are. If
        // the load leaves the first track empty, the name is cleared again and the call fails.
        if (hr == S_OK && !LoadSubtitleFiles()) {
            CLockScope lock(CSubtitleOverlaySettings::m_lock);
            m_values.mediaFileName.clear();
            return E_FAIL;
        }
        return hr;
    });
}

// Only the first track's list is counted, so these numbers are the ones DescribeFirstTrackStream
// accepts.
STDMETHODIMP CSubtitleOverlayFilter::GetStreamCount(int* count)
{
    return GuardHResult([&]() -> HRESULT {
        if (!count)
            return E_POINTER;
        CLockScope lock(m_filterLock);
        int total = 0;
        for (const ComPtr<ISubtitleStreamInfo>& stream : m_trackLists[0])
            total += std::max(stream->CountStreams(), 0);
        *count = total;
        return S_OK;
    });
}

// Shared by the two name queries. The output is set to null before anything can fail, so a caller
// may free it in either case. Success codes other than S_OK are folded into S_OK.
HRESULT CSubtitleOverlayFilter::DescribeFirstTrackStream(int n, WCHAR** text, bool source)
{
    return GuardHResult([&]() -> HRESULT {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        CLockScope lock(m_filterLock);
        int local = 0;
        ISubtitleStreamInfo* stream = LocateStream(0, n, &local);
        if (!stream)
            return E_INVALIDARG;
        HRESULT hr = source ? stream->DescribeStreamSource(local, text, nullptr)
                            : stream->DescribeStream(local, text, nullptr);
        return FAILED(hr) ? hr : S_OK;
    });
}

// The stream's own name ("English", a language tag of the file name): what
// the preferred-stream choice compares with its names.
STDMETHODIMP CSubtitleOverlayFilter::GetStreamDisplayName(int n, WCHAR** name)
{
    return DescribeFirstTrackStream(n, name, false);
}

// Where the stream comes from (the file's path).
STDMETHODIMP CSubtitleOverlayFilter::GetStreamName(int n, WCHAR** name)
{
    return DescribeFirstTrackStream(n, name, true);
}

STDMETHODIMP CSubtitleOverlayFilter::SelectStream(int n)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SelectStream(n);
        if (hr == S_OK) {
            // applyStyle is false, so files keep the default style they brought, and
            // ApplyTrackStream writes the stream numbers back to the settings.
            SelectTrackStream(0, false);
            SelectTrackStream(1, false);
        }
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::SetPlacementOverride(bool enabled, int horizontalPercent, int verticalPercent)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetPlacementOverride(enabled, horizontalPercent, verticalPercent);
        if (hr == S_OK) {
            // applyStyle is true here, so the new placement reaches DVD streams and replaces a
            // file's own default style. The stored stream numbers are not rewritten.
            SelectTrackStream(0, true);
            SelectTrackStream(1, true);
        }
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::SetTextFont(const void* font, int fontBytes, COLORREF color, bool border,
                                                 bool shadow)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetTextFont(font, fontBytes, color, border, shadow);
        if (hr == S_OK)
            InvalidateSubtitles(-1, nullptr);
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::SetStreamOption(int option)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetStreamOption(option);
        if (hr == S_OK)
            SelectTrackStream(0, true);
        return hr;
    });
}

} // namespace sl
