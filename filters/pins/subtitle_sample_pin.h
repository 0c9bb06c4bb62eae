// CSubtitleSamplePin: the input pin through which subtitle streams of a
// demultiplexer enter: text cues, tagged text packets, script lines, DVD
// sub-picture units and DVB / HDMV bitmap segments. For the connected type
// it makes two stream objects (providers), one per track of its owner, and
// turns every sample into content of both. The owner derives from it and
// learns through five hooks when a stream object is made, released or has
// new content.
//
// Locks, in order: the filter lock (taken by the base pin around connection
// changes), the pin lock, the first stream's owner lock, the second's. The
// stream locks belong to the owner, who renders the providers under them.
// The created and released hooks run with no pin or stream lock held (the
// released ones under the filter lock); OnStreamChanged runs under the pin
// lock.
#pragma once

#include "filters/pins/pin_stream_slot.h"
#include "platform/dshow/base_input_pin.h"

#include <cstdint>

namespace sl {

class CSubtitleSamplePin : public CBaseInputPin {
public:
    // The pin's name and id.
    static constexpr wchar_t kPinName[] = L"Subtitle input";
    // Documents of the text major type are named after the upstream pin with
    // these suffixes, one per track.
    static constexpr wchar_t kFirstTextSuffix[] = L" (first)";
    static constexpr wchar_t kSecondTextSuffix[] = L" (second)";

    // filter, filterLock: the owner and its lock. firstLock, secondLock: the
    // owner locks of the two stream objects (not owned; they must outlive the
    // stream objects' users). hr is left alone (nothing here fails).
    CSubtitleSamplePin(CBaseFilter* filter, CRITICAL_SECTION* filterLock, CRITICAL_SECTION* firstLock,
                       CRITICAL_SECTION* secondLock, HRESULT* hr);
    ~CSubtitleSamplePin() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

    // The stream objects with a reference added for the caller, or null.
    ISubtitleStreamInfo* GetFirstStream();
    ISubtitleStreamInfo* GetSecondStream();

    // The kind of the connected type (kNone while unconnected).
    SubtitleSampleKind ConnectedKind() const { return m_kind; }

protected:
    // The owner's hooks; the base does nothing. stream may be null in the
    // created hooks when the type has no stream object.
    virtual void OnFirstStreamCreated(ISubtitleStreamInfo* stream);
    virtual void OnFirstStreamReleased(ISubtitleStreamInfo* stream);
    // New text content from startRt (100 ns) on, for the first stream object.
    virtual void OnStreamChanged(int64_t startRt, ISubtitleStreamInfo* first);
    virtual void OnSecondStreamCreated(ISubtitleStreamInfo* stream);
    virtual void OnSecondStreamReleased(ISubtitleStreamInfo* stream);

private:
    // Empties both slots (under the pin and stream locks), then calls the
    // released hooks and drops the stream objects.
    void ReleaseStreams();
    struct SampleView;
    // Feeds one sample to one stream object; true when text content changed.
    bool FeedStream(PinStreamSlot& slot, const SampleView& sample);
    // Clears or resets one stream object for a new segment.
    void ResetStream(PinStreamSlot& slot, REFERENCE_TIME start);

    CRITICAL_SECTION m_pinLock; // after the filter lock, before the stream locks
    CRITICAL_SECTION* m_firstLock;
    CRITICAL_SECTION* m_secondLock;
    PinStreamSlot m_first;  // guarded by the pin lock and m_firstLock
    PinStreamSlot m_second; // guarded by the pin lock and m_secondLock
    SubtitleSampleKind m_kind = SubtitleSampleKind::kNone;
};

} // namespace sl
