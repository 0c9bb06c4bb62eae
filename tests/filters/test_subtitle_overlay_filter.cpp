// The subtitle overlay filter in Wine's filter graph: a track's subtitles
// are blended in while its cue is shown, and the video is byte-identical
// everywhere else and at other times.
#include "filters/subtitle_overlay_filter.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

constexpr int kWidth = 320, kHeight = 240;

struct OverlayRun {
    std::vector<sltest::ReceivedSample> samples;
    HRESULT ran = E_FAIL;
};

// One cue from 1 s to 3 s, in frames 0.5 s apart.
OverlayRun RunWithCue(bool withProvider, bool renderAhead)
{
    OverlayRun run;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    sltest::SourceOptions source;
    source.types = {sltest::MakeVideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, MAKEFOURCC('Y', 'V', '1', '2'))};
    source.frameCount = 8;
    source.frameDurationRt = 5000000;
    source.fill = [](BYTE* data, size_t size, int) {
        std::memset(data, 100, static_cast<size_t>(kWidth * kHeight));
        std::memset(data + kWidth * kHeight, 128, size - static_cast<size_t>(kWidth * kHeight));
    };
    HRESULT hr = S_OK;
    auto* overlay = new sl::CSubtitleOverlayFilter(nullptr, &hr);
    ComPtr<IBaseFilter> overlayFilter;
    overlay->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(overlayFilter.GetAddressOf()));
    EXPECT_EQ(hr, S_OK);
    sl::RenderSettings settings;
    settings.renderAhead = renderAhead ? 1 : 0;
    settings.doublingMode = 0;
    overlay->ApplyRenderSettings(&settings);
    overlay->SetOutputSizeRules(0, 0, 0, 384, 288);

    CRITICAL_SECTION providerLock;
    InitializeCriticalSection(&providerLock);
    if (withProvider) {
        auto* stream = new sl::CStyledTextStream(&providerLock);
        stream->AddRef();
        const std::string srt = "1\r\n00:00:01,000 --> 00:00:03,000\r\nHELLO WORLD\r\n\r\n";
        EXPECT_TRUE(sl::LoadFromMemory(*stream, srt.data(), srt.size(), L"memory"));
        overlay->SetTrackProvider(0, stream);
        stream->Release();
    }

    sltest::SinkOptions sink;
    sink.accept = [](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, MEDIASUBTYPE_YV12) != 0; };
    sltest::CTestSinkFilter* sinkSelf = nullptr;
    ComPtr<IBaseFilter> sourceFilter = sltest::CTestSourceFilter::Create(source);
    ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create(sink, &sinkSelf);
    graph->AddFilter(sourceFilter.Get(), L"source");
    graph->AddFilter(overlayFilter.Get(), L"overlay");
    graph->AddFilter(sinkFilter.Get(), L"sink");
    EXPECT_EQ(graph->ConnectDirect(sltest::FirstPin(sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                   sltest::FirstPin(overlayFilter.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(sltest::FirstPin(overlayFilter.Get(), PINDIR_OUTPUT).Get(),
                                   sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    long code = 0;
    run.ran = sltest::RunGraphToCompletion(graph.Get(), &code);
    run.samples = sinkSelf->Samples();
    graph.Reset();
    overlayFilter.Reset();
    sourceFilter.Reset();
    sinkFilter.Reset();
    DeleteCriticalSection(&providerLock);
    return run;
}

// Luma bytes that differ from the grey input, in the top and bottom halves.
std::pair<int, int> ChangedLuma(const sltest::ReceivedSample& s)
{
    int top = 0, bottom = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (s.data[static_cast<size_t>(y * kWidth + x)] != 100)
                ++(y < kHeight / 2 ? top : bottom);
    return {top, bottom};
}

TEST(SubtitleOverlayFilter, CueDrawnOnlyWhileShown)
{
    sltest::CComScope com;
    OverlayRun run = RunWithCue(true, false);
    ASSERT_EQ(run.ran, S_OK);
    ASSERT_EQ(run.samples.size(), 8u);
    for (int n = 0; n < 8; ++n) {
        const sltest::ReceivedSample& s = run.samples[static_cast<size_t>(n)];
        ASSERT_EQ(s.data.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
        auto [top, bottom] = ChangedLuma(s);
        bool shown = n >= 2 && n < 6; // 1.0 s <= t < 3.0 s
        EXPECT_EQ(top, 0) << "frame " << n << ": the video above the text is untouched";
        if (shown)
            EXPECT_GT(bottom, 100) << "frame " << n << ": the cue is drawn";
        else
            EXPECT_EQ(bottom, 0) << "frame " << n;
    }
}

TEST(SubtitleOverlayFilter, WithoutSubtitlesFramesPassUnchanged)
{
    sltest::CComScope com;
    OverlayRun run = RunWithCue(false, true);
    ASSERT_EQ(run.ran, S_OK);
    ASSERT_EQ(run.samples.size(), 8u);
    for (const sltest::ReceivedSample& s : run.samples) {
        auto [top, bottom] = ChangedLuma(s);
        EXPECT_EQ(top + bottom, 0);
        for (size_t i = static_cast<size_t>(kWidth * kHeight); i < s.data.size(); ++i)
            ASSERT_EQ(s.data[i], 128);
    }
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
        EXPECT_EQ(settings->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(back.GetAddressOf())), S_OK);
        EXPECT_EQ(back.Get(), filter.Get());
    }
    EXPECT_EQ(overlay->TrackTime(0, 100000000), 100000000);
    overlay->SetTimingAdjustment(500, 1000, 1000);
    EXPECT_EQ(overlay->TrackTime(0, 100000000), 95000000) << "10 s with a 500 ms delay asks for 9.5 s";
}

} // namespace
