/*
 * Draws text with GDI into a private 32-bit bitmap, then converts the result into a video frame of
 * another pixel format. Rebuild has to succeed before Draw has an effect; it fills the bitmap with
 * a marker whose top byte is 0xFF. GDI text output leaves 0 in that byte, which is how
 * ConvertStatisticsRow tells drawn pixels from untouched ones. Draw puts the marker back over the
 * area it used, so the next call starts from a blank bitmap.
 */
#include "filters/overlay_statistics.h"

#include "filters/overlay_media_types.h"
#include "filters/overlay_statistics_row.h"
#include "render/styled_text/shared_text_dc.h"
#include "subtitles/style_record.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {

// 10-point bold text in a face Wine ships.
constexpr int kStatisticsPoints = 10;
constexpr wchar_t kStatisticsFace[] = L"Tahoma";
constexpr int kTextOffset = 10;
// Pixels GDI has not drawn keep this transparency byte.
constexpr uint32_t kUndrawn = 0xFF000000u;

} // namespace

COverlayStatistics::~COverlayStatistics()
{
    ReleaseBitmap();
    if (m_font)
        DeleteObject(m_font);
    if (m_textUser)
        ReleaseSharedTextDCUser();
}

void COverlayStatistics::ReleaseBitmap()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_width = m_height = 0;
}

bool COverlayStatistics::Rebuild(int width, int height)
{
    ReleaseBitmap();
    if (width <= 0 || height <= 0)
        return false;
    if (!m_textUser)
        m_textUser = AddSharedTextDCUser();
    // A negative height asks for character height rather than cell height; at 96 pixels per inch
    // MulDiv(10, 96, 72) gives 13.
    if (!m_font)
        m_font = CreateFontW(-MulDiv(kStatisticsPoints, GetScreenLogPixelsY(), 72), 0, 0, 0, FW_BOLD, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_STRING_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, DEFAULT_PITCH, kStatisticsFace);
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // The negative height puts row 0 first in memory, so row y starts at m_bits + y * m_width;
    // 32-bit pixels need no row padding.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xFF0000;
    info.masks[1] = 0xFF00;
    info.masks[2] = 0xFF;
    void* bits = nullptr;
    m_bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap || !bits || !m_font || !m_textUser) {
        ReleaseBitmap();
        return false;
    }
    m_bits = static_cast<uint32_t*>(bits);
    m_width = width;
    m_height = height;
    std::fill(m_bits, m_bits + static_cast<size_t>(width) * height, kUndrawn);
    return true;
}

void COverlayStatistics::Draw(BYTE* out, long outBytes, const BITMAPINFOHEADER& header, const GUID& subtype,
                              const std::wstring& text)
{
    if (!m_bitmap || text.empty())
        return;
    RECT drawn = {0, 0, m_width, m_height};
    {
        CSharedTextDCLock lock;
        HDC dc = g_sharedTextDC;
        if (!dc)
            return;
        HGDIOBJ oldFont = SelectObject(dc, m_font);
        HGDIOBJ oldBitmap = SelectObject(dc, m_bitmap);
        COLORREF oldColor = SetTextColor(dc, RGB(255, 255, 255));
        int oldMode = SetBkMode(dc, TRANSPARENT);
        int oldMap = SetMapMode(dc, MM_TEXT);
        DrawTextW(dc, text.c_str(), -1, &drawn,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXTERNALLEADING | DT_WORDBREAK);
        // Text measured as 100 by 40 in a 640 by 480 bitmap becomes (10, 10) to (110, 50); the
        // clipping keeps the copy loop inside the bitmap.
        OffsetRect(&drawn, kTextOffset, kTextOffset);
        RECT bitmapRect = {0, 0, m_width, m_height};
        IntersectRect(&drawn, &drawn, &bitmapRect);
        DrawTextW(dc, text.c_str(), -1, &drawn, DT_NOPREFIX | DT_WORDBREAK);
        // GDI may batch drawing calls, so they must be flushed before the pixels are read through
        // m_bits.
        GdiFlush();
        SetMapMode(dc, oldMap);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColor);
        SelectObject(dc, oldBitmap);
        SelectObject(dc, oldFont);
    }

    int rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    long stride = FrameStride(subtype, header.biWidth);
    // A bottom-up RGB frame stores its last row first: with 480 rows, y = 10 goes to row 469.
    bool bottomUp = LayoutKindOf(subtype) == VideoLayoutKind::Rgb && header.biHeight > 0;
    // Counted from column 0, not from drawn.left, because the converter skips the undrawn margin.
    int count = std::min<int>(drawn.right, header.biWidth);
    for (int y = std::max<LONG>(drawn.top, 0); y < drawn.bottom && y < m_height; ++y) {
        uint32_t* row = m_bits + static_cast<size_t>(y) * m_width;
        if (y < rows) {
            long offset = static_cast<long>(bottomUp ? rows - 1 - y : y) * stride;
            if (offset >= 0 && offset + stride <= outBytes && count > 0)
                ConvertStatisticsRow(out + offset, count, row, subtype);
        }
        // Runs even for rows that were not copied, so old text cannot remain for the next call.
        std::fill(row, row + std::min<int>(drawn.right, m_width), kUndrawn);
    }
}

} // namespace sl
