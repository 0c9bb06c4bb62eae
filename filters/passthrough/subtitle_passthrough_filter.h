// CSubtitlePassThroughFilter: sits on a demultiplexer's subtitle output for
// the subtitle controller. Its input pin turns every sample into content of
// two stream objects (one per controller track) and its output pin passes
// the sample on unchanged, so that the demultiplexer keeps delivering while
// the controller's presenter renders the stream objects.
//
// Locks, in order: the filter lock, the input pin's lock, the first stream
// lock, the second stream lock (see CSubtitleSamplePin).
#pragma once

#include "filters/passthrough/graph_stream_owner.h"
#include "filters/pins/subtitle_sample_pin.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_output_pin.h"

#include <memory>

namespace sl {

// {6A1F3C85-2D47-4E9B-B05A-93C7E81D4F26}
inline constexpr CLSID CLSID_SubtitlePassThroughFilter = {
    0x6a1f3c85, 0x2d47, 0x4e9b, {0xb0, 0x5a, 0x93, 0xc7, 0xe8, 0x1d, 0x4f, 0x26}};

class CSubtitlePassThroughFilter;

class CPassThroughInputPin : public CSubtitleSamplePin {
public:
    CPassThroughInputPin(CSubtitlePassThroughFilter* filter, CRITICAL_SECTION* filterLock,
                         CStreamLockPair& locks, HRESULT* hr);
    ~CPassThroughInputPin() override;

    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;

protected:
    void OnFirstStreamCreated(ISubtitleStreamInfo* stream) override;
    void OnFirstStreamReleased(ISubtitleStreamInfo* stream) override;
    void OnSecondStreamCreated(ISubtitleStreamInfo* stream) override;
    void OnSecondStreamReleased(ISubtitleStreamInfo* stream) override;

private:
    // Hands a renewed stream object to the owner in place of the kept one.
    void ReplaceKept(ISubtitleStreamInfo*& kept, ISubtitleStreamInfo* stream, bool first);

    CSubtitlePassThroughFilter* m_passThrough;
    // The stream objects released last, owned references (null when none),
    // kept until their successors are announced.
    ISubtitleStreamInfo* m_keptFirst = nullptr;
    ISubtitleStreamInfo* m_keptSecond = nullptr;
    // A renewed input connection still to be passed on to the output.
    bool m_reconnectOutput = false;
};

class CPassThroughOutputPin : public CBaseOutputPin {
public:
    static constexpr wchar_t kPinName[] = L"Subtitle output";

    CPassThroughOutputPin(CSubtitlePassThroughFilter* filter, CRITICAL_SECTION* filterLock);

    // Only the input's connection type, and its allocator's sizes.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

    // Connects the current peer again with type (the input's new type).
    // S_FALSE when unconnected; a failure of the pins otherwise (the output
    // may then be left unconnected).
    HRESULT ReconnectWithType(const CMediaType& type);

private:
    CSubtitlePassThroughFilter* m_passThrough;
};

class CSubtitlePassThroughFilter : public CBaseFilter {
public:
    // Name under which the controller adds the filter to a graph.
    static constexpr wchar_t kFilterName[] = L"Subtitle tap";

    // owner: told of renewed stream objects (not owned; may be null). It
    // must call DetachOwner before it goes away. Create with new; the
    // caller holds the first reference.
    explicit CSubtitlePassThroughFilter(IGraphStreamOwner* owner);

    SL_DECLARE_IUNKNOWN
    // ISubtitleStreamInfo gives the input pin's first stream object once it
    // exists; everything else goes to the base filter.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    CPassThroughInputPin* InputPin() { return m_input.get(); }
    CPassThroughOutputPin* OutputPin() { return m_output.get(); }
    // The stream objects' owner locks, shared with whoever keeps them.
    std::shared_ptr<CStreamLockPair> StreamLocks() const { return m_streamLocks; }

    // The owner forgets the filter (its destructor calls this).
    void DetachOwner();
    // The owner for a replacement, or null; under the filter lock.
    IGraphStreamOwner* Owner() const { return m_owner; }

private:
    ~CSubtitlePassThroughFilter() override;

    CRITICAL_SECTION m_filterLock;
    std::shared_ptr<CStreamLockPair> m_streamLocks;
    IGraphStreamOwner* m_owner; // not owned; guarded by the filter lock
    std::unique_ptr<CPassThroughInputPin> m_input;
    std::unique_ptr<CPassThroughOutputPin> m_output;
};

} // namespace sl
