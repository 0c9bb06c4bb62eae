/*
 * Feeds hand-built PGS display sets to a CBitmapSubtitleStream as media samples and checks the cue
 * times, pictures, names and interfaces it gives back. A set with an object opens a cue and a
 * later set without objects closes it, so the tests deliver them in time order. The Stream fixture
 * holds the lock and the reference that keep the stream usable. The last test puts a
 * COnDemandQueue in between and asks it for finished pictures.
 */
#include "pictures/memory_picture.h"
#include "pictures/on_demand_queue.h"
#include "render/bitmap/bitmap_subtitle_stream.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/bitmap/fake_media_sample.h"
#include "tests/render/bitmap/pgs_segment_writer.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::CFakeMediaSample;
using test::CPgsWriter;
using test::CTestPicture;

// Media times count units of 100 ns, so ten million make a second.
constexpr int64_t kSecond = 10000000;

// One 64 x 16 object at (x, y) on a 1920 x 1080 screen. Its pixels all use palette entry 1, luma
// 235 with neutral chroma and full alpha, which is why the tests look for opaque white.
std::vector<uint8_t> ShowSet(int32_t x, int32_t y)
{
    CPgsWriter w;
    w.Composition(1920, 1080, 1, 0x80, 0, {{1, x, y}});
    w.Palette(0, {{1, 235, 128, 128, 255}});
    w.Object(1, std::vector<uint8_t>(64 * 16, 1), 64, 16);
    w.End();
    return w.Bytes();
}

// A composition without objects shows nothing; its start time becomes the stop time of the cue
// before it.
std::vector<uint8_t> ClearSet()
{
    CPgsWriter w;
    w.Composition(1920, 1080, 2, 0x00, 0, {});
    w.End();
    return w.Bytes();
}

// Owns the lock and one reference to the stream. The lock is set up before the stream gets its
// address and deleted after Release, so it outlives the stream.
struct Stream {
    Stream(BitmapDecoderKind kind = BitmapDecoderHdmv, std::wstring_view name = L"English")
    {
        InitializeCriticalSection(&owner);
        stream = new CBitmapSubtitleStream(&owner, kind, 0x0409, name);
        stream->AddRef(); // COM objects start at no reference
    }
    ~Stream()
    {
        stream->Release();
        DeleteCriticalSection(&owner);
    }
    // The sample stops one unit after its start, so the cue lengths seen in the tests come from
    // the next set and not from the sample.
    HRESULT Deliver(const std::vector<uint8_t>& bytes, int64_t start)
    {
        CFakeMediaSample sample(bytes, start, start + 1);
        return stream->DeliverSample(&sample);
    }
    CRITICAL_SECTION owner;
    CBitmapSubtitleStream* stream;
};

// The offset is added to times going out and taken off times coming in: samples at 12 s and 14 s
// with an offset of 5 s give a cue from 17 s to 19 s, and drawing at 17 s looks up 12 s.
TEST(BitmapSubtitleStream, OffsetAppliesBothWays)
{
    Stream s;
    EXPECT_EQ(s.stream->ResetWithOffset(5 * kSecond), S_OK);
    ASSERT_EQ(s.Deliver(ShowSet(100, 900), 12 * kSecond), S_OK);
    ASSERT_EQ(s.Deliver(ClearSet(), 14 * kSecond), S_OK);
    const SubtitlePosition position = s.stream->PositionAtTime(17 * kSecond, 25.0);
    ASSERT_NE(position, 0u);
    EXPECT_EQ(s.stream->SegmentStartTime(position, 25.0), 17 * kSecond);
    EXPECT_EQ(s.stream->SegmentStopTime(position, 25.0), 19 * kSecond);
    EXPECT_FALSE(s.stream->IsTimeVarying(position));

    CTestPicture picture(1920, 1080);
    RECT drawn = {};
    EXPECT_EQ(s.stream->DrawFrame(&picture.buffer, 17 * kSecond, 25.0, &drawn), S_OK);
    EXPECT_EQ(picture.At(100, 900), test::OpaquePicturePixel(0xFFFFFF));
    // Right and bottom are exclusive: 100 + 64 = 164 and 900 + 16 = 916.
    const RECT expected = {100, 900, 164, 916};
    EXPECT_TRUE(EqualRect(&drawn, &expected));
    // At stream time 12 s nothing is there for the queue (12 s - 5 s = 7 s).
    CTestPicture empty(1920, 1080);
    // Odd start values show that a draw without a cue leaves the caller's rectangle as it was.
    RECT untouched = {1, 1, 1, 1};
    EXPECT_EQ(s.stream->DrawFrame(&empty.buffer, 12 * kSecond, 25.0, &untouched), S_FALSE);
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(empty.PaintedCount(), 0);
}

// 20 s plus this offset exceeds 64 bits, and so does INT64_MIN minus it in the lookup. Both must
// stop at the limits, or the cue would get a wrapped time or not be found.
TEST(BitmapSubtitleStream, OpenEndAndExtremeOffsetsStaySentinels)
{
    Stream s;
    s.stream->ResetWithOffset(INT64_MAX - 10);
    s.Deliver(ShowSet(0, 0), 20 * kSecond);
    const SubtitlePosition position = s.stream->PositionAtTime(INT64_MIN, 25.0);
    ASSERT_NE(position, 0u);
    EXPECT_EQ(s.stream->SegmentStopTime(position, 25.0), kBitmapOpenEnd);
    EXPECT_EQ(s.stream->SegmentStartTime(position, 25.0), kBitmapOpenEnd); // saturated, not wrapped
    // Position 0 means no cue, so the no-time value comes back without the offset added.
    EXPECT_EQ(s.stream->SegmentStartTime(0, 25.0), kBitmapNoTime);
}

TEST(BitmapSubtitleStream, TargetsAndStreamInfo)
{
    Stream s;
    CTestPicture picture(64, 64);
    picture.buffer.bitsPerPixel = 24;
    RECT drawn = {};
    EXPECT_EQ(s.stream->DrawFrame(&picture.buffer, 0, 25.0, &drawn), E_INVALIDARG);
    EXPECT_EQ(s.stream->DrawFrame(nullptr, 0, 25.0, &drawn), E_POINTER);

    EXPECT_EQ(s.stream->CountStreams(), 1);
    EXPECT_EQ(s.stream->GetActiveStream(), 0);
    EXPECT_EQ(s.stream->SetActiveStream(0), S_OK);
    EXPECT_EQ(s.stream->SetActiveStream(1), E_FAIL);
    EXPECT_EQ(s.stream->ReloadFromFile(), E_FAIL);
    // Not null on purpose: the failing call below must reset it, so that a caller has nothing
    // wrong to free.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    LCID language = 99;
    EXPECT_EQ(s.stream->DescribeStreamSource(0, &text, &language), E_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(s.stream->DescribeStream(1, &text, &language), E_INVALIDARG);
    ASSERT_EQ(s.stream->DescribeStream(0, &text, &language), S_OK);
    EXPECT_STREQ(text, L"English");
    EXPECT_EQ(language, 0x0409u);
    CoTaskMemFree(text);
    CLSID id = {};
    EXPECT_EQ(s.stream->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_BitmapSubtitleStream));
    EXPECT_EQ(s.stream->GetClassID(nullptr), E_POINTER);
    EXPECT_FALSE(s.stream->GetFlagOption());
    s.stream->SetFlagOption(true);
    EXPECT_TRUE(s.stream->GetFlagOption());

    ISubtitleStreamInfo* info = nullptr;
    ASSERT_EQ(s.stream->QueryInterface(IID_ISubtitleStreamInfo, reinterpret_cast<void**>(&info)), S_OK);
    IPersist* persist = nullptr;
    ASSERT_EQ(s.stream->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    // Both interfaces share one address, yet each QueryInterface added a reference, so each
    // pointer is released on its own.
    EXPECT_EQ(static_cast<void*>(persist), static_cast<void*>(info));
    persist->Release();
    info->Release();
    ISubtitleProvider* provider = nullptr;
    ASSERT_EQ(s.stream->QueryInterface(IID_ISubtitleProvider, reinterpret_cast<void**>(&provider)), S_OK);
    provider->Release();
}

// An empty name or a known placeholder gives way to the default name of the decoder kind; a real
// title is kept as given.
TEST(BitmapSubtitleStream, DefaultNames)
{
    struct Case {
        BitmapDecoderKind kind;
        std::wstring_view given;
        std::wstring_view expected;
    };
    const Case cases[] = {
        {BitmapDecoderDvb, L"", CBitmapSubtitleStream::kDvbDefaultName},
        {BitmapDecoderDvb, CBitmapSubtitleStream::kDvbPlaceholderName, CBitmapSubtitleStream::kDvbDefaultName},
        {BitmapDecoderHdmv, CBitmapSubtitleStream::kHdmvPlaceholderName, CBitmapSubtitleStream::kHdmvDefaultName},
        {BitmapDecoderHdmv, L"Director's comments", L"Director's comments"},
    };
    for (const Case& c : cases) {
        Stream s(c.kind, c.given);
        EXPECT_EQ(s.stream->Name(), c.expected);
    }
}

TEST(BitmapSubtitleStream, DrawnThroughTheOnDemandQueue)
{
    Stream s;
    s.Deliver(ShowSet(300, 1000), 2 * kSecond);
    s.Deliver(ClearSet(), 4 * kSecond);
    auto* allocator = new CMemoryPictureAllocator(PictureBufferArgb32, 1920, 1080);
    allocator->AddRef();
    HRESULT created = E_FAIL;
    auto* queue = new COnDemandQueue(allocator, &created);
    queue->AddRef();
    ASSERT_EQ(created, S_OK);
    queue->SetFrameRate(25.0);
    queue->SetProvider(s.stream);
    ISubtitlePicture* picture = nullptr;
    EXPECT_FALSE(queue->FindPicture(1 * kSecond, &picture)) << "blank before the cue";
    ASSERT_TRUE(queue->FindPicture(3 * kSecond, &picture));
    EXPECT_EQ(picture->GetStart(), 2 * kSecond);
    EXPECT_EQ(picture->GetStop(), 4 * kSecond);
    PictureBuffer buffer = {};
    ASSERT_EQ(picture->LockBuffer(&buffer), S_OK);
    // The pitch counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(buffer.bits + 1000 * buffer.pitch);
    EXPECT_EQ(row[300], test::OpaquePicturePixel(0xFFFFFF)) << "bottom subtitle kept at 1920 wide";
    EXPECT_EQ(row[299], kClearPicturePixel);
    // Unlock and release before the pointer is cleared for the next search, or this reference
    // would be lost.
    picture->UnlockBuffer(nullptr);
    picture->Release();
    picture = nullptr;
    EXPECT_FALSE(queue->FindPicture(5 * kSecond, &picture)) << "blank after the cue";
    queue->Release();
    allocator->Release();
}

} // namespace
} // namespace sl
