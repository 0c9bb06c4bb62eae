/*
 * Passes a subtitle stream through unchanged while the input pin's base class reads it: samples,
 * segments, flushes and end of stream go to the base first and downstream only if it succeeds. The
 * output pin accepts just the input's current type and copies the buffer sizes of the input's
 * allocator, so the input must be connected first. When the input is reconnected, the old stream
 * objects are kept until their successors exist, the owner is told to swap them, and the output is
 * reconnected once the new allocator is known.
 */
#include "filters/passthrough/subtitle_passthrough_filter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <wrl/client.h>

namespace sl {

CSubtitlePassThroughFilter::CSubtitlePassThroughFilter(IGraphStreamOwner* owner)
    : CBaseFilter(L"Subtitle pass-through", nullptr, &m_filterLock, CLSID_SubtitlePassThroughFilter),
      m_streamLocks(std::make_shared<CStreamLockPair>()), m_owner(owner)
{
    // Must come before the pins are made, since both are given this lock.
    InitializeCriticalSection(&m_filterLock);
    HRESULT hr = S_OK;
    m_input = std::make_unique<CPassThroughInputPin>(this, &m_filterLock, *m_streamLocks, &hr);
    m_output = std::make_unique<CPassThroughOutputPin>(this, &m_filterLock);
}

CSubtitlePassThroughFilter::~CSubtitlePassThroughFilter()
{
    // The pins' stream objects may live on in the owner's lists; the shared
    // locks go only with the last of them.
    m_input.reset();
    m_output.reset();
    // Goes after both pins, which hold its address.
    DeleteCriticalSection(&m_filterLock);
}

STDMETHODIMP CSubtitlePassThroughFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        // The filter answers for its first stream object. While there is none, the request falls
        // through to the base class.
        if (IsEqualIID(iid, IID_ISubtitleStreamInfo) && m_input) {
            if (ISubtitleStreamInfo* stream = m_input->GetFirstStream()) {
                *object = stream; // the reference GetFirstStream added
                return S_OK;
            }
        }
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    });
}

CBasePin* CSubtitlePassThroughFilter::GetPin(int n)
{
    if (n == 0)
        return m_input.get();
    if (n == 1)
        return m_output.get();
    return nullptr;
}

void CSubtitlePassThroughFilter::DetachOwner()
{
    // Created hooks run under this lock, so the call waits for a connection in progress. Once it
    // returns, ReplaceKept finds no owner and makes no further calls to it, which lets the owner
    // go away before the filter.
    CLockScope lock(m_filterLock);
    m_owner = nullptr;
}

// --- Input pin --------------------------------------------------------------

CPassThroughInputPin::CPassThroughInputPin(CSubtitlePassThroughFilter* filter, CRITICAL_SECTION* filterLock,
                                           CStreamLockPair& locks, HRESULT* hr)
    : CSubtitleSamplePin(filter, filterLock, &locks.first, &locks.second, hr), m_passThrough(filter)
{
}

CPassThroughInputPin::~CPassThroughInputPin()
{
    // Streams are still held here if the input was disconnected and never connected again.
    for (ISubtitleStreamInfo** kept : {&m_keptFirst, &m_keptSecond}) {
        if (*kept)
            (*kept)->Release();
        *kept = nullptr;
    }
}

void CPassThroughInputPin::OnFirstStreamReleased(ISubtitleStreamInfo* stream)
{
    if (m_keptFirst)
        m_keptFirst->Release();
    // The extra reference keeps the old object alive between disconnection and the next
    // connection, so that ReplaceKept can still name it to the owner as the one to be replaced.
    m_keptFirst = stream;
    m_keptFirst->AddRef();
}

void CPassThroughInputPin::OnSecondStreamReleased(ISubtitleStreamInfo* stream)
{
    if (m_keptSecond)
        m_keptSecond->Release();
    m_keptSecond = stream;
    m_keptSecond->AddRef();
}

void CPassThroughInputPin::ReplaceKept(ISubtitleStreamInfo*& kept, ISubtitleStreamInfo* stream, bool first)
{
    // Nothing is kept on a first connection, so the owner hears only of renewed ones.
    if (!kept)
        return;
    // Created hooks run inside the connection, under the filter lock that
    // also guards the owner pointer.
    IGraphStreamOwner* owner = m_passThrough->Owner();
    if (stream && owner) {
        if (first)
            owner->ReplaceFirstTrackStream(stream, kept);
        else
            owner->ReplaceSecondTrackStream(stream, kept);
    }
    // The kept stream is let go even when there was no owner or no new stream to report. Clearing
    // the caller's member through the reference stops the destructor from releasing it twice.
    kept->Release();
    kept = nullptr;
}

void CPassThroughInputPin::OnFirstStreamCreated(ISubtitleStreamInfo* stream)
{
    ReplaceKept(m_keptFirst, stream, true);
}

void CPassThroughInputPin::OnSecondStreamCreated(ISubtitleStreamInfo* stream)
{
    ReplaceKept(m_keptSecond, stream, false);
}

STDMETHODIMP CPassThroughInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return GuardHResult([&]() -> HRESULT {
        // The base class takes the new segment before downstream does; if it fails, downstream is
        // not told.
        HRESULT hr = CSubtitleSamplePin::NewSegment(start, stop, rate);
        if (FAILED(hr))
            return hr;
        return m_passThrough->OutputPin()->DeliverNewSegment(start, stop, rate);
    });
}

STDMETHODIMP CPassThroughInputPin::Receive(IMediaSample* sample)
{
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = CSubtitleSamplePin::Receive(sample);
        // Stricter than the FAILED tests in the other calls: S_FALSE, which tells upstream to stop
        // sending, also keeps the sample from going downstream.
        if (hr != S_OK)
            return hr;
        // An unconnected output has nobody to pass the sample to.
        if (!m_passThrough->OutputPin()->IsConnected())
            return S_OK;
        // The same sample is handed on without a copy, and downstream's answer becomes the answer
        // to upstream.
        return m_passThrough->OutputPin()->Deliver(sample);
    });
}

STDMETHODIMP CPassThroughInputPin::EndOfStream()
{
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = CSubtitleSamplePin::EndOfStream();
        if (FAILED(hr))
            return hr;
        return m_passThrough->OutputPin()->DeliverEndOfStream();
    });
}

STDMETHODIMP CPassThroughInputPin::BeginFlush()
{
    return GuardHResult([&]() -> HRESULT {
        // The flush starts on this pin first and is then passed on; EndFlush keeps the same order.
        HRESULT hr = CSubtitleSamplePin::BeginFlush();
        if (FAILED(hr))
            return hr;
        return m_passThrough->OutputPin()->DeliverBeginFlush();
    });
}

STDMETHODIMP CPassThroughInputPin::EndFlush()
{
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = CSubtitleSamplePin::EndFlush();
        if (FAILED(hr))
            return hr;
        return m_passThrough->OutputPin()->DeliverEndFlush();
    });
}

HRESULT CPassThroughInputPin::CompleteConnect(IPin* receivePin)
{
    // A failed connection returns before the flag is touched. A successful one sets it afresh, to
    // true only if there is an output connection to renew.
    HRESULT hr = CSubtitleSamplePin::CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    // The output takes its buffer sizes from the input's allocator, which
    // the upstream pin names only after this: the output is reconnected
    // then (NotifyAllocator).
    m_reconnectOutput = m_passThrough->OutputPin()->IsConnected();
    return hr;
}

STDMETHODIMP CPassThroughInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = CSubtitleSamplePin::NotifyAllocator(allocator, readOnly);
        // After a failure the flag stays set, so a later successful call still reconnects the
        // output.
        if (FAILED(hr) || !m_reconnectOutput)
            return hr;
        // Cleared before reconnecting, so one input connection causes one reconnection even if
        // upstream names an allocator again.
        m_reconnectOutput = false;
        // The input is connected whatever the downstream side makes of the
        // new type: the stream objects already have it.
        m_passThrough->OutputPin()->ReconnectWithType(m_mediaType);
        return hr;
    });
}

// --- Output pin -------------------------------------------------------------

CPassThroughOutputPin::CPassThroughOutputPin(CSubtitlePassThroughFilter* filter, CRITICAL_SECTION* filterLock)
    : CBaseOutputPin(filter, filterLock, kPinName), m_passThrough(filter)
{
}

HRESULT CPassThroughOutputPin::ReconnectWithType(const CMediaType& type)
{
    // Done on the pins themselves: asking the graph to reconnect from inside
    // the connection it is making re-enters it, which Wine's graph refuses.
    Microsoft::WRL::ComPtr<IPin> peer = GetConnected();
    if (!peer)
        return S_FALSE;
    HRESULT hr = Disconnect();
    if (FAILED(hr))
        return hr;
    // Disconnecting a pin clears only its own side, so the peer needs its own call before it can
    // accept a connection again. If Connect then fails, the output stays unconnected and Receive
    // ends at the input with S_OK.
    peer->Disconnect();
    return Connect(peer.Get(), &type);
}

HRESULT CPassThroughOutputPin::CheckMediaType(const CMediaType* type)
{
    CPassThroughInputPin* input = m_passThrough->InputPin();
    if (!type || !input->IsConnected())
        return E_FAIL;
    // Samples go through unconverted, so a type other than the input's would describe them
    // wrongly.
    return MediaTypesEqual(*type, input->CurrentMediaType()) ? S_OK : E_FAIL;
}

HRESULT CPassThroughOutputPin::GetMediaType(int position, CMediaType* type)
{
    CPassThroughInputPin* input = m_passThrough->InputPin();
    if (!input->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // Just one type is on offer: position 0 gives it, 1 ends the list and -1 is an error.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(input->CurrentMediaType());
}

HRESULT CPassThroughOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    CPassThroughInputPin* input = m_passThrough->InputPin();
    IMemAllocator* upstream = input->Allocator();
    if (!input->IsConnected() || !upstream)
        return E_UNEXPECTED;
    // Overwrites whatever downstream had asked for: the samples delivered are upstream's own, so
    // its buffer count and size are what counts.
    HRESULT hr = upstream->GetProperties(properties);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator->SetProperties(properties, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may succeed with less than requested. If upstream has 4 buffers of 65536
    // bytes, a grant of 3 buffers or of 32768 bytes fails the connection, while a larger grant is
    // accepted.
    if (actual.cBuffers < properties->cBuffers || actual.cbBuffer < properties->cbBuffer)
        return E_FAIL;
    return S_OK;
}

} // namespace sl
