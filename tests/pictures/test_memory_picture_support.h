// Helpers of the memory-picture tests: guarded byte blocks, blend targets of
// every layout with guard bytes around each plane, and memory pictures
// filled from a pixel function.
#pragma once

#include "pictures/memory_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace memtest {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 64;

constexpr int32_t kAllTypes[] = {
    sl::PictureBufferArgb32, sl::PictureBufferRgb24, sl::PictureBufferRgb565,
    sl::PictureBufferRgb555, sl::PictureBufferYuy2,  sl::PictureBufferYv12,
    sl::PictureBufferI420,   sl::PictureBufferAyuv32, sl::PictureBufferStraightArgb};

inline const char* TypeName(int32_t type)
{
    static const char* const names[] = {"Argb32", "Rgb24", "Rgb565", "Rgb555",     "Yuy2",
                                        "Yv12",   "I420",  "Ayuv32", "StraightArgb"};
    return type >= 0 && type < 9 ? names[type] : "unknown";
}

inline int BytesPerPixel(int32_t type)
{
    switch (type) {
    case sl::PictureBufferRgb24:
        return 3;
    case sl::PictureBufferRgb565:
    case sl::PictureBufferRgb555:
    case sl::PictureBufferYuy2:
        return 2;
    case sl::PictureBufferYv12:
    case sl::PictureBufferI420:
        return 1;
    default:
        return 4;
    }
}

inline bool IsPlanar(int32_t type)
{
    return type == sl::PictureBufferYv12 || type == sl::PictureBufferI420;
}

// Bytes with guard bytes on both sides.
class CGuardedBlock {
public:
    explicit CGuardedBlock(size_t size) : m_bytes(size + 2 * kGuardBytes, kGuardByte) {}
    uint8_t* Data() { return m_bytes.data() + kGuardBytes; }
    const uint8_t* Data() const { return m_bytes.data() + kGuardBytes; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (m_bytes[i] != kGuardByte || m_bytes[m_bytes.size() - 1 - i] != kGuardByte)
                return false;
        }
        return true;
    }
    const std::vector<uint8_t>& All() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A pseudo-random byte for position (x, y) of a plane, so that two frames
// can hold the same picture at different offsets.
inline uint8_t PatternByte(uint32_t seed, int plane, int64_t x, int64_t y)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
                 (seed + static_cast<uint32_t>(plane) * 0xC2B2AE3Du);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<uint8_t>(h >> 8);
}

// A blend target of one layout. Each plane is its own guarded block with
// rows of the tight width plus padding bytes; rows are addressed in display
// order whether the frame is top-down or bottom-up.
class CTestFrame {
public:
    CTestFrame(int32_t type, int width, int height, bool bottomUp = false, int padding = 0)
        : m_type(type), m_width(width), m_height(height), m_bottomUp(bottomUp)
    {
        m_pitch[0] = width * BytesPerPixel(type) + padding;
        m_rows[0] = height;
        if (IsPlanar(type)) {
            m_pitch[1] = m_pitch[2] = width / 2 + padding;
            m_rows[1] = m_rows[2] = height / 2;
        }
        for (int p = 0; p < Planes(); ++p)
            m_blocks.emplace_back(static_cast<size_t>(m_pitch[p]) * m_rows[p]);
    }

    int Planes() const { return IsPlanar(m_type) ? 3 : 1; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch(int plane) const { return m_pitch[plane]; }
    int Rows(int plane) const { return m_rows[plane]; }
    // Bytes of a row that belong to the image (the padding excluded).
    int RowBytes(int plane) const
    {
        return plane == 0 ? m_width * BytesPerPixel(m_type) : m_width / 2;
    }

    uint8_t* Row(int plane, int displayRow)
    {
        const int memoryRow = m_bottomUp ? m_rows[plane] - 1 - displayRow : displayRow;
        return m_blocks[plane].Data() + static_cast<ptrdiff_t>(memoryRow) * m_pitch[plane];
    }

    // Plane 1 is U and plane 2 is V.
    sl::PictureBuffer Buffer()
    {
        sl::PictureBuffer buffer;
        buffer.type = m_type;
        buffer.width = m_width;
        buffer.height = m_bottomUp ? -m_height : m_height;
        buffer.bitsPerPixel = IsPlanar(m_type) ? 12 : BytesPerPixel(m_type) * 8;
        buffer.pitch = m_pitch[0];
        buffer.bits = m_blocks[0].Data();
        if (IsPlanar(m_type)) {
            buffer.chromaPitch = m_pitch[1];
            buffer.bitsU = m_blocks[1].Data();
            buffer.bitsV = m_blocks[2].Data();
        }
        return buffer;
    }

    // Fills every byte (padding too) with the pattern at picture-pixel
    // offset (offsetX, offsetY); chroma planes take half the offsets.
    void FillPattern(uint32_t seed, int offsetX = 0, int offsetY = 0)
    {
        for (int p = 0; p < Planes(); ++p) {
            const int64_t byteOffset = p == 0 ? int64_t{offsetX} * BytesPerPixel(m_type) : offsetX / 2;
            const int64_t rowOffset = p == 0 ? offsetY : offsetY / 2;
            for (int r = 0; r < m_rows[p]; ++r) {
                uint8_t* row = Row(p, r);
                for (int x = 0; x < m_pitch[p]; ++x)
                    row[x] = PatternByte(seed, p, x + byteOffset, r + rowOffset);
            }
        }
    }

    bool GuardsIntact() const
    {
        for (const CGuardedBlock& block : m_blocks) {
            if (!block.GuardsIntact())
                return false;
        }
        return true;
    }

    // Every byte of every block, guards included.
    std::vector<uint8_t> Snapshot() const
    {
        std::vector<uint8_t> all;
        for (const CGuardedBlock& block : m_blocks)
            all.insert(all.end(), block.All().begin(), block.All().end());
        return all;
    }

private:
    int32_t m_type;
    int m_width;
    int m_height;
    bool m_bottomUp;
    int m_pitch[3] = {};
    int m_rows[3] = {};
    std::vector<CGuardedBlock> m_blocks;
};

// One reference to a picture, released at the end of the scope.
struct PictureRef {
    sl::ISubtitlePicture* p = nullptr;
    PictureRef() = default;
    explicit PictureRef(sl::ISubtitlePicture* picture) : p(picture) {}
    PictureRef(PictureRef&& other) noexcept : p(other.p) { other.p = nullptr; }
    PictureRef(const PictureRef&) = delete;
    PictureRef& operator=(const PictureRef&) = delete;
    ~PictureRef()
    {
        if (p)
            p->Release();
    }
    sl::ISubtitlePicture* operator->() const { return p; }
    sl::PictureBuffer& Native() const { return *static_cast<sl::PictureBuffer*>(p->GetNativeObject()); }
    uint32_t Word(int x, int y) const
    {
        uint32_t word;
        std::memcpy(&word, Native().bits + static_cast<ptrdiff_t>(y) * Native().pitch + x * 4, 4);
        return word;
    }
};

using PixelFunction = std::function<uint32_t(int x, int y)>;

// A memory picture of type and size from the allocator, every pixel set from
// pixel (a word in the picture convention), then unlocked with drawn (null:
// the whole picture), which converts it.
inline PictureRef MakePicture(int32_t type, int width, int height, const PixelFunction& pixel,
                              const RECT* drawn = nullptr)
{
    auto* allocator =
        new sl::CMemoryPictureAllocator(static_cast<sl::PictureBufferType>(type), width, height);
    allocator->NonDelegatingAddRef();
    PictureRef picture;
    EXPECT_EQ(allocator->AllocatePicture(&picture.p), S_OK);
    allocator->NonDelegatingRelease();
    if (!picture.p)
        return picture;
    sl::PictureBuffer buffer;
    EXPECT_EQ(picture->LockBuffer(&buffer), S_OK);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t word = pixel(x, y);
            std::memcpy(buffer.bits + static_cast<ptrdiff_t>(y) * buffer.pitch + x * 4, &word, 4);
        }
    }
    EXPECT_EQ(picture->UnlockBuffer(drawn), S_OK);
    return picture;
}

// A pixel in the picture convention: transparency a (0 opaque, 0xFF
// transparent) and colour premultiplied by the opacity 255 - a.
inline uint32_t PremultipliedPixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t opacity = 255 - a;
    return (a << 24) | ((r * opacity / 255) << 16) | ((g * opacity / 255) << 8) |
           (b * opacity / 255);
}

// Random premultiplied pixels: a third transparent, a sixth opaque, the rest
// in between; the generator's seed is fixed by the caller and printed on
// failure through SCOPED_TRACE.
inline PixelFunction RandomPixels(uint32_t seed)
{
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](int, int) {
        std::mt19937& g = *generator;
        const uint32_t kind = g() % 6;
        const uint32_t a = kind < 2 ? 0xFF : (kind == 2 ? 0 : g() % 256);
        return PremultipliedPixel(a, g() % 256, g() % 256, g() % 256);
    };
}

inline RECT WholeRect(int width, int height) { return RECT{0, 0, width, height}; }

} // namespace memtest
