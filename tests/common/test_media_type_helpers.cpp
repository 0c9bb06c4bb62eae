/*
 * Checks how the media type helpers read sizes, aspect ratios and frame times out of DirectShow
 * format blocks, and how colour masks are appended to them. Builder functions lay out format
 * blocks byte by byte, and the reading tests then wrap them in memory that faults on an overread,
 * so a bounds error crashes instead of passing unnoticed. The mask test works on task memory
 * instead, because the helper under test may resize the block. Tables of cases drive most tests,
 * with expected values worked out by hand.
 */
#include "common/media_type_helpers.h"

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// A media type whose format block is a copy of bytes placed so that it ends
// where an inaccessible page begins: reading one byte past cbFormat faults.
class CGuardedMediaType {
public:
    // The span is the size rounded up to whole pages plus one page, and the guard page follows it.
    // With 4096-byte pages and 88 bytes, span is 8192 and the block starts at 8104, ending exactly
    // at the guard. A size of 0 gives a non-null pointer to the guard page itself, so even a
    // one-byte read faults.
    CGuardedMediaType(const GUID& formatType, const void* format, size_t size, const GUID& subtype = GUID_NULL)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        size_t span = (size + page - 1) / page * page + page;
        m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails when it is given no place for the old protection, so this variable
        // is needed although its value goes unused.
        DWORD old;
        VirtualProtect(m_base + span, page, PAGE_NOACCESS, &old);
        BYTE* block = m_base + span - size;
        if (size)
            memcpy(block, format, size);
        m_type.majortype = MEDIATYPE_Video;
        m_type.subtype = subtype;
        m_type.formattype = formatType;
        m_type.cbFormat = static_cast<ULONG>(size);
        m_type.pbFormat = block;
    }
    ~CGuardedMediaType() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The pointer and the format block it leads to live only as long as this object. The block is
    // part of a VirtualAlloc region, so it must not go to code that frees or reallocates pbFormat
    // as task memory.
    const AM_MEDIA_TYPE* Get() const { return &m_type; }

private:
    BYTE* m_base = nullptr;
    AM_MEDIA_TYPE m_type = {};
};

struct Aspect {
    bool ok;
    int width, height, x, y;
    // Defaulting the comparison keeps the struct an aggregate, so the tables can write expected
    // values as {true, 720, 576, 16, 9}.
    bool operator==(const Aspect&) const = default;
};

// GoogleTest prints a mismatch through this operator; it finds it because it sits in the same
// namespace as Aspect.
std::ostream& operator<<(std::ostream& out, const Aspect& a)
{
    return out << (a.ok ? "ok " : "false ") << a.width << "x" << a.height << " " << a.x << ":" << a.y;
}

// The four numbers start uninitialised. The wave format case expects zeros, so it passes reliably
// only if GetDisplayAspectRatio also writes its outputs when it returns false.
Aspect AspectOf(const AM_MEDIA_TYPE* type)
{
    Aspect a;
    a.ok = GetDisplayAspectRatio(type, &a.width, &a.height, &a.x, &a.y);
    return a;
}

// An MPEG sequence header: start code, 12-bit width, 12-bit height, 4-bit
// aspect code, 4-bit frame-rate code (3: 25 frames/s), then 4 more bytes.
std::vector<uint8_t> SequenceHeader(int width, int height, int aspectCode)
{
    // The two 12-bit sizes share the middle byte. 720x576 is 0x2D0 by 0x240, which packs to 2D 02
    // 40, and aspect code 3 then gives 33.
    return {0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(width >> 4),
            static_cast<uint8_t>(((width & 0xF) << 4) | (height >> 8)), static_cast<uint8_t>(height),
            static_cast<uint8_t>((aspectCode << 4) | 3), 0xFF, 0xFF, 0xE0, 0x18};
}

// declaredLength is stored as given and may disagree with the bytes really appended, which lets a
// test claim a wrong length. The block also serves as a video-info-2 format, since MPEG2VIDEOINFO
// begins with that header.
std::vector<uint8_t> Mpeg2Format(int bmiWidth, int bmiHeight, DWORD aspectX, DWORD aspectY,
                                 const std::vector<uint8_t>& sequence, DWORD declaredLength)
{
    // Sizing by offsetof leaves out the structure's one-element array, so the block ends at the
    // last sequence byte: 132 + 12 = 144. The vector zero-fills the fields that are not set below.
    std::vector<uint8_t> block(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sequence.size());
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block.data());
    info->hdr.AvgTimePerFrame = 400000;
    info->hdr.dwPictAspectRatioX = aspectX;
    info->hdr.dwPictAspectRatioY = aspectY;
    info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->hdr.bmiHeader.biWidth = bmiWidth;
    info->hdr.bmiHeader.biHeight = bmiHeight;
    info->cbSequenceHeader = declaredLength;
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!sequence.empty())
        memcpy(block.data() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), sequence.data(), sequence.size());
    return block;
}

std::vector<uint8_t> Mpeg1Format(int bmiWidth, int bmiHeight, const std::vector<uint8_t>& sequence)
{
    // The sequence bytes begin at offset 96, so a 12-byte header makes a block of 108 bytes.
    // biSize and the frame time stay zero here.
    std::vector<uint8_t> block(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + sequence.size());
    auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(block.data());
    info->hdr.bmiHeader.biWidth = bmiWidth;
    info->hdr.bmiHeader.biHeight = bmiHeight;
    info->cbSequenceHeader = static_cast<DWORD>(sequence.size());
    memcpy(block.data() + offsetof(MPEG1VIDEOINFO, bSequenceHeader), sequence.data(), sequence.size());
    return block;
}

std::vector<uint8_t> VideoInfoFormat(int width, int height, LONG xPels, LONG yPels)
{
    std::vector<uint8_t> block(sizeof(VIDEOINFOHEADER));
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block.data());
    // Frame times count units of 100 ns: 333667 is about 29.97 frames per second, and the 400000
    // in Mpeg2Format is 25.
    info->AvgTimePerFrame = 333667;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biXPelsPerMeter = xPels;
    info->bmiHeader.biYPelsPerMeter = yPels;
    return block;
}

// The cases fix which source wins. A usable sequence header overrides both the bitmap sizes and
// the aspect fields: the first case holds 704x480 and 4:3 yet yields 720x576 and 16:9. Without
// one, the bitmap sizes count, with a negative height made positive. Pixels per metre scale the
// opposite side: 720 x 11 : 576 x 12 = 7920 : 6912 = 55 : 48.
TEST(MediaTypeHelpers, DisplayAspectRatios)
{
    struct Case {
        const char* what;
        GUID formatType;
        std::vector<uint8_t> block;
        // Ratios are expected in lowest terms, so picture aspect fields of 32:18 come out as 16:9.
        Aspect expected;
    } cases[] = {
        {"MPEG-2, sequence header 720x576 code 3", FORMAT_MPEG2Video,
         Mpeg2Format(704, 480, 4, 3, SequenceHeader(720, 576, 3), 12), {true, 720, 576, 16, 9}},
        {"MPEG-2, sequence header code 2", FORMAT_MPEG2Video,
         Mpeg2Format(720, 576, 0, 0, SequenceHeader(720, 576, 2), 12), {true, 720, 576, 4, 3}},
        {"MPEG-2, sequence header code 4", FORMAT_MPEG2Video,
         Mpeg2Format(720, 576, 0, 0, SequenceHeader(720, 576, 4), 12), {true, 720, 576, 221, 100}},
        {"MPEG-2, code 1 is square pels", FORMAT_MPEG2Video,
         Mpeg2Format(720, 576, 0, 0, SequenceHeader(720, 576, 1), 12), {true, 720, 576, 5, 4}},
        {"MPEG-2, aspect fields 0:0 and no sequence header", FORMAT_MPEG2Video,
         Mpeg2Format(720, -576, 0, 0, {}, 0), {true, 720, 576, 5, 4}},
        {"video-info-2 picture aspect fields", FORMAT_VideoInfo2,
         Mpeg2Format(720, 480, 32, 18, {}, 0), {true, 720, 480, 16, 9}},
        {"video-info-2 aspect field beyond int: ignored", FORMAT_VideoInfo2,
         Mpeg2Format(720, 480, 0x80000000u, 9, {}, 0), {true, 720, 480, 3, 2}},
        // 352 / 0.7031 + 0.5 = 501.1 -> 501 : 288 = 167 : 96.
        {"MPEG-1 pel aspect code 3", FORMAT_MPEGVideo, Mpeg1Format(320, 240, SequenceHeader(352, 288, 3)),
         {true, 352, 288, 167, 96}},
        // 720 / 1.0950 + 0.5 = 658.0 -> 658 : 576 = 329 : 288.
        {"MPEG-1 pel aspect code 12", FORMAT_MPEGVideo, Mpeg1Format(320, 240, SequenceHeader(720, 576, 12)),
         {true, 720, 576, 329, 288}},
        {"MPEG-1 code 15 counts as 1", FORMAT_MPEGVideo, Mpeg1Format(320, 240, SequenceHeader(352, 240, 15)),
         {true, 352, 240, 22, 15}},
        {"MPEG-1, a header that is not a sequence header", FORMAT_MPEGVideo,
         Mpeg1Format(320, -240, {0, 0, 1, 0xB5, 0x16, 0x01, 0x20, 0x33}), {true, 320, 240, 4, 3}},
        {"MPEG-1, a zero-size sequence header is not believed", FORMAT_MPEGVideo,
         Mpeg1Format(320, 240, SequenceHeader(0, 0, 3)), {true, 320, 240, 4, 3}},
        {"video-info pixels per metre", FORMAT_VideoInfo, VideoInfoFormat(720, 576, 12, 11),
         {true, 720, 576, 55, 48}},
        // 2e9 pels/m x 1920 does not fit 32 bits; the ratio is still 16:9.
        {"video-info huge pixels per metre", FORMAT_VideoInfo, VideoInfoFormat(1920, 1080, 2000000000, 2000000000),
         {true, 1920, 1080, 16, 9}},
        {"video-info negative pixels per metre are ignored", FORMAT_VideoInfo, VideoInfoFormat(640, 480, -5, 7),
         {true, 640, 480, 4, 3}},
        {"a wave format is no video", FORMAT_WaveFormatEx, VideoInfoFormat(640, 480, 0, 0), {false, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CGuardedMediaType type(c.formatType, c.block.data(), c.block.size());
        EXPECT_EQ(AspectOf(type.Get()), c.expected) << c.what;
    }
}

TEST(MediaTypeHelpers, BitmapHeaderAndFrameTime)
{
    auto vih = VideoInfoFormat(640, 480, 0, 0);
    CGuardedMediaType videoInfo(FORMAT_VideoInfo, vih.data(), vih.size());
    BITMAPINFOHEADER bih;
    ASSERT_TRUE(GetBitmapInfoHeader(videoInfo.Get(), &bih));
    EXPECT_EQ(bih.biWidth, 640);
    EXPECT_EQ(bih.biHeight, 480);
    int64_t frameTime = 0;
    ASSERT_TRUE(GetAvgTimePerFrame(videoInfo.Get(), &frameTime));
    EXPECT_EQ(frameTime, 333667);

    auto mpeg2 = Mpeg2Format(1920, 1080, 16, 9, {}, 0);
    CGuardedMediaType videoInfo2(FORMAT_MPEG2Video, mpeg2.data(), mpeg2.size());
    ASSERT_TRUE(GetBitmapInfoHeader(videoInfo2.Get(), &bih));
    EXPECT_EQ(bih.biWidth, 1920);
    ASSERT_TRUE(GetAvgTimePerFrame(videoInfo2.Get(), &frameTime));
    EXPECT_EQ(frameTime, 400000);

    // These bytes form a complete video-info header, so the format type alone must cause the
    // refusal. bih and frameTime still hold 1920 and 400000 from the calls above, so the zeros
    // expected below show that a failed call clears its output.
    CGuardedMediaType wave(FORMAT_WaveFormatEx, vih.data(), vih.size());
    EXPECT_FALSE(GetBitmapInfoHeader(wave.Get(), &bih));
    EXPECT_EQ(bih.biWidth, 0);
    EXPECT_FALSE(GetAvgTimePerFrame(wave.Get(), &frameTime));
    EXPECT_EQ(frameTime, 0);
    EXPECT_FALSE(GetBitmapInfoHeader(nullptr, &bih));
    EXPECT_FALSE(GetBitmapInfoHeader(videoInfo.Get(), nullptr));
    EXPECT_FALSE(GetAvgTimePerFrame(nullptr, &frameTime));
    int w, h, x, y;
    EXPECT_FALSE(GetDisplayAspectRatio(nullptr, &w, &h, &x, &y));
    EXPECT_FALSE(GetDisplayAspectRatio(videoInfo.Get(), nullptr, &h, &x, &y));
}

// An upstream filter's format block may be shorter than its format type
// says: every length from 0 to complete is read without a byte past its end.
TEST(MediaTypeHelpers, TruncatedFormatBlocksAreNeverOverread)
{
    struct Case {
        GUID formatType;
        std::vector<uint8_t> block;
        // It is 48 + 40 = 88 for the first header version and 72 + 40 = 112 for the second, which
        // has 24 more bytes before its bitmap header.
        size_t bitmapEnd; // where the bitmap header ends
    } cases[] = {
        {FORMAT_VideoInfo, VideoInfoFormat(640, 480, 1, 1), 88},
        {FORMAT_MPEGVideo, Mpeg1Format(320, 240, SequenceHeader(352, 288, 3)), 88},
        {FORMAT_VideoInfo2, Mpeg2Format(720, 480, 16, 9, {}, 0), 112},
        {FORMAT_MPEG2Video, Mpeg2Format(704, 480, 4, 3, SequenceHeader(720, 576, 3), 12), 112},
    };
    for (const auto& c : cases) {
        for (size_t size = 0; size <= c.block.size(); ++size) {
            CGuardedMediaType type(c.formatType, c.block.data(), size);
            BITMAPINFOHEADER bih;
            int64_t frameTime;
            EXPECT_EQ(GetBitmapInfoHeader(type.Get(), &bih), size >= c.bitmapEnd) << size;
            // The average frame time ends at byte 48 in both header versions: two rectangles take
            // 32 bytes, two rates 8 and the time 8. A block of 60 bytes therefore yields a frame
            // time but no bitmap header.
            EXPECT_EQ(GetAvgTimePerFrame(type.Get(), &frameTime), size >= 48) << size;
            // Success depends on the bitmap header alone. A sequence header that is cut off must
            // not make the call fail.
            EXPECT_EQ(AspectOf(type.Get()).ok, size >= c.bitmapEnd) << size;
        }
        // A null block with a length claimed.
        AM_MEDIA_TYPE type = {};
        type.formattype = c.formatType;
        type.cbFormat = static_cast<ULONG>(c.block.size());
        BITMAPINFOHEADER bih;
        EXPECT_FALSE(GetBitmapInfoHeader(&type, &bih));
        EXPECT_FALSE(AspectOf(&type).ok);
    }
}

// A sequence header length that runs past the block is not believed: the
// sizes come from the bitmap header then.
TEST(MediaTypeHelpers, AnOverstatedSequenceHeaderIsIgnored)
{
    // Twelve bytes are really there. 13 is one too many, and 0xFFFFFFFF would wrap to a small
    // number if added to the offset in 32 bits. 7 errs the other way: it stops after the height,
    // before the eighth byte that holds the aspect code.
    for (DWORD declared : {13u, 1000u, 0xFFFFFFFFu, 7u}) {
        auto block = Mpeg2Format(704, 480, 4, 3, SequenceHeader(720, 576, 3), declared);
        CGuardedMediaType type(FORMAT_MPEG2Video, block.data(), block.size());
        EXPECT_EQ(AspectOf(type.Get()), (Aspect{true, 704, 480, 4, 3})) << declared;
    }
}

TEST(MediaTypeHelpers, ColorMasksAreAppendedFromTheTemplates)
{
    struct Case {
        GUID formatType;
        GUID subtype;
        DWORD compression;
        size_t header;
        // A match needs subtype, compression and format type to agree: RGB565 gets masks with
        // BI_BITFIELDS, but not with BI_JPEG or in an MPEG-2 block.
        bool matched;
        DWORD masks[3];
    } cases[] = {
        {FORMAT_VideoInfo, MEDIASUBTYPE_RGB565, BI_BITFIELDS, 88, true, {0xF800, 0x07E0, 0x001F}},
        {FORMAT_VideoInfo, MEDIASUBTYPE_RGB555, BI_RGB, 88, true, {0x7C00, 0x03E0, 0x001F}},
        {FORMAT_VideoInfo2, MEDIASUBTYPE_ARGB32, BI_RGB, 112, true, {0xFF0000, 0xFF00, 0xFF}},
        {FORMAT_VideoInfo2, MEDIASUBTYPE_ARGB4444, BI_BITFIELDS, 112, true, {0x0F00, 0x00F0, 0x000F}},
        {FORMAT_VideoInfo2, MEDIASUBTYPE_A2R10G10B10, BI_RGB, 112, true, {0x3FF00000, 0x000FFC00, 0x3FF}},
        {FORMAT_VideoInfo, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 88, false, {}},
        {FORMAT_VideoInfo, MEDIASUBTYPE_RGB565, BI_JPEG, 88, false, {}},
        {FORMAT_MPEG2Video, MEDIASUBTYPE_RGB565, BI_RGB, 112, false, {}},
    };
    for (const auto& c : cases) {
        // Each case also runs one byte short of a full header, and then even a matching type must
        // stay unchanged.
        for (bool truncated : {false, true}) {
            size_t size = truncated ? c.header - 1 : c.header;
            // The helper may replace the block with a larger one, so it has to come from the COM
            // task allocator.
            auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
            // The varied filler makes it visible if the helper copies a template's header over the
            // caller's own instead of adding just the masks.
            for (size_t i = 0; i < size; ++i)
                block[i] = static_cast<BYTE>(i * 7);
            size_t bmiOffset = c.header == 88 ? 48 : 72;
            if (!truncated)
                memcpy(block + bmiOffset + offsetof(BITMAPINFOHEADER, biCompression), &c.compression, 4);
            // Taken after the compression field is patched in, so the later comparisons cover that
            // field too.
            std::vector<BYTE> before(block, block + size);
            AM_MEDIA_TYPE type = {};
            type.subtype = c.subtype;
            type.formattype = c.formatType;
            type.cbFormat = static_cast<ULONG>(size);
            type.pbFormat = block;
            AddColorMasksFromTemplate(&type);
            if (c.matched && !truncated) {
                // The size is asserted first because the comparisons below read 12 bytes past the
                // old end; a mismatch leaves the test before they run.
                ASSERT_EQ(type.cbFormat, c.header + 12);
                EXPECT_EQ(memcmp(type.pbFormat, before.data(), c.header), 0) << "own header kept";
                EXPECT_EQ(memcmp(type.pbFormat + c.header, c.masks, 12), 0);
            } else {
                ASSERT_EQ(type.cbFormat, size);
                EXPECT_EQ(std::vector<BYTE>(type.pbFormat, type.pbFormat + size), before);
            }
            // Frees through type.pbFormat rather than block, which may be stale once the helper
            // has grown the format.
            CoTaskMemFree(type.pbFormat);
        }
    }
    // A null media type must simply be tolerated; returning without a crash is the whole check.
    AddColorMasksFromTemplate(nullptr);
}

} // namespace
