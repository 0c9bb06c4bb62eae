// Runs of the subtitle overlay filter in Wine's filter graph between a test
// source and a test sink, shared by the overlay filter's graph tests.
#pragma once

#include "filters/subtitle_overlay_filter.h"
#include "tests/support/dshow_test_filters.h"

#include <string_view>
#include <vector>

namespace sltest {

// A new overlay filter with what every graph run here sets: the queue kind,
// no frame doubling, output sizes up to 384x288. filter holds the one
// reference; overlay points into it.
struct TestOverlay {
    sl::CSubtitleOverlayFilter* overlay = nullptr;
    ComPtr<IBaseFilter> filter;
    HRESULT created = E_FAIL;
};
TestOverlay CreateTestOverlay(bool renderAhead);

// Loads script (any format the loader reads) from memory into a styled-text
// stream and sets it as track 0 of overlay. providerLock must stay valid
// until the overlay is released. Returns whether the script loaded.
bool SetScriptTrack(sl::CSubtitleOverlayFilter& overlay, CRITICAL_SECTION* providerLock, std::string_view script);

struct OverlayChainRun {
    std::vector<ReceivedSample> samples;
    HRESULT ran = E_FAIL;
    int flushes = 0; // BeginFlush calls the sink saw
};

// source -> overlay -> sink in a new graph, run to its end; the graph and
// its filters are released before this returns.
OverlayChainRun RunOverlayChain(const SourceOptions& source, ComPtr<IBaseFilter> overlay, const SinkOptions& sink);

} // namespace sltest
