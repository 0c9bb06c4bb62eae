/*
 * Supplies a source and a sink filter for DirectShow graph tests, with helpers that build video
 * types, connect filters and run a graph to its end. The source pin's worker thread sends
 * generated frames or prepared packets downstream, and the sink pin turns what arrives into
 * records and counters. Each filter shares one lock with its pin, while the sink guards its
 * records with a second one so that a test can read them during streaming. A test makes the
 * filters with Create, joins them with AddFilterChain and calls RunGraphToCompletion, which waits
 * for the completion event the sink sends after the end of the stream.
 */
#include "tests/support/dshow_test_filters.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <cstring>

#include <gtest/gtest.h>

namespace sltest {

// {5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A01}, {5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A02}
const CLSID CLSID_TestSource = {0x5a1b0d61, 0x7c0e, 0x4f35, {0x9b, 0x8a, 0x1e, 0x0d, 0x5c, 0x2b, 0x7a, 0x01}};
const CLSID CLSID_TestSink = {0x5a1b0d61, 0x7c0e, 0x4f35, {0x9b, 0x8a, 0x1e, 0x0d, 0x5c, 0x2b, 0x7a, 0x02}};

namespace {

// The worker does not look at the value: a waiting request of whatever kind ends its loop.
constexpr DWORD kStopRequest = 1;

// Gives the image size stated in the format block, or 0 when the format is another kind or the
// block is too short for the structure. Callers must cope with that 0.
long ImageBytes(const AM_MEDIA_TYPE& type)
{
    BITMAPINFOHEADER* header = nullptr;
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return header ? static_cast<long>(header->biSizeImage) : 0;
}

} // namespace

// Each byte depends only on its offset and the frame number, so a test can work out the expected
// data again without keeping a copy.
void FillTestPattern(BYTE* data, size_t size, int frame)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = TestPatternByte(i, frame);
}

// A negative height is stored as given in the header, but the aspect ratio and the image size use
// its absolute value.
sl::CMediaType MakeVideoType(const GUID& subtype, int width, int height, WORD bitCount, DWORD compression,
                             bool videoInfo2)
{
    sl::CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    BITMAPINFOHEADER* header;
    if (videoInfo2) {
        type.formattype = FORMAT_VideoInfo2;
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        info->dwPictAspectRatioX = static_cast<DWORD>(width > 0 ? width : -width);
        info->dwPictAspectRatioY = static_cast<DWORD>(height > 0 ? height : -height);
        // In units of 100 ns this is 40 ms, or 25 frames per second.
        info->AvgTimePerFrame = 400000;
        header = &info->bmiHeader;
    } else {
        type.formattype = FORMAT_VideoInfo;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        info->AvgTimePerFrame = 400000;
        header = &info->bmiHeader;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biCompression = compression;
    long long rows = height < 0 ? -static_cast<long long>(height) : height;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and become
    // 16. The multiplication comes before the division so that depths such as 12 bits do not lose
    // their fraction early, and it is done in 64 bits to avoid overflow.
    long long stride = (static_cast<long long>(width) * bitCount / 8 + 3) & ~3LL;
    header->biSizeImage = static_cast<DWORD>(rows * stride);
    type.lSampleSize = header->biSizeImage;
    return type;
}

// ---- source

CTestSourcePin::CTestSourcePin(CTestSourceFilter* filter, CRITICAL_SECTION* lock)
    : CBaseOutputPin(filter, lock, L"Out"), m_source(filter)
{
}

// Covers a pin destroyed with its worker still there. The thread uses this object, so it has to
// end first.
CTestSourcePin::~CTestSourcePin()
{
    if (ThreadExists()) {
        CallWorker(kStopRequest);
        Close();
    }
}

// Only a type equal to one from the options is accepted, so a test decides exactly what the
// connection can agree on.
HRESULT CTestSourcePin::CheckMediaType(const sl::CMediaType* type)
{
    for (const sl::CMediaType& offered : m_source->Options().types)
        if (sl::MediaTypesEqual(offered, *type))
            return S_OK;
    return S_FALSE;
}

HRESULT CTestSourcePin::GetMediaType(int position, sl::CMediaType* type)
{
    const auto& types = m_source->Options().types;
    if (position < 0)
        return E_INVALIDARG;
    if (static_cast<size_t>(position) >= types.size())
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(types[static_cast<size_t>(position)]);
}

// A size set in the options wins over the one in the media type, which helps with types that state
// no image size.
long CTestSourcePin::FrameBytes(const AM_MEDIA_TYPE& type) const
{
    long bytes = m_source->Options().frameBytes;
    return bytes > 0 ? bytes : ImageBytes(type);
}

// The buffers are sized here for the whole run, so the size covers the connected type, the largest
// packet and every later type change. Otherwise the worker would cut the data down to the buffer.
HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    long bytes = FrameBytes(m_mediaType);
    for (const TestPacket& packet : m_source->Options().packets)
        bytes = std::max(bytes, static_cast<long>(packet.bytes.size()));
    for (const auto& change : m_source->Options().typeChanges)
        bytes = std::max(bytes, FrameBytes(change.second));
    properties->cBuffers = std::max(properties->cBuffers, 2L);
    // The floor of 1 keeps the request valid when neither the type nor the packets give a size.
    properties->cbBuffer = std::max(properties->cbBuffer, std::max(bytes, 1L));
    if (properties->cbAlign <= 0)
        properties->cbAlign = 1;
    HRESULT hr = allocator->SetProperties(properties, &m_granted);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted size is
    // compared too.
    return m_granted.cbBuffer >= properties->cbBuffer ? S_OK : E_FAIL;
}

// The base call comes first because it commits the allocator, and the worker asks for a buffer
// soon after it starts. The counter is cleared before the thread exists, so each run counts from
// zero without a race.
HRESULT CTestSourcePin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    m_delivered = 0;
    return Create() ? S_OK : E_FAIL;
}

HRESULT CTestSourcePin::Inactive()
{
    // Decommitting first frees a worker waiting for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    // A worker that has finished its stream is still waiting in GetRequest, so it needs this
    // request in order to exit.
    if (ThreadExists()) {
        CallWorker(kStopRequest);
        Close();
    }
    return hr;
}

// Sends the generated frames, or hands over to DeliverPackets when packets are given. A stop
// request is looked for before each frame. However the loop ends, one Reply follows, which
// releases the thread waiting in CallWorker.
DWORD CTestSourcePin::ThreadProc()
{
    const SourceOptions& options = m_source->Options();
    if (!options.packets.empty())
        return DeliverPackets();
    DeliverNewSegment(0, options.frameCount * options.frameDurationRt, 1.0);
    sl::CMediaType current = m_mediaType;
    bool stopped = false;
    int segmentFirstFrame = 0;
    for (int frame = 0; frame < options.frameCount; ++frame) {
        DWORD request = 0;
        if (CheckRequest(&request)) {
            stopped = true;
            break;
        }
        auto seek = options.seeks.find(frame);
        // A seek is keyed by the frame before which it happens. Downstream is flushed, then told
        // of a new segment whose end is left open with the largest time value.
        if (seek != options.seeks.end()) {
            DeliverBeginFlush();
            DeliverEndFlush();
            DeliverNewSegment(seek->second, 0x7FFFFFFFFFFFFFFFLL, 1.0);
            segmentFirstFrame = frame;
        }
        IMediaSample* sample = nullptr;
        // Times count from the start of the segment. After a seek at frame 5, frame 7 starts at
        // two frame durations.
        REFERENCE_TIME start = (frame - segmentFirstFrame) * options.frameDurationRt;
        REFERENCE_TIME stop = start + options.frameDurationRt;
        HRESULT hr = GetDeliveryBuffer(&sample, &start, &stop, 0);
        if (FAILED(hr)) {
            m_lastDeliver = hr;
            break;
        }
        auto change = options.typeChanges.find(frame);
        if (change != options.typeChanges.end()) {
            // The type is attached only to the sample where it changes, but it is remembered
            // because the later frames take their size from it.
            current = change->second;
            sample->SetMediaType(&current);
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Clipped so that filling cannot run past the buffer.
        long bytes = std::min(FrameBytes(current), sample->GetSize());
        if (options.fill)
            options.fill(data, static_cast<size_t>(bytes), frame);
        else
            FillTestPattern(data, static_cast<size_t>(bytes), frame);
        sample->SetActualDataLength(bytes);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        hr = Deliver(sample);
        // Released before the result is checked, so that leaving the loop does not keep a buffer
        // from the allocator.
        sample->Release();
        m_lastDeliver = hr;
        // S_FALSE counts as a success code but means that downstream wants no more, so it ends the
        // loop as well, and the frame is not counted as delivered.
        if (hr != S_OK)
            break;
        ++m_delivered;
    }
    // If the loop ended by itself, whether finished or failed, no stop request has been seen yet.
    // The stream is closed and the thread waits for one, so that the Reply below has a caller to
    // answer.
    if (!stopped) {
        DeliverEndOfStream();
        GetRequest();
    }
    Reply(S_OK);
    return 0;
}

// Follows the same stop and reply steps as ThreadProc, but sends given bytes with given times, and
// without seeks or type changes. The segment end is left open since packets carry their own times.
DWORD CTestSourcePin::DeliverPackets()
{
    const std::vector<TestPacket>& packets = m_source->Options().packets;
    DeliverNewSegment(0, 0x7FFFFFFFFFFFFFFFLL, 1.0);
    bool stopped = false;
    for (const TestPacket& packet : packets) {
        DWORD request = 0;
        if (CheckRequest(&request)) {
            stopped = true;
            break;
        }
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            m_lastDeliver = hr;
            break;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long bytes = std::min(static_cast<long>(packet.bytes.size()), sample->GetSize());
        std::copy(packet.bytes.begin(), packet.bytes.begin() + bytes, data);
        sample->SetActualDataLength(bytes);
        // Copied because SetTime takes pointers to non-const values and the packets are const.
        REFERENCE_TIME start = packet.start;
        REFERENCE_TIME stop = packet.stop;
        // Null pointers mark the sample as having no time, which is how an untimed packet reaches
        // the receiver.
        sample->SetTime(packet.timed ? &start : nullptr, packet.timed ? &stop : nullptr);
        sample->SetSyncPoint(TRUE);
        hr = Deliver(sample);
        sample->Release();
        m_lastDeliver = hr;
        if (hr != S_OK)
            break;
        ++m_delivered;
    }
    if (!stopped) {
        DeliverEndOfStream();
        GetRequest();
    }
    Reply(S_OK);
    return 0;
}

CTestSourceFilter::CTestSourceFilter(SourceOptions options)
    : CBaseFilter(L"Test source", nullptr, &m_lock, CLSID_TestSource), m_options(std::move(options))
{
    // Has to come before the pin is made, since the pin gets the same lock.
    InitializeCriticalSection(&m_lock);
    m_pin = std::make_unique<CTestSourcePin>(this, &m_lock);
}

CTestSourceFilter::~CTestSourceFilter()
{
    // Destroyed by hand while the lock and the options still exist, because the pin's destructor
    // may have to stop a worker that uses them. Left to member destruction, it would run after the
    // lock is deleted.
    m_pin.reset();
    DeleteCriticalSection(&m_lock);
}

// The returned pointer holds the reference. The one written to self holds none, so it may be used
// only while a reference is kept elsewhere.
ComPtr<IBaseFilter> CTestSourceFilter::Create(SourceOptions options, CTestSourceFilter** self)
{
    auto* filter = new CTestSourceFilter(std::move(options));
    if (self)
        *self = filter;
    ComPtr<IBaseFilter> result;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

sl::CBasePin* CTestSourceFilter::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

// ---- sink

CTestSinkPin::CTestSinkPin(CTestSinkFilter* filter, CRITICAL_SECTION* lock)
    : CBaseInputPin(filter, lock, L"In"), m_sink(filter)
{
    // Lets the connected pin offer a new type during playback, the case ReceiveConnection handles
    // below.
    m_canReconnectWhenActive = true;
}

// An unconnected pin takes the usual path through the base class. On a connected one the call
// counts as a type change, allowed only from the same peer, and the connection itself stays in
// place.
STDMETHODIMP CTestSinkPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    return sl::GuardHResult([&]() -> HRESULT {
        if (!connector || !type)
            return E_POINTER;
        sl::CLockScope lock(*m_lock);
        if (!IsConnected())
            return CBaseInputPin::ReceiveConnection(connector, type);
        // A new type from the pin we are connected to, during playback.
        if (connector != GetConnected())
            return VFW_E_ALREADY_CONNECTED;
        if (m_sink->Options().refuseReconnection)
            return VFW_E_TYPE_NOT_ACCEPTED;
        sl::CMediaType offered(*type);
        // Compared with S_OK because a refusal is S_FALSE, which SUCCEEDED would let through.
        if (CheckMediaType(&offered) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        HRESULT hr = SetMediaType(&offered);
        if (SUCCEEDED(hr))
            m_sink->OnReconnection();
        return hr;
    });
}

STDMETHODIMP CTestSinkPin::GetAllocator(IMemAllocator** allocator)
{
    // Plays a sink without an allocator of its own, so that the upstream pin has to provide one.
    // The output is cleared so that the caller does not read a stale pointer.
    if (m_sink->Options().noAllocator) {
        if (allocator)
            *allocator = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    return CBaseInputPin::GetAllocator(allocator);
}

// With no accept function set, every type is taken.
HRESULT CTestSinkPin::CheckMediaType(const sl::CMediaType* type)
{
    const auto& accept = m_sink->Options().accept;
    return !accept || accept(*type) ? S_OK : S_FALSE;
}

HRESULT CTestSinkPin::GetMediaType(int position, sl::CMediaType* type)
{
    const auto& offered = m_sink->Options().offered;
    if (position < 0)
        return E_INVALIDARG;
    if (static_cast<size_t>(position) >= offered.size())
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(offered[static_cast<size_t>(position)]);
}

// The base class goes first: it can turn the sample away, and it fills the properties read below.
// Samples it does not answer with S_OK are passed back unrecorded.
STDMETHODIMP CTestSinkPin::Receive(IMediaSample* sample)
{
    return sl::GuardHResult([&]() -> HRESULT {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        ReceivedSample record;
        const AM_SAMPLE2_PROPERTIES& props = SampleProps();
        long length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        if (m_sink->Options().keepData && SUCCEEDED(sample->GetPointer(&data)) && data && length > 0)
            record.data.assign(data, data + length);
        // This is the capacity of the buffer, not the length of the data in it, and it is recorded
        // even when the data is not kept.
        record.size = sample->GetSize();
        record.timed = (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
        // The times mean something only when timed is set.
        record.start = props.tStart;
        record.stop = props.tStop;
        record.discontinuity = (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0;
        // Set only on a sample that brings a type change. The pin takes the type over before the
        // record is moved away, since the pointer passed refers into the record.
        if (props.pMediaType) {
            record.hasType = true;
            record.type = *props.pMediaType;
            SetMediaType(&record.type);
        }
        m_sink->Record(std::move(record));
        return S_OK;
    });
}

STDMETHODIMP CTestSinkPin::EndOfStream()
{
    HRESULT hr = CBaseInputPin::EndOfStream();
    // An end refused by the base class, as during a flush, is not counted.
    if (hr == S_OK)
        m_sink->OnEndOfStream();
    return hr;
}

STDMETHODIMP CTestSinkPin::BeginFlush()
{
    // Counted before the base call, so the counter shows that the call arrived and not that it
    // succeeded.
    m_sink->OnFlush(true);
    return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CTestSinkPin::EndFlush()
{
    m_sink->OnFlush(false);
    return CBaseInputPin::EndFlush();
}

CTestSinkFilter::CTestSinkFilter(SinkOptions options)
    : CBaseFilter(L"Test sink", nullptr, &m_lock, CLSID_TestSink), m_options(std::move(options))
{
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_recordLock);
    m_pin = std::make_unique<CTestSinkPin>(this, &m_lock);
}

CTestSinkFilter::~CTestSinkFilter()
{
    // The pin shares these locks, so it goes before they are deleted.
    m_pin.reset();
    DeleteCriticalSection(&m_recordLock);
    DeleteCriticalSection(&m_lock);
}

ComPtr<IBaseFilter> CTestSinkFilter::Create(SinkOptions options, CTestSinkFilter** self)
{
    auto* filter = new CTestSinkFilter(std::move(options));
    if (self)
        *self = filter;
    ComPtr<IBaseFilter> result;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

// The graph manager looks for this interface to learn which filters are renderers, whose
// completion it then waits for.
STDMETHODIMP CTestSinkFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

// The end of a short stream can arrive before the filter runs, and its completion is then still
// due. It is sent after the base call, because SendCompleteIfDue checks for the running state.
STDMETHODIMP CTestSinkFilter::Run(REFERENCE_TIME start)
{
    HRESULT hr = CBaseFilter::Run(start);
    SendCompleteIfDue();
    return hr;
}

sl::CBasePin* CTestSinkFilter::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

void CTestSinkFilter::Record(ReceivedSample sample)
{
    sl::CLockScope lock(m_recordLock);
    m_samples.push_back(std::move(sample));
}

void CTestSinkFilter::OnEndOfStream()
{
    {
        // The inner block drops the lock before SendCompleteIfDue, so the event is not sent with
        // the records locked.
        sl::CLockScope lock(m_recordLock);
        ++m_endOfStreams;
        m_completeDue = true;
    }
    SendCompleteIfDue();
}

// A renderer reports the end only while running: the graph counts the
// completions of the run it started.
void CTestSinkFilter::SendCompleteIfDue()
{
    {
        sl::CLockScope lock(m_recordLock);
        if (!m_completeDue || State() != State_Running)
            return;
        // Tested and cleared under one lock, so if Run and the end of the stream meet here on two
        // threads, only one of them sends the event.
        m_completeDue = false;
    }
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CTestSinkFilter::OnFlush(bool begin)
{
    sl::CLockScope lock(m_recordLock);
    ++(begin ? m_beginFlushes : m_endFlushes);
}

void CTestSinkFilter::OnReconnection()
{
    sl::CLockScope lock(m_recordLock);
    ++m_reconnections;
}

// Returns a copy made under the lock, so a test can walk through it while more samples arrive.
std::vector<ReceivedSample> CTestSinkFilter::Samples()
{
    sl::CLockScope lock(m_recordLock);
    return m_samples;
}

int CTestSinkFilter::EndOfStreamCount()
{
    sl::CLockScope lock(m_recordLock);
    return m_endOfStreams;
}

int CTestSinkFilter::BeginFlushCount()
{
    sl::CLockScope lock(m_recordLock);
    return m_beginFlushes;
}

int CTestSinkFilter::EndFlushCount()
{
    sl::CLockScope lock(m_recordLock);
    return m_endFlushes;
}

int CTestSinkFilter::ReconnectionCount()
{
    sl::CLockScope lock(m_recordLock);
    return m_reconnections;
}

// ---- graphs

ComPtr<IGraphBuilder> CreateFilterGraph()
{
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph.GetAddressOf()));
    // A failed check does not leave the function, so callers then get a null pointer.
    EXPECT_EQ(hr, S_OK) << "no filter graph manager";
    return graph;
}

// S_OK means only that a final event came, which may be an abort, so callers must look at
// eventCode too. Without such an event in time the result is E_ABORT and eventCode stays 0.
HRESULT RunGraphToCompletion(IGraphBuilder* graph, long* eventCode, long timeoutMs,
                             std::vector<std::pair<long, LONG_PTR>>* seen)
{
    *eventCode = 0;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    HRESULT hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // Events left from an earlier run are not this run's completion.
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK)
        events->FreeEventParams(code, param1, param2);
    hr = control->Run();
    if (FAILED(hr))
        return hr;
    DWORD deadline = GetTickCount() + static_cast<DWORD>(timeoutMs);
    hr = E_ABORT;
    for (;;) {
        // Subtracting unsigned and then reading the result as signed stays right when the tick
        // count wraps: a deadline of 5 seen at 0xFFFFFFFE leaves 7 ms.
        long left = static_cast<long>(deadline - GetTickCount());
        if (left <= 0)
            break;
        // Polled: Wine's GetEvent does not wake for events posted while it waits.
        if (events->GetEvent(&code, &param1, &param2, 0) != S_OK) {
            Sleep(5);
            continue;
        }
        // Stored before the parameters are freed, and only as a number: if param1 stands for an
        // allocated string, it must not be followed later.
        if (seen)
            seen->emplace_back(code, param1);
        events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
            *eventCode = code;
            hr = S_OK;
            break;
        }
    }
    // Reached after a final event and after a timeout alike, so the workers are stopped in both
    // cases.
    control->Stop();
    return hr;
}

// Takes the first pin of that direction whether or not it is connected, and gives null if there is
// none.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the pin of the previous round, which would otherwise leak.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return nullptr;
}

// The chain runs from upstream to downstream, so three filters make two connections. All are added
// before the first connection because the graph connects only pins of filters it holds. After a
// failure, what was already added or connected stays in the graph.
HRESULT AddFilterChain(IGraphBuilder* graph,
                       const std::vector<std::pair<IBaseFilter*, const wchar_t*>>& chain)
{
    for (const auto& [filter, name] : chain) {
        HRESULT hr = graph->AddFilter(filter, name);
        if (FAILED(hr))
            return hr;
    }
    for (size_t i = 1; i < chain.size(); ++i) {
        ComPtr<IPin> out = FirstPin(chain[i - 1].first, PINDIR_OUTPUT);
        ComPtr<IPin> in = FirstPin(chain[i].first, PINDIR_INPUT);
        // ConnectDirect puts no other filters in between, and the null type leaves the choice to
        // the two pins. A filter without the needed pin gives E_FAIL.
        HRESULT hr = out && in ? graph->ConnectDirect(out.Get(), in.Get(), nullptr) : E_FAIL;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Declare it before the COM pointers in a scope: they are then destroyed first, while COM is still
// initialised.
CComScope::CComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
CComScope::~CComScope() { CoUninitialize(); }

} // namespace sltest
