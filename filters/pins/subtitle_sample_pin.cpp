/*
 * Turns incoming subtitle samples into content of two separate stream objects, each with its own
 * owner lock. CompleteConnect creates the pair for the agreed type, Receive feeds every accepted
 * sample to both, NewSegment empties them, and ReleaseStreams takes them away on disconnection.
 * The pin lock guards the slots and the kind; where locks nest, the order is filter lock, pin
 * lock, first stream lock, second stream lock. Derived pins follow the objects' lives through the
 * On... hooks.
 */
#include "filters/pins/subtitle_sample_pin.h"

#include "common/filter_graph_helpers.h"
#include "filters/pins/text_sample_edits.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/wide_string.h"
#include "render/bitmap/bitmap_subtitle_stream.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace sl {

// Lives for one Receive call and owns neither the sample nor its bytes; textEdits points at a
// local vector there.
struct CSubtitleSamplePin::SampleView {
    IMediaSample* sample = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    TextSampleTimes times;
    const std::vector<TextSampleEdit>* textEdits = nullptr; // parsed once for both documents
    std::wstring definitionText;                            // likewise, for definition-language streams
};

namespace {

// Holds an owner lock that may be missing.
class COptionalLock {
public:
    // With a null lock the scope simply holds nothing. Copying is disabled below because a copy
    // would leave the critical section a second time.
    explicit COptionalLock(CRITICAL_SECTION* lock) : m_lock(lock)
    {
        if (m_lock)
            EnterCriticalSection(m_lock);
    }
    ~COptionalLock()
    {
        if (m_lock)
            LeaveCriticalSection(m_lock);
    }
    COptionalLock(const COptionalLock&) = delete;
    COptionalLock& operator=(const COptionalLock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// Sample times plus the segment start; hostile times saturate instead of
// wrapping.
int64_t OffsetTime(int64_t time, int64_t offset)
{
    int64_t sum = 0;
    // A sum overflows only when both values have the same sign, so the sign of offset tells which
    // end was passed: the maximum plus 10 stays at the maximum, the minimum minus 10 at the
    // minimum.
    if (__builtin_add_overflow(time, offset, &sum))
        return offset > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// The caller gets a reference of its own and must release it; null passes through.
ISubtitleStreamInfo* AddRefStream(ISubtitleStreamInfo* stream)
{
    if (stream)
        stream->AddRef();
    return stream;
}

} // namespace

CSubtitleSamplePin::CSubtitleSamplePin(CBaseFilter* filter, CRITICAL_SECTION* filterLock,
                                       CRITICAL_SECTION* firstLock, CRITICAL_SECTION* secondLock, HRESULT*)
    : CBaseInputPin(filter, filterLock, kPinName), m_firstLock(firstLock), m_secondLock(secondLock)
{
    InitializeCriticalSection(&m_pinLock);
    // Demultiplexers switch the subtitle type of a stream while playing.
    m_canReconnectWhenActive = true;
}

CSubtitleSamplePin::~CSubtitleSamplePin()
{
    // No released hook is called from here: the derived part is already destroyed, so a virtual
    // call would not reach its override.
    for (PinStreamSlot* slot : {&m_first, &m_second}) {
        if (slot->info)
            slot->info->Release();
        *slot = PinStreamSlot{};
    }
    DeleteCriticalSection(&m_pinLock);
}

// Empty defaults, so a derived pin overrides only the notices it needs.
void CSubtitleSamplePin::OnFirstStreamCreated(ISubtitleStreamInfo*) {}
void CSubtitleSamplePin::OnFirstStreamReleased(ISubtitleStreamInfo*) {}
void CSubtitleSamplePin::OnStreamChanged(int64_t, ISubtitleStreamInfo*) {}
void CSubtitleSamplePin::OnSecondStreamCreated(ISubtitleStreamInfo*) {}
void CSubtitleSamplePin::OnSecondStreamReleased(ISubtitleStreamInfo*) {}

ISubtitleStreamInfo* CSubtitleSamplePin::GetFirstStream()
{
    // The reference is added under the pin lock, so ReleaseStreams cannot take the object out and
    // release it between the read and the AddRef.
    CLockScope lock(m_pinLock);
    return AddRefStream(m_first.info);
}

ISubtitleStreamInfo* CSubtitleSamplePin::GetSecondStream()
{
    CLockScope lock(m_pinLock);
    return AddRefStream(m_second.info);
}

HRESULT CSubtitleSamplePin::CheckMediaType(const CMediaType* type)
{
    const SubtitleSampleKind kind = ClassifySubtitleType(type);
    if (kind == SubtitleSampleKind::kNone)
        return E_FAIL;
    return S_OK;
}

HRESULT CSubtitleSamplePin::CompleteConnect(IPin* receivePin)
{
    const SubtitleSampleKind kind = ClassifySubtitleType(&m_mediaType);
    std::wstring pinName;
    // Only tagged text is named after the peer pin; other kinds get their name from the format
    // block.
    if (kind == SubtitleSampleKind::kTaggedText)
        pinName = GetPinName(receivePin);
    PinStreamSlot first;
    PinStreamSlot second;
    // Both objects are built into local slots before a lock is taken, so a failure leaves the
    // members untouched. When the second fails, its slot is already empty and only the first needs
    // releasing.
    HRESULT hr = CreatePinStream(kind, m_mediaType, m_firstLock, pinName + kFirstTextSuffix, first);
    if (SUCCEEDED(hr))
        hr = CreatePinStream(kind, m_mediaType, m_secondLock, pinName + kSecondTextSuffix, second);
    if (FAILED(hr)) {
        if (first.info)
            first.info->Release();
        return E_FAIL;
    }
    {
        CLockScope pinLock(m_pinLock);
        COptionalLock firstLock(m_firstLock);
        COptionalLock secondLock(m_secondLock);
        // A connection that was not broken first (the base pin undoes a
        // failed one through BreakConnect) holds nothing here.
        for (PinStreamSlot* slot : {&m_first, &m_second}) {
            if (slot->info)
                slot->info->Release();
        }
        m_first = first;
        m_second = second;
        m_kind = kind;
    }
    // Called once the locks taken above are free again, so an override does not run inside the
    // stream locks.
    OnFirstStreamCreated(first.info);
    OnSecondStreamCreated(second.info);
    return CBaseInputPin::CompleteConnect(receivePin);
}

void CSubtitleSamplePin::ReleaseStreams()
{
    PinStreamSlot first;
    PinStreamSlot second;
    {
        // The streaming thread may be in Receive while a reconnection runs:
        // the stream objects leave the slots only under the locks it holds.
        CLockScope pinLock(m_pinLock);
        COptionalLock firstLock(m_firstLock);
        COptionalLock secondLock(m_secondLock);
        first = TakePinStream(m_first);
        second = TakePinStream(m_second);
        m_kind = SubtitleSampleKind::kNone;
    }
    // The hook runs outside the locks and before the slot's reference is dropped, so the object is
    // still alive in it; an override that wants to keep the object must add a reference. A
    // repeated call finds empty slots and sends no notices.
    if (first.info) {
        OnFirstStreamReleased(first.info);
        first.info->Release();
    }
    if (second.info) {
        OnSecondStreamReleased(second.info);
        second.info->Release();
    }
}

HRESULT CSubtitleSamplePin::BreakConnect()
{
    ReleaseStreams();
    return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CSubtitleSamplePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!connector || !type)
            return E_POINTER;
        {
            // BreakConnect takes the pin and stream locks inside this filter lock, which keeps the
            // lock order. The scope ends before the base call, which then meets an unconnected
            // pin. If that call fails, nothing here restores the old connection.
            CLockScope lock(*m_lock);
            if (IsConnected()) {
                // A reconnection: the old stream objects and peer go first.
                BreakConnect();
                ClearConnection();
            }
        }
        return CBaseInputPin::ReceiveConnection(connector, type);
    });
}

void CSubtitleSamplePin::ResetStream(PinStreamSlot& slot, REFERENCE_TIME start)
{
    // At most one view is set, and an empty slot falls through. Only the bitmap stream needs the
    // segment start: FeedStream hands it the raw sample, whose times do not include the start,
    // while the others get times that Receive has already offset.
    if (slot.text)
        slot.text->RemoveAllCues();
    else if (slot.dvd)
        slot.dvd->RemoveAllPackets();
    else if (slot.bitmap)
        slot.bitmap->ResetWithOffset(start);
    else if (slot.definition)
        ReloadDefinitionHeader(slot);
}

STDMETHODIMP CSubtitleSamplePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return GuardHResult([&]() -> HRESULT {
        // Held through the base call as well, so Receive cannot feed a sample between the emptying
        // of the streams and the end of the segment change.
        CLockScope pinLock(m_pinLock);
        {
            COptionalLock firstLock(m_firstLock);
            ResetStream(m_first, start);
        }
        {
            COptionalLock secondLock(m_secondLock);
            ResetStream(m_second, start);
        }
        return CBaseInputPin::NewSegment(start, stop, rate);
    });
}

// Returns whether OnStreamChanged is due. DVD and bitmap streams give false even when they took
// the sample.
bool CSubtitleSamplePin::FeedStream(PinStreamSlot& slot, const SampleView& sample)
{
    if (slot.text)
        return ApplyTextSampleEdits(*slot.text, *sample.textEdits);
    if (slot.dvd) {
        // A packet without times, or too large for the int32_t size, is dropped silently.
        if (sample.times.timed && sample.size <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            slot.dvd->AddPacket(sample.data, static_cast<int32_t>(sample.size), sample.times.startRt,
                                sample.times.stopRt);
        return false;
    }
    if (slot.bitmap)
        slot.bitmap->DeliverSample(sample.sample);
    if (slot.definition && sample.times.timed && !sample.definitionText.empty()) {
        slot.definition->AddSampleText(sample.times.startRt, sample.times.stopRt, sample.definitionText.c_str());
        return true;
    }
    return false;
}

STDMETHODIMP CSubtitleSamplePin::Receive(IMediaSample* sample)
{
    return GuardHResult([&]() -> HRESULT {
        HRESULT hr = CBaseInputPin::Receive(sample);
        // S_FALSE also ends the call here and goes back to the sender, with the streams untouched.
        if (hr != S_OK)
            return hr;
        CLockScope pinLock(m_pinLock);
        SampleView view;
        view.sample = sample;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        // SUCCEEDED also covers VFW_S_NO_STOP_TIME, where DirectShow sets the stop one unit after
        // the start. In 100 ns units, a start of 10,000,000 in a segment beginning at 50,000,000
        // becomes 60,000,000. Without times, timed is not set and DVD and definition streams skip
        // the sample.
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            view.times.timed = true;
            view.times.startRt = OffsetTime(start, m_segmentStart);
            view.times.stopRt = OffsetTime(stop, m_segmentStart);
        }
        BYTE* data = nullptr;
        hr = sample->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        if (!data)
            return E_POINTER;
        const long length = sample->GetActualDataLength();
        const long capacity = sample->GetSize();
        view.data = data;
        // A stated length above the buffer is cut to it: 700 bytes in a 512-byte buffer count as
        // 512. A negative length gives 0.
        view.size = length > 0 ? static_cast<size_t>(std::min(length, capacity)) : 0;

        // Parsed before the stream locks are taken, and declared here so that it outlives both
        // FeedStream calls. For other kinds it stays empty and is not read, since their slots have
        // no text view.
        std::vector<TextSampleEdit> edits;
        if (IsStyledTextKind(m_kind))
            edits = ParseTextSample(m_kind, view.data, view.size, view.times);
        view.textEdits = &edits;
        if (m_kind == SubtitleSampleKind::kDefinitionText)
            view.definitionText =
                Trim(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(view.data), view.size)));

        bool changed = false;
        {
            COptionalLock firstLock(m_firstLock);
            // The |= does not short-circuit, so the second stream is fed even when the first
            // already reported a change. The first lock stays held until the end of this block, so
            // the two locks nest in the fixed order.
            changed |= FeedStream(m_first, view);
            COptionalLock secondLock(m_secondLock);
            changed |= FeedStream(m_second, view);
        }
        // The stream locks are free by now, but the pin lock is still held and keeps m_first.info
        // in its slot during the hook. The hook gets the first stream even if only the second
        // changed.
        if (changed)
            OnStreamChanged(view.times.startRt, m_first.info);
        return S_OK;
    });
}

} // namespace sl
