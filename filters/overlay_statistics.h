// The statistics text the overlay filter can draw over each frame: drawn by
// GDI into a 32-bit top-down DIB through the process's shared text device
// context (under its lock), then copied into the output frame pixel by pixel
// where GDI drew.
#pragma once

#include <windows.h>

#include <string>

namespace sl {

class COverlayStatistics {
public:
    COverlayStatistics() = default;
    ~COverlayStatistics();
    COverlayStatistics(const COverlayStatistics&) = delete;
    COverlayStatistics& operator=(const COverlayStatistics&) = delete;

    // A fresh bitmap of the output size (and the font, once). False when
    // GDI cannot make them; Draw then draws nothing.
    bool Rebuild(int width, int height);
    // Draws text at (10, 10) into the output frame out (outBytes bytes, the
    // output type's header and subtype).
    void Draw(BYTE* out, long outBytes, const BITMAPINFOHEADER& header, const GUID& subtype,
              const std::wstring& text);

private:
    void ReleaseBitmap();

    HFONT m_font = nullptr;
    HBITMAP m_bitmap = nullptr;
    uint32_t* m_bits = nullptr; // the bitmap's pixels, top-down rows
    int m_width = 0;
    int m_height = 0;
    bool m_textUser = false; // one user of the shared text device context
};

} // namespace sl
