// An image of any pixel format, every plane surrounded by guard bytes, for
// the graph tests that run over many format pairs.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "convert/image_desc.h"
#include "convert/pixel_format.h"
#include "tests/convert/convert_test_support.h"

namespace sltest {

// Works out the plane sizes from the format's info, gives each plane its own CGuardedImage, and
// hands the whole out as an ImageDesc. A source image is filled with FillRandom; a target is left
// as junk, written through Desc, then checked with GuardsIntact and PaddingIntact and compared
// through Bytes. m_planes and m_rowBytes share one index, with plane 0 first and the extra planes
// after it.
class CFormatImage {
public:
    CFormatImage(sl::PixelFormat format, int width, int height) : m_format(format), m_width(width), m_height(height)
    {
        const sl::PixelFormatInfo& info = sl::GetPixelFormatInfo(format);
        // A partly used block still takes a whole unit: width 5 with blocks of 2 gives (5 + 1) / 2
        // = 3 units.
        int units = info.blockFlag ? (width + info.blockWidth - 1) / info.blockWidth : width;
        int rows = info.blockFlag ? sl::ShiftRoundingUp(height, info.rowShift) : height;
        m_rowBytes.push_back(units * info.bytesPerUnit);
        // Three padding bytes keep the pitch apart from the row length: 64 bytes per row give
        // pitch 67, so row 1 starts 3 bytes past a 64-byte boundary.
        m_planes.push_back(std::make_unique<CGuardedImage>(units * info.bytesPerUnit, rows, 3));
        int chromaBytes = sl::ShiftRoundingUp(width, info.chromaShiftX) * info.chromaBytesPerSample;
        int chromaRows = sl::ShiftRoundingUp(height, info.chromaShiftY);
        for (int p = 0; p < info.extraPlanes; ++p) {
            m_rowBytes.push_back(chromaBytes);
            // The extra planes start 1 and 2 bytes past a 64-byte boundary, so the planes differ
            // in alignment.
            m_planes.push_back(std::make_unique<CGuardedImage>(chromaBytes, chromaRows, 1, p + 1));
        }
        m_palette.resize(256);
        // Neighbouring entries differ in each of the three low bytes: entry 0 is 0x00103050, entry
        // 1 is 0x00113253.
        for (size_t i = 0; i < m_palette.size(); ++i)
            m_palette[i] = static_cast<uint32_t>(0x00103050u + i * 0x00010203u);
    }

    // The pointers borrow this image's storage, so the image must outlive the description. Planes
    // the format lacks keep the defaults of ImageDesc, and the palette is attached only for
    // formats that have entries.
    sl::ImageDesc Desc()
    {
        sl::ImageDesc desc;
        desc.format = m_format;
        desc.width = m_width;
        desc.height = m_height;
        desc.plane0 = m_planes[0]->Data();
        desc.pitch0 = m_planes[0]->Pitch();
        if (m_planes.size() > 1) {
            desc.plane1 = m_planes[1]->Data();
            desc.pitch1 = m_planes[1]->Pitch();
        }
        if (m_planes.size() > 2) {
            desc.plane2 = m_planes[2]->Data();
            desc.pitch2 = m_planes[2]->Pitch();
        }
        if (sl::PaletteEntriesOf(m_format)) {
            desc.palette = m_palette.data();
            desc.paletteEntries = static_cast<uint32_t>(m_palette.size());
        }
        return desc;
    }

    // Fills whole pitches, padding included, so PaddingIntact has no meaning for an image filled
    // this way.
    void FillRandom(std::mt19937& random)
    {
        for (auto& plane : m_planes)
            plane->FillRandom(random);
    }
    bool GuardsIntact() const
    {
        for (const auto& plane : m_planes)
            if (!plane->GuardsIntact())
                return false;
        return true;
    }
    // True when no byte between a row's end and the next row was written.
    bool PaddingIntact()
    {
        for (size_t p = 0; p < m_planes.size(); ++p) {
            CGuardedImage& plane = *m_planes[p];
            // Starts at the first byte after the row's pixels, so it covers 3 bytes per row in
            // plane 0 and 1 in the others.
            for (int r = 0; r < plane.Rows(); ++r)
                for (int i = m_rowBytes[p]; i < plane.Pitch(); ++i)
                    if (plane.Row(r)[i] != CGuardedImage::kJunk)
                        return false;
        }
        return true;
    }
    // Every row's bytes, plane after plane (padding left out).
    std::vector<uint8_t> Bytes()
    {
        std::vector<uint8_t> bytes;
        for (size_t p = 0; p < m_planes.size(); ++p)
            for (int r = 0; r < m_planes[p]->Rows(); ++r)
                bytes.insert(bytes.end(), m_planes[p]->Row(r), m_planes[p]->Row(r) + m_rowBytes[p]);
        return bytes;
    }
    CGuardedImage& Plane(size_t p) { return *m_planes[p]; }
    int RowBytes(size_t p) const { return m_rowBytes[p]; }
    size_t PlaneCount() const { return m_planes.size(); }

private:
    sl::PixelFormat m_format;
    int m_width;
    int m_height;
    std::vector<std::unique_ptr<CGuardedImage>> m_planes;
    std::vector<int> m_rowBytes;
    std::vector<uint32_t> m_palette;
};

} // namespace sltest
