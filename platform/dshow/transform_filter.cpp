/*
 * Drives a filter with one input and one output pin. The pins pass connection, type and streaming
 * calls to the filter's virtual methods and combine the answers with those of their base classes.
 * A sample enters through the input pin under the receive lock; the filter then gets an output
 * buffer, copies the times and flags, transforms and delivers. End of stream, flushes and segments
 * follow the same path downstream. Pause and Stop work under the filter lock, and the output side
 * depends on a connected input, since its types are judged against the input type.
 */
#include "platform/dshow/transform_filter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

namespace sl {

// ---- input pin

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, const wchar_t* name)
    : CBaseInputPin(filter, filter->FilterLock(), name), m_transform(filter)
{
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type)
{
    return m_transform->CheckInputType(type);
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    // The filter hears of a type after the base pin has accepted it, so a failure in the base
    // leaves the filter's hook uncalled.
    return FAILED(hr) ? hr : m_transform->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    // The filter can veto the pin before the base pin makes its own checks.
    HRESULT hr = m_transform->CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is dropped on purpose of order: the base must break the connection
    // whatever the filter answers.
    m_transform->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_transform->CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample)
{
    return GuardHResult([&]() -> HRESULT {
        // Held across both the base's check and the filter's work, so an end of stream cannot slip
        // in between them.
        CLockScope lock(*m_transform->ReceiveLock());
        HRESULT hr = CBaseInputPin::Receive(sample);
        // Success codes other than S_OK also stop here: on S_FALSE the sample goes back to the
        // caller's side without being transformed.
        if (hr != S_OK)
            return hr;
        return m_transform->Receive(sample);
    });
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    return GuardHResult([&]() -> HRESULT {
        // Waiting for the receive lock puts the end of stream behind a sample still being
        // transformed, so downstream sees them in order.
        CLockScope lock(*m_transform->ReceiveLock());
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        hr = m_transform->EndOfStream();
        // Marked after the filter has dealt with it; if passing it on fails, the pin does not
        // count as ended.
        if (SUCCEEDED(hr))
            m_atEndOfStream = true;
        return hr;
    });
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    return GuardHResult([&]() -> HRESULT {
        // The receive lock must not be taken here. A Receive may hold it while blocked downstream,
        // and this flush is what frees it; waiting would deadlock.
        CLockScope lock(*m_lock);
        if (!IsConnected() || !m_transform->OutputPin()->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // The input pin enters the flush before downstream does, and EndFlush leaves in the
        // reverse order.
        CBaseInputPin::BeginFlush();
        return m_transform->BeginFlush();
    });
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(*m_lock);
        if (!IsConnected() || !m_transform->OutputPin()->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // Downstream finishes first, so the input pin is still flushing until then. The result
        // returned is that of the downstream call.
        HRESULT hr = m_transform->EndFlush();
        CBaseInputPin::EndFlush();
        return hr;
    });
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return GuardHResult([&] {
        CBaseInputPin::NewSegment(start, stop, rate);
        return m_transform->NewSegment(start, stop, rate);
    });
}

// ---- output pin

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, const wchar_t* name)
    : CBaseOutputPin(filter, filter->FilterLock(), name), m_transform(filter)
{
}

CTransformOutputPin::~CTransformOutputPin() { delete m_seeking; }

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    // A null object skips the seeking branch and is left to the base class.
    return GuardHResult([&]() -> HRESULT {
        if (object && (IsEqualIID(iid, IID_IMediaSeeking) || IsEqualIID(iid, IID_IMediaPosition))) {
            // Two threads may ask at once: one object wins, the other goes.
            if (!m_seeking) {
                // InputPin makes the pin if needed, so the seeking object gets a real pin even
                // before any connection.
                auto* made = new CSeekingPassThrough(static_cast<IPin*>(this), m_transform->InputPin());
                if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_seeking), made,
                                                      nullptr) != nullptr)
                    delete made;
            }
            // The non-delegating form is required: the object is aggregated, so its plain
            // QueryInterface would go to this pin and come straight back here.
            return m_seeking->NonDelegatingQueryInterface(iid, object);
        }
        return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
    });
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    CTransformInputPin* input = m_transform->InputPin();
    if (!input->IsConnected())
        return E_UNEXPECTED;
    return m_transform->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!m_transform->InputPin()->IsConnected())
        return E_UNEXPECTED;
    return m_transform->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseOutputPin::SetMediaType(type);
    return FAILED(hr) ? hr : m_transform->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    // Output types follow from the input type.
    if (!m_transform->InputPin()->IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = m_transform->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_transform->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_transform->CompleteConnect(PINDIR_OUTPUT, receivePin);
    return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return m_transform->DecideBufferSize(allocator, properties);
}

// ---- filter

CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId)
    : CBaseFilter(name, outer, &m_filterLock, classId)
{
    // The base constructor has already received the address of m_filterLock, so it may store the
    // pointer but not enter the lock. Both locks are ready before a derived constructor's body can
    // make pins.
    InitializeCriticalSection(&m_filterLock);
    InitializeCriticalSection(&m_receiveLock);
}

CTransformFilter::~CTransformFilter()
{
    // The pins were given the filter lock, so they go before the locks are deleted.
    delete m_input;
    delete m_output;
    DeleteCriticalSection(&m_receiveLock);
    DeleteCriticalSection(&m_filterLock);
}

CTransformInputPin* CTransformFilter::InputPin()
{
    // Called for its side effect of making missing pins; the member is then returned with its full
    // type.
    GetPin(0);
    return m_input;
}

CTransformOutputPin* CTransformFilter::OutputPin()
{
    GetPin(1);
    return m_output;
}

CBasePin* CTransformFilter::GetPin(int n)
{
    // Any call makes both missing pins, whatever n is: GetPin(0) also creates the output pin, and
    // GetPin(2) creates both and returns null. The lock keeps two threads from making a pin twice,
    // and a thread that already holds it may enter again.
    CLockScope lock(m_filterLock);
    if (!m_input)
        m_input = new CTransformInputPin(this, L"XForm In");
    if (!m_output)
        m_output = new CTransformOutputPin(this, L"XForm Out");
    if (n == 0)
        return m_input;
    if (n == 1)
        return m_output;
    return nullptr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(m_filterLock);
        // Streaming starts on the way out of the stopped state with both pins connected. Pausing
        // from running, or with a pin unconnected, goes to the base alone.
        if (m_state == State_Stopped && InputPin()->IsConnected() && OutputPin()->IsConnected()) {
            HRESULT hr = CBaseFilter::Pause();
            if (FAILED(hr))
                return hr;
            hr = StartStreaming();
            if (FAILED(hr)) {
                // The base's Stop is named explicitly, so the pins are taken back without calling
                // StopStreaming for a start that failed.
                CBaseFilter::Stop();
                return hr;
            }
            return S_OK;
        }
        return CBaseFilter::Pause();
    });
}

STDMETHODIMP CTransformFilter::Stop()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(m_filterLock);
        if (m_state == State_Stopped)
            return S_OK;
        bool streaming = InputPin()->IsConnected() && OutputPin()->IsConnected();
        // The pins go inactive first: the allocators are decommitted, so a
        // Receive waiting for a buffer returns and later ones are refused.
        HRESULT hr = CBaseFilter::Stop();
        if (streaming) {
            HRESULT stopped = StopStreaming();
            // StopStreaming runs even if the base failed, but the base's failure is the one
            // reported.
            if (SUCCEEDED(hr))
                hr = stopped;
        }
        return hr;
    });
}

// Not pure, so a derived class that replaces Receive need not supply it.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* input, IMediaSample** output)
{
    *output = nullptr;
    // Times and flags come from the input pin's sample properties; just the media times are asked
    // of the sample itself.
    const AM_SAMPLE2_PROPERTIES& props = m_input->SampleProps();
    DWORD flags = 0;
    if (!(props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT))
        flags |= AM_GBF_NOTASYNCPOINT;
    REFERENCE_TIME start = props.tStart;
    REFERENCE_TIME stop = props.tStop;
    bool timed = (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    HRESULT hr =
        m_output->GetDeliveryBuffer(output, timed ? &start : nullptr, timed ? &stop : nullptr, flags);
    if (FAILED(hr))
        return hr;
    IMediaSample* sample = *output;
    // With a valid start of 400000 but no valid stop, the output gets 400000 and a null stop, not
    // a made-up end.
    if (timed)
        sample->SetTime(&start, (props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
    // These three flags are written as TRUE or FALSE, not just when set, because an allocator
    // reuses samples and an old flag could remain.
    sample->SetSyncPoint((props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
    sample->SetDiscontinuity((props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) ? TRUE : FALSE);
    sample->SetPreroll((props.dwSampleFlags & AM_SAMPLE_PREROLL) ? TRUE : FALSE);
    LONGLONG mediaStart = 0, mediaStop = 0;
    // Media times are optional; without them the step is skipped and the sample still counts as
    // prepared.
    if (input->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        sample->SetMediaTime(&mediaStart, &mediaStop);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    // The input pin already holds this lock; a critical section lets the same thread enter again.
    CLockScope lock(m_receiveLock);
    IMediaSample* output = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &output);
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, output);
    // S_OK delivers the output. S_FALSE drops it and is turned into S_OK, because S_FALSE returned
    // from Receive would tell the upstream filter to stop sending. Other codes go back
    // undelivered.
    if (hr == S_OK)
        hr = m_output->Deliver(output);
    else if (hr == S_FALSE)
        hr = S_OK;
    // Needed on the dropped and failed paths too, or the buffer would not return to its allocator.
    output->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_output->IsConnected() ? m_output->DeliverEndOfStream() : S_OK;
}

// No connection test is made here or in EndFlush: the input pin tests both connections before
// calling.
HRESULT CTransformFilter::BeginFlush() { return m_output->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return m_output->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_output->IsConnected() ? m_output->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
// The default hooks accept everything, so a derived class overrides just those it needs and tells
// the pins apart by direction.
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION direction, IPin*)
{
    // A new input type may change what the output can carry: the graph
    // reconnects the output with a type that follows from the new input.
    if (direction == PINDIR_INPUT && m_output && m_output->IsConnected())
        return ReconnectPin(m_output, nullptr);
    return S_OK;
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }

} // namespace sl
