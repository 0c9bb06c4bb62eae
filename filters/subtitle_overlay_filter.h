// CSubtitleOverlayFilter: the DirectShow filter that draws subtitles into
// decoded video frames. On the overlay transform base it adds its settings
// (exposed as the overlay settings interface), two subtitle tracks, each a
// provider drawn through a picture queue, and a working frame into which
// every input frame is copied, centred with borders, before the tracks'
// pictures are blended in and the frame goes out in the output layout.
//
// Locks, in order: receive lock, filter lock, first track, second track;
// the settings lock only inside settings operations.
#pragma once

#include "filters/overlay_output_size.h"
#include "filters/overlay_settings.h"
#include "filters/overlay_statistics.h"
#include "filters/overlay_transform_filter.h"
#include "pictures/picture_buffer.h"
#include "pictures/picture_queue.h"
#include "pictures/subtitle_provider.h"

#include <atomic>
#include <vector>

namespace sl {

extern const CLSID CLSID_SubtitleOverlayFilter;

class CSubtitleOverlayFilter : public COverlayTransformFilter, public CSubtitleOverlaySettings {
public:
    // outer: the controlling unknown, or null. *result: S_OK or the failure.
    CSubtitleOverlayFilter(IUnknown* outer, HRESULT* result);
    ~CSubtitleOverlayFilter() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // With the fixed-name setting, the filter's own name whatever the graph
    // was told when it was added.
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;

    void AdjustOutputSize(int* width, int* height, int* aspectX, int* aspectY, int* visibleWidth,
                          int* visibleHeight, bool* keepFullSource) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT TransformSample(IMediaSample* input) override;

    // Settings whose change reaches the tracks or the drawing target.
    STDMETHODIMP SetHideSubtitles(bool hide) override;
    STDMETHODIMP SetTimingAdjustment(int delayMs, int numerator, int denominator) override;
    STDMETHODIMP SetRenderFlags(bool first, bool second, bool third) override;
    STDMETHODIMP EnableTargetMode(bool enable) override;
    STDMETHODIMP SetTargetMode(int mode) override;
    STDMETHODIMP SetTargetFlag(bool flag) override;
    // The override plays the graph at the rate that gives the override frame
    // rate; both read back the graph's rate into the stored one.
    STDMETHODIMP GetRateOverride(bool* enabled, double* framesPerSecond) override;
    STDMETHODIMP SetRateOverride(bool enabled, double framesPerSecond) override;

    // The provider track 0 or 1 draws (what stream selection settles on);
    // null draws nothing. The filter keeps a reference.
    HRESULT SetTrackProvider(int track, ISubtitleProvider* provider);

    // The stream of track 1 to show first when files are loaded.
    int PreferredStreamIndex();
    // Whether the graph's decoder delivers its frames upside down (decided
    // when the input connects).
    bool IsReversedGraph() const { return m_reversedGraph; }

    // The subtitle time of track (0 or 1) for a stream time.
    int64_t TrackTime(int track, int64_t streamTimeRt) const;

private:
    HRESULT RebuildDrawingTarget();
    void ReleaseQueues();
    // Gives each queue its track's provider, or none while hidden (filter
    // lock held).
    void SelectTrackProviders();
    // Drops every rendered picture, for settings that change them all.
    void InvalidatePictures();
    // Sets the graph's rate for the override when apply is set, then stores
    // the frame rate the graph's rate gives. No graph: applySucceeded.
    HRESULT SyncRateWithGraph(bool apply, HRESULT applySucceeded);
    // The drawing target again, when the input is connected.
    HRESULT RebuildIfConnected(HRESULT setterResult);
    HRESULT CopyIntoWorkingFrame(const BYTE* input, const BITMAPINFOHEADER& header, const GUID& subtype);
    void BlendTracks(PictureBuffer target, int64_t streamTimeRt);
    // The statistics lines for the current frame (filter lock held).
    std::wstring StatisticsText(const OverlaySettingsValues& values) const;
    void DrawStatistics(IMediaSample* output, const OverlaySettingsValues& values);

    CRITICAL_SECTION m_trackLocks[2];
    ISubtitleProvider* m_providers[2] = {}; // owned references, under the track locks
    IPictureQueue* m_queues[2] = {};        // owned references, under the filter lock
    PictureBuffer m_target;                 // the working frame as a blend target (filter lock)
    std::vector<uint8_t> m_workingPixels;   // output width x height x 4 bytes
    COverlayStatistics m_statistics;        // filter lock
    bool m_doubled = false;
    bool m_reversedGraph = false; // filter lock, set at input connection
    int64_t m_streamTimeRt = 0;   // receive lock
    int64_t m_subtitleBaseRt = 0; // receive lock: the time source's time, else the stream time
    // Written on the streaming thread; the rate override reads it from
    // application threads, which must not wait for the receive lock.
    std::atomic<double> m_frameRate;
};

} // namespace sl
