// CBaseOutputPin: an output pin that delivers media samples to an
// IMemInputPin peer, with the allocator agreed at connection time.
#pragma once

#include "platform/dshow/base_pin.h"

namespace sl {

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name);
    ~CBaseOutputPin() override;

    // Flushing and end of stream travel downstream from input pins; an
    // output pin is never sent them.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Sets the buffer count and size on allocator (properties holds what
    // the peer asked for, zeroes when nothing).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    // Takes the peer's allocator when it has one and our sizes fit it, else
    // our own (InitAllocator): some renderers give out none at all.
    virtual HRESULT DecideAllocator(IMemInputPin* peer, IMemAllocator** allocator);
    // A new system memory allocator with one reference.
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    // A sample of the agreed allocator (blocks while all are in use).
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags);
    // Hands sample to the peer's Receive; VFW_E_NOT_CONNECTED when unconnected.
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // The agreed allocator, borrowed, or null when unconnected.
    IMemAllocator* Allocator() const { return m_allocator; }
    // The peer's IMemInputPin, borrowed, or null when unconnected.
    IMemInputPin* InputPin() const { return m_inputPin; }

protected:
    IMemAllocator* m_allocator = nullptr; // owned reference
    IMemInputPin* m_inputPin = nullptr;   // owned reference
};

} // namespace sl
