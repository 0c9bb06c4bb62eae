// The subtitle overlay filter's per-frame work: the tracks' times, the copy
// into the working frame, the blend of each track's current picture, and the
// frame written out in the output layout.
#include "filters/overlay_frame_borders.h"
#include "filters/overlay_time_source.h"
#include "filters/overlay_track_time.h"
#include "filters/subtitle_overlay_filter.h"
#include "common/media_names.h"
#include "platform/lock_scope.h"
#include "platform/wide_string.h"

#include <uuids.h>

namespace sl {

HRESULT CSubtitleOverlayFilter::CopyIntoWorkingFrame(const BYTE* input, const BITMAPINFOHEADER& header,
                                                     const GUID& subtype)
{
    VideoLayoutKind kind = LayoutKindOf(subtype);
    int width = header.biWidth, rows = header.biHeight;
    int dstWidth = m_target.width, dstRows = m_target.height;
    PlaneCopy luma{m_target.bits,
                   dstWidth,
                   dstRows,
                   input,
                   static_cast<int>(FrameStride(subtype, width)),
                   width,
                   rows,
                   m_target.bitsPerPixel / 8,
                   kBorderRgb,
                   m_doubled,
                   &subtype};
    if (kind == VideoLayoutKind::Yuy2)
        luma.border = kBorderYuy2;
    if (kind == VideoLayoutKind::Planar420)
        luma.border = kBorderLuma;
    luma.leftBorder = CentredLeftBorder(dstWidth, width * (m_doubled ? 2 : 1));
    if (!CopyWithBorders(luma))
        return E_FAIL;
    if (kind != VideoLayoutKind::Planar420)
        return S_OK;
    // The chroma planes follow the luma plane in the input's order, in the
    // source and in the working frame alike; their border is half the luma
    // one, so that colour stays on its pixels.
    const BYTE* sourceChroma = input + static_cast<size_t>(width) * rows;
    uint8_t* targetChroma = m_target.bits + static_cast<size_t>(m_target.pitch) * dstRows;
    for (int plane = 0; plane < 2; ++plane) {
        PlaneCopy chroma{targetChroma,  dstWidth / 2, dstRows / 2, sourceChroma,
                         width / 2,     width / 2,    rows / 2,    1,
                         kBorderChroma, m_doubled,    &subtype,    luma.leftBorder / 2};
        if (!CopyWithBorders(chroma))
            return E_FAIL;
        sourceChroma += static_cast<size_t>(width / 2) * (rows / 2);
        targetChroma += static_cast<size_t>(m_target.chromaPitch) * (dstRows / 2);
    }
    return S_OK;
}

ISubtitlePicture* CSubtitleOverlayFilter::FindTrackPicture(int track, int64_t timeRt)
{
    ISubtitlePicture* picture = nullptr;
    IPictureQueue* queue = m_queues[track];
    if (!queue)
        return nullptr;
    if (queue->FindPicture(timeRt, &picture) && picture) {
        m_catchingUp[track] = false;
        return picture;
    }
    IPictureQueue* standIn = m_standIns[track];
    if (!standIn || !m_catchingUp[track])
        return nullptr;
    // Until then the queue's misses say nothing: its worker may not have
    // rendered this time yet.
    if (standIn->FindPicture(timeRt, &picture) && picture)
        return picture;
    return nullptr;
}

void CSubtitleOverlayFilter::BlendTracks(PictureBuffer target, int64_t streamTimeRt)
{
    // Each track's picture at its own dirty area: blending the second one
    // elsewhere would take pixels it never drew.
    for (int track = 0; track < 2; ++track) {
        ISubtitlePicture* picture = FindTrackPicture(track, TrackTime(track, streamTimeRt));
        if (!picture)
            continue;
        RECT area = {};
        if (SUCCEEDED(picture->GetDirtyArea(&area)) && !IsRectEmpty(&area))
            picture->BlendTo(&area, &area, &target);
        picture->Release();
    }
}

namespace {

// The queue's span and one line per queued picture, in milliseconds.
void AppendQueueLines(std::wstring& text, IPictureQueue* queue)
{
    int count = 0;
    int64_t now = 0, firstStart = 0, lastStop = 0;
    if (!queue || FAILED(queue->GetQueueInfo(&count, &now, &firstStart, &lastStop)))
        return;
    text += Format(L"\nqueue: %d pictures, %lld - %lld ms", count, static_cast<long long>(firstStart / 10000),
                   static_cast<long long>(lastStop / 10000));
    for (int i = 0; i < count; ++i) {
        int64_t start = -1, stop = -1;
        if (SUCCEEDED(queue->GetQueuedPictureTimes(i, &start, &stop)))
            text += Format(L"\n%d: %lld - %lld ms", i, static_cast<long long>(start / 10000),
                           static_cast<long long>(stop / 10000));
    }
}

} // namespace

std::wstring CSubtitleOverlayFilter::StatisticsText(const OverlaySettingsValues& values) const
{
    const CMediaType& in = m_input->CurrentMediaType();
    const CMediaType& out = m_output->CurrentMediaType();
    BITMAPINFOHEADER outHeader;
    ReadVideoHeader(out, &outHeader);
    double frameRate = m_frameRate;
    double effectiveRate = values.rateOverride ? values.overrideFrameRate : frameRate;
    long long streamMs = m_streamTimeRt / 10000;
    long long trackMs = TrackTime(0, m_subtitleBaseRt) / 10000;
    long long frame = static_cast<long long>(static_cast<double>(m_streamTimeRt) * frameRate / 10000000.0);
    std::wstring text =
        Format(L"%dx%d %ls -> %ldx%ld %ls\n%.3f fps (%.3f), stream %lld ms, subtitles %lld ms, frame %lld",
               m_target.width, m_target.height, GetSubtypeShortName(in.subtype).c_str(), outHeader.biWidth,
               outHeader.biHeight, GetSubtypeShortName(out.subtype).c_str(), frameRate, effectiveRate, streamMs,
               trackMs, frame);
    AppendQueueLines(text, m_queues[0]);
    return text;
}

void CSubtitleOverlayFilter::DrawStatistics(IMediaSample* output, const OverlaySettingsValues& values)
{
    if (!values.showStatistics)
        return;
    BYTE* out = nullptr;
    BITMAPINFOHEADER header;
    CLockScope lock(m_filterLock);
    CMediaType outType = m_output->CurrentMediaType();
    if (FAILED(output->GetPointer(&out)) || !out || !ReadVideoHeader(outType, &header))
        return;
    m_statistics.Draw(out, output->GetSize(), header, outType.subtype, StatisticsText(values));
}

HRESULT CSubtitleOverlayFilter::TransformSample(IMediaSample* input)
{
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = SUCCEEDED(input->GetTime(&start, &stop));
    Microsoft::WRL::ComPtr<IUnknown> timeSource = TimeSource();
    if (timed) {
        double rate = m_input->SegmentRate();
        m_streamTimeRt = static_cast<int64_t>(static_cast<double>(start) * rate) + m_input->SegmentStart();
        m_frameRate = FrameRateOf(TimeSourceFrameDuration(timeSource.Get(), stop - start), rate, m_frameRate);
    }
    // An application's time source replaces the stream time for subtitles.
    m_subtitleBaseRt = TimeSourceTime(timeSource.Get(), m_streamTimeRt);
    {
        CLockScope lock(m_filterLock);
        for (int track = 0; track < 2; ++track)
            for (IPictureQueue* queue : {m_queues[track], m_standIns[track]})
                if (queue) {
                    queue->SetCurrentTime(TrackTime(track, m_subtitleBaseRt));
                    queue->SetFrameRate(m_frameRate);
                }
    }

    const CMediaType& inputType = m_input->CurrentMediaType();
    BITMAPINFOHEADER header;
    BYTE* data = nullptr;
    if (!ReadVideoHeader(inputType, &header) || FAILED(input->GetPointer(&data)) || !data)
        return S_FALSE;
    // A short sample is not read past its data.
    if (input->GetActualDataLength() < FrameBytes(inputType.subtype, header.biWidth, header.biHeight))
        return S_FALSE;
    if (!m_target.bits)
        return E_FAIL;
    HRESULT hr = CopyIntoWorkingFrame(data, header, inputType.subtype);
    if (FAILED(hr))
        return hr;

    PictureBuffer target;
    {
        CLockScope lock(m_filterLock);
        target = m_target;
    }
    IMediaSample* output = nullptr;
    hr = GetOutputBuffer(target.width, target.height, &output);
    if (FAILED(hr))
        return hr;
    if (timed)
        output->SetTime(&start, &stop);
    output->SetMediaTime(nullptr, nullptr);
    output->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
    output->SetSyncPoint(input->IsSyncPoint() == S_OK);
    output->SetPreroll(input->IsPreroll() == S_OK);

    // RGB frames are bottom-up in the working frame as in the input; the
    // frame copy turns them upright for the output, and the blend draws into
    // them bottom-up. The orientation flags invert either step; a decoder
    // that turns its frames over (the reversed graph) inverts the copy.
    OverlaySettingsValues values = Values();
    bool workingBottomUp = LayoutKindOf(inputType.subtype) == VideoLayoutKind::Rgb;
    bool blendBottomUp = workingBottomUp != values.flipSubtitles;
    bool copyBottomUp;
    {
        CLockScope lock(m_filterLock);
        copyBottomUp = (workingBottomUp != values.flipPicture) != m_reversedGraph;
        PictureBuffer blendTarget = target;
        if (blendBottomUp)
            blendTarget.height = -blendTarget.height;
        BlendTracks(blendTarget, m_subtitleBaseRt);
    }
    const BYTE* planes[3] = {target.bits, target.bits + static_cast<size_t>(target.pitch) * target.height,
                             target.bits + static_cast<size_t>(target.pitch) * target.height +
                                 static_cast<size_t>(target.pitch / 2) * (target.height / 2)};
    hr = CopyInputFrame(output, planes, target.width, copyBottomUp ? -target.height : target.height,
                        target.pitch, inputType.subtype);
    if (SUCCEEDED(hr)) {
        DrawStatistics(output, values);
        hr = m_output->Deliver(output);
    }
    output->Release();
    return hr;
}

} // namespace sl
