// Outline capture from a real GDI path: Liberation glyphs drawn into a
// memory DC with TextOutW, taken with TakePath / AppendPath, rasterized and
// compared with GDI's own antialiased glyph bitmap.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"

using sl::CGlyphRasterizer;
using sltest::OverlayAt;

namespace {

// A memory DC with a Liberation Sans font selected.
class CFontDC {
public:
    explicit CFontDC(int height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        SetBkMode(m_dc, TRANSPARENT);
        LOGFONTW lf = {};
        lf.lfHeight = height;
        lf.lfWeight = FW_NORMAL;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = ANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, L"Liberation Sans");
        m_font = CreateFontIndirectW(&lf);
        m_old = SelectObject(m_dc, m_font);
    }
    ~CFontDC()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    CFontDC(const CFontDC&) = delete;
    CFontDC& operator=(const CFontDC&) = delete;
    HDC Dc() const { return m_dc; }

    void Draw(const wchar_t* text)
    {
        BeginPath(m_dc);
        TextOutW(m_dc, 0, 0, text, int(wcslen(text)));
    }

private:
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

constexpr int kPixels = 48;

long OverlayTotal(const CGlyphRasterizer& r, int plane = 0)
{
    long total = 0;
    for (int j = 0; j < r.OverlayHeight(); ++j)
        for (int i = 0; i < r.OverlayWidth(); ++i)
            total += OverlayAt(r, i, j, plane);
    return total;
}

} // namespace

TEST(GlyphRasterizerGdi, AGlyphPathRasterizesLikeGdisOwnGlyphBitmap)
{
    // Path units are 1/64 pixel: the font is 64 times the pixel size.
    CFontDC outline(-kPixels * 64);
    for (wchar_t ch : {L'O', L'g', L'&', L'W'}) {
        SCOPED_TRACE(testing::Message() << "glyph " << char(ch));
        const wchar_t text[2] = {ch, 0};
        CGlyphRasterizer r;
        outline.Draw(text);
        ASSERT_TRUE(r.TakePath(outline.Dc()));
        ASSERT_GT(r.PathPoints().size(), 4u);
        bool curves = false;
        for (uint8_t t : r.PathTypes())
            curves |= (t & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
        EXPECT_TRUE(curves);
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));

        CFontDC bitmap(-kPixels);
        GLYPHMETRICS gm = {};
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        DWORD size = GetGlyphOutlineW(bitmap.Dc(), ch, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<uint8_t> gray(size);
        ASSERT_NE(GetGlyphOutlineW(bitmap.Dc(), ch, GGO_GRAY8_BITMAP, &gm, size, gray.data(), &identity), GDI_ERROR);
        long gdiTotal = 0;
        for (uint8_t v : gray)
            gdiTotal += v; // 0..64 per pixel, rows padded with zeros
        const long total = OverlayTotal(r);
        EXPECT_NEAR(double(total) / gdiTotal, 1.0, 0.03) << total << " vs " << gdiTotal;

        // The covered box agrees with GDI's black box within a pixel.
        int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (int j = 0; j < r.OverlayHeight(); ++j)
            for (int i = 0; i < r.OverlayWidth(); ++i)
                if (OverlayAt(r, i, j) > 8) {
                    minX = std::min(minX, i), maxX = std::max(maxX, i);
                    minY = std::min(minY, j), maxY = std::max(maxY, j);
                }
        EXPECT_NEAR(maxX - minX + 1, int(gm.gmBlackBoxX), 1);
        EXPECT_NEAR(maxY - minY + 1, int(gm.gmBlackBoxY), 1);
        if (ch == L'O') { // the counter of an O is a hole
            EXPECT_EQ(OverlayAt(r, (minX + maxX) / 2, (minY + maxY) / 2), 0);
        }
    }
}

TEST(GlyphRasterizerGdi, AppendedCapturesMoveByTheirOffset)
{
    CFontDC dc(-kPixels * 64);
    CGlyphRasterizer r;
    dc.Draw(L"l");
    ASSERT_TRUE(r.AppendPath(dc.Dc(), 0));
    const size_t one = r.PathPoints().size();
    dc.Draw(L"l");
    ASSERT_TRUE(r.AppendPath(dc.Dc(), 20 * 64));
    ASSERT_EQ(r.PathPoints().size(), 2 * one);
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    // The second stem is the first moved by exactly 20 pixels.
    long firstStem = 0;
    for (int j = 0; j < r.OverlayHeight(); ++j)
        for (int i = 0; i + 20 < r.OverlayWidth(); ++i) {
            if (i < 15) {
                firstStem += OverlayAt(r, i, j);
                ASSERT_EQ(OverlayAt(r, i, j), OverlayAt(r, i + 20, j)) << i << "," << j;
            }
        }
    EXPECT_GT(firstStem, 64 * 100);
    EXPECT_EQ(OverlayTotal(r), 2 * firstStem);

    // An offset that pushes x out of range saturates, and the path is refused.
    dc.Draw(L"l");
    ASSERT_TRUE(r.AppendPath(dc.Dc(), INT32_MAX));
    EXPECT_FALSE(r.BuildSpans());
}

TEST(GlyphRasterizerGdi, CaptureFailuresAndEmptyPaths)
{
    CFontDC dc(-kPixels * 64);
    CGlyphRasterizer r;
    // No path open: EndPath fails, the capture fails and keeps the old path.
    const uint8_t types[] = {6, 2, 2};
    const POINT points[] = {{0, 0}, {640, 0}, {0, 640}};
    r.SetPath(types, points, 3);
    EXPECT_FALSE(r.TakePath(dc.Dc()));
    EXPECT_FALSE(r.AppendPath(dc.Dc(), 0));
    EXPECT_EQ(r.PathPoints().size(), 3u);
    // The DC is usable again after the failure.
    dc.Draw(L"x");
    EXPECT_TRUE(r.TakePath(dc.Dc()));
    EXPECT_GT(r.PathPoints().size(), 3u);

    // A path with nothing drawn: true and empty, then BuildSpans fails.
    BeginPath(dc.Dc());
    EXPECT_TRUE(r.TakePath(dc.Dc()));
    EXPECT_TRUE(r.PathPoints().empty());
    EXPECT_FALSE(r.BuildSpans());
    // A blank: an empty path too.
    dc.Draw(L" ");
    EXPECT_TRUE(r.TakePath(dc.Dc()));
    EXPECT_TRUE(r.PathPoints().empty());
}
