// The controller's interface operations: track control, style exchange and
// the track mode.
#include "filters/controller/subtitle_controller.h"

#include "filters/controller/track_style_record.h"
#include "filters/subtitle_overlay_filter.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <cstring>
#include <cwchar>

namespace sl {

using Microsoft::WRL::ComPtr;

namespace {

// Margins a layout or position change gives the style (play-resolution
// pixels).
constexpr int32_t kResetMargin = 20;

// A provider's string (CoTaskMem, taken over) as a new BSTR in *out.
HRESULT ToBstr(LPWSTR text, BSTR* out)
{
    *out = SysAllocString(text ? text : L"");
    // The source is freed before the result is checked, so it is released whether or not the BSTR
    // could be made; SysAllocString has copied it by then. Freeing null does nothing.
    CoTaskMemFree(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A settings text of the overlay filter as a new BSTR in *out.
HRESULT ForwardText(HRESULT (STDMETHODCALLTYPE ISubtitleOverlaySettings::*get)(int, WCHAR**),
                    ISubtitleOverlaySettings& overlay, int n, BSTR* out)
{
    // Checked before the filter is asked for anything, so a null out never costs an allocated text
    // that would then have nowhere to go.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    WCHAR* text = nullptr;
    HRESULT hr = (overlay.*get)(n, &text);
    // A getter may have set the text and still failed, so it is freed here too. *out is already
    // null, which leaves the caller nothing to release.
    if (FAILED(hr)) {
        CoTaskMemFree(text);
        return hr;
    }
    return ToBstr(text, out);
}

} // namespace

HRESULT CSubtitleController::LoadSubtitleFile(const wchar_t* path)
{
    return GuardHResult([&]() -> HRESULT {
        if (!path)
            return E_POINTER;
        // With an overlay filter, the filter loads the files itself.
        if (!HasPresenter() || Overlay() || FindStreamByName(path))
            return E_FAIL;
        // The path must not match a stream that is already listed: FindStreamByName turns a second
        // load of the same name into E_FAIL before this call is reached.
        return LoadFileIntoTracks(path) ? S_OK : E_FAIL;
    });
}

HRESULT CSubtitleController::GetMediaFileName(BSTR* out)
{
    return GuardHResult([&]() -> HRESULT {
        // Only an overlay filter knows the media file; the controller
        // without one has none.
        if (!out)
            return E_FAIL;
        *out = nullptr;
        // The local ComPtr holds its own reference, so the filter stays alive for the whole call
        // even if the controller lets go of it meanwhile.
        ComPtr<CSubtitleOverlayFilter> overlay = Overlay();
        if (!overlay)
            return E_FAIL;
        WCHAR name[kMediaFileNameChars] = {};
        HRESULT hr = overlay->GetMediaFileName(name);
        if (FAILED(hr))
            return hr;
        *out = SysAllocString(name);
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

int CSubtitleController::GetStreamCount()
{
    return GuardValue(0, [&] {
        int count = 0;
        // With an overlay filter its own count is the answer and the track lists are not read. The
        // HRESULT is not looked at, so count starts at 0 for a call that leaves it unset.
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay()) {
            overlay->GetStreamCount(&count);
            return count;
        }
        // One stream object can stand for several entries, so the contributions are summed instead
        // of counting the objects: two objects contributing 2 and 3 give 5. The index n of the
        // other methods is resolved by LocateStream into an object and a local index inside it.
        for (const ComPtr<ISubtitleStreamInfo>& s : Streams(0))
            count += Contribution(s.Get());
        return count;
    });
}

// Returns the recorded language of an embedded stream. 0 covers the remaining cases: no such
// stream, a stream without the flag option, or an index outside the recorded table.
int CSubtitleController::GetStreamId(int n)
{
    return GuardValue(0, [&]() -> int {
        ComPtr<ISubtitleStreamInfo> stream;
        int local = 0;
        // Only graph streams have a recorded language; the table holds at
        // most the embedded count.
        if (!LocateStream(0, n, stream, local) || !stream->GetFlagOption())
            return 0;
        // The bounds test and the table read share one lock, so the embedded count cannot change
        // between them.
        CLockScope lock(m_listLock);
        if (local >= m_embeddedCount || local >= kMaxEmbeddedStreams)
            return 0;
        return static_cast<int>(m_embedded[local].language);
    });
}

// Common start of the two text getters. Null out is E_POINTER and an n that belongs to no stream
// is E_INVALIDARG; on success, stream and local say which object to ask and for which of its
// entries.
HRESULT CSubtitleController::LocateTextStream(int n, BSTR* out, ComPtr<ISubtitleStreamInfo>& stream,
                                              int& local)
{
    if (!out)
        return E_POINTER;
    // The caller's string is set even when there is none to give.
    *out = nullptr;
    return LocateStream(0, n, stream, local) ? S_OK : E_INVALIDARG;
}

// With an overlay filter, n goes to the filter unchanged. Otherwise the text comes from the stream
// object's description, and streams with the flag option set are refused, with *out already null.
HRESULT CSubtitleController::GetStreamInfoText(int n, BSTR* out)
{
    return GuardHResult([&]() -> HRESULT {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return ForwardText(&ISubtitleOverlaySettings::GetStreamName, *overlay.Get(), n, out);
        ComPtr<ISubtitleStreamInfo> stream;
        int local = 0;
        HRESULT found = LocateTextStream(n, out, stream, local);
        if (FAILED(found))
            return found;
        if (stream->GetFlagOption())
            return E_FAIL;
        LPWSTR name = nullptr;
        HRESULT hr = stream->DescribeStream(local, &name, nullptr);
        // On failure the name is freed here; on success ToBstr takes it over, so it must not be
        // freed again after that call.
        if (FAILED(hr)) {
            CoTaskMemFree(name);
            return hr;
        }
        return ToBstr(name, out);
    });
}

// Differs from GetStreamInfoText in that it also serves streams with the flag option set, taking
// their names from the embedded table, and in that the text passes through TrimStreamPath before
// it is returned.
HRESULT CSubtitleController::GetStreamDisplayName(int n, BSTR* out)
{
    return GuardHResult([&]() -> HRESULT {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return ForwardText(&ISubtitleOverlaySettings::GetStreamDisplayName, *overlay.Get(), n, out);
        ComPtr<ISubtitleStreamInfo> stream;
        int local = 0;
        HRESULT found = LocateTextStream(n, out, stream, local);
        if (FAILED(found))
            return found;
        std::wstring text;
        if (stream->GetFlagOption()) {
            CLockScope lock(m_listLock);
            if (local >= m_embeddedCount || local >= kMaxEmbeddedStreams)
                return E_INVALIDARG;
            const EmbeddedStreamEntry& entry = m_embedded[local];
            // The name field has a fixed size and may be filled to its last unit without a
            // terminator, so the length search is bounded by the field.
            text.assign(entry.name, wcsnlen(entry.name, std::size(entry.name)));
        } else {
            LPWSTR source = nullptr;
            HRESULT hr = stream->DescribeStreamSource(local, &source, nullptr);
            if (FAILED(hr)) {
                CoTaskMemFree(source);
                return hr;
            }
            text = source ? source : L"";
            CoTaskMemFree(source);
        }
        // Both sources end up in one std::wstring and are trimmed alike. The lock of the embedded
        // branch has been released by now, so the trimming and the BSTR allocation run without it.
        TrimStreamPath(text);
        *out = SysAllocString(text.c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

int CSubtitleController::GetSelectedStream(int track)
{
    if (!IsTrack(track))
        return 0;
    CLockScope lock(m_listLock);
    const Track& t = m_tracks[static_cast<size_t>(track)];
    // The condition groups as (overlay or no streams) ? 0 : selected. A returned 0 therefore does
    // not tell these cases, or a bad track number, from a stored selection of 0.
    return m_overlay || t.streams.empty() ? 0 : t.selected;
}

// An overlay filter has one selection, so track is ignored there. Otherwise the indexes are
// updated under the lock first, and the graph and the track are switched afterwards, outside it.
HRESULT CSubtitleController::SelectStream(int track, int n)
{
    return GuardHResult([&]() -> HRESULT {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return overlay->SelectStream(n);
        if (!IsTrack(track) || IsEmpty(track))
            return E_FAIL;
        // Stays -1 when n is not an embedded stream. It carries the result out of the locked
        // block, so that the upstream switch is called without holding the list lock.
        int graphEntry = -1;
        {
            CLockScope lock(m_listLock);
            Track& t = m_tracks[static_cast<size_t>(track)];
            Track& other = m_tracks[static_cast<size_t>(1 - track)];
            // The range is half open: with a first embedded index of 2 and a count of 3, the
            // indexes 2, 3 and 4 match and 5 does not.
            const auto inGraphRange = [&](int32_t index) {
                return m_embeddedCount > 0 && index >= m_firstEmbeddedIndex &&
                       index < m_firstEmbeddedIndex + m_embeddedCount;
            };
            if (inGraphRange(n)) {
                // One demultiplexer stream feeds both tracks' graph objects.
                if (inGraphRange(other.selected))
                    other.selected = n;
                // The upstream switch counts from the first embedded stream, not from the start of
                // the list: with a first index of 2, choosing n = 4 gives entry 2.
                m_embeddedSelection = n - m_firstEmbeddedIndex;
                m_embeddedSelectionOwner = track;
                graphEntry = m_embeddedSelection;
            }
            // Stored for file streams and embedded ones alike, and before ApplyTrackStream, which
            // is told just the track number and not the new index.
            t.selected = n;
        }
        // The demultiplexer switches its output to the chosen stream.
        if (graphEntry >= 0)
            EnableUpstreamStream(graphEntry);
        ApplyTrackStream(track, false);
        return S_OK;
    });
}

// The overlay filter has a single hide flag, so its answer is the same whatever track is asked
// for. Without the filter, a track counts as hidden only while a presenter exists.
bool CSubtitleController::IsTrackHidden(int track)
{
    if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay()) {
        bool hidden = false;
        overlay->GetHideSubtitles(&hidden);
        return hidden;
    }
    if (!IsTrack(track))
        return false;
    CLockScope lock(m_listLock);
    return m_presenter && m_tracks[static_cast<size_t>(track)].hidden;
}

// Hiding leaves the track's streams and selection as they are and just takes the provider away, so
// showing it again needs no more than applying the track's stream once more.
HRESULT CSubtitleController::SetTrackHidden(int track, bool hidden)
{
    return GuardHResult([&]() -> HRESULT {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return overlay->SetHideSubtitles(hidden);
        if (!IsTrack(track) || !HasPresenter())
            return E_FAIL;
        if (hidden) {
            {
                // The flag is set before the provider goes, so code that tests it, such as
                // SetTrackMode, already sees the track as hidden at that point.
                CLockScope lock(m_listLock);
                m_tracks[static_cast<size_t>(track)].hidden = true;
            }
            GiveProvider(track, nullptr);
        } else {
            {
                CLockScope lock(m_listLock);
                m_tracks[static_cast<size_t>(track)].hidden = false;
            }
            ApplyTrackStream(track, false);
        }
        return S_OK;
    });
}

// The speed fraction reaches only the overlay filter. The presenter takes a delay alone, with
// separate setters for the first and the second track.
HRESULT CSubtitleController::SetTrackDelay(int track, int delayMs, int speedNumerator, int speedDenominator)
{
    return GuardHResult([&]() -> HRESULT {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return overlay->SetTimingAdjustment(delayMs, speedNumerator, speedDenominator);
        ComPtr<IOverlayPresenter> presenter;
        {
            // The presenter is copied under the lock and used after it. The copy holds a
            // reference, so the object outlives a concurrent change of m_presenter, and no
            // presenter call runs with the list lock held. The methods below follow the same
            // pattern.
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        if (!IsTrack(track) || !presenter)
            return E_FAIL;
        if (track == 0)
            presenter->SetSubtitleDelay(delayMs);
        else
            presenter->SetSecondarySubtitleDelay(delayMs);
        return S_OK;
    });
}

// The two speed outputs are optional and are written only when an overlay filter answers; in the
// presenter case they keep what the caller had in them. A bad track or no presenter gives 0, the
// same as no delay.
int CSubtitleController::GetTrackDelay(int track, int* speedNumerator, int* speedDenominator)
{
    return GuardValue(0, [&]() -> int {
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay()) {
            int delay = 0, numerator = 0, denominator = 0;
            overlay->GetTimingAdjustment(&delay, &numerator, &denominator);
            if (speedNumerator)
                *speedNumerator = numerator;
            if (speedDenominator)
                *speedDenominator = denominator;
            return delay;
        }
        ComPtr<IOverlayPresenter> presenter;
        {
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        if (!IsTrack(track) || !presenter)
            return 0;
        return track == 0 ? presenter->GetSubtitleDelay() : presenter->GetSecondarySubtitleDelay();
    });
}

// The answer holds for the moment of the call. Code that goes on to use the presenter takes its
// own reference under the lock.
bool CSubtitleController::HasPresenter()
{
    CLockScope lock(m_listLock);
    return m_presenter != nullptr;
}

HRESULT CSubtitleController::SetLayoutMode(int mode)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter;
        {
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        if (!presenter)
            return E_FAIL;
        // Setting the current mode again ends here, so it does not throw away margins that
        // SetTrackPosition has given the tracks.
        if (presenter->GetLayoutMode() == mode)
            return S_OK;
        for (int track = 0; track < 2; ++track) {
            if (IsEmpty(track))
                continue;
            // All four margins return to 20 before the layout changes, so margins made for a
            // position in the old layout are not carried into the new one. Tracks without streams
            // are skipped.
            SetMargins(track, {kResetMargin, kResetMargin, kResetMargin, kResetMargin});
            ReapplyKeepingHidden(track, false);
        }
        return presenter->SetLayoutMode(static_cast<unsigned>(mode));
    });
}

// Without a presenter the result is E_FAIL as an int, which is -2147467259, so a caller must test
// for that value before using the result as a mode.
int CSubtitleController::GetLayoutMode()
{
    return GuardValue(static_cast<int>(E_FAIL), [&]() -> int {
        ComPtr<IOverlayPresenter> presenter;
        {
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        return presenter ? presenter->GetLayoutMode() : static_cast<int>(E_FAIL);
    });
}

HRESULT CSubtitleController::SetTrackPosition(int track, RECT position)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter;
        {
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        if (!presenter)
            return E_FAIL;
        // In layout 0 a move of either track updates the margins of both. In another layout, track
        // 1 updates itself alone, and for track 0 the loop changes nothing and the position goes
        // straight to the presenter.
        const bool sideBySide = presenter->GetLayoutMode() == 0;
        for (int t = 0; t < 2; ++t) {
            // In the other layouts only the second track follows a position.
            if (!sideBySide && (t != 1 || track != 1))
                continue;
            if (IsEmpty(t))
                continue;
            // The result of the query is not tested, so the rectangle starts at zero and the
            // comparison below never reads unset values.
            RECT current{};
            presenter->GetTrackPosition(t == 1, &current);
            // Only the horizontal edges become margins, so a move that changes just top or bottom
            // needs no new style and is skipped here.
            if (current.left == position.left && current.right == position.right)
                continue;
            // Left and right are taken over as margins while the vertical ones are reset: a
            // position with left 100 and right 60 goes in as 100, 20, 60, 20.
            SetMargins(t, {position.left, kResetMargin, position.right, kResetMargin});
            ReapplyKeepingHidden(t, false);
        }
        // The presenter gets the position after the loop, because the loop compares with the
        // position it still holds; set earlier, the new values would match and the margins would
        // stay old.
        return presenter->SetTrackPosition(track, position);
    });
}

HRESULT CSubtitleController::GetTrackPosition(int track, RECT* out)
{
    return GuardHResult([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        ComPtr<IOverlayPresenter> presenter;
        {
            CLockScope lock(m_listLock);
            presenter = m_presenter;
        }
        if (!presenter)
            return E_FAIL;
        return presenter->GetTrackPosition(track != 0, out);
    });
}

// The size field must equal the record's size exactly. The new style is stored in the track first
// and then handed to the overlay filter, if there is one, or applied to the track's stream.
HRESULT CSubtitleController::SetTrackStyle(int track, const TrackStyleInfo* style)
{
    return GuardHResult([&]() -> HRESULT {
        if (!style)
            return E_POINTER;
        if (style->cbSize != sizeof(TrackStyleInfo) || !IsTrack(track))
            return E_FAIL;
        RenderStyle next;
        {
            CLockScope lock(m_listLock);
            RenderStyle& current = m_tracks[static_cast<size_t>(track)].settings.style;
            ReadTrackStyleInfo(*style, next);
            // The record has no margins, so the current ones are carried over; otherwise a style
            // change would undo what SetTrackPosition or SetLayoutMode set. Reading, merging and
            // storing happen under one lock, so no other holder of it sees a half-made style.
            next.marginLeft = current.marginLeft;
            next.marginTop = current.marginTop;
            next.marginRight = current.marginRight;
            next.marginBottom = current.marginBottom;
            current = next;
        }
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            return overlay->SetDefaultStyle(&next);
        // A track without streams has nothing to apply the style to and reports E_FAIL, but the
        // style stored above remains in its settings.
        if (IsEmpty(track))
            return E_FAIL;
        ReapplyKeepingHidden(track, true);
        return S_OK;
    });
}

HRESULT CSubtitleController::GetTrackStyle(int track, TrackStyleInfo* out)
{
    return GuardHResult([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        // The record is cleared and sized before the other checks, so later failures still leave
        // defined contents. The caller's cbSize is not read, so out must point to a full
        // TrackStyleInfo.
        std::memset(out, 0, sizeof(*out));
        out->cbSize = sizeof(TrackStyleInfo);
        if (!IsTrack(track))
            return E_FAIL;
        RenderStyle style;
        HRESULT hr = S_OK;
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay()) {
            hr = overlay->GetDefaultStyle(&style);
            if (FAILED(hr))
                return hr;
        } else {
            // The style is copied under the lock and converted after it, which keeps the face name
            // conversion out of the locked section.
            CLockScope lock(m_listLock);
            const Track& t = m_tracks[static_cast<size_t>(track)];
            if (t.streams.empty())
                return E_FAIL;
            style = t.settings.style;
        }
        WriteTrackStyleInfo(style, *out);
        return hr;
    });
}

// The mode is shared by both tracks, so the track argument is unused. It is stored before the
// tracks are applied again, and setting the same mode twice does no work.
HRESULT CSubtitleController::SetTrackMode(int, int mode)
{
    return GuardHResult([&]() -> HRESULT {
        {
            CLockScope lock(m_listLock);
            if (mode == m_trackMode)
                return S_OK;
            m_trackMode = mode;
        }
        for (int track = 0; track < 2; ++track) {
            bool apply = false;
            {
                CLockScope lock(m_listLock);
                const Track& t = m_tracks[static_cast<size_t>(track)];
                // A hidden track is left alone here; SetTrackHidden applies its stream when it is
                // shown again, and the new mode is already stored by then.
                apply = !t.streams.empty() && !t.hidden;
            }
            if (apply)
                ApplyTrackStream(track, false);
        }
        return S_OK;
    });
}

} // namespace sl
