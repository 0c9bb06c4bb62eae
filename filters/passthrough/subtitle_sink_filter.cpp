/*
 * Ends a subtitle branch of a graph with one input pin that accepts text and subtitle types and
 * keeps nothing of what it receives. The filter and its pin share one critical section, which the
 * filter owns, so it has to exist before the pin and outlive it.
 */
#include "filters/passthrough/subtitle_sink_filter.h"

#include "filters/pins/subtitle_media_types.h"
#include "platform/hresult_error.h"

#include <uuids.h>

namespace sl {

namespace {

const GUID* const kSinkMajorTypes[] = {&MEDIATYPE_Text, &MEDIATYPE_Subtitle, &MEDIATYPE_ScriptCommand};
const GUID* const kSinkSubtypes[] = {&MEDIASUBTYPE_VOBSUB, &MEDIASUBTYPE_HDMVSUB,
                                     &MEDIASUBTYPE_DVB_SUBTITLES};

bool IsListed(const GUID& guid, const GUID* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (IsEqualGUID(guid, *list[i]))
            return true;
    }
    return false;
}

} // namespace

CSubtitleSinkInputPin::CSubtitleSinkInputPin(CBaseFilter* filter, CRITICAL_SECTION* lock)
    : CBaseInputPin(filter, lock, kPinName)
{
}

HRESULT CSubtitleSinkInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_FAIL;
    // Either list is enough: a VOBSUB subtype passes under a video major type, and MEDIATYPE_Text
    // passes with whatever subtype comes with it.
    if (IsListed(type->majortype, kSinkMajorTypes, std::size(kSinkMajorTypes)) ||
        IsListed(type->subtype, kSinkSubtypes, std::size(kSinkSubtypes)))
        return S_OK;
    return E_FAIL;
}

STDMETHODIMP CSubtitleSinkInputPin::Receive(IMediaSample* sample)
{
    return GuardHResult([&]() -> HRESULT {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        // Success codes are folded into S_OK; failures go back unchanged.
        return FAILED(hr) ? hr : S_OK;
    });
}

CSubtitleSinkFilter::CSubtitleSinkFilter(HRESULT*)
    : CBaseFilter(L"Subtitle sink", nullptr, &m_lock, CLSID_SubtitleSinkFilter)
{
    InitializeCriticalSection(&m_lock);
    m_pin = std::make_unique<CSubtitleSinkInputPin>(this, &m_lock);
}

CSubtitleSinkFilter::~CSubtitleSinkFilter()
{
    // The pin holds a pointer to the lock, and as a member it would otherwise be destroyed only
    // after this body had deleted the lock.
    m_pin.reset();
    DeleteCriticalSection(&m_lock);
}

} // namespace sl
