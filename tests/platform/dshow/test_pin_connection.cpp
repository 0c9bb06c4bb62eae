// Pin connection without a graph: type negotiation, refusal, disconnection,
// the allocator an output pin settles on, and the streaming state an input
// pin checks (flushing, end of stream, stopped).
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// The width serves as a label: the negotiation test tells from it which of several offered types
// was chosen.
sl::CMediaType Rgb32(int width) { return sltest::MakeVideoType(MEDIASUBTYPE_RGB32, width, 4, 32, BI_RGB); }
// Packed 16-bit format, so its compression field carries the four-character code where the RGB
// type has BI_RGB.
sl::CMediaType Yuy2(int width)
{
    return sltest::MakeVideoType(MEDIASUBTYPE_YUY2, width, 4, 16, MAKEFOURCC('Y', 'U', 'Y', '2'));
}

// The ComPtrs keep both filters and their pins referenced. The two plain pointers reach the test
// accessors and are good only as long as source and sink are held.
struct Pair {
    ComPtr<IBaseFilter> source, sink;
    sltest::CTestSourceFilter* sourceFilter = nullptr;
    sltest::CTestSinkFilter* sinkFilter = nullptr;
    ComPtr<IPin> out, in;
};

// Neither filter joins a graph, so the tests call Connect, Pause and Stop on them directly.
Pair MakePair(sltest::SourceOptions sourceOptions, sltest::SinkOptions sinkOptions)
{
    Pair pair;
    pair.source = sltest::CTestSourceFilter::Create(std::move(sourceOptions), &pair.sourceFilter);
    pair.sink = sltest::CTestSinkFilter::Create(std::move(sinkOptions), &pair.sinkFilter);
    pair.out = sltest::FirstPin(pair.source.Get(), PINDIR_OUTPUT);
    pair.in = sltest::FirstPin(pair.sink.Get(), PINDIR_INPUT);
    return pair;
}

bool IsSubtype(const AM_MEDIA_TYPE& type, const GUID& subtype)
{
    return IsEqualGUID(type.subtype, subtype) != 0;
}

TEST(DshowPinConnection, NegotiatesTheFirstTypeBothSidesTake)
{
    sltest::CComScope com;
    // Each row gives what both ends offer or accept, the type passed to Connect, and the outcome.
    // An expected width of 0 goes with the failing rows, where it is not read.
    struct Case {
        const char* what;
        std::vector<sl::CMediaType> sourceTypes;
        std::vector<sl::CMediaType> sinkPrefers;
        GUID sinkAccepts; // GUID_NULL: anything
        // Borrowed pointer: the types it refers to are declared before the table and outlive it.
        const AM_MEDIA_TYPE* given;
        HRESULT result;
        int expectedWidth;
    };
    // With no format type set, this only narrows the search. Against RGB32 of width 8 and YUY2 of
    // width 24, it selects the second.
    sl::CMediaType partialYuy2;
    partialYuy2.majortype = MEDIATYPE_Video;
    partialYuy2.subtype = MEDIASUBTYPE_YUY2;
    // A complete type is a demand, not a filter. The source offers width 8 only, so 32 is refused
    // with a different code from the one a fruitless search gives.
    sl::CMediaType fullRgb = Rgb32(32);
    Case cases[] = {
        {"source order", {Rgb32(8), Rgb32(16)}, {}, GUID_NULL, nullptr, S_OK, 8},
        {"refused types skipped", {Rgb32(8), Yuy2(16)}, {}, MEDIASUBTYPE_YUY2, nullptr, S_OK, 16},
        {"the receiving pin's preference first",
         {Rgb32(8), Yuy2(16)},
         {Yuy2(16)},
         GUID_NULL,
         nullptr,
         S_OK,
         16},
        {"partial type", {Rgb32(8), Yuy2(24)}, {}, GUID_NULL, &partialYuy2, S_OK, 24},
        {"full type not offered", {Rgb32(8)}, {}, GUID_NULL, &fullRgb, VFW_E_TYPE_NOT_ACCEPTED, 0},
        {"nothing in common", {Rgb32(8)}, {}, MEDIASUBTYPE_YUY2, nullptr, VFW_E_NO_ACCEPTABLE_TYPES, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sltest::SourceOptions sourceOptions;
        sourceOptions.types = c.sourceTypes;
        sltest::SinkOptions sinkOptions;
        sinkOptions.offered = c.sinkPrefers;
        // Captured by value, so the stored predicate does not depend on the table row.
        GUID accepts = c.sinkAccepts;
        // For GUID_NULL no predicate is installed, which leaves the sink at its default of taking
        // anything.
        if (!IsEqualGUID(accepts, GUID_NULL))
            sinkOptions.accept = [accepts](const AM_MEDIA_TYPE& t) { return IsSubtype(t, accepts); };
        Pair pair = MakePair(sourceOptions, sinkOptions);
        EXPECT_EQ(pair.out->Connect(pair.in.Get(), c.given), c.result);
        AM_MEDIA_TYPE type{};
        HRESULT connected = pair.in->ConnectionMediaType(&type);
        // A failed attempt must leave no half-made connection, so both ends are asked, and the
        // peer pointer must be null.
        if (FAILED(c.result)) {
            EXPECT_EQ(connected, VFW_E_NOT_CONNECTED);
            ComPtr<IPin> peer;
            EXPECT_EQ(pair.out->ConnectedTo(peer.GetAddressOf()), VFW_E_NOT_CONNECTED);
            EXPECT_EQ(peer.Get(), nullptr);
            continue;
        }
        ASSERT_EQ(connected, S_OK);
        // The cast relies on the format block being a VIDEOINFOHEADER, as the types built by the
        // helpers above are.
        BITMAPINFOHEADER* header = &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        EXPECT_EQ(header->biWidth, c.expectedWidth);
        AM_MEDIA_TYPE outType{};
        ASSERT_EQ(pair.out->ConnectionMediaType(&outType), S_OK);
        EXPECT_TRUE(sl::MediaTypesEqual(type, outType));
        // ConnectionMediaType returns a copy with its own format block, which the caller has to
        // free. The records themselves are on the stack, so DeleteMediaType would be wrong here.
        sl::FreeMediaType(&type);
        sl::FreeMediaType(&outType);
        // Disconnect undoes only the side it is called on, so both pins need the call.
        pair.out->Disconnect();
        pair.in->Disconnect();
    }
}

TEST(DshowPinConnection, ConnectionAndDisconnectionRules)
{
    sltest::CComScope com;
    sltest::SourceOptions sourceOptions;
    sourceOptions.types = {Rgb32(8)};
    Pair pair = MakePair(sourceOptions, {});
    Pair other = MakePair(sourceOptions, {});

    // The two refused attempts come first and must leave the output free, or the successful
    // connection after them could not be made.
    EXPECT_EQ(pair.out->Connect(other.out.Get(), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(pair.out->Connect(nullptr, nullptr), E_POINTER);
    ASSERT_EQ(pair.out->Connect(pair.in.Get(), nullptr), S_OK);
    // Tried from both sides: first with an output that is taken, then with a free output whose
    // target is taken.
    EXPECT_EQ(pair.out->Connect(other.in.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(other.out->Connect(pair.in.Get(), nullptr), VFW_E_ALREADY_CONNECTED);

    ComPtr<IPin> peer;
    ASSERT_EQ(pair.in->ConnectedTo(peer.GetAddressOf()), S_OK);
    EXPECT_EQ(peer.Get(), pair.out.Get());
    EXPECT_EQ(pair.in->QueryAccept(&pair.sourceFilter->Options().types[0]), S_OK);

    // Disconnection waits for the filter to stop.
    ASSERT_EQ(pair.sink->Pause(), S_OK);
    EXPECT_EQ(pair.in->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(pair.sink->Stop(), S_OK);
    EXPECT_EQ(pair.in->Disconnect(), S_OK);
    // A second disconnection is harmless and reported as S_FALSE. The output side is still
    // connected at this point and answers S_OK on the next line.
    EXPECT_EQ(pair.in->Disconnect(), S_FALSE);
    EXPECT_EQ(pair.out->Disconnect(), S_OK);
    // Drops the reference taken by the earlier ConnectedTo before the pointer is reused; otherwise
    // it would leak.
    EXPECT_EQ(pair.out->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
    // And the pins connect again afterwards.
    EXPECT_EQ(pair.out->Connect(pair.in.Get(), nullptr), S_OK);
}

TEST(DshowPinConnection, AnOutputPinBringsItsOwnAllocatorWhenThePeerHasNone)
{
    sltest::CComScope com;
    for (bool noAllocator : {false, true}) {
        sltest::SourceOptions sourceOptions;
        sourceOptions.types = {Rgb32(8)};
        sltest::SinkOptions sinkOptions;
        sinkOptions.noAllocator = noAllocator;
        Pair pair = MakePair(sourceOptions, sinkOptions);
        ASSERT_EQ(pair.out->Connect(pair.in.Get(), nullptr), S_OK) << noAllocator;
        // Used for comparison only; no reference is taken on it here.
        IMemAllocator* used = pair.sourceFilter->Pin()->Allocator();
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(pair.sinkFilter->Pin()->Allocator(), used) << "the peer was told of it";
        // A frame of 8 by 4 pixels at four bytes needs 128 bytes. The allocator may grant more,
        // hence a lower bound.
        EXPECT_GE(pair.sourceFilter->Pin()->Granted().cbBuffer, 8 * 4 * 4);
        EXPECT_GE(pair.sourceFilter->Pin()->Granted().cBuffers, 2);
    }
}

// A committed sample from a memory allocator, for calling Receive directly.
struct SampleSource {
    ComPtr<IMemAllocator> allocator;
    SampleSource()
    {
        // Needs COM to be initialised on this thread, so a SampleSource has to be declared after
        // the CComScope.
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         reinterpret_cast<void**>(allocator.GetAddressOf()));
        // Four buffers of 256 bytes, alignment 1, no prefix. The properties must be set before
        // Commit, as a committed allocator does not take new ones.
        ALLOCATOR_PROPERTIES wanted{4, 256, 1, 0}, got{};
        allocator->SetProperties(&wanted, &got);
        allocator->Commit();
    }
    // Runs before the allocator member is released. Samples declared after this object have
    // already been given back by then.
    ~SampleSource() { allocator->Decommit(); }
    ComPtr<IMediaSample> Get()
    {
        ComPtr<IMediaSample> sample;
        // With flags of 0 this waits for a free buffer. The receive test holds two samples to its
        // end and one temporary at a time, which stays within the four.
        allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
        sample->SetActualDataLength(16);
        return sample;
    }
};

TEST(DshowPinConnection, ReceiveFollowsTheStreamingState)
{
    sltest::CComScope com;
    sltest::SourceOptions sourceOptions;
    sourceOptions.types = {Rgb32(8)};
    sltest::SinkOptions sinkOptions;
    // Accepts any width of RGB32 but no YUY2, which the samples with attached types below depend
    // on.
    sinkOptions.accept = [](const AM_MEDIA_TYPE& t) { return IsSubtype(t, MEDIASUBTYPE_RGB32); };
    Pair pair = MakePair(sourceOptions, sinkOptions);
    ASSERT_EQ(pair.out->Connect(pair.in.Get(), nullptr), S_OK);
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(pair.in.As(&input), S_OK);
    SampleSource samples;

    // The first Get makes a sample and the second takes its raw pointer. The temporary returns its
    // buffer when the statement ends.
    EXPECT_EQ(input->Receive(samples.Get().Get()), VFW_E_WRONG_STATE) << "stopped";
    ASSERT_EQ(pair.sink->Pause(), S_OK);
    EXPECT_EQ(input->Receive(samples.Get().Get()), S_OK);
    EXPECT_EQ(input->Receive(nullptr), E_POINTER);

    // S_FALSE during a flush is a success code that tells the sender to stop, unlike the errors
    // for a stopped pin or an ended stream.
    EXPECT_EQ(pair.in->BeginFlush(), S_OK);
    EXPECT_EQ(input->Receive(samples.Get().Get()), S_FALSE) << "flushing";
    EXPECT_EQ(pair.in->EndFlush(), S_OK);
    EXPECT_EQ(input->Receive(samples.Get().Get()), S_OK);

    EXPECT_EQ(pair.in->EndOfStream(), S_OK);
    EXPECT_EQ(input->Receive(samples.Get().Get()), VFW_E_SAMPLE_REJECTED_EOS);
    // No BeginFlush precedes this one, which is why the count of flush beginnings checked below is
    // 1 and not 2.
    EXPECT_EQ(pair.in->EndFlush(), S_OK) << "a flush clears the end of stream";
    EXPECT_EQ(input->Receive(samples.Get().Get()), S_OK);

    // A sample carrying a type the pin refuses is not taken.
    ComPtr<IMediaSample> typed = samples.Get();
    sl::CMediaType refused = Yuy2(8);
    ASSERT_EQ(typed->SetMediaType(&refused), S_OK);
    EXPECT_EQ(input->Receive(typed.Get()), VFW_E_TYPE_NOT_ACCEPTED);
    ComPtr<IMediaSample> accepted = samples.Get();
    // Wider than the connected type of 8 pixels, yet taken, because the sink's predicate looks at
    // the subtype alone.
    sl::CMediaType wider = Rgb32(16);
    ASSERT_EQ(accepted->SetMediaType(&wider), S_OK);
    EXPECT_EQ(input->Receive(accepted.Get()), S_OK);

    // The four are those answered S_OK: after Pause, after each of the two EndFlush calls, and the
    // one with the wider type. Null, flushed, late and refused samples leave no trace.
    EXPECT_EQ(pair.sinkFilter->Samples().size(), 4u);
    EXPECT_TRUE(pair.sinkFilter->Samples().back().hasType);
    EXPECT_EQ(pair.sinkFilter->BeginFlushCount(), 1);
    EXPECT_EQ(pair.sinkFilter->EndOfStreamCount(), 1);
    ASSERT_EQ(pair.sink->Stop(), S_OK);
    // Stopping brings back the answer given before the first Pause.
    EXPECT_EQ(input->Receive(samples.Get().Get()), VFW_E_WRONG_STATE);
}

} // namespace
