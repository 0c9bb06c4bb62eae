// The overlay transform base in Wine's filter graph: frames of every layout
// pair arrive intact and upright, a frame-size change from upstream is
// renegotiated downstream (or cropped when downstream refuses), and hostile
// input types are refused without harm.
#include "tests/filters/overlay_test_filter.h"

#include <uuids.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;
using sltest::MakeVideoType;

constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// Builds a 4:2:0 type with 12 bits per pixel, so 34x18 takes 918 bytes. A subtype other than YV12
// or IYUV gets the I420 code.
sl::CMediaType Planar(const GUID& subtype, int w, int h)
{
    DWORD fourcc = IsEqualGUID(subtype, MEDIASUBTYPE_YV12)   ? MAKEFOURCC('Y', 'V', '1', '2')
                   : IsEqualGUID(subtype, MEDIASUBTYPE_IYUV) ? MAKEFOURCC('I', 'Y', 'U', 'V')
                                                             : MAKEFOURCC('I', '4', '2', '0');
    return MakeVideoType(subtype, w, h, 12, fourcc);
}
sl::CMediaType Yuy2(int w, int h) { return MakeVideoType(MEDIASUBTYPE_YUY2, w, h, 16, kYuy2); }
// A negative h describes a top-down picture. At 16 bits, BI_RGB means 5-5-5 pixels, so RGB565
// needs BI_BITFIELDS to be told apart from RGB555.
sl::CMediaType Rgb(const GUID& subtype, WORD bits, int w, int h)
{
    return MakeVideoType(subtype, w, h, bits,
                         bits == 16 && IsEqualGUID(subtype, MEDIASUBTYPE_RGB565) ? BI_BITFIELDS : BI_RGB);
}

struct GraphRun {
    std::vector<sltest::ReceivedSample> samples;
    // Event code and first parameter of what the graph reported during the run.
    std::vector<std::pair<long, LONG_PTR>> events;
    // Both results start as failures, so a run that stops at the connection also reads as one that
    // never ran.
    HRESULT connected = E_FAIL;
    HRESULT ran = E_FAIL;
    sltest::CTestSinkFilter* sink = nullptr;
    sltest::CTestOverlayFilter* overlay = nullptr;
};

// source -> overlay -> sink in a new graph, run to the end.
GraphRun RunThroughOverlay(sltest::SourceOptions sourceOptions, sltest::SinkOptions sinkOptions)
{
    GraphRun run;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(std::move(sourceOptions));
    ComPtr<IBaseFilter> overlay = sltest::CTestOverlayFilter::Create(&run.overlay);
    ComPtr<IBaseFilter> sink = sltest::CTestSinkFilter::Create(std::move(sinkOptions), &run.sink);
    // The pins can be connected only once their filters are in the same graph.
    graph->AddFilter(source.Get(), L"source");
    graph->AddFilter(overlay.Get(), L"overlay");
    graph->AddFilter(sink.Get(), L"sink");
    // ConnectDirect puts no converter in between, so the overlay itself has to handle the layout
    // pair. The null type leaves the choice to the two pins.
    run.connected = graph->ConnectDirect(sltest::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                         sltest::FirstPin(overlay.Get(), PINDIR_INPUT).Get(), nullptr);
    // The output is tried only after the input is connected, so run.connected keeps the first
    // failure.
    if (SUCCEEDED(run.connected))
        run.connected = graph->ConnectDirect(sltest::FirstPin(overlay.Get(), PINDIR_OUTPUT).Get(),
                                             sltest::FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
    // A refused connection is a valid result here: the caller gets it with no samples and with ran
    // still E_FAIL.
    if (FAILED(run.connected))
        return run;
    long code = 0;
    run.ran = sltest::RunGraphToCompletion(graph.Get(), &code, 10000, &run.events);
    run.samples = run.sink->Samples();
    return run;
}

// The lambda keeps its own copy of the GUID, because the sink calls it long after this function
// has returned.
std::function<bool(const AM_MEDIA_TYPE&)> Only(const GUID& subtype)
{
    return [subtype](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, subtype) != 0; };
}

// No fill is given, so the source sends its test pattern, which the test rebuilds to compare. The
// odd RGB sizes force padded rows: 33 pixels of RGB24 take 99 bytes in a stride of 100.
TEST(OverlayStreaming, SameLayoutFramesArriveByteForByte)
{
    sltest::CComScope com;
    struct Case {
        const char* what;
        sl::CMediaType in;
        GUID out;
        // YV12 stores V before U, while I420 and IYUV store U before V, so going from one to the
        // other exchanges the two chroma planes.
        bool swapChroma;
    } cases[] = {
        {"YV12", Planar(MEDIASUBTYPE_YV12, 34, 18), MEDIASUBTYPE_YV12, false},
        {"I420", Planar(sl::kSubtypeI420, 34, 18), sl::kSubtypeI420, false},
        {"YV12 to I420", Planar(MEDIASUBTYPE_YV12, 34, 18), sl::kSubtypeI420, true},
        {"IYUV to YV12", Planar(MEDIASUBTYPE_IYUV, 34, 18), MEDIASUBTYPE_YV12, true},
        {"YUY2", Yuy2(34, 18), MEDIASUBTYPE_YUY2, false},
        {"RGB32", Rgb(MEDIASUBTYPE_RGB32, 32, 33, 17), MEDIASUBTYPE_RGB32, false},
        {"RGB24", Rgb(MEDIASUBTYPE_RGB24, 24, 33, 17), MEDIASUBTYPE_RGB24, false},
        {"RGB565", Rgb(MEDIASUBTYPE_RGB565, 16, 33, 17), MEDIASUBTYPE_RGB565, false},
        {"ARGB32 to RGB32", Rgb(MEDIASUBTYPE_ARGB32, 32, 33, 17), MEDIASUBTYPE_RGB32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sltest::SourceOptions source;
        source.types = {c.in};
        source.frameCount = 3;
        sltest::SinkOptions sink;
        // The sink takes this one subtype only, which forces the layout pair under test.
        sink.accept = Only(c.out);
        GraphRun run = RunThroughOverlay(source, sink);
        ASSERT_EQ(run.connected, S_OK);
        ASSERT_EQ(run.ran, S_OK);
        ASSERT_EQ(run.samples.size(), 3u);
        BITMAPINFOHEADER header;
        ASSERT_TRUE(sl::ReadVideoHeader(c.in, &header));
        long bytes = sl::FrameBytes(c.in.subtype, header.biWidth, header.biHeight);
        // Plane sizes for the chroma exchange: 34x18 gives 612 luma bytes and 17 * 9 = 153 bytes
        // for each chroma plane.
        long luma = header.biWidth * header.biHeight;
        long chroma = (header.biWidth / 2) * (header.biHeight / 2);
        for (int n = 0; n < 3; ++n) {
            const std::vector<BYTE>& got = run.samples[static_cast<size_t>(n)].data;
            // The size must match before the loop below indexes both buffers up to bytes.
            ASSERT_EQ(static_cast<long>(got.size()), bytes) << n;
            std::vector<BYTE> expected(static_cast<size_t>(bytes));
            // The pattern depends on the frame number, so a repeated or misplaced frame shows up
            // as a mismatch.
            sltest::FillTestPattern(expected.data(), expected.size(), n);
            if (c.swapChroma) {
                // Both copies read from the untouched expected buffer; exchanging the planes in
                // place would overwrite one before it was read. For 34x18 they start at bytes 612
                // and 765.
                std::vector<BYTE> swapped = expected;
                std::memcpy(&swapped[static_cast<size_t>(luma)],
                            &expected[static_cast<size_t>(luma + chroma)], static_cast<size_t>(chroma));
                std::memcpy(&swapped[static_cast<size_t>(luma + chroma)],
                            &expected[static_cast<size_t>(luma)], static_cast<size_t>(chroma));
                expected = swapped;
            }
            // RGB rows carry padding up to the DWORD: only pixel bytes count.
            long stride = sl::FrameStride(c.in.subtype, header.biWidth);
            long rowBytes = sl::LayoutKindOf(c.in.subtype) == sl::VideoLayoutKind::Rgb
                                ? header.biWidth * header.biBitCount / 8
                                : stride;
            // Mismatches are counted so that a broken frame gives one failure and not thousands.
            size_t wrong = 0;
            // For RGB24 at 33 pixels this skips bytes 99, 199 and so on. For the YUV layouts
            // rowBytes equals stride, so every byte is compared, chroma included.
            for (long i = 0; i < bytes; ++i)
                if (i % stride < rowBytes || i >= stride * header.biHeight)
                    wrong += got[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)];
            EXPECT_EQ(wrong, 0u) << "frame " << n;
        }
    }
}

// Frames whose top half is bright and bottom half dark, in the input layout.
void FillTopBright(const sl::CMediaType& type, BYTE* data, size_t size)
{
    BITMAPINFOHEADER header;
    sl::ReadVideoHeader(type, &header);
    // Both are taken as positive. The overlay refuses top-down RGB on its input, so callers pass
    // no negative height.
    int w = header.biWidth, h = header.biHeight;
    long stride = sl::FrameStride(type.subtype, w);
    // 128 is neutral chroma. The YUV cases then write luma only, while the RGB case overwrites
    // whole rows.
    std::memset(data, 128, size);
    for (int row = 0; row < h; ++row) {
        bool top = row < h / 2;
        switch (sl::LayoutKindOf(type.subtype)) {
        case sl::VideoLayoutKind::Planar420:
            // 235 and 16 are white and black in video range; RGB uses 255 and 0 for the same.
            std::memset(data + row * stride, top ? 235 : 16, static_cast<size_t>(w));
            break;
        case sl::VideoLayoutKind::Yuy2:
            // YUY2 alternates luma and chroma, so pixel x has its luma at byte 2 * x and the odd
            // bytes keep their 128.
            for (int x = 0; x < w; ++x)
                data[row * stride + 2 * x] = top ? 235 : 16;
            break;
        default: // bottom-up: image row `row` is stored at h - 1 - row
            std::memset(data + (h - 1 - row) * stride, top ? 255 : 0, static_cast<size_t>(stride));
            break;
        }
    }
}

// A missed or doubled flip would swap the bright and dark halves. Each case pairs an input layout
// with an output whose rows may run the other way.
TEST(OverlayStreaming, EveryOutputArrivesUpright)
{
    sltest::CComScope com;
    struct Case {
        const char* what;
        sl::CMediaType in;
        sl::CMediaType offered; // what the sink proposes
    } cases[] = {
        {"YV12 to YUY2", Planar(MEDIASUBTYPE_YV12, 32, 16), Yuy2(32, 16)},
        {"YV12 to bottom-up RGB32", Planar(MEDIASUBTYPE_YV12, 32, 16), Rgb(MEDIASUBTYPE_RGB32, 32, 32, 16)},
        {"YV12 to top-down RGB32", Planar(MEDIASUBTYPE_YV12, 32, 16), Rgb(MEDIASUBTYPE_RGB32, 32, 32, -16)},
        {"I420 to RGB565", Planar(sl::kSubtypeI420, 32, 16), Rgb(MEDIASUBTYPE_RGB565, 16, 32, 16)},
        {"YV12 to RGB555", Planar(MEDIASUBTYPE_YV12, 32, 16), Rgb(MEDIASUBTYPE_RGB555, 16, 32, 16)},
        {"YV12 to RGB24", Planar(MEDIASUBTYPE_YV12, 32, 16), Rgb(MEDIASUBTYPE_RGB24, 24, 32, 16)},
        {"YUY2 to bottom-up RGB32", Yuy2(32, 16), Rgb(MEDIASUBTYPE_RGB32, 32, 32, 16)},
        {"YUY2 to top-down RGB32", Yuy2(32, 16), Rgb(MEDIASUBTYPE_RGB32, 32, 32, -16)},
        {"RGB32 to top-down RGB32", Rgb(MEDIASUBTYPE_RGB32, 32, 32, 16),
         Rgb(MEDIASUBTYPE_RGB32, 32, 32, -16)},
        {"RGB32 to bottom-up RGB32", Rgb(MEDIASUBTYPE_RGB32, 32, 32, 16),
         Rgb(MEDIASUBTYPE_RGB32, 32, 32, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sltest::SourceOptions source;
        source.types = {c.in};
        source.frameCount = 1;
        // Copied so that the fill callback owns the type it reads on the streaming side.
        sl::CMediaType inType = c.in;
        source.fill = [inType](BYTE* data, size_t size, int) { FillTopBright(inType, data, size); };
        sltest::SinkOptions sink;
        sink.offered = {c.offered};
        sl::CMediaType offered = c.offered;
        // The sink offers this type and accepts no other, so the pins cannot settle on the
        // opposite row order.
        sink.accept = [offered](const AM_MEDIA_TYPE& t) { return sl::MediaTypesEqual(t, offered); };
        GraphRun run = RunThroughOverlay(source, sink);
        ASSERT_EQ(run.connected, S_OK);
        ASSERT_EQ(run.ran, S_OK);
        ASSERT_EQ(run.samples.size(), 1u);
        const std::vector<BYTE>& got = run.samples[0].data;
        BITMAPINFOHEADER header;
        ASSERT_TRUE(sl::ReadVideoHeader(c.offered, &header));
        long stride = sl::FrameStride(c.offered.subtype, header.biWidth);
        // A top-down type has a negative height; the number of rows is its absolute value.
        int rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        ASSERT_GE(static_cast<long>(got.size()), stride * rows);
        // The first byte of image row r: for bottom-up RGB it is stored
        // at buffer row rows - 1 - r.
        auto firstByteOfImageRow = [&](int r) {
            // The sign of the height sets the row order for RGB only. YUY2 has a positive height
            // and is still stored from the top.
            bool bottomUp =
                sl::LayoutKindOf(c.offered.subtype) == sl::VideoLayoutKind::Rgb && header.biHeight > 0;
            // The first byte measures brightness in each of these outputs: Y in YUY2, blue in
            // RGB24 and RGB32, and the low byte of a 16-bit pixel, which is 0xFF for white and 0
            // for black.
            return got[static_cast<size_t>((bottomUp ? rows - 1 - r : r) * stride)];
        };
        EXPECT_GT(firstByteOfImageRow(0), 150) << "top row bright";
        // With 16 rows, the inner checks look at rows 7 and 9, close to the edge between the
        // halves, so a shifted picture fails as well as a flipped one.
        EXPECT_GT(firstByteOfImageRow(rows / 2 - 1), 150);
        EXPECT_LT(firstByteOfImageRow(rows / 2 + 1), 60) << "bottom dark";
        EXPECT_LT(firstByteOfImageRow(rows - 1), 60);
    }
}

// Frames 0 and 1 are 32x16 and the later ones 48x24. If downstream accepts, the output grows with
// them; if not, it stays 32x16 and shows the top left part of each larger frame.
TEST(OverlayStreaming, FrameSizeChangeFromUpstreamIsRenegotiatedDownstream)
{
    sltest::CComScope com;
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "downstream refuses" : "downstream accepts");
        sltest::SourceOptions source;
        source.types = {Planar(MEDIASUBTYPE_YV12, 32, 16)};
        source.frameCount = 5;
        // The key is the frame number: frame 2 is the first to carry the new type.
        source.typeChanges[2] = Planar(MEDIASUBTYPE_YV12, 48, 24);
        sltest::SinkOptions sink;
        sink.refuseReconnection = refuse;
        GraphRun run = RunThroughOverlay(source, sink);
        ASSERT_EQ(run.connected, S_OK);
        ASSERT_EQ(run.ran, S_OK);
        ASSERT_EQ(run.samples.size(), 5u);
        int sizeEvents = 0;
        // The run reports other events too, so only the size change is counted.
        for (const auto& [code, param] : run.events)
            if (code == EC_VIDEO_SIZE_CHANGED) {
                ++sizeEvents;
                // The width is in the low word and the height in the high word: 24 * 65536 + 48 =
                // 1572912.
                EXPECT_EQ(param, (24 << 16) | 48);
            }
        // The size change is announced only if downstream took the new type.
        EXPECT_EQ(sizeEvents, refuse ? 0 : 1);
        EXPECT_EQ(run.sink->ReconnectionCount(), refuse ? 0 : 1);
        for (int n = 0; n < 5; ++n) {
            const sltest::ReceivedSample& s = run.samples[static_cast<size_t>(n)];
            bool large = n >= 2 && !refuse;
            int w = large ? 48 : 32, h = large ? 24 : 16;
            // 768 bytes for 32x16 and 1728 for 48x24. This check also keeps the indexes of the
            // luma loop in range.
            ASSERT_EQ(static_cast<long>(s.data.size()), w * h * 3 / 2) << n;
            EXPECT_LE(static_cast<long>(s.data.size()), s.size) << "never more than the buffer";
            // Luma rows: each is the start of the input row (cropped when
            // downstream kept the small size).
            int inWidth = n >= 2 ? 48 : 32;
            size_t wrong = 0;
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x)
                    wrong += s.data[static_cast<size_t>(row * w + x)] !=
                             sltest::TestPatternByte(static_cast<size_t>(row * inWidth + x), n);
            EXPECT_EQ(wrong, 0u) << "frame " << n;
        }
    }
}

// A bad type has to fail at the connection, before any frame flows. The last case is unusual but
// valid, and it shows that the checks do not refuse too much.
TEST(OverlayStreaming, HostileInputTypesAreRefused)
{
    sltest::CComScope com;
    sl::CMediaType shortBlock = Planar(MEDIASUBTYPE_YV12, 32, 16);
    // The bitmap header takes bytes 48 to 87 of the format block, so a length of 60 ends in the
    // middle of it.
    shortBlock.cbFormat = 60;
    sl::CMediaType noSize = Planar(MEDIASUBTYPE_YV12, 32, 16);
    // The image size may be left at 0, since the frame size follows from the dimensions and the
    // layout.
    reinterpret_cast<BITMAPINFOHEADER*>(noSize.pbFormat + 48)->biSizeImage = 0;
    struct Case {
        const char* what;
        sl::CMediaType type;
        bool connects;
    } cases[] = {
        {"short format block", shortBlock, false},
        {"negative width", Planar(MEDIASUBTYPE_YV12, -32, 16), false},
        {"huge size", Planar(MEDIASUBTYPE_YV12, 100000, 100000), false},
        {"top-down RGB", Rgb(MEDIASUBTYPE_RGB32, 32, 32, -16), false},
        {"no image size", noSize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sltest::SourceOptions source;
        source.types = {c.type};
        source.frameCount = 2;
        // Given outright, because these types are no basis for a buffer size: 100000x100000 at 12
        // bits would need 15,000,000,000 bytes, more than 32 bits can hold.
        source.frameBytes = 32 * 16 * 3 / 2;
        GraphRun run = RunThroughOverlay(source, {});
        EXPECT_EQ(SUCCEEDED(run.connected), c.connects);
        // A refused type ends the run before streaming, so there is nothing further to check for
        // it.
        if (c.connects) {
            EXPECT_EQ(run.ran, S_OK);
            EXPECT_EQ(run.samples.size(), 2u);
        }
    }
}

} // namespace
