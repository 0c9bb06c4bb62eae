// The base classes in Wine's filter graph manager: filters join the graph,
// connect through it, run to completion and deliver every frame intact; a
// transform filter built on the transform base passes frames through.
#include "platform/dshow/transform_filter.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// Every pixel takes four bytes, so a row needs no padding and a frame holds width * height * 4
// bytes; the tests below compute their expected sizes that way.
sl::CMediaType Rgb32(int width, int height)
{
    return sltest::MakeVideoType(MEDIASUBTYPE_RGB32, width, height, 32, BI_RGB);
}

// Rebuilds each expected byte from its index and frame number, so no reference frames are stored.
// A failing ASSERT returns from this helper only, and the calling test carries on after it.
void ExpectPatternFrames(const std::vector<sltest::ReceivedSample>& samples, int frames, long bytes,
                         REFERENCE_TIME durationRt, BYTE xorMask = 0)
{
    // Has to stop here on a mismatch, because the loop indexes samples by the expected count and
    // not by the size.
    ASSERT_EQ(static_cast<int>(samples.size()), frames);
    for (int n = 0; n < frames; ++n) {
        const sltest::ReceivedSample& s = samples[static_cast<size_t>(n)];
        ASSERT_EQ(static_cast<long>(s.data.size()), bytes) << n;
        EXPECT_TRUE(s.timed);
        // Frames must abut: with a duration of d, frame 2 starts at 2d and stops at 3d, which is
        // where frame 3 starts.
        EXPECT_EQ(s.start, n * durationRt);
        EXPECT_EQ(s.stop, (n + 1) * durationRt);
        // Mismatches are counted first and checked once, so a damaged frame gives one failure
        // instead of one for each byte.
        size_t wrong = 0;
        for (size_t i = 0; i < s.data.size(); ++i)
            wrong += s.data[i] != (sltest::TestPatternByte(i, n) ^ xorMask);
        EXPECT_EQ(wrong, 0u) << "frame " << n;
    }
}

TEST(DshowGraphStreaming, SourceToSinkRunsToCompletion)
{
    sltest::CComScope com;
    // Each pass builds a new graph and new filters, so nothing negotiated with one allocator
    // arrangement carries over to the other.
    for (bool noAllocator : {false, true}) {
        SCOPED_TRACE(noAllocator ? "sink without allocator" : "sink allocator");
        ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        ASSERT_TRUE(graph);
        sltest::SourceOptions sourceOptions;
        sourceOptions.types = {Rgb32(12, 6)};
        sourceOptions.frameCount = 5;
        sltest::SinkOptions sinkOptions;
        sinkOptions.noAllocator = noAllocator;
        // Plain pointers to the concrete filters, used for their test accessors. They are never
        // released here; source and sinkFilter below hold the references.
        sltest::CTestSinkFilter* sink = nullptr;
        sltest::CTestSourceFilter* sourceSelf = nullptr;
        ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(sourceOptions, &sourceSelf);
        ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create(sinkOptions, &sink);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph->AddFilter(sinkFilter.Get(), L"sink"), S_OK);
        FILTER_INFO info{};
        ASSERT_EQ(source->QueryFilterInfo(&info), S_OK);
        EXPECT_STREQ(info.achName, L"source");
        ASSERT_NE(info.pGraph, nullptr);
        // QueryFilterInfo returns pGraph with a reference added for the caller. Without this
        // release the graph would outlive its ComPtr.
        info.pGraph->Release();

        // The temporary ComPtrs from FirstPin last until the end of the full expression, so both
        // pins stay referenced throughout the call.
        ASSERT_EQ(graph->Connect(sltest::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                 sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get()),
                  S_OK);
        long code = 0;
        ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        ExpectPatternFrames(sink->Samples(), 5, 12 * 6 * 4, sourceOptions.frameDurationRt);
        EXPECT_EQ(sink->EndOfStreamCount(), 1);

        // A second run after the stop delivers everything again.
        ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code), S_OK);
        // The sink keeps its samples across runs, so 5 from the first and 5 from the second make
        // 10. On a mismatch the source's last delivery result is printed in hex.
        EXPECT_EQ(sink->Samples().size(), 10u) << std::hex << sourceSelf->Pin()->LastDeliverResult();
        // Only the graph lets go of the filter; sinkFilter still holds it, which is why sink can
        // be read on the next line.
        EXPECT_EQ(graph->RemoveFilter(sinkFilter.Get()), S_OK);
        EXPECT_FALSE(sink->Pin()->IsConnected()) << "removing a filter disconnects it";
    }
}

// Inverts every byte of RGB32 frames: the least a transform can do and
// still show that each output byte came from its input byte.
class CInvertFilter : public sl::CTransformFilter {
public:
    CInvertFilter() : CTransformFilter(L"invert", nullptr, GUID_NULL) {}
    // Only the subtype is examined, so any frame size is taken.
    HRESULT CheckInputType(const sl::CMediaType* type) override
    {
        return IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Transform keeps length and layout, so the output type has to equal the input type in full.
    HRESULT CheckTransform(const sl::CMediaType* in, const sl::CMediaType* out) override
    {
        return sl::MediaTypesEqual(*in, *out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The single type on offer is the input's current one, so it means something only once the
    // input is connected. Position -1 is an error, 0 gives the type and 1 ends the list with a
    // success code, which FAILED() would not catch.
    HRESULT GetMediaType(int position, sl::CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        return type->Set(InputPin()->CurrentMediaType());
    }
    // Overwrites the requested count and size with one buffer that holds a whole input sample;
    // alignment and prefix stay as they were passed in.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        properties->cBuffers = 1;
        properties->cbBuffer = static_cast<long>(InputPin()->CurrentMediaType().lSampleSize);
        ALLOCATOR_PROPERTIES granted{};
        HRESULT hr = allocator->SetProperties(properties, &granted);
        // SetProperties can succeed and still grant something other than what was asked, so the
        // granted size is compared as well.
        return FAILED(hr) ? hr : granted.cbBuffer >= properties->cbBuffer ? S_OK : E_FAIL;
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE *src = nullptr, *dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        long bytes = in->GetActualDataLength();
        // Checked before the first write, so an output buffer that is too small is refused rather
        // than overrun.
        if (bytes > out->GetSize())
            return E_FAIL;
        // The operator ~ widens the byte to int, hence the cast back: 0x5A becomes 0xA5. That
        // equals XOR with 0xFF, the mask the test passes to ExpectPatternFrames.
        for (long i = 0; i < bytes; ++i)
            dst[i] = static_cast<BYTE>(~src[i]);
        out->SetActualDataLength(bytes);
        ++transformed;
        return S_OK;
    }
    HRESULT StartStreaming() override
    {
        ++starts;
        return S_OK;
    }
    HRESULT StopStreaming() override
    {
        ++stops;
        return S_OK;
    }
    // Plain counters without locking; the test reads them after RunGraphToCompletion has returned.
    int transformed = 0, starts = 0, stops = 0;
};

TEST(DshowGraphStreaming, TransformBasePassesFramesThrough)
{
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    ASSERT_TRUE(graph);
    sltest::SourceOptions sourceOptions;
    sourceOptions.types = {Rgb32(10, 4)};
    sourceOptions.frameCount = 4;
    sltest::CTestSinkFilter* sink = nullptr;
    ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(sourceOptions);
    ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create({}, &sink);
    // No delete follows: the query below gives transform a counted reference, and invert stays
    // usable while that is held.
    auto* invert = new CInvertFilter;
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(invert->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                  reinterpret_cast<void**>(transform.GetAddressOf())),
              S_OK);

    // The output cannot connect before the input: its types follow from it.
    ComPtr<IPin> transformOut = sltest::FirstPin(transform.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> sinkIn = sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT);
    // Any failure code will do. The attempt must also leave both pins free, since the same two are
    // connected for real further down.
    EXPECT_TRUE(FAILED(transformOut->Connect(sinkIn.Get(), nullptr)));

    // Each pair decays its literal to a pointer, so all three have one type and can form an
    // initializer list.
    for (auto& [filter, name] : {std::pair{source.Get(), L"source"}, std::pair{transform.Get(), L"invert"},
                                 std::pair{sinkFilter.Get(), L"sink"}})
        ASSERT_EQ(graph->AddFilter(filter, name), S_OK);
    // ConnectDirect puts no other filter in between. This link has to come first, because the
    // transform's output offers the type its input received.
    ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                   sltest::FirstPin(transform.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(transformOut.Get(), sinkIn.Get(), nullptr), S_OK);

    long code = 0;
    ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // 10 * 4 pixels of four bytes make 160 bytes a frame.
    ExpectPatternFrames(sink->Samples(), 4, 10 * 4 * 4, sourceOptions.frameDurationRt, 0xFF);
    EXPECT_EQ(invert->transformed, 4);
    EXPECT_EQ(invert->starts, 1);
    EXPECT_EQ(invert->stops, 1);
    EXPECT_EQ(sink->EndOfStreamCount(), 1) << "end of stream passed downstream";
}

} // namespace
