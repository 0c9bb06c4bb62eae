// The CSRI functions as a host reaches them: the built DLL loaded with
// LoadLibrary and its exports found by name.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/csri_api.h"
#include "pictures/yuv_tables.h"
#include "tests/support/test_paths.h"

namespace {

// Owns the loaded module and one pointer for each export the tests call. The pointers lead into
// the DLL's code, so they are usable only while this object lives, and every instance opened
// through them has to be closed before it is destroyed.
struct Csri {
    HMODULE dll = nullptr;
    csri_renderer_default_fn rendererDefault = nullptr;
    csri_renderer_info_fn rendererInfo = nullptr;
    csri_renderer_byname_fn rendererByName = nullptr;
    csri_open_file_fn openFile = nullptr;
    csri_open_mem_fn openMem = nullptr;
    csri_close_fn close = nullptr;
    csri_request_fmt_fn requestFormat = nullptr;
    csri_render_fn render = nullptr;

    // Looks up one export and stores it in the typed pointer. The result goes out through a
    // reference because the fatal ASSERT macros need a function returning void. A failure leaves
    // only this call, so the constructor carries on and each missing export is reported by name.
    template <class T>
    void Bind(const char* name, T& out)
    {
        // The step through void* keeps compilers from warning about a cast between unrelated
        // function pointer types.
        out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
        ASSERT_NE(out, nullptr) << name;
    }

    Csri()
    {
        dll = LoadLibraryW(SL_TEST_DLL_PATH);
        EXPECT_NE(dll, nullptr);
        // ASSERT macros cannot be used in a constructor, so the failure is recorded with EXPECT
        // and the early return is written out. All the function pointers then stay null.
        if (!dll)
            return;
        Bind("csri_renderer_default", rendererDefault);
        Bind("csri_renderer_info", rendererInfo);
        Bind("csri_renderer_byname", rendererByName);
        Bind("csri_open_file", openFile);
        Bind("csri_open_mem", openMem);
        Bind("csri_close", close);
        Bind("csri_request_fmt", requestFormat);
        Bind("csri_render", render);
    }
    ~Csri()
    {
        if (dll)
            FreeLibrary(dll);
    }
};

std::string Utf8Path(const std::wstring& path)
{
    // The length -1 makes the count include the terminating null. For L"a.ass" n is 6, so the
    // string is sized to 5 characters, and the second call writes its sixth byte, a null, over the
    // string's own terminator.
    int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string FixtureScript(const wchar_t* name = L"csri/one_cue.ass")
{
    return sltest::ReadFileBytes(sltest::FixturePath(name));
}

// A host frame in one layout, with padding after every row and guard bytes
// around every plane; the padding and the guards must never change.
class CGuardedFrame {
public:
    static constexpr size_t kGuard = 64;
    static constexpr size_t kRowPadding = 12;

    // Row sizes round odd widths up to whole chroma pairs. At 321x181 a row takes 1284 bytes in
    // BGR_, 963 in BGR and 644 in YUY2, while YV12 has 321-byte luma rows and two chroma planes of
    // 161x91. The fill 0x80 is neutral as chroma, and in YUY2 the same byte also serves as
    // mid-grey luma. A code not listed here gives a frame with no planes.
    CGuardedFrame(uint32_t code, int width, int height) : m_code(code), m_width(width), m_height(height)
    {
        switch (code) {
        case CSRI_F_BGR_: AddPlane(size_t(width) * 4, height, 0x40); break;
        case CSRI_F_BGR: AddPlane(size_t(width) * 3, height, 0x40); break;
        case CSRI_F_YUY2: AddPlane(size_t((width + 1) / 2) * 4, height, 0x80); break;
        case CSRI_F_YV12:
            AddPlane(size_t(width), height, 0x50);
            AddPlane(size_t((width + 1) / 2), (height + 1) / 2, 0x80);
            AddPlane(size_t((width + 1) / 2), (height + 1) / 2, 0x80);
            break;
        }
        // Taken once all planes are filled, this copy is what every later comparison is made
        // against.
        m_pristine = m_planes;
    }

    // The plane pointers skip the leading guard and point straight into this object's buffers, so
    // the result must not outlive the object. Planes the layout does not use stay null with a zero
    // stride. FillGrey writes in place, so a frame fetched before it still points at the right
    // bytes.
    csri_frame Frame()
    {
        csri_frame frame = {};
        frame.pixfmt = m_code;
        for (size_t i = 0; i < m_planes.size(); ++i) {
            frame.planes[i] = m_planes[i].bytes.data() + kGuard;
            frame.strides[i] = ptrdiff_t(m_planes[i].stride);
        }
        return frame;
    }

    // Bytes inside the picture rows that differ from the fill.
    size_t ChangedPixelBytes() const
    {
        size_t changed = 0;
        for (size_t p = 0; p < m_planes.size(); ++p)
            for (int y = 0; y < m_planes[p].rows; ++y)
                for (size_t x = 0; x < m_planes[p].rowBytes; ++x) {
                    // Rows are stride bytes apart, not rowBytes. In a 640-wide BGR_ frame the
                    // stride is 2560 + 12 = 2572, so row 1 starts at 64 + 2572 = 2636.
                    size_t at = kGuard + y * m_planes[p].stride + x;
                    changed += m_planes[p].bytes[at] != m_pristine[p].bytes[at];
                }
        return changed;
    }

    // True when every byte outside the picture rows is as it was filled.
    bool GuardsIntact() const
    {
        for (size_t p = 0; p < m_planes.size(); ++p) {
            const Plane& now = m_planes[p];
            for (size_t at = 0; at < now.bytes.size(); ++at) {
                // A byte is in the picture if it lies between the two guards and its offset within
                // the row is below rowBytes. In a 640-wide luma plane with stride 652, index 704
                // is offset 640, the first padding byte, and so counts as outside. Testing at >=
                // kGuard first keeps the unsigned subtraction from wrapping.
                bool inside = at >= kGuard && at < kGuard + now.stride * now.rows &&
                              (at - kGuard) % now.stride < now.rowBytes;
                if (!inside && now.bytes[at] != m_pristine[p].bytes[at])
                    return false;
            }
        }
        return true;
    }

    bool Unchanged() const { return ChangedPixelBytes() == 0 && GuardsIntact(); }

    // Refills the picture rows with one grey in the frame's layout: the same
    // byte in B, G and R, or its studio-range luma with neutral chroma.
    void FillGrey(uint8_t grey)
    {
        const uint8_t luma = LumaOf(grey, grey, grey);
        for (size_t p = 0; p < m_planes.size(); ++p) {
            for (int y = 0; y < m_planes[p].rows; ++y) {
                uint8_t* row = m_planes[p].bytes.data() + kGuard + y * m_planes[p].stride;
                for (size_t x = 0; x < m_planes[p].rowBytes; ++x) {
                    if (m_code == CSRI_F_BGR_ || m_code == CSRI_F_BGR)
                        row[x] = grey;
                    else if (m_code == CSRI_F_YUY2)
                        row[x] = x % 2 == 0 ? luma : 0x80;
                    else
                        row[x] = p == 0 ? luma : 0x80;
                }
            }
        }
        // The grey becomes the new baseline, so it is not counted as drawing. Call this before
        // rendering: afterwards it would also take any damage to the guards into the baseline and
        // hide it.
        m_pristine = m_planes;
    }

    const uint8_t* Row(size_t plane, int y) const
    {
        // Neither the plane nor the row is range-checked; y counts from the top of that plane, so
        // YV12 chroma rows run to half the picture height.
        return m_planes[plane].bytes.data() + kGuard + size_t(y) * m_planes[plane].stride;
    }

    // Studio-range luma of a full-range colour, through the pictures' own
    // colour tables and their rounding (16.5 in 16.16).
    static uint8_t LumaOf(int r, int g, int b)
    {
        const sl::YuvColorTables& tables = sl::BuildColorTables();
        // The channels index the tables directly and must be 0 to 255. In the constant, 0x100000
        // is the studio black offset of 16 and 0x8000 is the half that turns the shift's
        // truncation into rounding; a table sum of 0 gives 16.
        return uint8_t((tables.lumaFromR[r] + tables.lumaFromG[g] + tables.lumaFromB[b] + 0x108000) >> 16);
    }

private:
    // One plane in memory: a guard, then rows of stride bytes each, then another guard. rowBytes
    // is the picture part of a row, without its padding.
    struct Plane {
        std::vector<uint8_t> bytes;
        size_t rowBytes;
        size_t stride;
        int rows;
    };

    void AddPlane(size_t rowBytes, int rows, uint8_t fill)
    {
        Plane plane;
        plane.rowBytes = rowBytes;
        plane.stride = rowBytes + kRowPadding;
        plane.rows = rows;
        // The whole buffer gets the guard value first and the picture rows are then painted over
        // it, which leaves 0xA5 in both guards and in each row's padding. A 640x360 BGR_ plane
        // takes 128 + 2572 * 360 = 926048 bytes.
        plane.bytes.assign(kGuard * 2 + plane.stride * rows, 0xA5);
        for (int y = 0; y < rows; ++y)
            std::memset(plane.bytes.data() + kGuard + y * plane.stride, fill, rowBytes);
        m_planes.push_back(std::move(plane));
    }

    uint32_t m_code;
    int m_width, m_height;
    std::vector<Plane> m_planes;
    std::vector<Plane> m_pristine;
};

// GoogleTest builds a new fixture object for each test, so every test does its own load and
// release of the DLL.
class CsriTest : public testing::Test {
protected:
    Csri csri;

    // The script text is gone when this returns, so the tests depend on the instance not needing
    // the buffer after the open call. The caller checks the result for null and closes it.
    csri_inst* OpenFixture()
    {
        std::string script = FixtureScript();
        return csri.openMem(csri.rendererDefault(), script.data(), script.size(), nullptr);
    }
};

// Lookup by name is expected to hand back the same renderer pointer as the default query. A null
// specific matches any, a different one matches nothing, and the name is compared
// case-sensitively.
TEST_F(CsriTest, RendererQueries)
{
    csri_rend* renderer = csri.rendererDefault();
    ASSERT_NE(renderer, nullptr);
    csri_info* info = csri.rendererInfo(renderer);
    ASSERT_NE(info, nullptr);
    for (const char* text : {info->name, info->specific, info->longname, info->author, info->copyright})
        EXPECT_TRUE(text && *text);
    // The upper-case copy differs from the real name only if that name has a lower-case letter,
    // which the case check below relies on.
    std::string upper = info->name;
    for (char& c : upper)
        c = char(toupper(c));
    EXPECT_EQ(csri.rendererByName(info->name, nullptr), renderer);
    EXPECT_EQ(csri.rendererByName(info->name, info->specific), renderer);
    EXPECT_EQ(csri.rendererByName(info->name, "other"), nullptr);
    EXPECT_EQ(csri.rendererByName(upper.c_str(), nullptr), nullptr);
    EXPECT_EQ(csri.rendererByName(nullptr, nullptr), nullptr);
}

TEST_F(CsriTest, OpenRefusesNothingToLoad)
{
    csri_rend* renderer = csri.rendererDefault();
    EXPECT_EQ(csri.openFile(renderer, nullptr, nullptr), nullptr);
    EXPECT_EQ(csri.openFile(renderer, "Z:\\no\\such\\file.ass", nullptr), nullptr);
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this path cannot be converted.
    EXPECT_EQ(csri.openFile(renderer, "\xFF\xFE broken utf-8", nullptr), nullptr);
    EXPECT_EQ(csri.openMem(renderer, nullptr, 10, nullptr), nullptr);
    const char garbage[] = "\x01\x02 not a subtitle file at all \x03";
    EXPECT_EQ(csri.openMem(renderer, garbage, sizeof garbage, nullptr), nullptr);
    // Closing null has to be harmless; there is no result to check, so the test passes here by not
    // crashing.
    csri.close(nullptr);
}

TEST_F(CsriTest, RequestFormatTable)
{
    csri_inst* instance = OpenFixture();
    ASSERT_NE(instance, nullptr);
    // The rows run in order on one instance. YV12 must stay the last row expected to succeed,
    // because the render after the loop draws into a YV12 frame and depends on that format still
    // being set.
    struct Case {
        uint32_t code;
        unsigned width, height;
        int expected;
    } cases[] = {
        {CSRI_F_BGR_, 640, 360, 0},  {CSRI_F_BGR, 640, 360, 0}, {CSRI_F_YUY2, 640, 360, 0},
        {CSRI_F_YV12, 640, 360, 0},  {CSRI_F_BGR_, 0, 360, -1}, {CSRI_F_BGR_, 640, 0, -1},
        {0, 640, 360, -1},           {0x101, 640, 360, -1},     {0x2011, 640, 360, -1},
        {CSRI_F_BGR_, 100000, 10, -1},
    };
    for (const Case& c : cases) {
        csri_fmt format = {c.code, c.width, c.height};
        EXPECT_EQ(csri.requestFormat(instance, &format), c.expected)
            << std::hex << c.code << " " << std::dec << c.width << "x" << c.height;
    }
    EXPECT_EQ(csri.requestFormat(nullptr, nullptr), -1);
    EXPECT_EQ(csri.requestFormat(instance, nullptr), -1);

    // The refusals above left the last accepted format (YV12) in force.
    CGuardedFrame yv12(CSRI_F_YV12, 640, 360);
    csri_frame frame = yv12.Frame();
    csri.render(instance, &frame, 2.0);
    EXPECT_GT(yv12.ChangedPixelBytes(), 0u);
    EXPECT_TRUE(yv12.GuardsIntact());
    csri.close(instance);
}

// The cue shows from 1.5 seconds, inclusive, to 3.0, exclusive. The time 1.4999999 would become
// 1.500 if rounded to milliseconds, so it catches a start that comes early through rounding. The
// 321x181 size leaves the last column and row with only part of a chroma block.
TEST_F(CsriTest, DrawsOnlyWhileTheCueShowsInEveryLayoutAndOddSize)
{
    std::string script = FixtureScript();
    for (uint32_t code : {CSRI_F_BGR_, CSRI_F_BGR, CSRI_F_YUY2, CSRI_F_YV12}) {
        for (auto size : {std::pair{640, 360}, std::pair{321, 181}}) {
            SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " " << size.first
                                            << "x" << size.second);
            csri_inst* instance = csri.openMem(csri.rendererDefault(), script.data(), script.size(), nullptr);
            ASSERT_NE(instance, nullptr);
            csri_fmt format = {code, unsigned(size.first), unsigned(size.second)};
            ASSERT_EQ(csri.requestFormat(instance, &format), 0);
            for (double t : {0.0, 1.4999999, 3.0, 10.0}) {
                // A new frame for each time keeps what one render drew from being counted in the
                // next.
                CGuardedFrame outside(code, size.first, size.second);
                csri_frame frame = outside.Frame();
                csri.render(instance, &frame, t);
                EXPECT_TRUE(outside.Unchanged()) << "at " << t;
            }
            for (double t : {1.5, 2.25, 2.999}) {
                CGuardedFrame inside(code, size.first, size.second);
                csri_frame frame = inside.Frame();
                csri.render(instance, &frame, t);
                EXPECT_GT(inside.ChangedPixelBytes(), 0u) << "at " << t;
                EXPECT_TRUE(inside.GuardsIntact()) << "at " << t;
            }
            csri.close(instance);
        }
    }
}

// The other layouts against the 32-bit render of the same frame over the
// same grey: every pixel's colour (24-bit), luma and chroma (YUY2, YV12)
// as the reference gives it, so text drawn in the wrong place or colour,
// or chroma planes swapped, fails. The tolerance covers the two ways of
// compositing (straight onto the frame, or into a picture that is then
// blended) rounding differently.
TEST_F(CsriTest, OtherLayoutsMatchThe32BitRender)
{
    constexpr int kWidth = 640, kHeight = 360;
    constexpr uint8_t kGrey = 0x40;
    constexpr int kRgbTolerance = 2, kLumaTolerance = 2, kChromaTolerance = 3;
    // A yellow fill and a blue border: colours whose chroma is far from
    // neutral and differs between U and V.
    std::string script = FixtureScript(L"csri/coloured_cue.ass");
    // Each call opens its own instance, so no format or cached picture carries over between
    // layouts. A failed ASSERT leaves only this lambda; the target then keeps its plain grey and
    // the comparisons that follow fail.
    auto render = [&](CGuardedFrame& target, uint32_t code) {
        csri_inst* instance = csri.openMem(csri.rendererDefault(), script.data(), script.size(), nullptr);
        ASSERT_NE(instance, nullptr);
        csri_fmt format = {code, unsigned(kWidth), unsigned(kHeight)};
        ASSERT_EQ(csri.requestFormat(instance, &format), 0);
        csri_frame frame = target.Frame();
        csri.render(instance, &frame, 2.0);
        csri.close(instance);
        EXPECT_TRUE(target.GuardsIntact());
    };
    CGuardedFrame reference(CSRI_F_BGR_, kWidth, kHeight);
    reference.FillGrey(kGrey);
    render(reference, CSRI_F_BGR_);
    // The reference holds the yellow fill and the blue border of the cue.
    int yellow = 0, blue = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = reference.Row(0, y) + x * 4; // B, G, R
            // Each condition adds 0 or 1. The thresholds accept only pixels that are nearly full
            // yellow, which leaves out blended edges.
            yellow += p[0] < 0x10 && p[1] > 0xF0 && p[2] > 0xF0;
            // The background grey also has 0x40 in green, so it is the blue and red limits that
            // separate the border from it.
            blue += p[0] > 0xF0 && p[1] == 0x40 && p[2] < 0x10;
        }
    }
    // Without a minimum of each colour, a reference with nothing drawn would match other layouts
    // that also drew nothing.
    ASSERT_GT(yellow, 100);
    ASSERT_GT(blue, 100);
    auto refPixel = [&](int x, int y) { return reference.Row(0, y) + x * 4; };
    // Full-range BT.601 chroma of the mean of the reference pixels in a block.
    auto refChroma = [&](int x0, int y0, int w, int h, double& u, double& v) {
        double r = 0, g = 0, b = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                b += refPixel(x, y)[0];
                g += refPixel(x, y)[1];
                r += refPixel(x, y)[2];
            }
        }
        // Averaging over the block area lets one helper serve both the 2x1 blocks of YUY2 and the
        // 2x2 blocks of YV12.
        const double n = double(w) * h;
        r /= n, g /= n, b /= n;
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        // The factors 0.564 and 0.713 bring the colour differences to a span of 255, and 224 / 255
        // narrows that to the studio chroma range around 128. Pure blue (0, 0, 255) has luma 29.07
        // and gives u of about 239.9 and v of about 109.8; any grey gives 128 for both.
        u = 128 + (b - luma) * 0.564 * 224 / 255;
        v = 128 + (r - luma) * 0.713 * 224 / 255;
    };

    {
        SCOPED_TRACE("24-bit");
        CGuardedFrame frame(CSRI_F_BGR, kWidth, kHeight);
        frame.FillGrey(kGrey);
        render(frame, CSRI_F_BGR);
        // Mismatches are counted and checked once, so a bad render gives one failure instead of up
        // to 691200 messages.
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += std::abs(frame.Row(0, y)[x * 3 + c] - refPixel(x, y)[c]) > kRgbTolerance;
        EXPECT_EQ(wrong, 0);
    }
    for (uint32_t code : {CSRI_F_YUY2, CSRI_F_YV12}) {
        SCOPED_TRACE(code == CSRI_F_YUY2 ? "YUY2" : "YV12");
        CGuardedFrame frame(code, kWidth, kHeight);
        frame.FillGrey(kGrey);
        render(frame, code);
        int wrongLuma = 0, wrongChroma = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = refPixel(x, y);
                const int expected = CGuardedFrame::LumaOf(p[2], p[1], p[0]);
                // Luma is every second byte in YUY2 and every byte in the first plane of YV12.
                const int actual = code == CSRI_F_YUY2 ? frame.Row(0, y)[x * 2] : frame.Row(0, y)[x];
                wrongLuma += std::abs(actual - expected) > kLumaTolerance;
            }
        }
        // YUY2 shares chroma between two pixels of one row, YV12 between two pixels on each of two
        // rows. Both frame dimensions are even, so no block reads past the reference.
        const int blockHeight = code == CSRI_F_YUY2 ? 1 : 2;
        for (int y = 0; y < kHeight; y += blockHeight) {
            for (int x = 0; x < kWidth; x += 2) {
                double u = 0, v = 0;
                refChroma(x, y, 2, blockHeight, u, v);
                int actualU, actualV;
                if (code == CSRI_F_YUY2) {
                    // x is even here, so x * 2 is the start of a four-byte group. For x = 2 the
                    // group is bytes 4 to 7, with U at 5 and V at 7.
                    actualU = frame.Row(0, y)[x * 2 + 1];
                    actualV = frame.Row(0, y)[x * 2 + 3];
                } else {
                    // YV12: the V plane comes before the U plane.
                    actualV = frame.Row(1, y / 2)[x / 2];
                    actualU = frame.Row(2, y / 2)[x / 2];
                }
                wrongChroma += std::abs(actualU - u) > kChromaTolerance || std::abs(actualV - v) > kChromaTolerance;
            }
        }
        EXPECT_EQ(wrongLuma, 0);
        EXPECT_EQ(wrongChroma, 0);
    }
}

TEST_F(CsriTest, OpenFileAndOpenMemDrawTheSame)
{
    // The temporary UTF-8 string lives until the end of this statement, long enough for the call.
    csri_inst* fromFile =
        csri.openFile(csri.rendererDefault(), Utf8Path(sltest::FixturePath(L"csri/one_cue.ass")).c_str(), nullptr);
    csri_inst* fromMemory = OpenFixture();
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromMemory, nullptr);
    csri_fmt format = {CSRI_F_BGR_, 640, 360};
    ASSERT_EQ(csri.requestFormat(fromFile, &format), 0);
    ASSERT_EQ(csri.requestFormat(fromMemory, &format), 0);
    // b is copied from a, so both renders start over identical backgrounds and any difference
    // comes from the drawing.
    std::vector<uint8_t> a(640 * 360 * 4, 0x30), b(a);
    csri_frame frameA = {CSRI_F_BGR_, {a.data()}, {640 * 4}};
    csri_frame frameB = {CSRI_F_BGR_, {b.data()}, {640 * 4}};
    csri.render(fromFile, &frameA, 2.0);
    csri.render(fromMemory, &frameB, 2.0);
    // Shows that something was drawn; two untouched buffers would also be equal.
    EXPECT_NE(a, std::vector<uint8_t>(a.size(), 0x30));
    EXPECT_EQ(a, b);
    csri.close(fromFile);
    csri.close(fromMemory);
}

TEST_F(CsriTest, SameTimeSamePlaceAndANewSizeMovesTheText)
{
    csri_inst* instance = OpenFixture();
    ASSERT_NE(instance, nullptr);
    csri_fmt format = {CSRI_F_BGR_, 640, 360};
    ASSERT_EQ(csri.requestFormat(instance, &format), 0);
    // Draws on the shared instance over black with no row padding. The size passed in has to match
    // the format last accepted, since this does not request one itself.
    auto renderAt = [&](int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        csri_frame frame = {CSRI_F_BGR_, {pixels.data()}, {ptrdiff_t(width) * 4}};
        csri.render(instance, &frame, 2.0);
        return pixels;
    };
    std::vector<uint8_t> first = renderAt(640, 360);
    // A second render at the same time must match byte for byte, so whatever the instance keeps
    // from the first may not change the result.
    EXPECT_EQ(renderAt(640, 360), first);

    // The size changes on the instance that has already rendered, so a layout kept from 640x360
    // would leave the text too high and fail the check below.
    format = {CSRI_F_BGR_, 1280, 720};
    ASSERT_EQ(csri.requestFormat(instance, &format), 0);
    std::vector<uint8_t> large = renderAt(1280, 720);
    // The text now sits near the bottom of the larger frame: the lowest
    // drawn row lies below the whole of the smaller frame's height.
    int lowest = -1;
    // The buffer began as zeros, so any nonzero byte marks a drawn row. Rows are visited from the
    // top down, so the last one stored is the lowest.
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280 * 4; ++x)
            if (large[size_t(y) * 1280 * 4 + x])
                lowest = y;
    EXPECT_GT(lowest, 360);
    csri.close(instance);
}

// One frame serves for all the calls: none of them may draw, so any change stays visible to the
// checks that follow.
TEST_F(CsriTest, BadCallsDrawNothing)
{
    csri_inst* instance = OpenFixture();
    ASSERT_NE(instance, nullptr);
    CGuardedFrame frame32(CSRI_F_BGR_, 640, 360);
    csri_frame frame = frame32.Frame();
    csri.render(instance, &frame, 2.0); // no format accepted yet
    EXPECT_TRUE(frame32.Unchanged());
    csri_fmt format = {CSRI_F_BGR_, 640, 360};
    ASSERT_EQ(csri.requestFormat(instance, &format), 0);
    // NaN and the infinities are not usable times, and 1e300 is finite but far beyond any integer
    // time type. The format is already accepted here, so only the time can be what stops the
    // drawing.
    for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        csri.render(instance, &frame, t);
        EXPECT_TRUE(frame32.Unchanged()) << t;
    }
    csri.render(instance, nullptr, 2.0);
    csri.render(nullptr, &frame, 2.0);
    // The layout matches the accepted format but there is no memory behind it, so the render has
    // to return without writing. The check after it also covers the call with a null instance,
    // which was given the real frame.
    csri_frame empty = {CSRI_F_BGR_, {nullptr}, {0}};
    csri.render(instance, &empty, 2.0);
    EXPECT_TRUE(frame32.Unchanged());
    csri.close(instance);
}

} // namespace
