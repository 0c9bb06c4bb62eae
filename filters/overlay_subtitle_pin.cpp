/*
 * Gives each extra subtitle pin its id and passes the events of its two stream objects on to the
 * filter: the first object belongs to track 0 and the second to track 1. Creation adds the object
 * to that track's list, release removes it, and changed content invalidates the pictures made from
 * it.
 */
#include "filters/overlay_subtitle_pin.h"

#include "filters/subtitle_overlay_filter.h"
#include "platform/hresult_error.h"

#include <cstring>
#include <string>

namespace sl {

COverlaySubtitlePin::COverlaySubtitlePin(CSubtitleOverlayFilter* owner, CRITICAL_SECTION* filterLock,
                                         CRITICAL_SECTION* firstLock, CRITICAL_SECTION* secondLock, int index,
                                         HRESULT* result)
    : CSubtitleSamplePin(owner, filterLock, firstLock, secondLock, result), m_owner(owner), m_index(index)
{
}

STDMETHODIMP COverlaySubtitlePin::QueryId(LPWSTR* id)
{
    return GuardHResult([&]() -> HRESULT {
        if (!id)
            return E_POINTER;
        std::wstring text = std::wstring(kPinName) + L" " + std::to_wstring(m_index + 1);
        // The size is in bytes and includes the terminator, which the copy below takes along. The
        // memory comes from the COM task allocator because the caller of QueryId frees it with
        // CoTaskMemFree.
        size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*id)
            return E_OUTOFMEMORY;
        std::memcpy(*id, text.c_str(), bytes);
        return S_OK;
    });
}

void COverlaySubtitlePin::OnFirstStreamCreated(ISubtitleStreamInfo* stream)
{
    if (stream)
        m_owner->AddTrackStream(0, stream);
}

void COverlaySubtitlePin::OnFirstStreamReleased(ISubtitleStreamInfo* stream)
{
    m_owner->RemoveTrackStream(0, stream);
}

void COverlaySubtitlePin::OnStreamChanged(int64_t startRt, ISubtitleStreamInfo* first)
{
    m_owner->InvalidateSubtitles(startRt, first);
    // The second track may show this pin's other stream object, which got
    // the same content: its pictures are just as stale.
    if (ISubtitleStreamInfo* second = GetSecondStream()) {
        if (second != first)
            m_owner->InvalidateSubtitles(startRt, second);
        // GetSecondStream returned a counted reference, which is given back even when both objects
        // were the same.
        second->Release();
    }
}

void COverlaySubtitlePin::OnSecondStreamCreated(ISubtitleStreamInfo* stream)
{
    if (stream)
        m_owner->AddTrackStream(1, stream);
}

void COverlaySubtitlePin::OnSecondStreamReleased(ISubtitleStreamInfo* stream)
{
    m_owner->RemoveTrackStream(1, stream);
}

} // namespace sl
