// CTransformFilter: a filter with one input and one output pin that turns
// each input sample into an output sample. The derived class says which
// types it takes and offers, sizes the output buffers and does the per-sample
// work; the base runs connection, streaming state, flushing and end of
// stream.
//
// Locks: the receive lock is held through each Receive and end of stream on
// the streaming thread; the filter lock guards connections and state. Order:
// receive lock, then filter lock. Nothing that holds the filter lock waits
// for the receive lock (Stop decommits the allocators instead, which frees a
// Receive blocked on a buffer).
#pragma once

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_input_pin.h"
#include "platform/dshow/base_output_pin.h"
#include "platform/dshow/seeking_pass_through.h"

namespace sl {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(CTransformFilter* filter, const wchar_t* name);

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;

protected:
    CTransformFilter* m_transform;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(CTransformFilter* filter, const wchar_t* name);
    ~CTransformOutputPin() override;

    // Adds IMediaSeeking and IMediaPosition, passed upstream through the
    // input pin's peer: the graph seeks through the renderers, and they
    // reach the file's reader only through the filters in between.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

protected:
    CTransformFilter* m_transform;

private:
    // Made on the first request (the input pin may not exist before);
    // owned, and lives as long as the pin.
    CSeekingPassThrough* volatile m_seeking = nullptr;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId);
    ~CTransformFilter() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override { return 2; }
    // 0 the input pin, 1 the output pin (made on first use unless the derived
    // class made its own in its constructor), else null.
    CBasePin* GetPin(int n) override;

    // What the derived class supplies.
    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    // The output types offered by position (S_OK or VFW_S_NO_MORE_ITEMS).
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    // Writes output from input; S_FALSE drops the sample. The base has none.
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);

    // The streaming path, under the receive lock: an output sample with the
    // input's times, Transform, delivery.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Connection hooks, called by both pins with their direction.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);
    // Around streaming: after the pins went active, before they go inactive.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    CTransformInputPin* InputPin();
    CTransformOutputPin* OutputPin();
    CRITICAL_SECTION* ReceiveLock() { return &m_receiveLock; }

protected:
    // An output sample with the times and flags of input.
    HRESULT InitializeOutputSample(IMediaSample* input, IMediaSample** output);

    CRITICAL_SECTION m_filterLock;
    CRITICAL_SECTION m_receiveLock;
    // Owned; a derived constructor may set them to pins of its own.
    CTransformInputPin* m_input = nullptr;
    CTransformOutputPin* m_output = nullptr;
};

} // namespace sl
