// Helpers of the layout item, line, wrap and placement tests: a cleared
// 32-bit picture, a style without border, shadow or blur, and items of
// known size built without fonts (drawn boxes, blanks and line breaks with
// their metrics set by hand).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures/picture_buffer.h"
#include "render/styled_text/drawing_item.h"
#include "render/styled_text/layout_line_entry.h"
#include "render/styled_text/text_item.h"
#include "subtitles/style_record.h"

namespace sltest {

// A picture of width x height pixels cleared to transparent.
class CTestPicture {
public:
    CTestPicture(int32_t width, int32_t height)
        : m_pixels(static_cast<size_t>(width) * height, sl::kClearPicturePixel)
    {
        buffer.type = sl::PictureBufferArgb32;
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(m_pixels.data());
        buffer.videoRect = {0, 0, width, height};
    }
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[static_cast<size_t>(y) * buffer.width + x]; }
    RECT Whole() const { return {0, 0, buffer.width, buffer.height}; }
    void Clear() { std::fill(m_pixels.begin(), m_pixels.end(), sl::kClearPicturePixel); }
    // The bounding box of every pixel that is not transparent.
    RECT DrawnBox() const
    {
        RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < buffer.height; ++y)
            for (int32_t x = 0; x < buffer.width; ++x)
                if (At(x, y) != sl::kClearPicturePixel) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right < box.left ? RECT{} : box;
    }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

    sl::PictureBuffer buffer;

private:
    std::vector<uint32_t> m_pixels;
};

inline sl::StyleRecord PlainStyle()
{
    sl::StyleRecord style;
    style.borderWidthX = style.borderWidthY = 0;
    style.shadowDepthX = style.shadowDepthY = 0;
    style.alphas[sl::kColorShadow] = 0;
    return style;
}

inline std::wstring RectCommands(int32_t w, int32_t h)
{
    return L"m 0 0 l " + std::to_wstring(w) + L" 0 " + std::to_wstring(w) + L" " + std::to_wstring(h) + L" 0 " +
           std::to_wstring(h);
}

// A filled box of wPx x hPx pixels (width wPx * 8, ascent hPx * 8).
inline std::unique_ptr<sl::CDrawingItem> BoxItem(int32_t wPx, int32_t hPx,
                                                 const sl::StyleRecord& style = PlainStyle())
{
    return std::make_unique<sl::CDrawingItem>(style, RectCommands(wPx, hPx), sl::kKaraokeSwitch, 0, 0, 0, 1.0,
                                              1.0);
}

// A blank of the given width (1/8 pixel) and height.
inline std::unique_ptr<sl::CTextItem> BlankItem(int32_t widthEighths, int32_t ascent = 0,
                                                const sl::StyleRecord& style = PlainStyle())
{
    auto item = std::make_unique<sl::CTextItem>(style, L" ", sl::kKaraokeSwitch, 0, 0);
    item->width = widthEighths;
    item->ascent = ascent;
    item->descent = 0;
    return item;
}

// A line break with the given height (ascent + descent).
inline std::unique_ptr<sl::CTextItem> BreakItem(int32_t ascent, int32_t descent,
                                                const sl::StyleRecord& style = PlainStyle())
{
    auto item = std::make_unique<sl::CTextItem>(style, L"", sl::kKaraokeSwitch, 0, 0);
    item->width = 0;
    item->ascent = ascent;
    item->descent = descent;
    return item;
}

// Words of the given pixel widths (all 10 pixels high) separated by blanks
// of blankPx pixels; 0 in the list stands for a line break.
inline void AddWords(sl::CEntryLayout& layout, const std::vector<int32_t>& widthsPx, int32_t blankPx = 5)
{
    bool needBlank = false;
    for (int32_t w : widthsPx) {
        if (w == 0) {
            layout.items.push_back(BreakItem(80, 0));
            needBlank = false;
            continue;
        }
        if (needBlank)
            layout.items.push_back(BlankItem(blankPx * 8, 80));
        layout.items.push_back(BoxItem(w, 10));
        needBlank = true;
    }
}

} // namespace sltest
