// The overlay transform base's media types: what it takes as input (hostile
// format blocks included), which pairs it transforms, what it offers and how
// it sizes the output buffers.
#include "common/media_type_helpers.h"
#include "tests/filters/overlay_test_filter.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;
using sltest::MakeVideoType;

constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

// Heights go through as given, so the tests can build zero and negative ones; vi2 picks the larger
// VIDEOINFOHEADER2 block instead of VIDEOINFOHEADER.
sl::CMediaType Yv12(int w, int h, bool vi2 = false)
{
    return MakeVideoType(MEDIASUBTYPE_YV12, w, h, 12, kYv12, vi2);
}
sl::CMediaType Yuy2(int w, int h) { return MakeVideoType(MEDIASUBTYPE_YUY2, w, h, 16, kYuy2); }
sl::CMediaType Rgb(const GUID& subtype, WORD bits, int w, int h)
{
    return MakeVideoType(subtype, w, h, bits, BI_RGB);
}

TEST(OverlayNegotiation, InputTypesAreCheckedBeforeTheyAreRead)
{
    sltest::CComScope com;
    sltest::CTestOverlayFilter* overlay = nullptr;
    // Holds the filter's reference; the overlay pointer is valid only as long as this one is.
    ComPtr<IBaseFilter> keep = sltest::CTestOverlayFilter::Create(&overlay);

    sl::CMediaType shortBlock = Yv12(64, 32);
    // Only the stated size shrinks while the rest of the type stays valid, so a refusal can come
    // from nothing but the size check. One byte short is the nearest miss.
    shortBlock.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    sl::CMediaType shortBlock2 = Yv12(64, 32, true);
    shortBlock2.cbFormat = sizeof(VIDEOINFOHEADER2) - 4;
    sl::CMediaType noBlock = Yv12(64, 32);
    noBlock.AllocFormatBuffer(0);
    // 88 is exactly the size of a VIDEOINFOHEADER, so a check of the size alone would let this
    // type through; the missing block has to be noticed as well.
    noBlock.cbFormat = 88;
    sl::CMediaType audio = Yv12(64, 32);
    audio.majortype = MEDIATYPE_Audio;
    sl::CMediaType otherFormat = Yv12(64, 32);
    // The block itself is still a valid video-info one. Only its label differs, and the label
    // decides how a block may be read.
    otherFormat.formattype = FORMAT_MPEGVideo;
    struct Case {
        const char* what;
        sl::CMediaType type;
        bool accepted;
    } cases[] = {
        {"YV12", Yv12(64, 32), true},
        {"YV12 in video-info-2", Yv12(64, 32, true), true},
        {"YUY2", Yuy2(64, 32), true},
        {"RGB565", MakeVideoType(MEDIASUBTYPE_RGB565, 64, 32, 16, BI_BITFIELDS), true},
        {"RGB24", Rgb(MEDIASUBTYPE_RGB24, 24, 63, 31), true},
        {"RGB32", Rgb(MEDIASUBTYPE_RGB32, 32, 64, 32), true},
        {"ARGB32", Rgb(MEDIASUBTYPE_ARGB32, 32, 64, 32), true},
        {"RGB555 is an output only", Rgb(MEDIASUBTYPE_RGB555, 16, 64, 32), false},
        {"top-down", Rgb(MEDIASUBTYPE_RGB32, 32, 64, -32), false},
        {"zero height", Yv12(64, 0), false},
        {"negative width", Yv12(-64, 32), false},
        {"huge width", Yv12(1 << 20, 32), false},
        {"huge height", Yv12(64, 1 << 20), false},
        {"short video-info block", shortBlock, false},
        {"short video-info-2 block", shortBlock2, false},
        {"size without a block", noBlock, false},
        {"not video", audio, false},
        {"other format block", otherFormat, false},
    };
    // Every refusal must give the same code, whichever check finds the fault. Odd sizes such as 63
    // x 31 are accepted for RGB24.
    for (const Case& c : cases)
        EXPECT_EQ(overlay->CheckInputType(&c.type), c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED) << c.what;
}

TEST(OverlayNegotiation, TransformPairs)
{
    sltest::CComScope com;
    sltest::CTestOverlayFilter* overlay = nullptr;
    ComPtr<IBaseFilter> keep = sltest::CTestOverlayFilter::Create(&overlay);
    sl::CMediaType i420 = MakeVideoType(sl::kSubtypeI420, 64, 32, 12, MAKEFOURCC('I', '4', '2', '0'));
    sl::CMediaType rgb565 = MakeVideoType(MEDIASUBTYPE_RGB565, 64, 32, 16, BI_BITFIELDS);
    // Conversions go one way: planar input may become planar, YUY2 or RGB, YUY2 may become RGB,
    // and RGB32 may go to ARGB32 but RGB24 not to RGB32. A negative output height is allowed for
    // RGB, where it means top-down rows, and refused for YUY2. In the last case the pair itself
    // would do, but the input is refused first.
    struct Case {
        const char* what;
        sl::CMediaType in, out;
        bool accepted;
    } cases[] = {
        {"planar to planar", Yv12(64, 32), i420, true},
        {"planar to YUY2", Yv12(64, 32), Yuy2(64, 32), true},
        {"planar to RGB", Yv12(64, 32), Rgb(MEDIASUBTYPE_RGB32, 32, 64, 32), true},
        {"planar to top-down RGB", Yv12(64, 32), Rgb(MEDIASUBTYPE_RGB32, 32, 64, -32), true},
        {"planar to top-down YUY2", Yv12(64, 32), Yuy2(64, -32), false},
        {"YUY2 to RGB 5-6-5", Yuy2(64, 32), rgb565, true},
        {"YUY2 to planar", Yuy2(64, 32), Yv12(64, 32), false},
        {"RGB to YUY2", Rgb(MEDIASUBTYPE_RGB32, 32, 64, 32), Yuy2(64, 32), false},
        {"RGB32 to ARGB32", Rgb(MEDIASUBTYPE_RGB32, 32, 64, 32), Rgb(MEDIASUBTYPE_ARGB32, 32, 64, 32), true},
        {"RGB24 to RGB32", Rgb(MEDIASUBTYPE_RGB24, 24, 64, 32), Rgb(MEDIASUBTYPE_RGB32, 32, 64, 32), false},
        {"refused input", Yv12(64, -32), Yv12(64, 32), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay->CheckTransform(&c.in, &c.out), c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED)
            << c.what;
}

// Source, overlay and sink joined pin to pin without a filter graph. ConnectInput has to come
// before ConnectOutput, because the overlay offers no output types until its input is connected.
// The two raw pointers stay valid as long as this struct holds the filters.
struct Connected {
    ComPtr<IBaseFilter> source, overlayFilter, sink;
    sltest::CTestOverlayFilter* overlay = nullptr;
    sltest::CTestSinkFilter* sinkSelf = nullptr;
    explicit Connected(const sl::CMediaType& input, sltest::SinkOptions sinkOptions = {})
    {
        sltest::SourceOptions options;
        // A single offered type leaves the input connection no choice.
        options.types = {input};
        source = sltest::CTestSourceFilter::Create(options);
        overlayFilter = sltest::CTestOverlayFilter::Create(&overlay);
        sink = sltest::CTestSinkFilter::Create(std::move(sinkOptions), &sinkSelf);
    }
    HRESULT ConnectInput()
    {
        return sltest::FirstPin(source.Get(), PINDIR_OUTPUT)
            ->Connect(sltest::FirstPin(overlayFilter.Get(), PINDIR_INPUT).Get(), nullptr);
    }
    HRESULT ConnectOutput()
    {
        return sltest::FirstPin(overlayFilter.Get(), PINDIR_OUTPUT)
            ->Connect(sltest::FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
    }
};

// Collects what a pin offers at the moment of the call. A pin that cannot enumerate gives an empty
// list, so callers cannot tell that from a pin with no offers.
std::vector<sl::CMediaType> Offers(IPin* pin)
{
    std::vector<sl::CMediaType> offers;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.GetAddressOf())))
        return offers;
    AM_MEDIA_TYPE* next = nullptr;
    while (types->Next(1, &next, nullptr) == S_OK) {
        // The list gets its own copy because each enumerated type belongs to the caller and is
        // freed right after; otherwise every pass would leak a type and its format block.
        offers.emplace_back(*next);
        sl::DeleteMediaType(next);
    }
    return offers;
}

TEST(OverlayNegotiation, OffersEveryTableEntryInBothFormatBlocks)
{
    sltest::CComScope com;
    for (bool vi2 : {false, true}) {
        SCOPED_TRACE(vi2 ? "video-info-2 input" : "video-info input");
        Connected c(Yv12(64, 36, vi2));
        ComPtr<IPin> out = sltest::FirstPin(c.overlayFilter.Get(), PINDIR_OUTPUT);
        EXPECT_TRUE(Offers(out.Get()).empty()) << "nothing before the input connects";
        ASSERT_EQ(c.ConnectInput(), S_OK);
        // Set after the input connects but before the types are listed, since the offers take
        // their height from the size hook: 36 + 4 = 40 rows.
        c.overlay->extraRows = 4;
        std::vector<sl::CMediaType> offers = Offers(out.Get());
        // A video-info input gets two offers for each table entry, the video-info-2 one first, so
        // offer 5 is entry 2 with the older block. A video-info-2 input gets only the newer block,
        // one offer for each entry.
        ASSERT_EQ(static_cast<int>(offers.size()), sl::g_overlayMediaTypeCount * (vi2 ? 1 : 2));
        for (size_t i = 0; i < offers.size(); ++i) {
            const sl::CMediaType& offer = offers[i];
            const sl::OverlayMediaTypeEntry& entry = sl::g_overlayMediaTypes[vi2 ? i : i / 2];
            bool expectVi2 = vi2 || i % 2 == 0;
            EXPECT_TRUE(IsEqualGUID(offer.formattype, expectVi2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo)) << i;
            EXPECT_TRUE(IsEqualGUID(offer.subtype, *entry.subtype)) << i;
            BITMAPINFOHEADER header;
            ASSERT_TRUE(sl::ReadVideoHeader(offer, &header)) << i;
            EXPECT_EQ(header.biWidth, 64);
            EXPECT_EQ(header.biHeight, 40) << "the output size rules apply";
            EXPECT_EQ(header.biBitCount, entry.bitCount);
            EXPECT_EQ(header.biCompression, entry.compression);
            EXPECT_EQ(header.biPlanes, 1);
            EXPECT_EQ(static_cast<long>(header.biSizeImage), sl::FrameBytes(offer.subtype, 64, 40)) << i;
            // RGB types carry their three colour masks after the header.
            ULONG block = expectVi2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
            bool rgb = sl::LayoutKindOf(offer.subtype) == sl::VideoLayoutKind::Rgb;
            // Three masks of 4 bytes each make the 12 extra bytes, which cbFormat must include.
            EXPECT_EQ(offer.cbFormat, block + (rgb ? 12u : 0u)) << i;
            int w, h, ax, ay;
            ASSERT_TRUE(sl::GetDisplayAspectRatio(&offer, &w, &h, &ax, &ay));
            // Compared as a cross product, so 8:5 and 64:40 both pass. The input's 16:9 has to
            // become 16:10 once the rows grow from 36 to 40.
            EXPECT_EQ(ax * 40, ay * 64) << "display aspect of the output frame, " << i;
        }
    }
}

TEST(OverlayNegotiation, OutputBuffersAreSizedEvenWhenTheTypeLeavesTheSizeOut)
{
    sltest::CComScope com;
    // The sink proposes a type without an image size, as renderers may.
    sl::CMediaType proposed = Rgb(MEDIASUBTYPE_RGB24, 24, 66, 20);
    // The cast holds because this type was made with the older VIDEOINFOHEADER block.
    reinterpret_cast<VIDEOINFOHEADER*>(proposed.pbFormat)->bmiHeader.biSizeImage = 0;
    sltest::SinkOptions sinkOptions;
    sinkOptions.offered = {proposed};
    // Accepting RGB24 alone keeps the connection from settling on another of the overlay's types,
    // whose buffers would have a different size.
    sinkOptions.accept = [](const AM_MEDIA_TYPE& t) {
        return IsEqualGUID(t.subtype, MEDIASUBTYPE_RGB24) != 0;
    };
    Connected c(Yv12(66, 20), sinkOptions);
    ASSERT_EQ(c.ConnectInput(), S_OK);
    ASSERT_EQ(c.ConnectOutput(), S_OK);
    IMemAllocator* allocator = c.sinkSelf->Pin()->Allocator();
    ASSERT_NE(allocator, nullptr);
    ALLOCATOR_PROPERTIES granted{};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    // 66 pixels take 198 bytes, padded to 200, so 20 rows need 4000 bytes. Unpadded rows would
    // give only 3960, and trusting the zero image size would give nothing.
    EXPECT_GE(granted.cbBuffer, 200 * 20) << "DWORD-aligned rows of 66 pixels";
    EXPECT_EQ(granted.cBuffers, 1);
}

TEST(OverlayNegotiation, TheOutputPinRefusesProposalsOfAnotherHeight)
{
    sltest::CComScope com;
    Connected c(Yv12(64, 32));
    ASSERT_EQ(c.ConnectInput(), S_OK);
    ASSERT_EQ(c.ConnectOutput(), S_OK);
    ComPtr<IPin> out = sltest::FirstPin(c.overlayFilter.Get(), PINDIR_OUTPUT);
    // Twice the width at the same height is how a renderer asks for longer rows in its buffers, so
    // it has to be accepted although the picture is 64 wide.
    sl::CMediaType stride = Yv12(128, 32);
    sl::CMediaType taller = Yv12(64, 48);
    sl::CMediaType argb = Rgb(MEDIASUBTYPE_ARGB32, 32, 64, 32);
    EXPECT_EQ(out->QueryAccept(&stride), S_OK) << "a wider stride";
    // A refused proposal answers S_FALSE, which is a success code, so SUCCEEDED would not tell the
    // two apart.
    EXPECT_EQ(out->QueryAccept(&taller), S_FALSE);
    EXPECT_EQ(out->QueryAccept(&argb), S_FALSE);
}

} // namespace

namespace {

// A format change announced by the upstream pin while connected: the
// allocator it uses is resized and committed again, and the new type rides
// on the next sample; a size the allocator cannot give leaves the old
// properties committed.
TEST(OverlayNegotiation, FormatChangeFromUpstreamResizesTheAllocator)
{
    sltest::CComScope com;
    sltest::SourceOptions options;
    options.types = {Yv12(64, 32)};
    sltest::CTestSourceFilter* sourceSelf = nullptr;
    // Connected without a graph, so nothing else commits the allocator or changes its state during
    // the test.
    ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(options, &sourceSelf);
    sltest::CTestOverlayFilter* overlay = nullptr;
    ComPtr<IBaseFilter> overlayFilter = sltest::CTestOverlayFilter::Create(&overlay);
    ComPtr<IPin> out = sltest::FirstPin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = sltest::FirstPin(overlayFilter.Get(), PINDIR_INPUT);
    ASSERT_EQ(out->Connect(in.Get(), nullptr), S_OK);
    IMemAllocator* allocator = sourceSelf->Pin()->Allocator();
    ASSERT_NE(allocator, nullptr);
    // Committed by hand as if streaming had begun. Allocators refuse new properties while
    // committed, so the format change has to decommit, resize and commit again.
    ASSERT_EQ(allocator->Commit(), S_OK);

    sl::CMediaType larger = Yv12(128, 64);
    sl::CMediaType topDown = Yv12(64, -32);
    // The refused type is tried first, to show that it leaves the connection fit to take the good
    // one that follows.
    EXPECT_EQ(in->ReceiveConnection(out.Get(), &topDown), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(in->ReceiveConnection(out.Get(), &larger), S_OK);
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
    // YV12 takes one and a half bytes per pixel: 12288 bytes for 128 x 64, against 3072 for the
    // size first connected.
    EXPECT_GE(properties.cbBuffer, 128 * 64 * 3 / 2);
    ComPtr<IMediaSample> sample;
    // An allocator that is not committed hands out no buffers, so getting one proves the second
    // commit.
    ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK) << "committed again";
    AM_MEDIA_TYPE* attached = nullptr;
    ASSERT_EQ(sample->GetMediaType(&attached), S_OK) << "the new type goes out with the next sample";
    EXPECT_TRUE(sl::MediaTypesEqual(*attached, larger));
    // GetMediaType gives its caller a copy to free. The later call that answers S_FALSE hands out
    // none, so nothing is freed after it.
    sl::DeleteMediaType(attached);
    ComPtr<IMediaSample> next;
    // The first sample is still held here, so the allocator needs a second buffer; with only one
    // this call would wait for it without end.
    ASSERT_EQ(allocator->GetBuffer(next.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(next->GetMediaType(&attached), S_FALSE) << "and with that one only";
    // Both samples go back before the decommit, because an allocator can free its memory only once
    // every buffer has been returned.
    sample.Reset();
    next.Reset();
    allocator->Decommit();
}

} // namespace
