// The subtitle overlay filter in Wine's filter graph: a track's subtitles
// are blended in while its cue is shown, and the video is byte-identical
// everywhere else and at other times.
#include "filters/overlay_time_source.h"
#include "filters/subtitle_overlay_filter.h"
#include "tests/filters/overlay_graph_run.h"
#include "tests/support/test_paths.h"

#include <uuids.h>

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

constexpr int kWidth = 320, kHeight = 240;

using OverlayRun = sltest::OverlayChainRun;

// The frame layouts of these runs: grey frames, whose bytes tell video from text.
struct Layout {
    const char* name;
    GUID subtype;
    WORD bits;
    DWORD compression;
    int lumaStep;  // bytes between the luma (or first colour) bytes of two pixels
    bool bottomUp; // rows stored from the bottom
    uint8_t grey;  // the grey the source writes there
};
const Layout kYv12 = {"YV12", MEDIASUBTYPE_YV12, 12, MAKEFOURCC('Y', 'V', '1', '2'), 1, false, 100};
const Layout kYuy2 = {"YUY2", MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2'), 2, false, 100};
const Layout kRgb32 = {"RGB32", MEDIASUBTYPE_RGB32, 32, BI_RGB, 4, true, 100};

void FillGrey(const Layout& layout, BYTE* data, size_t size)
{
    if (layout.lumaStep == 1) {
        std::memset(data, layout.grey, static_cast<size_t>(kWidth * kHeight));
        std::memset(data + kWidth * kHeight, 128, size - static_cast<size_t>(kWidth * kHeight));
    } else if (layout.lumaStep == 2) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            data[i] = layout.grey;
            data[i + 1] = 128;
        }
    } else {
        std::memset(data, layout.grey, size);
    }
}

// An application's clock: a fixed time, and a frame duration when asked to
// tell one; a query answers failure when told to.
class CFixedTimeSource : public sl::CUnknown,
                         public sl::ISubtitleTimeSource,
                         public sl::ISubtitleFrameDurationSource {
public:
    CFixedTimeSource(REFERENCE_TIME time, bool timeFails, REFERENCE_TIME duration, bool hasDuration)
        : m_time(time), m_timeFails(timeFails), m_duration(duration), m_hasDuration(hasDuration)
    {
    }
    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, sl::IID_ISubtitleTimeSource))
            return GetInterface(static_cast<sl::ISubtitleTimeSource*>(this), object);
        if (m_hasDuration && IsEqualIID(iid, sl::IID_ISubtitleFrameDurationSource))
            return GetInterface(static_cast<sl::ISubtitleFrameDurationSource*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override
    {
        if (m_timeFails)
            return E_FAIL;
        *time = m_time;
        return S_OK;
    }
    STDMETHODIMP GetFrameDuration(REFERENCE_TIME* duration) override
    {
        *duration = m_duration;
        return S_OK;
    }

private:
    REFERENCE_TIME m_time;
    bool m_timeFails;
    REFERENCE_TIME m_duration;
    bool m_hasDuration;
};

ComPtr<IUnknown> NewTimeSource(REFERENCE_TIME time, bool timeFails = false, REFERENCE_TIME duration = 0,
                               bool hasDuration = false)
{
    auto* source = new CFixedTimeSource(time, timeFails, duration, hasDuration);
    ComPtr<IUnknown> unknown;
    source->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf()));
    return unknown;
}

const std::string kHelloCue = "1\r\n00:00:01,000 --> 00:00:03,000\r\nHELLO WORLD\r\n\r\n";

// One cue from 1 s to 3 s, in frames 0.5 s apart. The cue is script, set
// into track 1 when withProvider is set; or, when loadedFile is given, the
// filter loads that file as a player names it.
OverlayRun RunWithCue(bool withProvider, bool renderAhead, const Layout& layout = kYv12, bool hide = false,
                      bool statistics = false, IUnknown* timeSource = nullptr,
                      const Layout* output = nullptr, const std::string& script = kHelloCue,
                      const std::wstring& loadedFile = L"")
{
    sltest::SourceOptions source;
    source.types = {sltest::MakeVideoType(layout.subtype, kWidth, kHeight, layout.bits, layout.compression)};
    source.frameCount = 8;
    source.frameDurationRt = 5000000;
    source.fill = [layout](BYTE* data, size_t size, int) { FillGrey(layout, data, size); };
    sltest::TestOverlay made = sltest::CreateTestOverlay(renderAhead);
    EXPECT_EQ(made.created, S_OK);
    sl::CSubtitleOverlayFilter* overlay = made.overlay;
    overlay->SetHideSubtitles(hide);
    overlay->SetShowStatistics(statistics);
    overlay->SetTimeSource(timeSource);

    CRITICAL_SECTION providerLock;
    InitializeCriticalSection(&providerLock);
    if (!loadedFile.empty()) {
        EXPECT_EQ(overlay->SetMediaFileName(loadedFile.c_str()), S_OK);
    } else if (withProvider) {
        EXPECT_TRUE(sltest::SetScriptTrack(*overlay, &providerLock, script));
    }

    sltest::SinkOptions sink;
    GUID subtype = output ? output->subtype : layout.subtype;
    if (output)
        sink.offered = {
            sltest::MakeVideoType(output->subtype, kWidth, kHeight, output->bits, output->compression)};
    sink.accept = [subtype](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, subtype) != 0; };
    OverlayRun run = sltest::RunOverlayChain(source, std::move(made.filter), sink);
    DeleteCriticalSection(&providerLock);
    return run;
}

// Pixels that differ from the grey input, in the picture's top and bottom
// halves.
std::pair<int, int> ChangedLuma(const sltest::ReceivedSample& s, const Layout& layout = kYv12)
{
    int top = 0, bottom = 0;
    for (int row = 0; row < kHeight; ++row) {
        int imageRow = layout.bottomUp ? kHeight - 1 - row : row;
        for (int x = 0; x < kWidth; ++x)
            if (s.data[static_cast<size_t>((row * kWidth + x) * layout.lumaStep)] != layout.grey)
                ++(imageRow < kHeight / 2 ? top : bottom);
    }
    return {top, bottom};
}

TEST(SubtitleOverlayFilter, CueDrawnOnlyWhileShownAndUpright)
{
    sltest::CComScope com;
    for (const Layout& layout : {kYv12, kYuy2, kRgb32}) {
        SCOPED_TRACE(layout.name);
        OverlayRun run = RunWithCue(true, false, layout);
        ASSERT_EQ(run.ran, S_OK);
        ASSERT_EQ(run.samples.size(), 8u);
        for (int n = 0; n < 8; ++n) {
            const sltest::ReceivedSample& s = run.samples[static_cast<size_t>(n)];
            ASSERT_EQ(s.data.size(), static_cast<size_t>(kWidth * kHeight * layout.bits / 8));
            // The cue sits at the bottom of the picture: in bottom-up frames,
            // that is the start of the buffer.
            auto [top, bottom] = ChangedLuma(s, layout);
            bool shown = n >= 2 && n < 6; // 1.0 s <= t < 3.0 s
            EXPECT_EQ(top, 0) << "frame " << n << ": the video above the text is untouched";
            if (shown)
                EXPECT_GT(bottom, 100) << "frame " << n << ": the cue is drawn";
            else
                EXPECT_EQ(bottom, 0) << "frame " << n;
        }
    }
}

TEST(SubtitleOverlayFilter, CueLandsAtTheBottomWhenYuvBecomesRgb)
{
    sltest::CComScope com;
    OverlayRun run = RunWithCue(true, false, kYv12, false, false, nullptr, &kRgb32);
    ASSERT_EQ(run.ran, S_OK);
    ASSERT_EQ(run.samples.size(), 8u);
    const std::vector<BYTE>& plain = run.samples[0].data; // before the cue
    const std::vector<BYTE>& shown = run.samples[3].data;
    ASSERT_EQ(plain.size(), static_cast<size_t>(kWidth * kHeight * 4));
    ASSERT_EQ(shown.size(), plain.size());
    int top = 0, bottom = 0;
    for (int row = 0; row < kHeight; ++row) // bottom-up: stored row 0 is the picture's bottom
        for (int x = 0; x < kWidth * 4; ++x) {
            size_t i = static_cast<size_t>(row * kWidth * 4 + x);
            if (plain[i] != shown[i])
                ++(row < kHeight / 2 ? bottom : top);
        }
    EXPECT_EQ(top, 0);
    EXPECT_GT(bottom, 100);
}

// A loaded file fills both tracks' lists with a copy each, and selecting
// its stream selects it for both: still each cue is drawn once, as one
// track draws it. Its half-transparent shadow and anti-aliased edges would
// come out darker if both tracks drew it.
TEST(SubtitleOverlayFilter, ALoadedFileDrawsEachCueOnce)
{
    sltest::CComScope com;
    const std::string script =
        "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
        "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
        "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,3,2,"
        "10,10,10,1\r\n\r\n"
        "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,HELLO WORLD\r\n";
    sltest::CScratchFolder folder;
    const std::wstring file = folder.Write(L"cue.ass", script);
    OverlayRun oneTrack = RunWithCue(true, false, kRgb32, false, false, nullptr, nullptr, script);
    OverlayRun loaded = RunWithCue(false, false, kRgb32, false, false, nullptr, nullptr, script, file);
    ASSERT_EQ(oneTrack.ran, S_OK);
    ASSERT_EQ(loaded.ran, S_OK);
    ASSERT_EQ(oneTrack.samples.size(), 8u);
    ASSERT_EQ(loaded.samples.size(), 8u);
    EXPECT_GT(ChangedLuma(oneTrack.samples[3], kRgb32).second, 100) << "the cue is drawn";
    for (size_t n = 0; n < loaded.samples.size(); ++n)
        EXPECT_TRUE(loaded.samples[n].data == oneTrack.samples[n].data) << "frame " << n;
}

TEST(SubtitleOverlayFilter, WithoutSubtitlesFramesPassUnchanged)
{
    sltest::CComScope com;
    struct Case {
        const char* what;
        bool provider, hide;
    } cases[] = {{"no track", false, false}, {"hidden track", true, true}};
    for (const Case& c : cases) {
        OverlayRun run = RunWithCue(c.provider, true, kYv12, c.hide);
        ASSERT_EQ(run.ran, S_OK) << c.what;
        ASSERT_EQ(run.samples.size(), 8u) << c.what;
        for (const sltest::ReceivedSample& s : run.samples) {
            auto [top, bottom] = ChangedLuma(s);
            EXPECT_EQ(top + bottom, 0) << c.what;
            for (size_t i = static_cast<size_t>(kWidth * kHeight); i < s.data.size(); ++i)
                ASSERT_EQ(s.data[i], 128) << c.what;
        }
    }
}

TEST(SubtitleOverlayFilter, StatisticsChangeOnlyTheLumaPlane)
{
    sltest::CComScope com;
    OverlayRun run = RunWithCue(false, false, kYv12, false, true);
    ASSERT_EQ(run.ran, S_OK);
    ASSERT_EQ(run.samples.size(), 8u);
    for (const sltest::ReceivedSample& s : run.samples) {
        auto [top, bottom] = ChangedLuma(s);
        EXPECT_GT(top, 50) << "text drawn at the top left";
        EXPECT_EQ(bottom, 0);
        for (size_t i = static_cast<size_t>(kWidth * kHeight); i < s.data.size(); ++i)
            ASSERT_EQ(s.data[i], 128) << "chroma untouched";
        // Text only where GDI drew: the right part of the top rows stays grey.
        EXPECT_EQ(s.data[static_cast<size_t>(kWidth - 1)], 100);
    }
}

// The lowest row of the top half that differs from the grey input.
int LowestChangedRowInTopHalf(const sltest::ReceivedSample& s)
{
    int lowest = -1;
    for (int row = 0; row < kHeight / 2; ++row)
        for (int x = 0; x < kWidth; ++x)
            if (s.data[static_cast<size_t>(row * kWidth + x)] != kYv12.grey)
                lowest = row;
    return lowest;
}

TEST(SubtitleOverlayFilter, StatisticsListTheQueuedPictures)
{
    sltest::CComScope com;
    // On-demand queues: no provider, no picture; with one, the shown cue's
    // picture is queued and gets a line of its own below the others.
    OverlayRun without = RunWithCue(false, false, kYv12, false, true);
    OverlayRun with = RunWithCue(true, false, kYv12, false, true);
    ASSERT_EQ(without.samples.size(), 8u);
    ASSERT_EQ(with.samples.size(), 8u);
    int linesEnd = LowestChangedRowInTopHalf(without.samples[3]);
    int withPictureEnd = LowestChangedRowInTopHalf(with.samples[3]);
    EXPECT_GT(linesEnd, 20) << "statistics drawn";
    EXPECT_GT(withPictureEnd, linesEnd + 8) << "one more line for the queued picture";
}

TEST(SubtitleOverlayFilter, TimeSourceAnswers)
{
    sltest::CComScope com;
    struct Case {
        const char* what;
        ComPtr<IUnknown> source;
        REFERENCE_TIME time, duration;
    } cases[] = {
        {"no source", nullptr, 7, 11},
        {"a time only", NewTimeSource(20000000), 20000000, 11},
        {"a failing time", NewTimeSource(20000000, true), 7, 11},
        {"time and duration", NewTimeSource(30000000, false, 400000, true), 30000000, 400000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sl::TimeSourceTime(c.source.Get(), 7), c.time) << c.what;
        EXPECT_EQ(sl::TimeSourceFrameDuration(c.source.Get(), 11), c.duration) << c.what;
    }
}

TEST(SubtitleOverlayFilter, SubtitlesFollowTheTimeSource)
{
    sltest::CComScope com;
    struct Case {
        const char* what;
        REFERENCE_TIME time;
        bool shown; // in every frame
    } cases[] = {{"clock inside the cue", 20000000, true}, {"clock past the cue", 50000000, false}};
    for (const Case& c : cases) {
        ComPtr<IUnknown> source = NewTimeSource(c.time);
        OverlayRun run = RunWithCue(true, false, kYv12, false, false, source.Get());
        ASSERT_EQ(run.ran, S_OK) << c.what;
        ASSERT_EQ(run.samples.size(), 8u) << c.what;
        for (size_t n = 0; n < run.samples.size(); ++n) {
            int bottom = ChangedLuma(run.samples[n]).second;
            if (c.shown)
                EXPECT_GT(bottom, 100) << c.what << ", frame " << n;
            else
                EXPECT_EQ(bottom, 0) << c.what << ", frame " << n;
        }
    }
}

TEST(SubtitleOverlayFilter, RateOverrideFollowsTheGraphsRate)
{
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    HRESULT hr = E_FAIL;
    auto* overlay = new sl::CSubtitleOverlayFilter(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    overlay->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    // Outside a graph only the values are stored.
    EXPECT_EQ(overlay->SetRateOverride(true, 50.0), S_OK);
    bool enabled = false;
    double fps = 0;
    EXPECT_EQ(overlay->GetRateOverride(&enabled, &fps), S_OK);
    EXPECT_TRUE(enabled);
    EXPECT_DOUBLE_EQ(fps, 50.0);
    EXPECT_EQ(overlay->SetRateOverride(false, 50.0), S_OK);

    // In a graph the stored rate is what the graph plays at: Wine's graph
    // without a filter that changes rates keeps playing at 1.0, so the
    // override reads back as the stream's frame rate (the default one
    // without video).
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"overlay"), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(graph.As(&seeking), S_OK);
    EXPECT_EQ(overlay->SetRateOverride(true, 2 * sl::kDefaultFrameRate), S_OK) << "the graph's answer";
    double rate = 0;
    ASSERT_EQ(seeking->GetRate(&rate), S_OK);
    ASSERT_EQ(rate, 1.0);
    EXPECT_EQ(overlay->GetRateOverride(&enabled, &fps), S_OK);
    EXPECT_TRUE(enabled);
    EXPECT_DOUBLE_EQ(fps, rate * sl::kDefaultFrameRate);
    graph->RemoveFilter(filter.Get());
}

TEST(SubtitleOverlayFilter, ExposesItsSettings)
{
    sltest::CComScope com;
    HRESULT hr = E_FAIL;
    auto* overlay = new sl::CSubtitleOverlayFilter(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    overlay->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    for (const IID* iid : {&sl::IID_ISubtitleOverlaySettings, &sl::IID_ISubtitleOverlaySettings2}) {
        ComPtr<sl::ISubtitleOverlaySettings> settings;
        ASSERT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void**>(settings.GetAddressOf())), S_OK);
        ComPtr<IBaseFilter> back;
        EXPECT_EQ(settings->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(back.GetAddressOf())),
                  S_OK);
        EXPECT_EQ(back.Get(), filter.Get());
    }
    EXPECT_EQ(overlay->TrackTime(0, 100000000), 100000000);
    overlay->SetTimingAdjustment(500, 1000, 1000);
    EXPECT_EQ(overlay->TrackTime(0, 100000000), 95000000) << "10 s with a 500 ms delay asks for 9.5 s";
}

} // namespace
