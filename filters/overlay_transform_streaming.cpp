// The streaming side of the overlay transform filter: Receive, output
// buffers, and renegotiating the downstream type when the size changes.
#include "filters/overlay_transform_filter.h"

#include "common/filter_graph_helpers.h"
#include "filters/overlay_peer_classes.h"
#include "platform/lock_scope.h"

#include <dvdmedia.h>

namespace sl {

namespace {

// The rectangles, aspect and size of type rewritten for a width x height
// frame; false for a format block that is not video-info or video-info-2.
bool ResizeVideoType(CMediaType& type, int width, int height, int aspectX, int aspectY)
{
    BITMAPINFOHEADER* header = nullptr;
    RECT frame = {0, 0, width, height};
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
        info->rcSource = info->rcTarget = frame;
        header = &info->bmiHeader;
        long long x = static_cast<long long>(width) * aspectY, y = static_cast<long long>(height) * aspectX;
        header->biXPelsPerMeter = x > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(x);
        header->biYPelsPerMeter = y > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(y);
    } else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat);
        info->rcSource = info->rcTarget = frame;
        info->dwPictAspectRatioX = static_cast<DWORD>(aspectX);
        info->dwPictAspectRatioY = static_cast<DWORD>(aspectY);
        header = &info->bmiHeader;
    } else {
        return false;
    }
    // A top-down RGB output stays top-down.
    header->biWidth = width;
    header->biHeight = header->biHeight < 0 ? -height : height;
    long bytes = FrameBytes(type.subtype, width, height);
    header->biSizeImage = static_cast<DWORD>(bytes);
    type.lSampleSize = static_cast<ULONG>(bytes);
    return bytes > 0;
}

// Makes allocator's buffers hold bytes each, keeping its buffer count.
HRESULT GrowAllocator(IMemAllocator* allocator, long bytes)
{
    ALLOCATOR_PROPERTIES properties{};
    HRESULT hr = allocator->GetProperties(&properties);
    if (FAILED(hr) || properties.cbBuffer >= bytes)
        return hr;
    allocator->Decommit();
    properties.cbBuffer = bytes;
    ALLOCATOR_PROPERTIES granted{};
    hr = allocator->SetProperties(&properties, &granted);
    HRESULT committed = allocator->Commit();
    if (FAILED(hr))
        return hr;
    if (FAILED(committed))
        return committed;
    return granted.cbBuffer >= bytes ? S_OK : E_FAIL;
}

} // namespace

HRESULT COverlayTransformFilter::AdoptInputType(const CMediaType& type)
{
    CMediaType copy(type);
    if (m_output->IsConnected() && CheckTransform(&copy, &m_output->CurrentMediaType()) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return m_input->SetMediaType(&copy);
}

HRESULT COverlayTransformFilter::Receive(IMediaSample* sample)
{
    CLockScope lock(m_receiveLock);
    const AM_SAMPLE2_PROPERTIES& props = m_input->SampleProps();
    if (props.dwStreamId != AM_STREAM_MEDIA)
        return m_output->Deliver(sample);

    // A new input type: the one the sample carries (already checked by the
    // pin against the input rules), else one announced by ReceiveConnection.
    CMediaType adopted;
    if (props.pMediaType) {
        adopted = *props.pMediaType;
        CLockScope filterLock(m_filterLock);
        m_pendingInputType.Clear();
    } else {
        CLockScope filterLock(m_filterLock);
        if (m_pendingInputType.IsValid()) {
            adopted = m_pendingInputType;
            m_pendingInputType.Clear();
        }
    }
    if (adopted.IsValid()) {
        HRESULT hr = AdoptInputType(adopted);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = TransformSample(sample);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT COverlayTransformFilter::GetOutputBuffer(int width, int height, IMediaSample** sample)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    HRESULT hr = ReconnectOnSizeChange(width, height);
    if (FAILED(hr))
        return hr;
    hr = m_output->GetDeliveryBuffer(sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    IMediaSample* out = *sample;
    AM_MEDIA_TYPE* attached = nullptr;
    if (out->GetMediaType(&attached) == S_OK && attached) {
        // The renderer changed the type (typically its stride) for this and
        // the following samples.
        CMediaType type(*attached);
        DeleteMediaType(attached);
        CLockScope filterLock(m_filterLock);
        m_output->SetMediaType(&type);
    }
    out->SetDiscontinuity(FALSE);
    out->SetSyncPoint(TRUE);
    if (IsEqualCLSID(GetPinOwnerClsid(m_output->GetConnected()), kDiscontinuityRendererClass))
        out->SetDiscontinuity(TRUE);
    return S_OK;
}

HRESULT COverlayTransformFilter::ReconnectOnSizeChange(int width, int height)
{
    bool changed = width != m_outputSize.width || height != m_outputSize.height;
    if (!changed && m_outputSize == m_announcedSize)
        return S_FALSE;
    VideoSize wanted = m_outputSize;
    wanted.width = width;
    wanted.height = height;
    // Downstream refused this size before: keep delivering at the old one.
    if (changed && wanted == m_refusedSize)
        return S_FALSE;

    IPin* downstream = m_output->GetConnected();
    if (!downstream)
        return VFW_E_NOT_CONNECTED;
    if (IsEqualCLSID(GetPinOwnerClsid(downstream), kNoReconnectRendererClass)) {
        NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
        return E_FAIL;
    }

    // The new type is built aside: if downstream refuses it, the old type
    // and size stay, so no frame is ever larger than the buffers.
    CMediaType type;
    {
        CLockScope filterLock(m_filterLock);
        type = m_output->CurrentMediaType();
    }
    if (!ResizeVideoType(type, width, height, wanted.aspectX, wanted.aspectY))
        return E_FAIL;
    downstream->QueryAccept(&type);
    HRESULT hr = downstream->ReceiveConnection(m_output, &type);
    if (FAILED(hr)) {
        m_refusedSize = wanted;
        m_outputSize = m_announcedSize;
        return S_FALSE;
    }
    IMemAllocator* allocator = m_output->Allocator();
    hr = allocator ? GrowAllocator(allocator, static_cast<long>(type.lSampleSize)) : VFW_E_NO_ALLOCATOR;
    IMediaSample* probe = nullptr;
    if (SUCCEEDED(hr))
        hr = m_output->GetDeliveryBuffer(&probe, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        m_outputSize = m_announcedSize;
        return E_FAIL;
    }
    AM_MEDIA_TYPE* attached = nullptr;
    if (probe->GetMediaType(&attached) == S_OK && attached) {
        type = *attached;
        DeleteMediaType(attached);
    } else {
        // The renderer's buffer tells its stride in pixels.
        BITMAPINFOHEADER header;
        long size = probe->GetSize();
        if (ReadVideoHeader(type, &header) && header.biBitCount > 0 && size > 0) {
            long long strideWidth = static_cast<long long>(size) / height * 8 / header.biBitCount;
            if (strideWidth >= width && strideWidth <= kMaxVideoSide) {
                BITMAPINFOHEADER* target = nullptr;
                if (IsEqualGUID(type.formattype, FORMAT_VideoInfo))
                    target = &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
                else
                    target = &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
                target->biWidth = static_cast<LONG>(strideWidth);
            }
        }
    }
    probe->Release();
    {
        CLockScope filterLock(m_filterLock);
        m_output->SetMediaType(&type);
    }
    m_outputSize = wanted;
    m_announcedSize = wanted;
    m_refusedSize = VideoSize{};
    NotifyEvent(EC_VIDEO_SIZE_CHANGED,
                static_cast<LONG_PTR>((static_cast<DWORD>(height) << 16) | (width & 0xFFFF)), 0);
    return S_OK;
}

} // namespace sl
