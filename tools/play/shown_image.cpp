/*
 * Copies pixels from two sources, an area of the screen and a packed DIB in memory, into a Frame
 * with top-down 32-bit rows. Both functions check the size against kMaxSide before they allocate,
 * and leave out untouched when they return false. The frame's time fields are left to the caller.
 */
#include "tools/play/shown_image.h"

#include <cstring>

namespace slplay {

namespace {

// Largest side taken from outside data: far above any display, and small
// enough that width * height * 4 fits in 32 bits.
constexpr LONG kMaxSide = 16384;

void Resize(Frame& out, int width, int height)
{
    out.width = width;
    out.height = height;
    out.bgrx.assign(size_t(width) * size_t(height) * 4, 0);
}

} // namespace

bool CaptureScreenArea(const RECT& area, Frame& out)
{
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool copied = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
        // GDI may batch its calls; the flush makes sure the copy has reached bits before they are
        // read directly.
        GdiFlush();
        if (copied) {
            Resize(out, int(width), int(height));
            // Rows of 32-bit pixels need no padding, so the bitmap is one block of exactly the
            // frame's size.
            std::memcpy(out.bgrx.data(), bits, out.bgrx.size());
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

bool UnpackDib(const uint8_t* dib, size_t size, Frame& out)
{
    if (!dib || size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    // Copied out because dib may not be aligned for the structure.
    std::memcpy(&header, dib, sizeof header);
    // Longer headers are accepted, as the pixels are found through biSize. The lower bound on
    // biHeight also keeps the negation below from overflowing.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size || header.biBitCount != 32 ||
        header.biCompression != BI_RGB || header.biPlanes != 1 || header.biWidth <= 0 ||
        header.biWidth > kMaxSide || header.biHeight == 0 || header.biHeight > kMaxSide ||
        header.biHeight < -kMaxSide)
        return false;
    const int width = int(header.biWidth);
    const int height = int(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    const size_t rowBytes = size_t(width) * 4;
    // Dividing avoids a product that could overflow. A 2x2 image with a 40-byte header needs 56
    // bytes: 16 / 8 gives 2 rows and passes, while 55 bytes give 1 and are refused.
    if ((size - header.biSize) / rowBytes < size_t(height))
        return false;
    Resize(out, width, height);
    const uint8_t* rows = dib + header.biSize;
    const bool bottomUp = header.biHeight > 0;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.bgrx.data() + rowBytes * size_t(y),
                    rows + rowBytes * size_t(bottomUp ? height - 1 - y : y), rowBytes);
    return true;
}

} // namespace slplay
