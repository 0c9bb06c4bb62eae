/*
 * Builds a configured overlay filter, gives it a subtitle script and plays a source through it
 * into a sink. The three steps are used in that order: the filter must exist before it gets a
 * track, and it gets its track before the graph runs. Results are copied out of the sink, so they
 * outlive the filters.
 */
#include "tests/filters/overlay_graph_run.h"

#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace sltest {

TestOverlay CreateTestOverlay(bool renderAhead)
{
    TestOverlay made;
    made.overlay = new sl::CSubtitleOverlayFilter(nullptr, &made.created);
    // This query takes the first reference on the new filter; the raw overlay pointer holds none
    // and is good only while that reference lives.
    made.overlay->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(made.filter.GetAddressOf()));
    sl::RenderSettings settings;
    settings.renderAhead = renderAhead ? 1 : 0;
    settings.doublingMode = 0;
    made.overlay->ApplyRenderSettings(&settings);
    made.overlay->SetOutputSizeRules(0, 0, 0, 384, 288);
    return made;
}

bool SetScriptTrack(sl::CSubtitleOverlayFilter& overlay, CRITICAL_SECTION* providerLock, std::string_view script)
{
    auto* stream = new sl::CStyledTextStream(providerLock);
    // This reference keeps the stream alive through loading and handing over, and is dropped once
    // the overlay has been given it. The stream is set even when loading fails; only the return
    // value tells.
    stream->AddRef();
    const bool loaded = sl::LoadFromMemory(*stream, script.data(), script.size(), L"memory");
    overlay.SetTrackProvider(0, stream);
    stream->Release();
    return loaded;
}

OverlayChainRun RunOverlayChain(const SourceOptions& source, ComPtr<IBaseFilter> overlay, const SinkOptions& sink)
{
    OverlayChainRun run;
    ComPtr<IGraphBuilder> graph = CreateFilterGraph();
    CTestSinkFilter* sinkSelf = nullptr;
    ComPtr<IBaseFilter> sourceFilter = CTestSourceFilter::Create(source);
    ComPtr<IBaseFilter> sinkFilter = CTestSinkFilter::Create(sink, &sinkSelf);
    run.ran = AddFilterChain(graph.Get(), {{sourceFilter.Get(), L"source"},
                                           {overlay.Get(), L"overlay"},
                                           {sinkFilter.Get(), L"sink"}});
    if (SUCCEEDED(run.ran)) {
        long code = 0;
        run.ran = RunGraphToCompletion(graph.Get(), &code);
    }
    // Read before the references below go, because sinkSelf is a plain pointer that does not keep
    // the sink alive.
    run.samples = sinkSelf->Samples();
    run.flushes = sinkSelf->BeginFlushCount();
    graph.Reset();
    overlay.Reset();
    sourceFilter.Reset();
    sinkFilter.Reset();
    return run;
}

} // namespace sltest
