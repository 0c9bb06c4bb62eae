// What the subtitle overlay filter decides when it is connected: the name it
// answers, whether the graph's decoder turns frames over (and that such
// frames then leave upright), and which stream it prefers.
#include "filters/preferred_stream.h"
#include "filters/reversed_graph_check.h"
#include "filters/subtitle_overlay_filter.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

constexpr int kWidth = 64, kHeight = 32;

uint64_t g_moduleVersion = 0;
// The routine under test takes a plain function for reading a module's version, so the answer
// travels through a global that has to be set before each call. The file name is ignored.
uint64_t FakeVersion(const std::wstring&) { return g_moduleVersion; }
// The major number sits in the top 16 bits: Version(4) is 4 << 48, and the trace message shifts it
// back by 48.
constexpr uint64_t Version(uint64_t major) { return major << 48; }

// The returned pointer holds the filter's reference. The pointer stored in self adds none, so it
// may be used only while the returned one is kept.
ComPtr<IBaseFilter> NewOverlay(sl::CSubtitleOverlayFilter** self)
{
    HRESULT hr = E_FAIL;
    auto* overlay = new sl::CSubtitleOverlayFilter(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> filter;
    overlay->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    if (self)
        *self = overlay;
    return filter;
}

TEST(OverlayConnection, FixedFilterNameIgnoresTheGraphsName)
{
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    sl::CSubtitleOverlayFilter* overlay = nullptr;
    ComPtr<IBaseFilter> filter = NewOverlay(&overlay);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"added as this"), S_OK);
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);
    // One filter serves both passes, so this also shows that the setting takes effect after the
    // filter has joined a graph.
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed name" : "graph's name");
        overlay->SetFixedFilterName(fixed);
        FILTER_INFO info = {};
        ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
        EXPECT_STREQ(info.achName, fixed ? L"Subtitle overlay" : L"added as this");
        ASSERT_NE(info.pGraph, nullptr) << "the graph comes back with a reference";
        // The graph is asked for the very interface that FILTER_INFO carries, because pointers to
        // different interfaces of one object need not be equal.
        ComPtr<IFilterGraph> asked;
        graph.As(&asked);
        EXPECT_EQ(info.pGraph, asked.Get());
        // QueryFilterInfo adds a reference to the graph for its caller; without this release each
        // pass would leak one.
        info.pGraph->Release();
    }
    graph->RemoveFilter(filter.Get());
}

TEST(OverlayConnection, ReversedGraphByDecoderNameAndVersion)
{
    sltest::CComScope com;
    // The cases pin both halves of the rule. One decoder name is reversed even at version 9, while
    // the others stop at a major version: 4 is reversed and 5 is not for one, 3 is and 4 is not
    // for the other. The name without its trailing space shows that names are compared exactly.
    struct Case {
        const wchar_t* decoderName; // null: no decoder in the graph
        uint64_t version;
        bool reversed;
    } cases[] = {
        {nullptr, 0, false},
        {L"Some Other Decoder", 0, false},
        {L"DivX MPEG4 DVD Video Decompressor ", Version(4), true},
        {L"DivX MPEG4 DVD Video Decompressor ", Version(5), false},
        {L"DivX MPEG4 DVD Video Decompressor", Version(4), false}, // the real name ends in a space
        {L"Microcrap MPEG4 Video Decompressor", Version(9), true},
        {L"Microsoft MPEG-4 Video Decompressor", Version(3), true},
        {L"Microsoft MPEG-4 Video Decompressor", Version(4), false},
        {L"Microsoft MPEG-4 Video Decompressor", 0, true}, // unreadable version: an old module
    };
    // No graph at all counts as not reversed, and must not be dereferenced.
    EXPECT_FALSE(sl::IsReversedGraph(nullptr, FakeVersion));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.decoderName ? c.decoderName : L"(none)") << " version "
                                        << (c.version >> 48));
        ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        // A test sink can stand in for the decoder because the check goes by the name a filter was
        // added under and by the version that FakeVersion returns.
        ComPtr<IBaseFilter> decoder = sltest::CTestSinkFilter::Create({});
        if (c.decoderName) {
            ASSERT_EQ(graph->AddFilter(decoder.Get(), c.decoderName), S_OK);
        }
        // Set before the check because FakeVersion reads it during the call.
        g_moduleVersion = c.version;
        EXPECT_EQ(sl::IsReversedGraph(graph.Get(), FakeVersion), c.reversed);
        if (c.decoderName)
            graph->RemoveFilter(decoder.Get());
    }
}

// YV12 frames bright in the top half and dark in the bottom half through the
// overlay into RGB32; with the decoder that turns frames over in the graph
// the filter turns them back.
TEST(OverlayConnection, FramesOfAReversingDecoderAreTurnedBack)
{
    sltest::CComScope com;
    for (bool reversing : {false, true}) {
        SCOPED_TRACE(reversing ? "reversing decoder present" : "no reversing decoder");
        ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        ComPtr<IBaseFilter> decoder = sltest::CTestSinkFilter::Create({});
        if (reversing)
            graph->AddFilter(decoder.Get(), L"Microcrap MPEG4 Video Decompressor");
        sltest::SourceOptions source;
        source.types = {
            sltest::MakeVideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, MAKEFOURCC('Y', 'V', '1', '2'))};
        source.frameCount = 1;
        // The order of the fills matters. The whole buffer first becomes 128, which leaves the
        // chroma neutral; then the 2048 luma bytes are overwritten, 1024 with bright 235 for the
        // upper 16 rows and 1024 with dark 16 for the lower 16.
        source.fill = [](BYTE* data, size_t size, int) {
            std::memset(data, 128, size);
            std::memset(data, 235, kWidth * kHeight / 2);
            std::memset(data + kWidth * kHeight / 2, 16, kWidth * kHeight / 2);
        };
        sltest::SinkOptions sinkOptions;
        sinkOptions.offered = {sltest::MakeVideoType(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32, BI_RGB)};
        // Refusing everything but RGB32 forces a conversion from YV12, so the stored row order
        // checked below is known.
        sinkOptions.accept = [](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, MEDIASUBTYPE_RGB32); };
        sltest::CTestSinkFilter* sink = nullptr;
        ComPtr<IBaseFilter> sourceFilter = sltest::CTestSourceFilter::Create(source);
        sl::CSubtitleOverlayFilter* overlay = nullptr;
        ComPtr<IBaseFilter> overlayFilter = NewOverlay(&overlay);
        overlay->SetOutputSizeRules(0, 0, 0, 0, 0); // output frames of the input's size
        ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create(sinkOptions, &sink);
        graph->AddFilter(sourceFilter.Get(), L"source");
        graph->AddFilter(overlayFilter.Get(), L"overlay");
        graph->AddFilter(sinkFilter.Get(), L"sink");
        // The input is connected on its own first, because the decoder must still be in the graph
        // when the overlay looks for it. Direct connections keep the graph from inserting other
        // filters in between.
        ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                       sltest::FirstPin(overlayFilter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        EXPECT_EQ(overlay->IsReversedGraph(), reversing);
        // Decided at the connection: the stand-in decoder (a renderer that
        // would never complete) may go.
        if (reversing)
            graph->RemoveFilter(decoder.Get());
        ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(overlayFilter.Get(), PINDIR_OUTPUT).Get(),
                                       sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        long code = 0;
        ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code), S_OK);
        // Taken after the run has completed, when the single frame must have arrived.
        std::vector<sltest::ReceivedSample> samples = sink->Samples();
        ASSERT_EQ(samples.size(), 1u);
        const std::vector<BYTE>& rgb = samples[0].data;
        // 64 * 32 pixels of 4 bytes make 8192 bytes, without row padding. This also guards the
        // indexing below.
        ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth * kHeight * 4));
        // Bottom-up RGB: the first stored row is the picture's bottom row.
        BYTE firstStored = rgb[0], lastStored = rgb[rgb.size() - 4];
        // The source sends the same frame in both runs, so turning it over puts the bright half at
        // the start of the buffer. Swapping the two probes lets one pair of checks serve both
        // runs.
        if (reversing)
            std::swap(firstStored, lastStored);
        // Luma 16 converts to nearly 0 and 235 to nearly 255. The wide limits tell dark from
        // bright without tying the test to the exact conversion.
        EXPECT_LT(firstStored, 60);
        EXPECT_GT(lastStored, 150);
    }
}

TEST(OverlayConnection, PreferredStreamByNameTable)
{
    // Index 0 is the answer both for a match on the first stream and for no match at all. The
    // table's order decides between several matches: \"English\" beats \"eng\" although \"eng\"
    // comes first among the streams, and \"English (Forced)\" beats \"en\" in either order.
    struct Case {
        std::vector<std::wstring> names;
        int preferred;
    } cases[] = {
        {{}, 0},
        {{L"Deutsch", L"Français"}, 0},
        {{L"Deutsch", L"english"}, 1},                    // case is ignored
        {{L"eng", L"Deutsch", L"English"}, 2},            // the table's order before the streams'
        {{L"", L"English (Forced)", L"en"}, 1},           // a stream without a name is passed over
        {{L"Deutsch", L"en", L"English (Forced)"}, 2},
        {{L"English extra", L"Englis"}, 0},               // whole names only
    };
    for (const Case& c : cases) {
        int asked = 0;
        // The lookup pulls names through this callback. Using at() turns an index outside the list
        // into an exception, which fails the test instead of reading stray memory.
        int got = sl::PreferredStreamIndex(static_cast<int>(c.names.size()), [&](int n) {
            ++asked;
            return c.names.at(static_cast<size_t>(n));
        });
        EXPECT_EQ(got, c.preferred) << c.names.size() << " streams";
        // The full count is expected even when an early stream matches, so the lookup may not stop
        // at its first hit.
        EXPECT_EQ(asked, static_cast<int>(c.names.size())) << "each name asked once";
    }
    // The filter without streams: the first one.
    sltest::CComScope com;
    sl::CSubtitleOverlayFilter* overlay = nullptr;
    ComPtr<IBaseFilter> filter = NewOverlay(&overlay);
    EXPECT_EQ(overlay->PreferredStreamIndex(), 0);
}

} // namespace
