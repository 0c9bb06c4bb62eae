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

#include "filters/overlay_file_watcher.h"
#include "filters/overlay_output_size.h"
#include "filters/overlay_settings.h"
#include "filters/overlay_statistics.h"
#include "filters/overlay_transform_filter.h"
#include "pictures/picture_buffer.h"
#include "pictures/picture_queue.h"
#include "pictures/subtitle_provider.h"

#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sl {

extern const CLSID CLSID_SubtitleOverlayFilter;

class COverlaySubtitlePin;

class CSubtitleOverlayFilter : public COverlayTransformFilter,
                               public CSubtitleOverlaySettings,
                               private IWatchedFilesOwner {
public:
    using StreamList = std::vector<Microsoft::WRL::ComPtr<ISubtitleStreamInfo>>;

    // outer: the controlling unknown, or null. *result: S_OK or the failure.
    CSubtitleOverlayFilter(IUnknown* outer, HRESULT* result);
    ~CSubtitleOverlayFilter() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // With the fixed-name setting, the filter's own name whatever the graph
    // was told when it was added.
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;

    // The video pins, then the extra subtitle pins.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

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
    // Settings that load files or select streams (overlay_subtitle_files.cpp).
    STDMETHODIMP SetMediaFileName(const WCHAR* name) override;
    STDMETHODIMP GetStreamCount(int* count) override;
    STDMETHODIMP GetStreamDisplayName(int n, WCHAR** name) override;
    STDMETHODIMP GetStreamName(int n, WCHAR** name) override;
    STDMETHODIMP SelectStream(int n) override;
    STDMETHODIMP SetPlacementOverride(bool enabled, int horizontalPercent, int verticalPercent) override;
    STDMETHODIMP SetTextFont(const void* font, int fontBytes, COLORREF color, bool border, bool shadow) override;
    STDMETHODIMP SetStreamOption(int option) override;

    // --- Subtitle files and streams (overlay_subtitle_files.cpp) ---------

    // Finds the playing media file in graph and, as the auto-load options
    // say, loads its subtitle files; true when subtitles were found.
    bool AutoLoadSubtitles(IFilterGraph* graph);
    // Loads the subtitle files found beside the settings' media file into
    // both tracks, adds the streams of the connected extra pins and selects
    // the stream. True when track 1 has a provider.
    bool LoadSubtitleFiles();
    // Selects the provider of the track's settings index into its queue;
    // applyStyle: the settings' placement and style are applied to it.
    void SelectTrackStream(int track, bool applyStyle);
    // Drops the pictures from timeRt on of each queue that shows stream
    // (every queue when stream is null); timeRt -1 drops them all.
    void InvalidateSubtitles(int64_t timeRt, ISubtitleStreamInfo* stream);
    // A pin's stream object joins or leaves track 0 or 1.
    void AddTrackStream(int track, ISubtitleStreamInfo* stream);
    void RemoveTrackStream(int track, ISubtitleStreamInfo* stream);
    // The watched files' paths (for tests and the watcher).
    std::vector<std::wstring> WatchedFiles() override;
    // Copies, for tests and diagnostics: a track's providers in order, and
    // the provider its queue is given (null: none).
    StreamList TrackStreams(int track);
    Microsoft::WRL::ComPtr<ISubtitleProvider> SelectedProvider(int track);
    // The watcher (never null after construction).
    const COverlayFileWatcher& Watcher() const { return *m_watcher; }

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

    // IWatchedFilesOwner
    bool IsWatchPausedNow() override;
    void ReloadWatchedFiles() override;

    // The first provider that loads path for track (0 or 1) with at least
    // one stream, or null; *companion gets the file it reads beside path.
    Microsoft::WRL::ComPtr<ISubtitleStreamInfo> LoadFileForTrack(int track, const std::wstring& path,
                                                                 std::wstring* companion);
    // Gives the queue of track its provider (filter lock held).
    void ApplyTrackStream(int track, ISubtitleStreamInfo* stream, bool applyStyle);
    void ApplyStyleTo(int track, ISubtitleStreamInfo* stream, bool applyStyle);
    // The stream of track whose global index is n: *local gets its index
    // within the provider (filter lock held).
    ISubtitleStreamInfo* LocateStream(int track, int n, int* local);
    // The name (source false) or source text of global stream n of track 1.
    HRESULT DescribeFirstTrackStream(int n, WCHAR** text, bool source);
    // A new spare extra pin when none is unconnected (filter lock held).
    void EnsureSpareSubtitlePin();
    // Replaces the queue of track and its stand-in (either may be null).
    void SetQueue(int track, IPictureQueue* queue, IPictureQueue* standIn);
    // Both tracks draw through their stand-ins until their queues answer.
    void StartCatchUp();
    // The picture track shows at timeRt (its subtitle time), with a
    // reference, or null (filter lock held).
    ISubtitlePicture* FindTrackPicture(int track, int64_t timeRt);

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
    // True when both tracks show the stream of one global index (each from
    // its own list), so that the second would repeat the first.
    bool SecondTrackRepeatsFirst();
    // The statistics lines for the current frame (filter lock held).
    std::wstring StatisticsText(const OverlaySettingsValues& values) const;
    void DrawStatistics(IMediaSample* output, const OverlaySettingsValues& values);

    CRITICAL_SECTION m_trackLocks[2];
    ISubtitleProvider* m_providers[2] = {}; // owned references, under the track locks
    IPictureQueue* m_queues[2] = {};        // owned references; written under the filter and queue locks
    // Beside each render-ahead queue, an on-demand queue with the same
    // provider: a render-ahead queue is empty after a seek, an invalidation
    // or its creation until its worker has rendered again, and meanwhile the
    // stand-in draws the track on the streaming thread, so that the frames
    // just after show their subtitles. Null beside on-demand queues; written
    // like m_queues.
    IPictureQueue* m_standIns[2] = {};
    // Whether a track draws through its stand-in when its queue has nothing:
    // set by a seek, an invalidation or a new provider, cleared once the
    // queue answers with a picture.
    std::atomic<bool> m_catchingUp[2] = {};
    // Innermost: held only to read m_queues, m_standIns and m_currentStreams,
    // so that a pin's content hook (under the pin and stream locks) can
    // invalidate pictures without the filter lock.
    CRITICAL_SECTION m_queueLock;
    ISubtitleStreamInfo* m_currentStreams[2] = {}; // identity only (queue lock)
    StreamList m_trackLists[2];                    // filter lock and that track's lock
    std::vector<std::wstring> m_watchedFiles;      // filter lock
    std::vector<COverlaySubtitlePin*> m_extraPins; // owned, filter lock; never removed before destruction
    std::unique_ptr<COverlayFileWatcher> m_watcher;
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
