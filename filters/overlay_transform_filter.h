// COverlayTransformFilter: a video transform filter whose output frame may
// differ in size and layout from its input frame, keeping the downstream
// connection in step when the output size changes during playback. A
// derived filter supplies the output size rules (AdjustOutputSize), the
// per-frame work (TransformSample) and may replace the type table.
//
// Locks, in order: the receive lock (held through Receive), then the filter
// lock. Connection calls hold the filter lock and never wait for the receive
// lock: a format change arriving from upstream while connected is kept
// pending and adopted on the streaming thread with the next sample.
#pragma once

#include "filters/overlay_media_types.h"
#include "platform/dshow/mem_allocator.h"
#include "platform/dshow/transform_filter.h"

namespace sl {

class COverlayTransformFilter;

// The allocator the input pin offers upstream: a media type set pending goes
// out with exactly one sample, the next one handed out.
class COverlayOutputAllocator : public CMemAllocator {
public:
    explicit COverlayOutputAllocator(HRESULT* result);
    ~COverlayOutputAllocator() override;

    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    // Attaches a copy of type to the next sample.
    HRESULT SetPendingMediaType(const AM_MEDIA_TYPE& type);
    bool HasPendingMediaType();

private:
    CRITICAL_SECTION m_pendingLock;
    CMediaType m_pending; // empty while its major type is GUID_NULL
};

class COverlayTransformInputPin : public CTransformInputPin {
public:
    COverlayTransformInputPin(COverlayTransformFilter* filter, HRESULT* result);
    ~COverlayTransformInputPin() override;

    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;

    COverlayOutputAllocator* OwnAllocator() const { return m_ownAllocator; }

private:
    HRESULT ResizeAllocator(const CMediaType& type);

    COverlayTransformFilter* m_overlay;
    COverlayOutputAllocator* m_ownAllocator = nullptr; // one reference, made on first use
};

class COverlayTransformOutputPin : public CTransformOutputPin {
public:
    COverlayTransformOutputPin(COverlayTransformFilter* filter, HRESULT* result);

    STDMETHODIMP QueryId(LPWSTR* id) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

private:
    COverlayTransformFilter* m_overlay;
};

class COverlayTransformFilter : public CTransformFilter {
public:
    // *result: S_OK, or E_OUTOFMEMORY when a pin cannot be made.
    COverlayTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId, HRESULT* result);
    ~COverlayTransformFilter() override;

    CBasePin* GetPin(int n) override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;

    // The output size rules: may change the size and aspect of a frame of
    // the given size; the base changes nothing.
    virtual void AdjustOutputSize(int* width, int* height, int* aspectX, int* aspectY, int* visibleWidth,
                                  int* visibleHeight, bool* keepFullSource);
    // The per-frame work on an input sample, on the streaming thread.
    virtual HRESULT TransformSample(IMediaSample* input) = 0;
    // Whether offered video-info-2 types are marked interlaced.
    virtual bool IsInterlacedOutput();
    virtual void GetMediaTypeTable(int* count, const OverlayMediaTypeEntry** table);

    // An output sample for a frame of width x height, renegotiating the
    // downstream type first when the size or aspect changed. *sample gets one
    // reference.
    HRESULT GetOutputBuffer(int width, int height, IMediaSample** sample);
    // Writes the source frame into output in the output layout. planes: the
    // source's plane addresses in memory order (for 4:2:0 the chroma plane
    // that comes first in memory, then the other); rows run top-down with
    // step pitch, and a negative height asks for the rows bottom-up. Only
    // what fits both frames is written; a sample too small for its own type
    // is refused (VFW_E_BUFFER_OVERFLOW) and a failed conversion leaves a
    // black frame.
    HRESULT CopyInputFrame(IMediaSample* output, const BYTE* const planes[3], int width, int height,
                           int pitch, const GUID& layout);

    struct VideoSize {
        int width = 0, height = 0, aspectX = 0, aspectY = 0;
        bool operator==(const VideoSize&) const = default;
    };
    VideoSize InputSize() const { return m_inputSize; }
    VideoSize OutputSize() const { return m_outputSize; }
    VideoSize AnnouncedSize() const { return m_announcedSize; }
    // Keeps a format change from upstream for the next Receive (filter lock).
    void SetPendingInputType(const CMediaType& type);

protected:
    HRESULT ReconnectOnSizeChange(int width, int height);
    // Adopts type on the input pin (streaming thread, receive lock held).
    HRESULT AdoptInputType(const CMediaType& type);
    COverlayTransformInputPin* OverlayInput() { return static_cast<COverlayTransformInputPin*>(m_input); }

    VideoSize m_inputSize;
    VideoSize m_announcedSize;
    VideoSize m_outputSize;
    int m_outputBufferCount = 1;

private:
    CMediaType m_pendingInputType; // filter lock
    VideoSize m_refusedSize;       // receive lock: the last size downstream refused
};

} // namespace sl
