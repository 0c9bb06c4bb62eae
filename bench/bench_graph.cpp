// Conversions through the conversion graph on 1920x1080 frames, for pairs
// without a direct kernel: building the converter, and converting one frame
// with a converter already built (what ConvertWithGraph does per call is
// the sum of the two).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "convert/conversion_error.h"
#include "convert/graph/route_search.h"
#include "convert/image_desc.h"
#include "platform/aligned_memory.h"

namespace {

using namespace sl;

// MedianMs adds a warm-up run to these; with an odd count the median is the time of one actual
// run.
constexpr int kWidth = 1920, kHeight = 1080, kRepeats = 9;

// All planes of one frame in one aligned block, with an image-like pattern.
class CFrameImage {
public:
    // Lays the planes out one after another in a single block and points the descriptor into it.
    // Planes the format lacks keep the descriptor's default pointer and pitch.
    CFrameImage(PixelFormat format, int width, int height)
    {
        const PixelFormatInfo& info = GetPixelFormatInfo(format);
        // Block formats are counted in whole blocks, rounded up: with 6 pixels to a block, 1920
        // pixels take 320 units and 1921 take 321.
        int units = info.blockFlag ? (width + info.blockWidth - 1) / info.blockWidth : width;
        // Rounds the row up to a multiple of 64 bytes, so a 100-byte row takes 128. As the block
        // itself starts on a 64-byte boundary, every row of every plane does too.
        size_t pitch0 = (static_cast<size_t>(units) * info.bytesPerUnit + 63) & ~size_t{63};
        size_t chromaPitch = (static_cast<size_t>(ShiftRoundingUp(width, info.chromaShiftX)) * info.chromaBytesPerSample + 63) & ~size_t{63};
        size_t rows0 = static_cast<size_t>(height);
        size_t chromaRows = static_cast<size_t>(ShiftRoundingUp(height, info.chromaShiftY));
        // Room for two chroma planes is reserved whatever the format has; with fewer extra planes
        // the rest goes unused.
        m_bytes = pitch0 * rows0 + 2 * chromaPitch * chromaRows;
        m_data = static_cast<uint8_t*>(AlignedMalloc(m_bytes, 64));
        // The first term repeats every 256 bytes; the second changes every 2048, so neighbouring
        // stretches differ. Byte 0 is 0 and byte 2048 is 1. Filling also touches the whole block
        // before anything is timed.
        for (size_t i = 0; i < m_bytes; ++i)
            m_data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
        m_desc.format = format;
        m_desc.width = width;
        m_desc.height = height;
        m_desc.plane0 = m_data;
        m_desc.pitch0 = static_cast<int32_t>(pitch0);
        if (info.extraPlanes >= 1) {
            m_desc.plane1 = m_data + pitch0 * rows0;
            m_desc.pitch1 = static_cast<int32_t>(chromaPitch);
        }
        if (info.extraPlanes >= 2) {
            m_desc.plane2 = m_desc.plane1 + chromaPitch * chromaRows;
            m_desc.pitch2 = static_cast<int32_t>(chromaPitch);
        }
        if (PaletteEntriesOf(format)) {
            m_palette.resize(256, 0x00808080u);
            // Points into m_palette's own storage, so the vector must not be resized after this.
            m_desc.palette = m_palette.data();
            m_desc.paletteEntries = 256;
        }
    }
    ~CFrameImage() { AlignedFree(m_data); }
    // A copy would free the same block twice, and its descriptor would still point into the
    // original's memory.
    CFrameImage(const CFrameImage&) = delete;
    CFrameImage& operator=(const CFrameImage&) = delete;
    const ImageDesc& Desc() const { return m_desc; }

private:
    uint8_t* m_data = nullptr;
    size_t m_bytes = 0;
    ImageDesc m_desc;
    std::vector<uint32_t> m_palette;
};

struct Pair {
    PixelFormat src;
    PixelFormat dst;
    const char* name;
};

// Pairs the blitter tables send to the graph (no direct kernel).
const Pair kPairs[] = {
    {PixelFormat::Yuv420P, PixelFormat::Nv12, "Yuv420P->Nv12"},
    {PixelFormat::Nv12, PixelFormat::Yuv420P, "Nv12->Yuv420P"},
    {PixelFormat::Nv12, PixelFormat::Rgb32, "Nv12->Rgb32"},
    {PixelFormat::Rgb32, PixelFormat::Nv12, "Rgb32->Nv12"},
    {PixelFormat::Yuv422P, PixelFormat::V210, "Yuv422P->V210"},
    {PixelFormat::V210, PixelFormat::Rgb32, "V210->Rgb32"},
    {PixelFormat::V210, PixelFormat::Yuv420P, "V210->Yuv420P"},
    {PixelFormat::Yuv422P16, PixelFormat::Yuv422P, "Yuv422P16->Yuv422P"},
    {PixelFormat::UyvyFamily8, PixelFormat::Yuy2, "UyvyFamily8->Yuy2"},
    {PixelFormat::Uyvy, PixelFormat::Yuv420P, "Uyvy->Yuv420P"},
    {PixelFormat::Grey8, PixelFormat::Nv12, "Grey8->Nv12"},
    {PixelFormat::Yuv420P, PixelFormat::PackedYuv32, "Yuv420P->PackedYuv32"},
};

} // namespace

SL_BENCHMARK(GraphConversions1080p)
{
    for (const Pair& pair : kPairs) {
        CFrameImage src(pair.src, kWidth, kHeight), dst(pair.dst, kWidth, kHeight);
        std::unique_ptr<IPixelConverter> converter;
        // A pair the graph refuses is reported by name with a zero figure, and the loop goes on
        // with the next pair.
        try {
            converter = CreatePixelConverter(dst.Desc(), src.Desc());
        } catch (const CConversionError&) {
            slbench::Report(std::string(pair.name) + " refused", 0, "");
            continue;
        }
        // One untimed conversion proves that the pair works, since the timed runs below ignore the
        // return value.
        if (!converter->ConvertAll(dst.Desc(), src.Desc())) {
            slbench::Report(std::string(pair.name) + " failed", 0, "");
            continue;
        }
        // The new converter is dropped inside the timed body, so the figure includes destroying it
        // as well as building it.
        double build = slbench::MedianMs(kRepeats, [&] { CreatePixelConverter(dst.Desc(), src.Desc()); });
        double convert = slbench::MedianMs(kRepeats, [&] { converter->ConvertAll(dst.Desc(), src.Desc()); });
        slbench::Report(std::string(pair.name) + " build", build, "ms");
        slbench::Report(std::string(pair.name) + " convert", convert, "ms/frame");
    }
}
