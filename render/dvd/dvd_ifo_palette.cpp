// The sub-picture palette of the disc information file (VTS_xx_0.IFO),
// which indexes older than version 6 do not carry themselves.
#include "common/handle_file.h"
#include "render/dvd/dvd_subtitle_file.h"

#include <algorithm>

namespace sl {

namespace {

// Where the palette is found (DVD-Video VTS information): the sector of the
// program chain information table at byte 0xCC, the first program chain's
// offset at 12 into that table, the 16 colours at 164 into the chain.
constexpr int64_t kPgciSectorOffset = 0xCC;
constexpr int64_t kSectorBytes = 2048;
constexpr int64_t kFirstPgcOffset = 12;
constexpr int64_t kPaletteOffsetInPgc = 164;

bool ReadBigEndian32(CHandleFile& file, int64_t at, uint32_t& out)
{
    uint8_t bytes[4];
    if (file.Seek(at, kSeekBegin) != at || file.Read(bytes, 4) != 4)
        return false;
    out = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

uint32_t ClampChannel(double value) { return value <= 0.0 ? 0u : value >= 255.0 ? 255u : static_cast<uint32_t>(value); }

} // namespace

bool CDvdSubtitleFile::ReadIfoPalette(const std::wstring& path)
{
    CHandleFile file;
    if (!file.Open(path.c_str(), FileOpenRead | FileOpenShareAll))
        return false;
    uint32_t sector = 0, pgcOffset = 0;
    if (!ReadBigEndian32(file, kPgciSectorOffset, sector))
        return false;
    const int64_t table = int64_t(sector) * kSectorBytes; // 64-bit: sectors reach past 4 GiB
    if (!ReadBigEndian32(file, table + kFirstPgcOffset, pgcOffset))
        return false;
    const int64_t at = table + pgcOffset + kPaletteOffsetInPgc;
    uint8_t entries[16 * 4];
    if (file.Seek(at, kSeekBegin) != at || file.Read(entries, sizeof entries) != sizeof entries)
        return false;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* e = entries + 4 * i; // reserved, Y, Cr, Cb
        // Video levels to full range (ITU-R BT.601): luma by 255/219,
        // chroma by 255/224, with the usual studio-range coefficients.
        const int y = std::clamp((e[1] - 16) * 255 / 219, 0, 255);
        const double cr = e[2] - 128;
        const double cb = e[3] - 128;
        const uint32_t r = ClampChannel(y + 1.596 * cr);
        const uint32_t g = ClampChannel(y - 0.813 * cr - 0.391 * cb);
        const uint32_t b = ClampChannel(y + 2.018 * cb);
        m_settings.palette[i] = r << 16 | g << 8 | b;
    }
    return true;
}

} // namespace sl
