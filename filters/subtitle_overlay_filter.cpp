#include "filters/subtitle_overlay_filter.h"

#include "common/media_type_helpers.h"
#include "filters/overlay_subtitle_pin.h"
#include "filters/overlay_track_time.h"
#include "filters/preferred_stream.h"
#include "filters/reversed_graph_check.h"
#include "pictures/memory_picture.h"
#include "pictures/on_demand_queue.h"
#include "pictures/prerender_queue.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <uuids.h>
#include <wrl/client.h>

#include <cstring>
#include <new>

namespace sl {

// {C5E6A1D2-3B4F-4A8E-9C71-2D5F0B6E8A01}
const CLSID CLSID_SubtitleOverlayFilter = {
    0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x01}};

namespace {

// The filter's own name, answered with the fixed-name setting.
constexpr wchar_t kFixedFilterName[] = L"Subtitle overlay";

// The render-ahead queue keeps this many pictures ready.
constexpr int kRenderAheadPictures = 10;
// The working frame is output width x height x 4 bytes: 16384 x 8192 at most.
constexpr int64_t kMaxWorkingBytes = 512LL << 20;

PictureBufferType PictureTypeFor(const GUID& subtype)
{
    // YV12 shares the planar 4:2:0 layout kind with I420, so it is picked out before the switch;
    // otherwise its two chroma planes would be taken in the wrong order.
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12))
        return PictureBufferYv12;
    switch (LayoutKindOf(subtype)) {
    case VideoLayoutKind::Planar420: return PictureBufferI420;
    case VideoLayoutKind::Yuy2: return PictureBufferYuy2;
    default: break;
    }
    switch (RgbFormatOf(subtype)) {
    case PixelFormat::Rgb24: return PictureBufferRgb24;
    case PixelFormat::Rgb565: return PictureBufferRgb565;
    case PixelFormat::Rgb555: return PictureBufferRgb555;
    default:
        // Both 32-bit RGB layouts, so that ARGB32 input gets subtitles too.
        return PictureBufferArgb32;
    }
}

// For planar 4:2:0 this counts the luma plane alone, 8 bits, because the result is used for the
// pitch of the first plane; the chroma planes get half that pitch in RebuildDrawingTarget.
int BitsPerPixelFor(const GUID& subtype)
{
    switch (LayoutKindOf(subtype)) {
    case VideoLayoutKind::Planar420: return 8;
    case VideoLayoutKind::Yuy2: return 16;
    default: return GetPixelFormatInfo(RgbFormatOf(subtype)).bytesPerUnit * 8;
    }
}

// AdjustOutputSize and RebuildDrawingTarget both take their rules from here, so the size offered
// downstream and the doubling used for drawing follow the same settings. The values are matched by
// position.
OutputSizeSettings SizeRules(const OverlaySettingsValues& values)
{
    return {values.alignment, values.extensionMode, values.doublingMode, values.doublingThresholdWidth,
            values.doublingThresholdHeight};
}

template <class T>
void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

CSubtitleOverlayFilter::CSubtitleOverlayFilter(IUnknown* outer, HRESULT* result)
    : COverlayTransformFilter(kFixedFilterName, outer, CLSID_SubtitleOverlayFilter, result),
      m_frameRate(kDefaultFrameRate)
{
    // The locks are made before the early return below, because the destructor deletes them even
    // when the base constructor reported a failure.
    for (CRITICAL_SECTION& lock : m_trackLocks)
        InitializeCriticalSection(&lock);
    InitializeCriticalSection(&m_queueLock);
    // After a base failure there is neither a spare pin nor a watcher, which is why the destructor
    // tests the watcher for null.
    if (result && FAILED(*result))
        return;
    // Like every extra pin, the spare one feeds each track's stream object
    // under that track's lock, the lock its queue renders it under.
    HRESULT made = S_OK;
    m_extraPins.push_back(
        new COverlaySubtitlePin(this, &m_filterLock, &m_trackLocks[0], &m_trackLocks[1], 0, &made));
    m_watcher.reset(new COverlayFileWatcher(static_cast<IWatchedFilesOwner&>(*this)));
    made = m_watcher->Start();
    if (result && FAILED(made))
        *result = made;
}

CSubtitleOverlayFilter::~CSubtitleOverlayFilter()
{
    // The watcher reloads through this object: it ends first.
    if (m_watcher)
        m_watcher->Stop();
    // The queues go before the providers and before the queue lock is deleted, since SetQueue
    // enters that lock.
    ReleaseQueues();
    for (int track = 0; track < 2; ++track) {
        ReleaseAndClear(m_providers[track]);
        m_trackLists[track].clear();
    }
    // The pins were given pointers to the track locks, so they are deleted while those locks still
    // exist.
    for (COverlaySubtitlePin* pin : m_extraPins)
        delete pin;
    m_extraPins.clear();
    DeleteCriticalSection(&m_queueLock);
    for (CRITICAL_SECTION& lock : m_trackLocks)
        DeleteCriticalSection(&lock);
}

int CSubtitleOverlayFilter::GetPinCount()
{
    CLockScope lock(m_filterLock);
    return 2 + static_cast<int>(m_extraPins.size());
}

CBasePin* CSubtitleOverlayFilter::GetPin(int n)
{
    // Numbers 0 and 1 are the video pins; a negative number also goes to the base. From 2 on, n -
    // 2 indexes the extra pins, and a number past the last one gives null.
    if (n < 2)
        return COverlayTransformFilter::GetPin(n);
    CLockScope lock(m_filterLock);
    size_t extra = static_cast<size_t>(n - 2);
    return extra < m_extraPins.size() ? m_extraPins[extra] : nullptr;
}

STDMETHODIMP CSubtitleOverlayFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (object &&
        (IsEqualIID(iid, IID_ISubtitleOverlaySettings) || IsEqualIID(iid, IID_ISubtitleOverlaySettings2)))
        return GetInterface(static_cast<ISubtitleOverlaySettings*>(this), object);
    return COverlayTransformFilter::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CSubtitleOverlayFilter::QueryFilterInfo(FILTER_INFO* info)
{
    return GuardHResult([&]() -> HRESULT {
        if (!info)
            return E_POINTER;
        if (!GetFixedFilterName())
            return COverlayTransformFilter::QueryFilterInfo(info);
        // The copy below takes the whole array, terminator included, so the name has to fit the
        // field at compile time.
        static_assert(std::size(kFixedFilterName) <= MAX_FILTER_NAME);
        std::memcpy(info->achName, kFixedFilterName, sizeof kFixedFilterName);
        CLockScope lock(m_filterLock);
        info->pGraph = Graph();
        // The caller receives its own reference to the graph and has to release it; a filter
        // outside a graph answers null.
        if (info->pGraph)
            info->pGraph->AddRef();
        return S_OK;
    });
}

void CSubtitleOverlayFilter::AdjustOutputSize(int* width, int* height, int* aspectX, int* aspectY, int*, int*,
                                              bool* keepFullSource)
{
    sl::OutputSize out = ApplyOutputSizeRules(*width, *height, SizeRules(Values()));
    // The aspect is scaled from the old size to the new one, so this has to run before width and
    // height are overwritten.
    ScaleAspectToSize(*width, *height, out.width, out.height, aspectX, aspectY);
    *width = out.width;
    *height = out.height;
    *keepFullSource = true;
}

HRESULT CSubtitleOverlayFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    HRESULT hr = COverlayTransformFilter::SetMediaType(direction, type);
    if (FAILED(hr) || direction != PINDIR_INPUT)
        return hr;
    int64_t frameTime = 0;
    // Frame times are in 100 ns units: 400000 gives 10000000 / 400000 = 25 frames per second. A
    // type with no frame time, or one of zero or less, gets the default rate, which also keeps the
    // division valid.
    m_frameRate =
        GetAvgTimePerFrame(type, &frameTime) && frameTime > 0 ? 10000000.0 / frameTime : kDefaultFrameRate;
    // The answer may be S_FALSE when there is no output size yet; that is not a failure, so the
    // connection can go on.
    return RebuildDrawingTarget();
}

HRESULT CSubtitleOverlayFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receivePin)
{
    if (direction == PINDIR_INPUT) {
        // The graph is searched before the filter lock is taken; the lock covers just the store of
        // the result.
        bool reversed = sl::IsReversedGraph(Graph());
        CLockScope lock(m_filterLock);
        m_reversedGraph = reversed;
    } else {
        // The input type again, now that the output is known: the drawing
        // target is rebuilt for the settings as they stand.
        CMediaType inputType = m_input->CurrentMediaType();
        HRESULT hr = SetMediaType(PINDIR_INPUT, &inputType);
        if (FAILED(hr))
            return hr;
        if (Values().autoLoad)
            AutoLoadSubtitles(Graph());
    }
    return COverlayTransformFilter::CompleteConnect(direction, receivePin);
}

HRESULT CSubtitleOverlayFilter::BreakConnect(PIN_DIRECTION direction)
{
    if (direction == PINDIR_OUTPUT) {
        CLockScope lock(m_filterLock);
        // Without an output nothing is drawn; the queues are made again by the next
        // RebuildDrawingTarget, at the latest when streaming starts.
        ReleaseQueues();
    }
    return COverlayTransformFilter::BreakConnect(direction);
}

HRESULT CSubtitleOverlayFilter::StartStreaming()
{
    // S_FALSE passes this test, so a run without a drawing target still starts. The result of the
    // rate change further down is dropped as well: a graph that refuses the rate does not stop the
    // run.
    HRESULT hr = RebuildDrawingTarget();
    if (FAILED(hr))
        return hr;
    // The override is set again for every run: the graph may have been
    // played at another rate since. The plain setter would answer S_FALSE
    // for the unchanged values and never reach the graph.
    SyncRateWithGraph(Values().rateOverride, S_OK);
    return S_OK;
}

HRESULT CSubtitleOverlayFilter::StopStreaming()
{
    // The rendered pictures are dropped but the queues stay, still tied to their providers.
    InvalidatePictures();
    return S_OK;
}

HRESULT CSubtitleOverlayFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_streamTimeRt = start;
    // A seek: the render-ahead worker starts over from the new time.
    StartCatchUp();
    return COverlayTransformFilter::NewSegment(start, stop, rate);
}

void CSubtitleOverlayFilter::StartCatchUp()
{
    // The flags are atomic, so this needs no lock and can be called from NewSegment as well as
    // from code that holds the filter lock.
    for (std::atomic<bool>& catchingUp : m_catchingUp)
        catchingUp = true;
}

HRESULT CSubtitleOverlayFilter::SetTrackProvider(int track, ISubtitleProvider* provider)
{
    if (track < 0 || track > 1)
        return E_INVALIDARG;
    CLockScope filterLock(m_filterLock);
    CLockScope trackLock(m_trackLocks[track]);
    // The new reference is taken before the old one is released: setting the provider that is
    // already there could otherwise destroy it in between.
    if (provider)
        provider->AddRef();
    ReleaseAndClear(m_providers[track]);
    m_providers[track] = provider;
    SelectTrackProviders();
    return S_OK;
}

bool CSubtitleOverlayFilter::SecondTrackRepeatsFirst()
{
    // The settings are read before the queue lock is entered, because that lock is the innermost
    // one.
    OverlaySettingsValues values = Values();
    CLockScope lock(m_queueLock);
    // The stream pointers are tested for presence and not compared: each track has its own object
    // for the same stream, so equal indexes are what show a repeat.
    return m_currentStreams[0] && m_currentStreams[1] && values.firstTrackStream == values.secondTrackStream;
}

void CSubtitleOverlayFilter::SelectTrackProviders()
{
    bool hide = Values().hide;
    // The second track's list holds its own copy of every stream of the
    // first; showing the same stream on both would draw each cue twice over
    // the frame, compounding every translucent pixel (edges, shadows, fades)
    // and ignoring the first track's delay.
    bool repeated = SecondTrackRepeatsFirst();
    for (int track = 0; track < 2; ++track) {
        CLockScope trackLock(m_trackLocks[track]);
        bool shown = !hide && !(track == 1 && repeated);
        for (IPictureQueue* queue : {m_queues[track], m_standIns[track]})
            if (queue)
                queue->SetProvider(shown ? m_providers[track] : nullptr);
    }
    StartCatchUp();
}

void CSubtitleOverlayFilter::InvalidatePictures()
{
    // The filter lock keeps RebuildDrawingTarget from replacing and releasing the queues during
    // the loop.
    CLockScope lock(m_filterLock);
    for (int track = 0; track < 2; ++track)
        for (IPictureQueue* queue : {m_queues[track], m_standIns[track]})
            if (queue)
                queue->Invalidate(-1);
    StartCatchUp();
}

HRESULT CSubtitleOverlayFilter::RebuildIfConnected(HRESULT setterResult)
{
    // S_FALSE, the setter's answer for an unchanged value, skips the costly rebuild. The rebuild's
    // own result is not passed on: the caller learns whether the setting was stored.
    if (setterResult == S_OK && m_input->IsConnected())
        RebuildDrawingTarget();
    return setterResult;
}

// Each override stores through the plain setter first (settings lock only),
// then takes the filter's locks.
STDMETHODIMP CSubtitleOverlayFilter::SetHideSubtitles(bool hide)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetHideSubtitles(hide);
        if (hr == S_OK) {
            // Both tracks are selected again, without applying the settings' style, since hiding
            // changes what is shown and not how it looks.
            SelectTrackStream(0, false);
            SelectTrackStream(1, false);
        }
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::SetTimingAdjustment(int delayMs, int numerator, int denominator)
{
    return GuardHResult([&] {
        // The delay and speed decide which subtitle time a frame maps to, as TrackTime computes
        // it, so a real change drops the pictures rendered so far.
        HRESULT hr = CSubtitleOverlaySettings::SetTimingAdjustment(delayMs, numerator, denominator);
        if (hr == S_OK)
            InvalidatePictures();
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::SetRenderFlags(bool first, bool second, bool third)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetRenderFlags(first, second, third);
        if (hr == S_OK)
            InvalidatePictures();
        return hr;
    });
}

STDMETHODIMP CSubtitleOverlayFilter::EnableTargetMode(bool enable)
{
    return GuardHResult(
        [&] { return RebuildIfConnected(CSubtitleOverlaySettings::EnableTargetMode(enable)); });
}

STDMETHODIMP CSubtitleOverlayFilter::SetTargetMode(int mode)
{
    return GuardHResult([&] { return RebuildIfConnected(CSubtitleOverlaySettings::SetTargetMode(mode)); });
}

STDMETHODIMP CSubtitleOverlayFilter::SetTargetFlag(bool flag)
{
    return GuardHResult([&] { return RebuildIfConnected(CSubtitleOverlaySettings::SetTargetFlag(flag)); });
}

HRESULT CSubtitleOverlayFilter::SyncRateWithGraph(bool apply, HRESULT applySucceeded)
{
    Microsoft::WRL::ComPtr<IMediaSeeking> seeking;
    {
        // The lock covers the lookup alone; the smart pointer's reference keeps the interface
        // alive after it is left.
        CLockScope lock(m_filterLock);
        if (IFilterGraph* graph = Graph())
            graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()));
    }
    if (!seeking)
        return applySucceeded;
    // Outside the filter lock: the graph calls the filters back.
    double frameRate = m_frameRate;
    HRESULT hr = applySucceeded;
    if (apply) {
        OverlaySettingsValues values = Values();
        // An override of 50 on a 25 frames per second input plays the graph at 50 / 25 = 2.0; with
        // the override off the graph goes back to 1.0.
        hr = seeking->SetRate(values.rateOverride ? values.overrideFrameRate / frameRate : 1.0);
    }
    double rate = 0;
    // What the graph reports is stored, even if it refused the rate asked for: at 2.0 a 25 frames
    // per second input stores 50. The call names the base class because the virtual setter would
    // come back into this method.
    if (SUCCEEDED(seeking->GetRate(&rate)) && rate > 0)
        CSubtitleOverlaySettings::SetRateOverride(Values().rateOverride, frameRate * rate);
    return hr;
}

STDMETHODIMP CSubtitleOverlayFilter::SetRateOverride(bool enabled, double framesPerSecond)
{
    return GuardHResult([&] {
        HRESULT hr = CSubtitleOverlaySettings::SetRateOverride(enabled, framesPerSecond);
        // The graph's rate is set just when the stored values changed; otherwise it is only read
        // back, and the setter's own answer is returned.
        return SyncRateWithGraph(hr == S_OK, hr);
    });
}

STDMETHODIMP CSubtitleOverlayFilter::GetRateOverride(bool* enabled, double* framesPerSecond)
{
    return GuardHResult([&] {
        // The stored rate is refreshed from the graph first, as the graph's rate can be changed
        // without going through this filter.
        SyncRateWithGraph(false, S_OK);
        return CSubtitleOverlaySettings::GetRateOverride(enabled, framesPerSecond);
    });
}

int CSubtitleOverlayFilter::PreferredStreamIndex()
{
    int count = 0;
    if (FAILED(GetStreamCount(&count)))
        return 0;
    // The namespace is needed: inside the class the plain name would find this method and hide the
    // free function.
    return sl::PreferredStreamIndex(count, [this](int n) {
        WCHAR* name = nullptr;
        std::wstring text;
        if (SUCCEEDED(GetStreamDisplayName(n, &name)) && name)
            text = name;
        // The text has been copied by now, and the name belongs to the caller. CoTaskMemFree
        // accepts null, so a failed lookup needs no test.
        CoTaskMemFree(name);
        return text;
    });
}

int64_t CSubtitleOverlayFilter::TrackTime(int track, int64_t streamTimeRt) const
{
    OverlaySettingsValues values = Values();
    int delay = track == 0 ? values.firstTrackDelayMs : values.secondTrackDelayMs;
    return TrackSubtitleTimeRt(streamTimeRt, delay, values.speedNumerator, values.speedDenominator);
}

// Takes over the caller's references to queue and standIn. The old pair is swapped out under the
// queue lock but invalidated and released after it is left, so no queue code runs inside the
// innermost lock.
void CSubtitleOverlayFilter::SetQueue(int track, IPictureQueue* queue, IPictureQueue* standIn)
{
    IPictureQueue* old[2] = {};
    {
        CLockScope lock(m_queueLock);
        old[0] = m_queues[track];
        old[1] = m_standIns[track];
        m_queues[track] = queue;
        m_standIns[track] = standIn;
    }
    for (IPictureQueue* gone : old)
        if (gone) {
            gone->Invalidate(-1);
            gone->Release();
        }
}

void CSubtitleOverlayFilter::ReleaseQueues()
{
    for (int track = 0; track < 2; ++track)
        SetQueue(track, nullptr, nullptr);
}

HRESULT CSubtitleOverlayFilter::RebuildDrawingTarget()
{
    CLockScope lock(m_filterLock);
    ReleaseQueues();
    const GUID subtype = m_input->CurrentMediaType().subtype;
    int width = m_outputSize.width, height = m_outputSize.height;
    // Widened before multiplying, as a large frame would overflow int. 16384 x 8192 x 4 is exactly
    // the limit and is still accepted.
    int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (width <= 0 || height <= 0 || bytes > kMaxWorkingBytes ||
        LayoutKindOf(subtype) == VideoLayoutKind::None) {
        m_target = PictureBuffer{};
        m_workingPixels.clear();
        // A missing size answers S_FALSE, as before the output is known; a frame over the limit or
        // a subtype without a layout is a failure. Either way the tracks are left without queues.
        return width <= 0 || height <= 0 ? S_FALSE : E_OUTOFMEMORY;
    }
    // Four bytes a pixel hold the largest layout, so smaller ones leave the end unused. The
    // target's plane pointers lead into this vector and are valid until it is resized, which is
    // why both change together.
    m_workingPixels.assign(static_cast<size_t>(bytes), 0);

    OverlaySettingsValues values = Values();
    sl::OutputSize sized = ApplyOutputSizeRules(m_inputSize.width, m_inputSize.height, SizeRules(values));
    m_doubled = sized.doubled;

    PictureBuffer target;
    target.type = PictureTypeFor(subtype);
    target.width = width;
    target.height = height;
    target.bitsPerPixel = BitsPerPixelFor(subtype);
    // Rows are packed without padding: at width 1280 the pitch is 1280 for planar 4:2:0, 2560 for
    // YUY2 and 3840 for RGB24.
    target.pitch = target.bitsPerPixel * width / 8;
    target.bits = m_workingPixels.data();
    if (LayoutKindOf(subtype) == VideoLayoutKind::Planar420) {
        target.chromaPitch = target.pitch / 2;
        // At 640 x 480 the luma plane takes 307200 bytes, the first chroma plane starts there, and
        // the second follows 320 x 240 = 76800 bytes later, at 384000. YV12 stores V first, I420
        // stores U first.
        uint8_t* first = target.bits + static_cast<size_t>(target.pitch) * height;
        uint8_t* second = first + static_cast<size_t>(target.chromaPitch) * (height / 2);
        bool vFirst = target.type == PictureBufferYv12;
        target.bitsV = vFirst ? first : second;
        target.bitsU = vFirst ? second : first;
    }
    int scale = m_doubled ? 2 : 1;
    int videoWidth = m_inputSize.width * scale, videoHeight = m_inputSize.height * scale;
    // Centres the picture, doubled if the rules say so: a 640 x 360 input in a 640 x 480 frame
    // gets top 60 and bottom 420, leaving equal borders.
    target.videoRect.left = (width - videoWidth) / 2;
    target.videoRect.top = (height - videoHeight) / 2;
    target.videoRect.right = target.videoRect.left + videoWidth;
    target.videoRect.bottom = target.videoRect.top + videoHeight;
    m_target = target;

    auto* allocator = new CMemoryPictureAllocator(static_cast<PictureBufferType>(target.type), width, height);
    // This method's own reference, released at the end, keeps the allocator alive while both
    // tracks' queues are built, even if one of them fails.
    allocator->AddRef();
    allocator->SetCurrentSize(width, height);
    allocator->SetCurrentVideoRect(target.videoRect);
    // A queue whose construction failed (made: its constructor's answer,
    // read after it ran) is let go and the track draws nothing; a
    // render-ahead queue without its stand-in still draws, only later after
    // a seek.
    auto keep = [](IPictureQueue* queue, const HRESULT& made) -> IPictureQueue* {
        // The reference taken here is the one SetQueue later takes over; after a failed
        // construction, releasing it again disposes of the queue.
        queue->AddRef();
        if (SUCCEEDED(made))
            return queue;
        queue->Release();
        return nullptr;
    };
    for (int track = 0; track < 2; ++track) {
        HRESULT made = S_OK, standInMade = S_OK;
        IPictureQueue* queue;
        IPictureQueue* standIn = nullptr;
        if (values.renderAhead) {
            queue = keep(new CPrerenderQueue(kRenderAheadPictures, false, allocator, &made), made);
            if (queue)
                standIn = keep(new COnDemandQueue(allocator, &standInMade), standInMade);
        } else {
            queue = keep(new COnDemandQueue(allocator, &made), made);
        }
        // The slots stay null from ReleaseQueues above, and the other track is still set up.
        if (!queue)
            continue;
        // The input's rate, before the queue has a provider: a render-ahead
        // queue would otherwise step through the first animated cues at the
        // default rate until the first frame tells it, so that those frames
        // would show pictures of times between theirs.
        queue->SetFrameRate(m_frameRate);
        SetQueue(track, queue, standIn);
    }
    // Runs after both tracks have their queues and rates, and raises the catch-up flags, since new
    // render-ahead queues start empty.
    SelectTrackProviders();
    m_statistics.Rebuild(width, height);
    allocator->Release();
    return S_OK;
}

} // namespace sl
