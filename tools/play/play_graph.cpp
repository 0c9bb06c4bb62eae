/*
 * Runs a video through a filter graph without a window and copies out the frames that belong to
 * the asked times. CaptureFrames chains the source, an optional type-fixing grabber and overlay
 * filter, a grabber and a null renderer, then hands the last grabber a FrameKeeper as its
 * callback. The caller's frames vector is shared: the keeper writes it while the graph runs, and
 * CaptureFrames reads it after stopping. The order of steps matters: output size rules before the
 * pins connect, the frame layout read after that, callback and seek before the run.
 */
#include "tools/play/play_graph.h"

#include "tools/play/graph_steps.h"

#include "filters/overlay_settings_interface.h"
#include "filters/subtitle_overlay_filter.h"

#include <control.h>
#include <evcode.h>
#include <qedit.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <mutex>

using Microsoft::WRL::ComPtr;

// In the SDK's import library but declared by no header of this toolchain.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace slplay {
namespace {

// Keeps, for every asked time, the last frame that starts at or before it.
class FrameKeeper : public ISampleGrabberCB {
public:
    // Holds a reference, so the vector must outlive the keeper and keep its elements while the
    // graph runs. Until SetFormat is called the size is 0 and BufferCB counts buffers without
    // storing them.
    FrameKeeper(std::vector<Frame>& frames) : m_frames(frames) {}
    // Sample times count from where playing started.
    void SetFormat(int width, int height, bool bottomUp, double start)
    {
        m_width = width, m_height = height, m_bottomUp = bottomUp, m_start = start;
    }
    // Counts buffers that were too short to store as well. CaptureFrames reads it once the graph
    // has stopped.
    int SamplesSeen() const { return m_samples; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *out = static_cast<ISampleGrabberCB*>(this);
            // No AddRef here: the counts returned below are constants and nothing is ever deleted
            // through them.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack for the whole run.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Not used for frames: SetCallback is given 1, which selects BufferCB.
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    // Called by the graph while it runs. Exceptions, such as a failed allocation in resize, are
    // caught here because they must not cross the COM boundary; S_OK lets the graph go on.
    STDMETHODIMP BufferCB(double streamTime, BYTE* buffer, LONG length) override
    {
        try {
            // The graph restarts its sample times at the seek position: after a seek to 60 s, a
            // sample at 1.5 s is the frame at 61.5 s of the video.
            const double time = streamTime + m_start;
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_samples;
            const size_t rowBytes = size_t(m_width) * 4;
            // A buffer shorter than the agreed layout is skipped before the row copies below could
            // read past its end.
            if (!buffer || m_width <= 0 || m_height <= 0 || length < 0 ||
                size_t(length) < rowBytes * size_t(m_height))
                return S_OK;
            // Half a millisecond of slack: sample times are rounded to
            // 100 ns units and asked times come as decimal seconds.
            for (Frame& frame : m_frames) {
                // Each later match replaces the one before. For an asked time of 1.0 and samples
                // at 0.96, 1.00 and 1.04, the first is stored, the second replaces it and the
                // third exceeds 1.0005 and is skipped. A time past the end of the video therefore
                // keeps the last frame, and a time before the first sample keeps sampleTime at -1.
                if (time > frame.time + 0.0005 || time < frame.sampleTime)
                    continue;
                frame.sampleTime = time;
                frame.width = m_width, frame.height = m_height;
                frame.bgrx.resize(rowBytes * size_t(m_height));
                for (int y = 0; y < m_height; ++y) {
                    // Turns bottom-up buffers over, as Frame stores rows top-down: with height 3,
                    // output row 0 comes from buffer row 2.
                    const BYTE* row = buffer + rowBytes * size_t(m_bottomUp ? m_height - 1 - y : y);
                    std::memcpy(frame.bgrx.data() + rowBytes * size_t(y), row, rowBytes);
                }
            }
        } catch (...) {
        }
        return S_OK;
    }

private:
    std::vector<Frame>& m_frames;
    std::mutex m_lock;
    int m_width = 0, m_height = 0, m_samples = 0;
    bool m_bottomUp = true;
    double m_start = 0;
};

} // namespace

// COM must be initialised on the calling thread, which main does before Run.
HRESULT CreateRegisteredOverlay(IBaseFilter** filter)
{
    return CoCreateInstance(sl::CLSID_SubtitleOverlayFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(filter));
}

// COM objects live in ComPtr locals, so the early returns release what was built so far. On false,
// frames may already hold some of the images.
bool CaptureFrames(const CaptureRequest& request, std::vector<Frame>& frames, std::wstring& error,
                   int* framesPlayed)
{
    frames.clear();
    // One entry per asked time, so a time given twice gets its own copy of the frame.
    for (double t : request.times) {
        Frame frame;
        frame.time = t;
        frames.push_back(frame);
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    if (!OpenVideoGraph(request.video, graph, source, error))
        return false;
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> overlay;
    if (request.overlay) {
        OverlayFactory create = request.createOverlay ? request.createOverlay : CreateRegisteredOverlay;
        hr = create(&overlay);
        // The pointer is tested too, since a factory passed in by the caller may report success
        // without giving a filter.
        if (FAILED(hr) || !overlay) {
            error = HrText(L"Sublayer's overlay filter cannot be created (is sublayer.dll registered?)", hr);
            return false;
        }
        hr = graph->AddFilter(overlay.Get(), L"Sublayer subtitle overlay");
        if (FAILED(hr)) {
            error = HrText(L"the graph refused the overlay filter", hr);
            return false;
        }
        // Frames keep the video's size (the filter would double small ones),
        // so that they compare with the decoded frames; set before the pins
        // connect, as the size is chosen then.
        ComPtr<sl::ISubtitleOverlaySettings> sizeRules;
        // The rules are read first and written back with doubling set to 0, so that the other four
        // values stay as the filter had them.
        int alignment = 0, extension = 0, doubling = 0, thresholdWidth = 0, thresholdHeight = 0;
        if (SUCCEEDED(QueryAs(overlay.Get(), sl::IID_ISubtitleOverlaySettings, sizeRules)) &&
            SUCCEEDED(sizeRules->GetOutputSizeRules(&alignment, &extension, &doubling, &thresholdWidth,
                                                    &thresholdHeight)))
            sizeRules->SetOutputSizeRules(alignment, extension, 0, thresholdWidth, thresholdHeight);
    }
    ComPtr<IBaseFilter> grabberFilter, sink;
    ComPtr<ISampleGrabber> grabber;
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(grabberFilter.GetAddressOf()))) ||
        FAILED(QueryAs(grabberFilter.Get(), IID_ISampleGrabber, grabber)) ||
        FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(sink.GetAddressOf())))) {
        error = L"the system has no sample grabber or null renderer";
        return false;
    }
    // Names the kind of frame but no size; the size is settled when the pins connect and is read
    // back from the grabber further down. The same type serves both grabbers.
    AM_MEDIA_TYPE wanted = {};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB32;
    wanted.formattype = FORMAT_VideoInfo;
    grabber->SetMediaType(&wanted);
    graph->AddFilter(grabberFilter.Get(), L"Frames");
    graph->AddFilter(sink.Get(), L"Sink");

    // The splitter and decoder come from the graph's own search, as in a
    // player; the overlay filter takes the decoded video first.
    ComPtr<IPin> sourceOut = FreePin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> grabberIn = FreePin(grabberFilter.Get(), PINDIR_INPUT);
    if (!sourceOut || !grabberIn) {
        error = L"the source filter has no output";
        return false;
    }
    // The video reaches the overlay filter as 32-bit frames, through a
    // second grabber that only fixes the type: the frames then differ from
    // the graph without the filter by the subtitles alone, not by whose
    // colour conversion made them.
    ComPtr<IBaseFilter> decodedFilter;
    ComPtr<ISampleGrabber> decoded;
    if (overlay) {
        if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(decodedFilter.GetAddressOf()))) ||
            FAILED(QueryAs(decodedFilter.Get(), IID_ISampleGrabber, decoded))) {
            error = L"the system has no sample grabber";
            return false;
        }
        decoded->SetMediaType(&wanted);
        graph->AddFilter(decodedFilter.Get(), L"Decoded");
        ComPtr<IPin> decodedIn = FreePin(decodedFilter.Get(), PINDIR_INPUT);
        // Connect may add filters between the two pins, which is how the splitter and decoder get
        // into the graph; ConnectDirect, used further down, adds none.
        hr = decodedIn ? graph->Connect(sourceOut.Get(), decodedIn.Get()) : E_FAIL;
        if (FAILED(hr)) {
            error = HrText(L"no decoder here turns the video into 32-bit frames", hr);
            return false;
        }
        // From here on the chain continues from the type-fixing grabber, so the variable no longer
        // means the source filter's pin.
        sourceOut = FreePin(decodedFilter.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> overlayIn = FreePin(overlay.Get(), PINDIR_INPUT);
        ComPtr<IPin> overlayOut = FreePin(overlay.Get(), PINDIR_OUTPUT);
        if (!overlayIn || !overlayOut) {
            error = L"the overlay filter has no video pins";
            return false;
        }
        // Joined directly so that no converter can slip in between: either the overlay filter
        // takes these 32-bit frames itself or the capture fails here.
        hr = sourceOut ? graph->ConnectDirect(sourceOut.Get(), overlayIn.Get(), nullptr) : E_FAIL;
        if (FAILED(hr)) {
            error = HrText(L"the overlay filter refused the decoded 32-bit frames", hr);
            return false;
        }
        hr = graph->Connect(overlayOut.Get(), grabberIn.Get());
    } else {
        hr = graph->Connect(sourceOut.Get(), grabberIn.Get());
    }
    if (FAILED(hr)) {
        error = HrText(L"no decoder here turns the video into 32-bit frames", hr);
        return false;
    }
    // The null renderer ends the chain and discards the frames after the grabber has passed them
    // to the callback.
    ComPtr<IPin> grabberOut = FreePin(grabberFilter.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> sinkIn = FreePin(sink.Get(), PINDIR_INPUT);
    if (!grabberOut || !sinkIn || FAILED(graph->ConnectDirect(grabberOut.Get(), sinkIn.Get(), nullptr))) {
        error = L"the sample grabber cannot reach the sink";
        return false;
    }

    if (overlay) {
        if (!LoadOverlaySubtitles(overlay.Get(), request.video, request.subtitles, error))
            return false;
        ComPtr<sl::ISubtitleOverlaySettings> settings;
        QueryAs(overlay.Get(), sl::IID_ISubtitleOverlaySettings, settings);
        // Only the delay changes: the rate fraction is read first and handed back as it was. A
        // delay of 0 is not written, so the filter then keeps the delay it already has.
        if (request.delayMs != 0) {
            int delay = 0, numerator = 1, denominator = 1;
            settings->GetTimingAdjustment(&delay, &numerator, &denominator);
            settings->SetTimingAdjustment(request.delayMs, numerator, denominator);
        }
    }

    AM_MEDIA_TYPE connected = {};
    // The format block is checked for type, presence and size before it is read as a
    // VIDEOINFOHEADER.
    if (FAILED(grabber->GetConnectedMediaType(&connected)) || connected.formattype != FORMAT_VideoInfo ||
        !connected.pbFormat || connected.cbFormat < sizeof(VIDEOINFOHEADER)) {
        error = L"the frames reach the grabber in a layout this tool does not read";
        return false;
    }
    // This refers into the format block, so SetFormat has to take its values before the block is
    // freed below.
    const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
    FrameKeeper keeper(frames);
    // The sign of biHeight gives the row order: 480 means 480 rows bottom-up, -480 means 480 rows
    // top-down.
    keeper.SetFormat(header.biWidth, std::abs(header.biHeight), header.biHeight > 0, request.seekSeconds);
    CoTaskMemFree(connected.pbFormat);
    if (connected.pUnk)
        connected.pUnk->Release();
    // Frames go to the callback, so the grabber need not keep a copy of its own; one-shot mode
    // would end the run after the first sample.
    grabber->SetBufferSamples(FALSE);
    grabber->SetOneShot(FALSE);
    grabber->SetCallback(&keeper, 1);

    // No clock: the frames go through as fast as the graph makes them.
    ComPtr<IMediaFilter> timing;
    if (SUCCEEDED(QueryAs(graph.Get(), IID_IMediaFilter, timing)))
        timing->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (FAILED(QueryAs(graph.Get(), IID_IMediaControl, control)) || FAILED(QueryAs(graph.Get(), IID_IMediaEvent, events))) {
        error = L"the graph has no control interfaces";
        return false;
    }
    if (request.seekSeconds > 0) {
        ComPtr<IMediaSeeking> seeking;
        // Seeking counts in 100 ns units, so 1.5 s becomes 15000000; adding 0.5 rounds to the
        // nearest unit instead of cutting off.
        LONGLONG start = LONGLONG(request.seekSeconds * 1e7 + 0.5);
        if (FAILED(QueryAs(graph.Get(), IID_IMediaSeeking, seeking)) ||
            FAILED(hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning))) {
            error = HrText(L"the graph cannot seek in the video", hr);
            return false;
        }
    }
    hr = control->Run();
    // WaitForEnd is skipped when Run fails, and the message then comes from the line below.
    bool ended = SUCCEEDED(hr) && WaitForEnd(events.Get(), request.timeoutMs, error);
    if (FAILED(hr))
        error = HrText(L"the graph does not run", hr);
    // Stopped before the callback is taken back and the frames are read, so that BufferCB is not
    // still writing them. The grabber must let go of keeper because it lives on this function's
    // stack.
    control->Stop();
    grabber->SetCallback(nullptr, 1);
    // Filled in even when the run failed or timed out, so a caller can see how far it got.
    if (framesPlayed)
        *framesPlayed = keeper.SamplesSeen();
    if (!ended)
        return false;
    // One asked time without a frame fails the whole capture, for example a time that lies before
    // the seek position.
    for (const Frame& frame : frames) {
        if (frame.sampleTime < 0) {
            wchar_t text[96];
            swprintf(text, 96, L"no frame of the video is shown at %.3f s", frame.time);
            error = text;
            return false;
        }
    }
    return true;
}

} // namespace slplay
