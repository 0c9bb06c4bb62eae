/*
 * Keeps two subtitle tracks, each with a list of streams, a selected number, settings and a lock,
 * and feeds the chosen streams to a video presenter. Files are loaded into both lists;
 * ApplyTrackStream turns a track's number into a stream, applies the settings and passes the
 * stream on as the presenter's provider. m_listLock guards the lists, the presenter pointer and
 * the tracks' state, and is held only briefly. Provider locks guard the streams' content and are
 * taken before m_listLock, never while holding it.
 */
#include "filters/controller/subtitle_controller.h"

#include "filters/controller/track_style_record.h"
#include "filters/passthrough/subtitle_passthrough_filter.h"
#include "filters/subtitle_overlay_filter.h"
#include "presenters/evr/evr_presenter.h"
#include "presenters/input_pin_hooks.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/wide_string.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>

namespace sl {

using Microsoft::WRL::ComPtr;

// Leaves what follows the last colon or backslash, less the temporary-file prefix if it has one:
// "C:\subs\film.srt" becomes "film.srt". Text ending in a separator becomes empty.
void TrimStreamPath(std::wstring& text)
{
    if (text.empty())
        return;
    const size_t cut = text.find_last_of(L":\\");
    std::wstring part = cut == std::wstring::npos ? text : text.substr(cut + 1);
    if (StartsWithNoCase(part, kMemoryLoadTempPrefix))
        part.erase(0, std::wcslen(kMemoryLoadTempPrefix));
    text = std::move(part);
}

CSubtitleController::CSubtitleController(HRESULT*) : CUnknown(nullptr)
{
    // The locks must exist before a stream is loaded, since the streams are built with a pointer
    // to their track's lock.
    InitializeCriticalSection(&m_listLock);
    for (Track& track : m_tracks)
        InitializeCriticalSection(&track.lock);
    // The second track starts hidden with nothing selected.
    m_tracks[1].selected = -1;
    m_tracks[1].hidden = true;
}

CSubtitleController::~CSubtitleController()
{
    // An exception leaving a destructor would end the process, so a failure here only cuts the
    // detaching short; the locks below are still deleted.
    try {
        // The renderer pin a presenter of ours hooked is put back before the
        // presenter goes.
        if (m_presenterMade)
            RemoveInputPinHooks();
        ReleasePresenter();
        // The filters stay in the graph: they must not call back into a
        // controller that no longer exists.
        DetachPassThroughFilters();
    } catch (...) {
    }
    for (Track& track : m_tracks) {
        // The streams point to this lock, so the list lets go of them before the lock is deleted.
        // ReleasePresenter has normally emptied the list already.
        track.streams.clear();
        DeleteCriticalSection(&track.lock);
    }
    DeleteCriticalSection(&m_listLock);
}

STDMETHODIMP CSubtitleController::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The frame-packing helper belongs to the presenter, which answers for
    // it itself.
    if (IsEqualIID(iid, IID_IFramePackingHelperSource)) {
        // The local reference keeps the presenter alive during the call. With no presenter the
        // request falls through to the base class.
        if (ComPtr<IOverlayPresenter> presenter = Presenter())
            return presenter->QueryInterface(iid, object);
    }
    if (IsEqualIID(iid, IID_ISubtitleTrackControl))
        return GetInterface(static_cast<ISubtitleTrackControl*>(this), object);
    if (IsEqualIID(iid, IID_ISubtitleStyleAccess))
        return GetInterface(static_cast<ISubtitleStyleAccess*>(this), object);
    if (IsEqualIID(iid, IID_ITrackModeControl))
        return GetInterface(static_cast<ITrackModeControl*>(this), object);
    if (IsEqualIID(iid, IID_ISubtitlePresenterHost))
        return GetInterface(static_cast<ISubtitlePresenterHost*>(this), object);
    if (IsEqualIID(iid, IID_IOverlayFilterFactory))
        return GetInterface(static_cast<IOverlayFilterFactory*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// --- Presenter and lists ------------------------------------------------------

void CSubtitleController::ReleasePresenter()
{
    // These locals take over the members' references, so the final releases run after m_listLock
    // is let go and cannot call back into the controller under it. They are destroyed in reverse
    // order: the streams first, the presenter last.
    ComPtr<IOverlayPresenter> presenter;
    ComPtr<CSubtitleOverlayFilter> overlay;
    std::array<StreamList, 2> dropped;
    {
        CLockScope lock(m_listLock);
        presenter.Swap(m_presenter);
        overlay.Swap(m_overlay);
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            dropped[i].swap(m_tracks[i].streams);
            m_tracks[i].current = nullptr;
        }
        m_graphLocks.reset();
    }
    // The providers' owner locks are ours: the presenter's queues must stop
    // waiting for them before the providers go.
    if (presenter)
        presenter->DetachProviderLocks();
    // With the graph streams gone, their table and filters are stale.
    ResetEmbeddedState();
    DetachPassThroughFilters();
}

void CSubtitleController::AttachPresenter(IOverlayPresenter* presenter)
{
    // This empties both tracks' lists as well, so streams have to be appended after the presenter
    // is attached, not before.
    ReleasePresenter();
    CLockScope lock(m_listLock);
    m_presenter = presenter;
}

void CSubtitleController::AppendTrackStream(int track, ISubtitleStreamInfo* stream,
                                            std::shared_ptr<CStreamLockPair> graphLocks)
{
    if (!IsTrack(track) || !stream)
        return;
    CLockScope lock(m_listLock);
    // A bad track number or a null stream was ignored above. The list takes its own reference to
    // the stream.
    m_tracks[static_cast<size_t>(track)].streams.emplace_back(stream);
    // One lock pair serves the graph streams of both tracks, its first lock for track 0 and its
    // second for track 1. A null argument, as passed for files, keeps the pair already set.
    if (graphLocks)
        m_graphLocks = std::move(graphLocks);
}

CRITICAL_SECTION* CSubtitleController::TrackLock(int track)
{
    return IsTrack(track) ? &m_tracks[static_cast<size_t>(track)].lock : nullptr;
}

// Returns a copy whose entries hold references, so callers can walk it and call into streams
// without m_listLock, even if the list changes meanwhile. The track must be 0 or 1; it is not
// checked here.
CSubtitleController::StreamList CSubtitleController::Streams(int track)
{
    CLockScope lock(m_listLock);
    return m_tracks[static_cast<size_t>(track)].streams;
}

bool CSubtitleController::IsEmpty(int track)
{
    CLockScope lock(m_listLock);
    return m_tracks[static_cast<size_t>(track)].streams.empty();
}

// How many numbers a stream object takes up in its track's numbering. An object with the flag
// option stands for all embedded streams and counts as m_embeddedCount; another counts its own
// streams, with a negative count taken as 0.
int CSubtitleController::Contribution(ISubtitleStreamInfo* stream)
{
    if (stream->GetFlagOption()) {
        CLockScope lock(m_listLock);
        return m_embeddedCount;
    }
    return std::max(0, stream->CountStreams());
}

// Turns a track-wide number into a stream object and a number within it. With objects contributing
// 2 and 3, n = 4 skips the first, leaving 2, and finds local stream 2 of the second. When n is
// negative or past the end, the outputs are left untouched.
bool CSubtitleController::LocateStream(int track, int n, ComPtr<ISubtitleStreamInfo>& stream, int& local)
{
    if (n < 0)
        return false;
    for (const ComPtr<ISubtitleStreamInfo>& s : Streams(track)) {
        const int count = Contribution(s.Get());
        if (n < count) {
            stream = s;
            local = n;
            return true;
        }
        n -= count;
    }
    return false;
}

bool CSubtitleController::FindStreamByName(const std::wstring& path)
{
    // Numbered as GetStreamCount numbers them, so stream n is the same
    // stream in both.
    for (const ComPtr<ISubtitleStreamInfo>& s : Streams(0)) {
        const int count = Contribution(s.Get());
        for (int local = 0; local < count; ++local) {
            LPWSTR name = nullptr;
            if (FAILED(s->DescribeStream(local, &name, nullptr)))
                continue;
            const bool same = name && path == name;
            // DescribeStream hands over the name's memory, so it is freed before either way out of
            // the loop.
            CoTaskMemFree(name);
            if (same)
                return true;
        }
    }
    return false;
}

// --- Loading files ------------------------------------------------------------

ComPtr<ISubtitleStreamInfo> CSubtitleController::LoadFileForTrack(int track, const std::wstring& path)
{
    // Tries styled text first, then a DVD index if the extension matches, then definition text;
    // the first reader that yields at least one stream wins, and null means none did. The lock is
    // dereferenced unchecked, so track must be 0 or 1.
    CRITICAL_SECTION* lock = TrackLock(track);
    {
        ComPtr<CStyledTextStream> text(new CStyledTextStream(lock));
        bool loaded = false;
        {
            CLockScope hold(*lock);
            // The lock covers only the parsing and is released before the streams are counted.
            loaded = LoadFile(*text.Get(), path, 1, L"");
        }
        if (loaded && text->CountStreams() > 0)
            return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(text.Get()));
    }
    if (ToLower(PathFindExtensionW(path.c_str())) == kDvdIndexExtension) {
        ComPtr<CDvdSubtitleFile> dvd(new CDvdSubtitleFile(lock));
        if (dvd->Open(path) && dvd->CountStreams() > 0)
            return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(dvd.Get()));
    }
    {
        ComPtr<CDefinitionTextStream> definition(new CDefinitionTextStream(lock));
        bool loaded = false;
        {
            CLockScope hold(*lock);
            loaded = definition->OpenFile(path, L"");
        }
        if (loaded && definition->CountStreams() > 0)
            return ComPtr<ISubtitleStreamInfo>(static_cast<ISubtitleStreamInfo*>(definition.Get()));
    }
    return nullptr;
}

// The file is read once per track because a stream object is tied to one track's lock and has one
// active stream. The result speaks for the first track alone: a file that loads only into the
// second gives false, though it stays listed there.
bool CSubtitleController::LoadFileIntoTracks(const std::wstring& path)
{
    bool keptFirst = false;
    for (int track = 0; track < 2; ++track) {
        ComPtr<ISubtitleStreamInfo> stream = LoadFileForTrack(track, path);
        if (!stream)
            continue;
        keptFirst |= track == 0;
        AppendTrackStream(track, stream.Get(), nullptr);
    }
    return keptFirst;
}

// --- Applying a track -----------------------------------------------------------

void CSubtitleController::GiveProvider(int track, ISubtitleStreamInfo* stream)
{
    // The pointer is copied under m_listLock and used after it is released, so the presenter is
    // not called with that lock held.
    ComPtr<IOverlayPresenter> presenter;
    {
        CLockScope lock(m_listLock);
        presenter = m_presenter;
    }
    if (!presenter)
        return;
    // Without a stream, or with one that offers no ISubtitleProvider, this stays null, and the
    // presenter is given a null provider for the track.
    ComPtr<ISubtitleProvider> provider;
    if (stream)
        stream->QueryInterface(IID_ISubtitleProvider, reinterpret_cast<void**>(provider.GetAddressOf()));
    if (track == 0)
        presenter->SetSubtitleProvider(provider.Get());
    else
        presenter->SetSecondarySubtitleProvider(provider.Get());
}

// The caller holds the stream's provider lock, as the stream's style and placement are changed
// here. With settingsChanged set, the track's selected number is left alone; otherwise it is
// worked out again from the stream's place in the list.
void CSubtitleController::ApplyTrackSettings(int track, ISubtitleStreamInfo* stream, bool settingsChanged)
{
    Track& t = m_tracks[static_cast<size_t>(track)];
    if (stream) {
        RenderSettings settings;
        {
            CLockScope lock(m_listLock);
            settings = t.settings;
        }
        CLSID clsid{};
        stream->GetClassID(&clsid);
        // The class id is what makes the static_casts below valid: each id must belong to exactly
        // the class it is cast to.
        if (IsEqualGUID(clsid, CLSID_DvdSubtitleFile) || IsEqualGUID(clsid, CLSID_DvdSubtitleStream)) {
            if (settingsChanged) {
                DvdSubtitleSettings& dvd = IsEqualGUID(clsid, CLSID_DvdSubtitleFile)
                                               ? static_cast<CDvdSubtitleFile*>(stream)->Settings()
                                               : static_cast<CDvdSubtitleStream*>(stream)->Settings();
                dvd.SetForcedPlacement(settings.placementOverride != 0, settings.horizontalPercent,
                                       settings.verticalPercent);
            }
        } else if (IsEqualGUID(clsid, CLSID_StyledTextStream)) {
            auto* text = static_cast<CStyledTextStream*>(stream);
            text->OverwriteDefaultStyle(ToStyleRecord(settings.style));
            // Layouts made with the earlier default style would otherwise stay in use.
            text->ResetLayoutCache();
        }
    }
    int32_t selected = -1;
    if (!settingsChanged && stream) {
        int before = 0;
        for (const ComPtr<ISubtitleStreamInfo>& s : Streams(track)) {
            if (s.Get() == stream) {
                // The track-wide number is the streams counted before this object plus its active
                // one: after an object with 2 streams, active stream 1 becomes number 3. A stream
                // missing from the list leaves -1.
                selected = before + stream->GetActiveStream();
                break;
            }
            before += Contribution(s.Get());
        }
    }
    CLockScope lock(m_listLock);
    if (!settingsChanged)
        t.selected = selected;
    t.current = stream;
}

// Does nothing without a presenter. A selected number that is negative or past the end finds no
// stream, so the presenter gets a null provider and the hidden flag stays as it was.
void CSubtitleController::ApplyTrackStream(int track, bool settingsChanged)
{
    if (!HasPresenter())
        return;
    Track& t = m_tracks[static_cast<size_t>(track)];
    int n = 0;
    {
        CLockScope lock(m_listLock);
        n = t.selected;
    }
    ComPtr<ISubtitleStreamInfo> chosen;
    for (const ComPtr<ISubtitleStreamInfo>& s : Streams(track)) {
        if (n < 0)
            break;
        const bool fromGraph = s->GetFlagOption();
        const int count = Contribution(s.Get());
        if (n >= count) {
            n -= count;
            continue;
        }
        CRITICAL_SECTION* providerLock = &t.lock;
        // Declared outside the locked block below, so this reference keeps the shared pair alive
        // until its lock has been released, even if ReleasePresenter resets m_graphLocks
        // meanwhile.
        std::shared_ptr<CStreamLockPair> graphLocks;
        if (fromGraph) {
            CLockScope lock(m_listLock);
            graphLocks = m_graphLocks;
        }
        if (graphLocks)
            providerLock = track == 0 ? &graphLocks->first : &graphLocks->second;
        {
            CLockScope hold(*providerLock);
            // A graph stream object has one stream: the demultiplexer
            // switches between its streams itself.
            s->SetActiveStream(fromGraph ? 0 : n);
            ApplyTrackSettings(track, s.Get(), settingsChanged);
        }
        {
            CLockScope lock(m_listLock);
            // Applying a stream also shows the track; callers that want it to stay hidden go
            // through ReapplyKeepingHidden.
            t.hidden = false;
        }
        chosen = s;
        break;
    }
    // The presenter is called with no provider lock held: its queues take
    // those locks inside the presenter's own.
    GiveProvider(track, chosen.Get());
}

void CSubtitleController::ReapplyKeepingHidden(int track, bool settingsChanged)
{
    // Read before ApplyTrackStream, which clears the flag when it finds a stream.
    bool hidden = false;
    {
        CLockScope lock(m_listLock);
        hidden = m_tracks[static_cast<size_t>(track)].hidden;
    }
    ApplyTrackStream(track, settingsChanged);
    if (hidden)
        SetTrackHidden(track, true);
}

// Only stores the four margins in the track's settings. A styled text stream picks them up when
// ApplyTrackSettings next runs for it, so a caller wanting them shown at once has to apply the
// track again.
void CSubtitleController::SetMargins(int track, const RECT& margins)
{
    CLockScope lock(m_listLock);
    RenderStyle& style = m_tracks[static_cast<size_t>(track)].settings.style;
    style.marginLeft = margins.left;
    style.marginTop = margins.top;
    style.marginRight = margins.right;
    style.marginBottom = margins.bottom;
}

void CSubtitleController::ReplaceTrackStream(int track, ISubtitleStreamInfo* newStream,
                                             ISubtitleStreamInfo* oldStream)
{
    if (!newStream || !oldStream)
        return;
    // Copied before the new stream enters the list, so that Contribution counts it as it counted
    // the old one and the numbers of later streams do not shift.
    newStream->SetFlagOption(oldStream->GetFlagOption());
    bool apply = false;
    {
        CLockScope lock(m_listLock);
        Track& t = m_tracks[static_cast<size_t>(track)];
        // Replacing the entry in place keeps the order, and with it the meaning of the selected
        // number. If the old stream is no longer listed, nothing is applied.
        auto it = std::find_if(t.streams.begin(), t.streams.end(),
                               [&](const ComPtr<ISubtitleStreamInfo>& s) { return s.Get() == oldStream; });
        if (it == t.streams.end())
            return;
        *it = newStream;
        if (t.current == oldStream)
            t.current = nullptr;
        const int other = 1 - track;
        // When the other track owns the embedded selection and this one is hidden, the new stream
        // is only listed; applying it would clear the hidden flag.
        apply = !(m_embeddedSelectionOwner == other && t.hidden);
    }
    // Runs after m_listLock is released, because ApplyTrackStream takes a provider lock and calls
    // the presenter.
    if (apply)
        ApplyTrackStream(track, false);
}

void CSubtitleController::ReplaceFirstTrackStream(ISubtitleStreamInfo* newStream,
                                                  ISubtitleStreamInfo* oldStream)
{
    // Exceptions stop here and the caller is not told. The list may already hold the new stream if
    // applying it was what failed.
    try {
        ReplaceTrackStream(0, newStream, oldStream);
    } catch (...) {
    }
}

void CSubtitleController::ReplaceSecondTrackStream(ISubtitleStreamInfo* newStream,
                                                   ISubtitleStreamInfo* oldStream)
{
    try {
        ReplaceTrackStream(1, newStream, oldStream);
    } catch (...) {
    }
}

} // namespace sl
