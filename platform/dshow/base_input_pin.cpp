/*
 * Takes samples from the upstream pin and keeps the state that decides whether they may come.
 * Receive first asks CheckStreaming, then has ReadSampleProps fill m_sampleProps and m_sampleType,
 * which describe that sample until the next one. The flushing and end-of-stream flags are atomic
 * and set without m_lock, while GetAllocator and NotifyAllocator exchange the allocator under it.
 * Inactive and EndFlush clear both flags, so that streaming can begin again.
 */
#include "platform/dshow/base_input_pin.h"

#include "platform/dshow/base_filter.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <uuids.h>

namespace sl {

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_allocator)
        m_allocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseInputPin::EndOfStream()
{
    return GuardHResult([&]() -> HRESULT {
        // While flushing, S_FALSE goes back and the end is not recorded; a second call after the
        // end gets VFW_E_SAMPLE_REJECTED_EOS.
        HRESULT hr = CheckStreaming();
        if (hr == S_OK)
            m_atEndOfStream = true;
        return hr;
    });
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    m_flushing = true;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    m_flushing = false;
    // Data after a flush is a new run of the stream, so an end reached before it must not block
    // it.
    m_atEndOfStream = false;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    return GuardHResult([&]() -> HRESULT {
        if (!allocator)
            return E_POINTER;
        *allocator = nullptr;
        CLockScope lock(*m_lock);
        // Created on the first request and then reused; the member keeps one reference and the
        // caller gets another.
        if (!m_allocator) {
            HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IMemAllocator, reinterpret_cast<void**>(&m_allocator));
            if (FAILED(hr)) {
                m_allocator = nullptr;
                return hr;
            }
        }
        *allocator = m_allocator;
        m_allocator->AddRef();
        return S_OK;
    });
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CLockScope lock(*m_lock);
    // The upstream pin may name the allocator GetAllocator gave it, which is m_allocator itself;
    // referencing first keeps that one alive through the release.
    allocator->AddRef();
    if (m_allocator)
        m_allocator->Release();
    m_allocator = allocator;
    m_readOnly = readOnly != FALSE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order settles which answer wins: a stopped pin reports VFW_E_WRONG_STATE even when flushing.
// S_FALSE is a success code, so callers must compare with S_OK and not use FAILED.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_flushing)
        return S_FALSE;
    if (m_atEndOfStream)
        return VFW_E_SAMPLE_REJECTED_EOS;
    return S_OK;
}

// Uses IMediaSample2 when the sample has it and otherwise builds the same record from the single
// IMediaSample calls. On success pMediaType is set exactly when AM_SAMPLE_TYPECHANGED is.
HRESULT CBaseInputPin::ReadSampleProps(IMediaSample* sample)
{
    m_sampleType.Clear();
    m_sampleProps = AM_SAMPLE2_PROPERTIES{};
    m_sampleProps.cbData = sizeof(m_sampleProps);
    AM_MEDIA_TYPE* attached = nullptr;

    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        HRESULT hr = sample2->GetProperties(sizeof(m_sampleProps), reinterpret_cast<BYTE*>(&m_sampleProps));
        sample2->Release();
        if (FAILED(hr))
            return hr;
        // The record points into the sample; keep our own copy instead.
        AM_MEDIA_TYPE* inSample = m_sampleProps.pMediaType;
        m_sampleProps.pMediaType = nullptr;
        if (!(m_sampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) || !inSample) {
            m_sampleProps.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
            return S_OK;
        }
        hr = m_sampleType.Set(*inSample);
        if (SUCCEEDED(hr))
            m_sampleProps.pMediaType = &m_sampleType;
        return hr;
    }

    m_sampleProps.dwStreamId = AM_STREAM_MEDIA;
    HRESULT timeResult = sample->GetTime(&m_sampleProps.tStart, &m_sampleProps.tStop);
    if (SUCCEEDED(timeResult)) {
        m_sampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
        // Another success code, such as VFW_S_NO_STOP_TIME, means that just the start time is
        // valid.
        if (timeResult == S_OK)
            m_sampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    if (sample->IsSyncPoint() == S_OK)
        m_sampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (sample->IsPreroll() == S_OK)
        m_sampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (sample->IsDiscontinuity() == S_OK)
        m_sampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->GetMediaType(&attached) == S_OK && attached) {
        HRESULT hr = m_sampleType.Set(*attached);
        // GetMediaType hands over an allocated copy; it is freed before the result check so that a
        // failed Set does not leak it.
        DeleteMediaType(attached);
        if (FAILED(hr))
            return hr;
        m_sampleProps.pMediaType = &m_sampleType;
        m_sampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    }
    sample->GetPointer(&m_sampleProps.pbBuffer);
    m_sampleProps.lActual = sample->GetActualDataLength();
    m_sampleProps.cbBuffer = sample->GetSize();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample)
{
    return GuardHResult([&]() -> HRESULT {
        if (!sample)
            return E_POINTER;
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        hr = ReadSampleProps(sample);
        if (FAILED(hr))
            return hr;
        if (m_sampleProps.pMediaType && CheckMediaType(&m_sampleType) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    });
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    return GuardHResult([&]() -> HRESULT {
        if (processed)
            *processed = 0;
        if (!samples || !processed)
            return E_POINTER;
        HRESULT hr = S_OK;
        while (*processed < count) {
            // Calls the virtual Receive, so a derived pin's own handling runs for each sample. If
            // the third of five answers S_FALSE, *processed is 2 and S_FALSE is returned.
            hr = Receive(samples[*processed]);
            if (hr != S_OK)
                break;
            ++*processed;
        }
        return hr;
    });
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_allocator) {
        m_allocator->Decommit();
        m_allocator->Release();
        m_allocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_atEndOfStream = false;
    m_flushing = false;
    // Decommit makes a GetBuffer call waiting on this allocator return with an error. A pin
    // without an allocator still succeeds.
    return m_allocator ? m_allocator->Decommit() : S_OK;
}

} // namespace sl
