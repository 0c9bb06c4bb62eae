/*
 * Checks a DVD subtitle stream from its index text through to drawn pixels. Each test builds a
 * Stream fixture, which parses the same header text into a fresh stream, and most go on to add
 * packets made by Unit() or damaged copies of one. The tests count in milliseconds and scale to
 * the stream's own time units at the call. A position is a handle looked up by time or stepped on
 * from an earlier one, and 0 stands for no position.
 */
#include "render/dvd/dvd_subtitle_stream.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/dvd/dvd_sub_picture_writer.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::CTestPicture;
using test::DvdUnitSpec;

// Stream time units in one millisecond, which makes the unit 100 ns.
constexpr int64_t kMs = 10000;

// The origin (20, 30) and the tridx digits come back in the expectations below. The leftmost tridx
// digit belongs to custom colour 0, so "1000" gives the mask 1 and leaves only 112233 without its
// opaque alpha.
const wchar_t kHeader[] =
    L"# VobSub index file, v7 (do not modify this line!)\n"
    L"size: 720x576\n"
    L"org: 20, 30\n"
    L"scale: 100%, 100%\n"
    L"alpha: 100%\n"
    L"smooth: OFF\n"
    L"fadein/out: 50, 50\n"
    L"align: OFF at LEFT TOP\n"
    L"time offset: 0\n"
    L"forced subs: OFF\n"
    L"palette: 000000, ffffff, ff0000, 00ff00, 0000ff, 808080, 101010, 202020, 303030, 404040, 505050, 606060, "
    L"707070, 808080, 909090, a0a0a0\n"
    L"custom colors: OFF, tridx: 1000, colors: 112233, 445566, 778899, aabbcc\n";

// Builds a 40 x 10 picture at (100, 200) with one colour code per pixel, hence 400 codes. A
// stopTicks of zero or more is meant as a delay inside the unit, while with the default the stop
// time handed to AddPacket is what counts.
std::vector<uint8_t> Unit(int32_t stopTicks = -1)
{
    DvdUnitSpec spec;
    spec.left = 100;
    spec.top = 200;
    spec.width = 40;
    spec.height = 10;
    spec.codes.assign(400, 1);
    spec.stopDelayTicks = stopTicks;
    return test::WriteDvdUnit(spec);
}

// Owns the stream together with the lock it was given. The lock has to exist before the stream is
// constructed and outlive its last use, so the destructor gives up the reference first and deletes
// the critical section afterwards.
struct Stream {
    Stream()
    {
        InitializeCriticalSection(&owner);
        stream = new CDvdSubtitleStream(&owner);
        stream->AddRef();
        stream->ParseHeader(kHeader, L"English (forced)");
    }
    ~Stream()
    {
        stream->Release();
        DeleteCriticalSection(&owner);
    }
    void Add(const std::vector<uint8_t>& unit, int64_t startMs, int64_t stopMs)
    {
        stream->AddPacket(unit.data(), static_cast<int32_t>(unit.size()), startMs * kMs, stopMs * kMs);
    }
    CRITICAL_SECTION owner;
    CDvdSubtitleStream* stream;
};

TEST(DvdSubtitleStream, HeaderSettings)
{
    Stream s;
    const DvdSubtitleSettings& settings = s.stream->Settings();
    EXPECT_EQ(settings.frameWidth, 720);
    EXPECT_EQ(settings.frameHeight, 576);
    EXPECT_EQ(settings.positionX, 20);
    EXPECT_EQ(settings.originY, 30); // kept, so that a forced placement can be left again
    EXPECT_EQ(settings.palette[2], 0xFF0000u);
    // Custom colours written as rrggbb become opaque, except where tridx marks them.
    EXPECT_EQ(settings.customColors[0], 0x00112233u);
    EXPECT_EQ(settings.customColors[1], 0xFF445566u);
    EXPECT_EQ(settings.transparencyMask, 1u);
    EXPECT_EQ(s.stream->Name(), L"English (forced)");
    // Forcing a placement overwrites the position, and switching it off has to bring back the
    // header's origin, whatever numbers come with the call. The reference taken above sees both
    // changes.
    s.stream->Settings().SetForcedPlacement(true, 50, 50);
    s.stream->Settings().SetForcedPlacement(false, 0, 0);
    EXPECT_EQ(settings.positionX, 20);
    EXPECT_EQ(settings.positionY, 30);
}

TEST(DvdSubtitleStream, PacketsAndTimes)
{
    Stream s;
    // One tick is 1024 / 90000 s, so 180 ticks last 2.048 s. The packet then ends at 1000 + 2048 =
    // 3048 ms, and the 9000 ms given here does not count.
    s.Add(Unit(180), 1000, 9000); // stop command of 180 ticks: 2048 ms
    s.Add(Unit(), 5000, 6000);
    s.Add(Unit(), 8000, 9000);
    EXPECT_EQ(s.stream->PacketCount(), 3u);
    // An earlier start drops the packets from there on.
    s.Add(Unit(), 4000, 4500);
    // The packets at 5000 and 8000 ms are gone, which leaves the one at 1000 and the new one at
    // 4000.
    ASSERT_EQ(s.stream->PacketCount(), 2u);
    const SubtitlePosition first = s.stream->PositionAtTime(1500 * kMs, 25.0);
    EXPECT_EQ(s.stream->SegmentStartTime(first, 25.0), 1000 * kMs);
    EXPECT_EQ(s.stream->SegmentStopTime(first, 25.0), 3048 * kMs);
    const SubtitlePosition second = s.stream->NextPosition(first);
    EXPECT_EQ(s.stream->SegmentStartTime(second, 25.0), 4000 * kMs);
    EXPECT_EQ(s.stream->NextPosition(second), 0u);
    // Between the two: the next one; before all: the first.
    EXPECT_EQ(s.stream->PositionAtTime(3500 * kMs, 25.0), second);
    EXPECT_EQ(s.stream->PositionAtTime(0, 25.0), first);
    EXPECT_EQ(s.stream->PositionAtTime(5000 * kMs, 25.0), 0u);

    CTestPicture picture(720, 576);
    RECT drawn = {};
    EXPECT_EQ(s.stream->DrawFrame(&picture.buffer, 1500 * kMs, 25.0, &drawn), S_OK);
    // With the origin added the picture starts at (120, 230) and ends before (160, 240), so (130,
    // 235) lies well inside it.
    EXPECT_EQ(picture.At(130, 235), test::OpaquePicturePixel(0xFFFFFF)); // at (100, 200) + the origin
    CTestPicture gap(720, 576);
    // 3500 ms falls after the first stop at 3048 and before the start at 4000. Looking up a
    // position there yields the next packet, but drawing must paint nothing and say so with
    // S_FALSE.
    EXPECT_EQ(s.stream->DrawFrame(&gap.buffer, 3500 * kMs, 25.0, &drawn), S_FALSE);
    EXPECT_EQ(gap.PaintedCount(), 0);
    gap.buffer.bitsPerPixel = 16;
    // A packet is showing at 1500 ms, so the refusal can only come from the pixel format.
    EXPECT_EQ(s.stream->DrawFrame(&gap.buffer, 1500 * kMs, 25.0, &drawn), E_INVALIDARG);
    s.stream->RemoveAllPackets();
    EXPECT_EQ(s.stream->PositionAtTime(0, 25.0), 0u);
}

TEST(DvdSubtitleStream, RefusedPackets)
{
    // A unit opens with two big-endian words, its total size and the offset of its control part.
    // Each case breaks one of these in an otherwise good unit, or is too short to hold any control
    // data.
    Stream s;
    std::vector<uint8_t> unit = Unit();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrongSize = unit;
    wrongSize[1] ^= 1;
    std::vector<uint8_t> controlPastEnd = unit;
    // The offset becomes at least 0xFF00 = 65280, far beyond this small unit.
    controlPastEnd[2] = 0xFF;
    std::vector<uint8_t> controlTooLow = unit;
    controlTooLow[2] = 0;
    controlTooLow[3] = 2;
    const Case cases[] = {
        {"size word differs", wrongSize},
        {"control offset past the end", controlPastEnd},
        {"control offset inside the size words", controlTooLow},
        {"four bytes", {0x00, 0x04, 0x00, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.stream->AddPacket(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0, 10000 * kMs);
        EXPECT_EQ(s.stream->PacketCount(), 0u);
    }
    s.stream->AddPacket(nullptr, 100, 0, 1);
    EXPECT_EQ(s.stream->PacketCount(), 0u);
}

TEST(DvdSubtitleStream, StreamInfo)
{
    Stream s;
    EXPECT_EQ(s.stream->CountStreams(), 1);
    LPWSTR name = nullptr;
    // Starts at a value other than the expected 0, so the check below proves that the call wrote
    // it.
    LCID language = 5;
    ASSERT_EQ(s.stream->DescribeStream(0, &name, &language), S_OK);
    EXPECT_STREQ(name, L"English (forced)");
    EXPECT_EQ(language, 0u);
    // The name is a copy that belongs to the caller, to be freed with the COM allocator.
    CoTaskMemFree(name);
    EXPECT_EQ(s.stream->DescribeStream(1, &name, &language), E_INVALIDARG);
    EXPECT_EQ(s.stream->DescribeStreamSource(0, &name, &language), E_FAIL);
    EXPECT_EQ(s.stream->ReloadFromFile(), E_FAIL);
    CLSID id = {};
    EXPECT_EQ(s.stream->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_DvdSubtitleStream));
    ISubtitleStreamInfo* info = nullptr;
    ASSERT_EQ(s.stream->QueryInterface(IID_ISubtitleStreamInfo, reinterpret_cast<void**>(&info)), S_OK);
    // The reference from QueryInterface must be returned before the fixture ends, or the stream
    // would outlive its lock.
    info->Release();
}

} // namespace
} // namespace sl
