// Fakes of what the Enhanced Video Renderer gives its presenter, following
// the public Media Foundation contracts: a mixer (IMFTransform) that offers
// given output types and mixes queued frames into the presenter's samples,
// a presentation clock (IMFClock) whose time the test sets, an event sink
// that records the events, and the topology service lookup that hands them
// out. Wine's renderer never calls the clock-state callbacks nor sends the
// end-of-streaming message, and its mixer's samples carry no time: these
// fakes cover those paths.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <evr.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace evrtest {

// Plain reference counting for the fakes (no aggregation).
class CFakeBase {
protected:
    virtual ~CFakeBase() = default;
    ULONG AddRefImpl() { return ULONG(++m_refs); }
    ULONG ReleaseImpl()
    {
        const LONG left = --m_refs;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    std::atomic<LONG> m_refs{1};
};

// MFCreateMediaType from mfplat.dll: a video type of subtype code (a FourCC
// or D3DFORMAT number), progressive, of the given size and frame rate.
IMFMediaType* MakeVideoType(uint32_t subtypeCode, UINT32 width, UINT32 height, UINT32 rateNumerator = 25,
                            UINT32 rateDenominator = 1);

struct FakeFrame {
    bool timed = false;
    int64_t time = 0;
    int64_t duration = 0;
    D3DCOLOR colour = 0xFF00FF00;
};

class CFakeMixer : public CFakeBase, public IMFTransform {
public:
    CFakeMixer();
    ~CFakeMixer() override;

    // Offered in this order (references taken).
    void Offer(IMFMediaType* type);
    void QueueFrame(const FakeFrame& frame);
    // Type offers wait for release to be set (10 s at most): a mixer held
    // up inside the renderer. Null: no waiting.
    void HoldOffersUntil(HANDLE release) { m_hold = release; }
    bool OfferHeld() const { return m_held.load(); }
    // The next ProcessOutput calls fail with this (S_OK: none).
    void FailWith(HRESULT hr) { m_failure = hr; }
    // The subtype set for real (GUID_NULL: none) and how often.
    GUID SetSubtype();
    int OutputTypeSets() const { return m_sets.load(); }
    int Outputs() const { return m_outputs.load(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

    STDMETHODIMP GetStreamLimits(DWORD*, DWORD*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamCount(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    STDMETHODIMP SetInputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return S_OK; }
    STDMETHODIMP ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                               DWORD* status) override;

private:
    CRITICAL_SECTION m_lock;
    std::vector<IMFMediaType*> m_offered;
    std::deque<FakeFrame> m_frames;
    GUID m_setSubtype = GUID_NULL;
    std::atomic<HRESULT> m_failure{S_OK};
    std::atomic<HANDLE> m_hold{nullptr};
    std::atomic<bool> m_held{false};
    std::atomic<int> m_sets{0};
    std::atomic<int> m_outputs{0};
};

class CFakeClock : public CFakeBase, public IMFClock {
public:
    std::atomic<int64_t> time{0};   // 100 ns, or ticks at frequency when not 10 MHz
    std::atomic<int> state{MFCLOCK_STATE_RUNNING};
    std::atomic<uint64_t> frequency{10000000};

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP GetClockCharacteristics(DWORD* characteristics) override;
    STDMETHODIMP GetCorrelatedTime(DWORD, LONGLONG* clockTime, MFTIME* systemTime) override;
    STDMETHODIMP GetContinuityKey(DWORD* key) override;
    STDMETHODIMP GetState(DWORD, MFCLOCK_STATE* out) override;
    STDMETHODIMP GetProperties(MFCLOCK_PROPERTIES* properties) override;
};

class CFakeEventSink : public CFakeBase, public IMediaEventSink {
public:
    CFakeEventSink();
    ~CFakeEventSink() override;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // The events with code so far, by their first parameter.
    std::vector<LONG_PTR> Events(LONG code);

private:
    CRITICAL_SECTION m_lock;
    std::vector<std::pair<LONG, LONG_PTR>> m_events;
};

// Hands out the objects it was given (any may be null: not found).
class CFakeLookup : public CFakeBase, public IMFTopologyServiceLookup {
public:
    CFakeLookup(IMFClock* clock, IMFTransform* mixer, IMediaEventSink* sink);
    ~CFakeLookup() override;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP LookupService(MF_SERVICE_LOOKUP_TYPE type, DWORD index, REFGUID service, REFIID iid,
                               LPVOID* objects, DWORD* count) override;

private:
    IMFClock* m_clock;
    IMFTransform* m_mixer;
    IMediaEventSink* m_sink;
};

} // namespace evrtest
