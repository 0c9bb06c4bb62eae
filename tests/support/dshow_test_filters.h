// Minimal source and sink filters for tests that build real graphs in Wine's
// filter graph manager, written on the project's own base classes. The source
// pushes frames of a known pattern; the sink records what it receives.
#pragma once

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_input_pin.h"
#include "platform/dshow/base_output_pin.h"
#include "platform/dshow/worker_thread.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sltest {

using Microsoft::WRL::ComPtr;

// Class ids of the two test filters (test-only values).
extern const CLSID CLSID_TestSource;
extern const CLSID CLSID_TestSink;

// The pattern byte at offset of frame number frame.
inline BYTE TestPatternByte(size_t offset, int frame)
{
    return static_cast<BYTE>(offset * 7 + offset / 251 + static_cast<size_t>(frame) * 13);
}
void FillTestPattern(BYTE* data, size_t size, int frame);

// A video media type with a zeroed video-info (or video-info-2) block whose
// bitmap header is filled in; biSizeImage is |height| * stride.
sl::CMediaType MakeVideoType(const GUID& subtype, int width, int height, WORD bitCount, DWORD compression,
                             bool videoInfo2 = false);

// One sample of a source that sends given bytes instead of frames.
struct TestPacket {
    std::vector<BYTE> bytes;
    bool timed = true;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};

struct SourceOptions {
    std::vector<sl::CMediaType> types; // offered in order
    int frameCount = 3;
    REFERENCE_TIME frameDurationRt = 400000;
    // Bytes per frame; 0 takes biSizeImage of the connected type.
    long frameBytes = 0;
    // Fills each frame; FillTestPattern when not set.
    std::function<void(BYTE* data, size_t size, int frame)> fill;
    // Frames sent with a media type attached: frame number -> type (the
    // frame then has that type's biSizeImage bytes).
    std::map<int, sl::CMediaType> typeChanges;
    // When not empty, these samples are sent in place of frames (frameCount
    // and the frame options are then unused).
    std::vector<TestPacket> packets;
    // Seeks as a file source makes them: frame number -> the stream time it
    // starts a new segment at. Before that frame the source flushes
    // downstream and sends the new segment, and frame times count from 0
    // again.
    std::map<int, REFERENCE_TIME> seeks;
};

class CTestSourceFilter;

class CTestSourcePin : public sl::CBaseOutputPin, private sl::CAMThread {
public:
    CTestSourcePin(CTestSourceFilter* filter, CRITICAL_SECTION* lock);
    ~CTestSourcePin() override;

    HRESULT CheckMediaType(const sl::CMediaType* type) override;
    HRESULT GetMediaType(int position, sl::CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Results of the worker's calls, for tests of what the peer answered.
    HRESULT LastDeliverResult() const { return m_lastDeliver; }
    int FramesDelivered() const { return m_delivered; }
    ALLOCATOR_PROPERTIES Granted() const { return m_granted; }

private:
    DWORD ThreadProc() override;
    DWORD DeliverPackets();
    long FrameBytes(const AM_MEDIA_TYPE& type) const;

    CTestSourceFilter* m_source;
    std::atomic<HRESULT> m_lastDeliver{S_OK};
    std::atomic<int> m_delivered{0};
    ALLOCATOR_PROPERTIES m_granted{};
};

class CTestSourceFilter : public sl::CBaseFilter {
public:
    // A new source with one reference.
    static ComPtr<IBaseFilter> Create(SourceOptions options, CTestSourceFilter** self = nullptr);

    int GetPinCount() override { return 1; }
    sl::CBasePin* GetPin(int n) override;
    const SourceOptions& Options() const { return m_options; }
    CTestSourcePin* Pin() { return m_pin.get(); }

private:
    explicit CTestSourceFilter(SourceOptions options);
    ~CTestSourceFilter() override;

    CRITICAL_SECTION m_lock;
    SourceOptions m_options;
    std::unique_ptr<CTestSourcePin> m_pin;
};

struct ReceivedSample {
    std::vector<BYTE> data;
    long size = 0;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
    bool hasType = false;
    sl::CMediaType type;
};

struct SinkOptions {
    // Accepts a type when this says so; null accepts every type.
    std::function<bool(const AM_MEDIA_TYPE&)> accept;
    // Types the pin prefers, in order (none by default).
    std::vector<sl::CMediaType> offered;
    // Answers GetAllocator with VFW_E_NO_ALLOCATOR, as some renderers do.
    bool noAllocator = false;
    // Refuses ReceiveConnection while connected (a renderer that cannot
    // take a new type during playback).
    bool refuseReconnection = false;
    // Keeps each sample's bytes; without them only the properties are kept
    // (for benchmarks, where the copy would be measured too).
    bool keepData = true;
};

class CTestSinkFilter;

class CTestSinkPin : public sl::CBaseInputPin {
public:
    CTestSinkPin(CTestSinkFilter* filter, CRITICAL_SECTION* lock);

    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT CheckMediaType(const sl::CMediaType* type) override;
    HRESULT GetMediaType(int position, sl::CMediaType* type) override;

private:
    CTestSinkFilter* m_sink;
};

class CTestSinkFilter : public sl::CBaseFilter, public IAMFilterMiscFlags {
public:
    static ComPtr<IBaseFilter> Create(SinkOptions options, CTestSinkFilter** self = nullptr);

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // Counts as a renderer, so the graph waits for its completion event.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    int GetPinCount() override { return 1; }
    sl::CBasePin* GetPin(int n) override;
    CTestSinkPin* Pin() { return m_pin.get(); }
    const SinkOptions& Options() const { return m_options; }

    std::vector<ReceivedSample> Samples();
    int EndOfStreamCount();
    int BeginFlushCount();
    int EndFlushCount();
    int ReconnectionCount();

    // Called by the pin.
    void Record(ReceivedSample sample);
    void OnEndOfStream();
    void OnFlush(bool begin);
    void OnReconnection();

private:
    explicit CTestSinkFilter(SinkOptions options);
    ~CTestSinkFilter() override;
    void SendCompleteIfDue();

    CRITICAL_SECTION m_lock;
    CRITICAL_SECTION m_recordLock;
    SinkOptions m_options;
    std::unique_ptr<CTestSinkPin> m_pin;
    std::vector<ReceivedSample> m_samples;
    int m_endOfStreams = 0;
    int m_beginFlushes = 0;
    int m_endFlushes = 0;
    int m_reconnections = 0;
    bool m_completeDue = false;
};

// A new filter graph manager (Wine's), or a failed test.
ComPtr<IGraphBuilder> CreateFilterGraph();
// Runs graph until EC_COMPLETE or timeoutMs, then stops it. Returns the
// completion event code (EC_COMPLETE or an abort), E_ABORT on time-out, or
// the failure of Run.
// Every event code seen on the way goes to seen (when given), with its first
// parameter.
HRESULT RunGraphToCompletion(IGraphBuilder* graph, long* eventCode, long timeoutMs = 10000,
                             std::vector<std::pair<long, LONG_PTR>>* seen = nullptr);
// The pin of filter with the given direction (first one).
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);
// Adds the filters to graph under their names and connects each one's
// first output pin directly to the next one's first input pin. S_OK, or
// the first failure.
HRESULT AddFilterChain(IGraphBuilder* graph,
                       const std::vector<std::pair<IBaseFilter*, const wchar_t*>>& chain);

// COM in the multithreaded apartment for one scope.
class CComScope {
public:
    CComScope();
    ~CComScope();
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
};

} // namespace sltest
