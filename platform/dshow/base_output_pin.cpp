/*
 * Connects to a downstream input pin, settles the allocator with it and sends samples and stream
 * events to it. CheckConnect gets the peer's IMemInputPin, CompleteConnect uses that to choose
 * m_allocator, and Active must commit it before GetDeliveryBuffer can hand out samples. Samples
 * travel through m_inputPin, while end of stream, flush and segment calls go through m_connected.
 * BreakConnect gives up the allocator and the transport interface.
 */
#include "platform/dshow/base_output_pin.h"

#include "platform/hresult_error.h"

#include <uuids.h>

namespace sl {

namespace {

template <class T>
void ReleaseAndClear(T*& p)
{
    // Clearing the pointer lets cleanup run again, as when the destructor follows BreakConnect,
    // without a second release.
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    ReleaseAndClear(m_allocator);
    ReleaseAndClear(m_inputPin);
}

// These calls travel downstream into input pins, so an output pin refuses them.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // An earlier attempt may have left an interface here; it is released before the query
    // overwrites the pointer.
    ReleaseAndClear(m_inputPin);
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_inputPin));
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    ReleaseAndClear(m_allocator);
    return DecideAllocator(m_inputPin, &m_allocator);
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_allocator) {
        m_allocator->Decommit();
        ReleaseAndClear(m_allocator);
    }
    ReleaseAndClear(m_inputPin);
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* peer, IMemAllocator** allocator)
{
    if (!peer || !allocator)
        return E_POINTER;
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES wanted{};
    ALLOCATOR_PROPERTIES asked{};
    // Requirements are optional: a peer such as CBaseInputPin answers E_NOTIMPL, and the zeros in
    // wanted then stand, apart from the alignment.
    if (SUCCEEDED(peer->GetAllocatorRequirements(&asked)))
        wanted = asked;
    if (wanted.cbAlign == 0)
        wanted.cbAlign = 1;

    // Sizes the allocator in *allocator and tells the peer; on failure the
    // allocator is let go.
    auto agree = [&](HRESULT hr) {
        if (FAILED(hr) || !*allocator) {
            // What a failing call left in the out-pointer is not ours.
            *allocator = nullptr;
            return FAILED(hr) ? hr : E_FAIL;
        }
        // A fresh copy for each attempt, so sizes changed by DecideBufferSize for the peer's
        // allocator do not carry over to the second one.
        ALLOCATOR_PROPERTIES properties = wanted;
        hr = DecideBufferSize(*allocator, &properties);
        if (SUCCEEDED(hr))
            hr = peer->NotifyAllocator(*allocator, FALSE);
        if (FAILED(hr))
            ReleaseAndClear(*allocator);
        return hr;
    };
    // The peer's allocator is tried first. If it cannot be had, sized or accepted, one from
    // InitAllocator goes through the same steps, and its result is the one returned.
    if (SUCCEEDED(agree(peer->GetAllocator(allocator))))
        return S_OK;
    return agree(InitAllocator(allocator));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT CBaseOutputPin::Active() { return m_allocator ? m_allocator->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::Inactive() { return m_allocator ? m_allocator->Decommit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    IMemAllocator* allocator = m_allocator;
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    // May block until a buffer is free, unless flags has AM_GBF_NOWAIT; decommitting in Inactive
    // ends such a wait.
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    IMemInputPin* peer = m_inputPin;
    return peer ? peer->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* peer = m_connected;
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = m_connected;
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = m_connected;
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = m_connected;
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

} // namespace sl
