// CBaseInputPin: an input pin that takes media samples through IMemInputPin,
// with the streaming state (flushing, end of stream) that Receive checks.
#pragma once

#include "platform/dshow/base_pin.h"

#include <atomic>

namespace sl {

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name);
    ~CBaseInputPin() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPin: flushing and end of stream; derived pins pass them on.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // Checks the streaming state and reads the sample's properties (see
    // SampleProps); a media type the sample carries must pass
    // CheckMediaType (VFW_E_TYPE_NOT_ACCEPTED otherwise). Derived pins call
    // it first and work on the sample when it succeeds.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK while samples may come; S_FALSE while flushing,
    // VFW_E_WRONG_STATE when stopped, VFW_E_SAMPLE_REJECTED_EOS after the end.
    virtual HRESULT CheckStreaming();

    // Properties of the sample in the current Receive. pMediaType, when
    // set, points at a copy this pin owns until the next Receive.
    const AM_SAMPLE2_PROPERTIES& SampleProps() const { return m_sampleProps; }
    bool IsFlushing() const { return m_flushing; }
    bool IsAtEndOfStream() const { return m_atEndOfStream; }
    // The allocator the upstream pin chose, borrowed, or null.
    IMemAllocator* Allocator() const { return m_allocator; }
    bool IsReadOnly() const { return m_readOnly; }

protected:
    IMemAllocator* m_allocator = nullptr; // owned reference
    bool m_readOnly = false;
    std::atomic<bool> m_flushing{false};
    std::atomic<bool> m_atEndOfStream{false};
    AM_SAMPLE2_PROPERTIES m_sampleProps{};
    CMediaType m_sampleType;

private:
    HRESULT ReadSampleProps(IMediaSample* sample);
};

} // namespace sl
