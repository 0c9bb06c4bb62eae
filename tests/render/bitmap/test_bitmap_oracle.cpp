// The bitmap decoders against an outside decoder: the fixtures written by
// make_bitmap_fixtures.exe (PGS, DVB, DVD), decoded with Debian's ffmpeg and
// overlaid onto a grey frame by tests/fixtures/bitmap/record_ffmpeg.sh,
// which recorded per checked time whether something shows, its bounding
// box and colour samples (oracle_expected.txt). Here our providers draw the
// same times, composited onto the same grey.
//
// Times are checked on ffmpeg's 25 fps frame grid (one frame before and at
// each start and end); ffmpeg's overlay shows a stream's first cue one frame
// late, so there the next frame is the reference. Positions: the bounding
// box within 1 pixel. Colours: within kColourTolerance per channel (ffmpeg's
// fixed-point limited-range conversion rounds differently; recorded worst:
// 1 level for PGS, exact for DVB and DVD), each sample within 1 pixel.
#include "render/bitmap/bitmap_subtitle_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/bitmap/fake_media_sample.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace sl {
namespace {

constexpr int64_t kMs = 10000;
constexpr int64_t kFrameMs = 40; // the 25 fps grid of the recording
constexpr int kColourTolerance = 2;
constexpr uint32_t kGrey = 0x80;

struct Sample {
    int x, y, r, g, b;
};

struct ExpectedFrame {
    std::string format;
    int64_t timeMs = 0;
    bool visible = false;
    RECT box = {};
    std::vector<Sample> samples;
};

std::wstring FixturePath(const wchar_t* relative) { return std::wstring(SL_TEST_FIXTURES_DIR) + L"\\" + relative; }

std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    const std::string bytes = sltest::ReadFileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<ExpectedFrame> ReadExpected()
{
    std::vector<ExpectedFrame> frames;
    const std::vector<uint8_t> bytes = ReadAll(FixturePath(L"bitmap\\oracle_expected.txt"));
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        ExpectedFrame frame;
        int visible = 0;
        in >> frame.format >> frame.timeMs >> visible;
        frame.visible = visible == 1;
        if (frame.visible) {
            in >> frame.box.left >> frame.box.top >> frame.box.right >> frame.box.bottom;
            Sample s;
            while (in >> s.x >> s.y >> s.r >> s.g >> s.b)
                frame.samples.push_back(s);
        }
        frames.push_back(frame);
    }
    return frames;
}

// Our picture over the grey frame: colour + grey x inverted alpha.
uint32_t OverGrey(uint32_t pixel, int shift)
{
    const uint32_t inverse = pixel >> 24;
    return ((pixel >> shift) & 0xFF) + (kGrey * inverse + 127) / 255;
}

void Compare(const ExpectedFrame& expected, const test::CTestPicture& picture)
{
    SCOPED_TRACE(expected.format + " at " + std::to_string(expected.timeMs) + " ms");
    RECT box = {picture.buffer.width, picture.buffer.height, -1, -1};
    for (int32_t y = 0; y < picture.buffer.height; ++y) {
        for (int32_t x = 0; x < picture.buffer.width; ++x) {
            const uint32_t p = picture.At(x, y);
            bool differs = false;
            for (int shift : {16, 8, 0})
                differs |= std::abs(static_cast<int>(OverGrey(p, shift)) - static_cast<int>(kGrey)) > 4;
            if (differs) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    const bool visible = box.right >= 0;
    ASSERT_EQ(visible, expected.visible);
    if (!visible)
        return;
    EXPECT_NEAR(box.left, expected.box.left, 1);
    EXPECT_NEAR(box.top, expected.box.top, 1);
    EXPECT_NEAR(box.right, expected.box.right, 1);
    EXPECT_NEAR(box.bottom, expected.box.bottom, 1);
    // Each sample may match within 1 pixel, as positions may: the DVD
    // scaler's four half-step samples soften edges by half a pixel.
    int worst = 0;
    for (const Sample& s : expected.samples) {
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = s.x + dx, y = s.y + dy;
                if (x < 0 || y < 0 || x >= picture.buffer.width || y >= picture.buffer.height)
                    continue;
                const uint32_t p = picture.At(x, y);
                const int channels[3][2] = {{s.r, 16}, {s.g, 8}, {s.b, 0}};
                int difference = 0;
                for (const auto& [value, shift] : channels)
                    difference = std::max(difference, std::abs(static_cast<int>(OverGrey(p, shift)) - value));
                best = std::min(best, difference);
            }
        }
        EXPECT_LE(best, kColourTolerance) << "sample at " << s.x << "," << s.y;
        worst = std::max(worst, best);
    }
    EXPECT_LE(worst, kColourTolerance);
}

struct OwnerLock {
    OwnerLock() { InitializeCriticalSection(&section); }
    ~OwnerLock() { DeleteCriticalSection(&section); }
    CRITICAL_SECTION section;
};

// Whether the provider draws anything at timeMs (a fresh picture).
std::unique_ptr<test::CTestPicture> DrawnAt(ISubtitleProvider& provider, int64_t timeMs, int32_t width,
                                            int32_t height)
{
    auto picture = std::make_unique<test::CTestPicture>(width, height);
    if (provider.DrawFrame(&picture->buffer, timeMs * kMs, 25.0, nullptr) != S_OK || picture->PaintedCount() == 0)
        return nullptr;
    return picture;
}

void DrawAndCompare(ISubtitleProvider& provider, const std::vector<ExpectedFrame>& frames, const char* format,
                    int32_t width, int32_t height)
{
    std::vector<const ExpectedFrame*> own;
    for (const ExpectedFrame& expected : frames) {
        if (expected.format == format)
            own.push_back(&expected);
    }
    ASSERT_FALSE(own.empty()) << "no expected frames for " << format;
    bool seenVisible = false;
    for (size_t i = 0; i < own.size(); ++i) {
        const ExpectedFrame* expected = own[i];
        // ffmpeg's overlay shows the first cue of a stream one frame after
        // its start: there the next frame is the reference.
        const bool firstStart = !seenVisible && !expected->visible && i + 1 < own.size() && own[i + 1]->visible &&
                                own[i + 1]->timeMs - expected->timeMs == kFrameMs;
        const bool ours = DrawnAt(provider, expected->timeMs, width, height) != nullptr;
        if (firstStart && ours)
            expected = own[i + 1];
        seenVisible |= expected->visible;
        test::CTestPicture picture(width, height);
        provider.DrawFrame(&picture.buffer, own[i]->timeMs * kMs, 25.0, nullptr);
        Compare(*expected, picture);
    }
}

TEST(BitmapOracle, PgsMatchesFfmpeg)
{
    const std::vector<uint8_t> sup = ReadAll(FixturePath(L"bitmap\\cues.sup"));
    ASSERT_FALSE(sup.empty());
    OwnerLock owner;
    auto* stream = new CBitmapSubtitleStream(&owner.section, BitmapDecoderHdmv, 0, L"");
    stream->AddRef();
    // Each "PG" header (magic, PTS, DTS) precedes one segment; a display set
    // is the run of segments with one PTS, fed as one sample.
    std::vector<uint8_t> sample;
    uint32_t samplePts = 0;
    auto flush = [&] {
        if (sample.empty())
            return;
        test::CFakeMediaSample media(sample, int64_t(samplePts) * 1000 / 9, -1);
        EXPECT_TRUE(SUCCEEDED(stream->DeliverSample(&media)));
        sample.clear();
    };
    for (size_t at = 0; at + 13 <= sup.size();) {
        const uint32_t pts = uint32_t(sup[at + 2]) << 24 | sup[at + 3] << 16 | sup[at + 4] << 8 | sup[at + 5];
        const size_t length = 3 + (sup[at + 11] << 8 | sup[at + 12]);
        if (pts != samplePts)
            flush();
        samplePts = pts;
        sample.insert(sample.end(), sup.begin() + static_cast<ptrdiff_t>(at + 10),
                      sup.begin() + static_cast<ptrdiff_t>(std::min(sup.size(), at + 10 + length)));
        at += 10 + length;
    }
    flush();
    DrawAndCompare(*stream, ReadExpected(), "pgs", 1920, 1080);
    stream->Release();
}

TEST(BitmapOracle, DvbMatchesFfmpeg)
{
    const std::vector<uint8_t> pes = ReadAll(FixturePath(L"bitmap\\cues_dvb.pes"));
    ASSERT_FALSE(pes.empty());
    OwnerLock owner;
    auto* stream = new CBitmapSubtitleStream(&owner.section, BitmapDecoderDvb, 0, L"");
    stream->AddRef();
    for (size_t at = 0; at + 6 <= pes.size();) {
        const size_t length = 6 + (pes[at + 4] << 8 | pes[at + 5]);
        test::CFakeMediaSample media({pes.begin() + static_cast<ptrdiff_t>(at),
                                      pes.begin() + static_cast<ptrdiff_t>(std::min(pes.size(), at + length))});
        EXPECT_EQ(stream->DeliverSample(&media), S_OK);
        at += length;
    }
    DrawAndCompare(*stream, ReadExpected(), "dvb", 720, 576);
    stream->Release();
}

TEST(BitmapOracle, DvdMatchesFfmpeg)
{
    OwnerLock owner;
    auto* file = new CDvdSubtitleFile(&owner.section);
    file->AddRef();
    ASSERT_TRUE(file->Open(FixturePath(L"dvd\\cues.idx")));
    DrawAndCompare(*file, ReadExpected(), "dvd", 720, 576);
    file->Release();
}

} // namespace
} // namespace sl
