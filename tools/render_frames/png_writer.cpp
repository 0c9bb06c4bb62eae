/*
 * Builds a complete PNG in memory and then writes it to disk in one go. WritePngRgb puts the
 * signature first, then the header, image data and end chunks, each framed by PutChunk with its
 * length and checksum. The pixels pass through two buffers on the way: scanlines with a filter
 * byte each, then the zlib stream around them.
 */
#include "tools/render_frames/png_writer.h"

#include <cstdio>

namespace slrender {

namespace {

// The inversions at entry and exit cancel between calls, so passing an earlier result as crc
// continues the checksum over further data.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        built = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body)
{
    PutBe32(out, static_cast<uint32_t>(body.size()));
    // The checksum covers type and body but not the length, so start is taken after the length:
    // IHDR has a length of 13 and a checksum over 17 bytes.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

} // namespace

bool WritePngRgb(const std::wstring& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * height * 3)
        return false;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, width);
    PutBe32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    PutChunk(png, "IHDR", header);

    // Raw scanlines, each led by filter type 0, wrapped in a zlib stream of
    // stored blocks (at most 65535 bytes each) with its Adler-32 check.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + size_t(y) * width * 3,
                   rgb.begin() + size_t(y + 1) * width * 3);
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = raw.size() - at;
        if (n > 65535)
            n = 65535;
        // A stored block begins with a byte that is 1 only on the last block, then its length and
        // the complement of that, low byte first. A 1280x720 image has 2765520 raw bytes and takes
        // 43 blocks, the last of 13050.
        bool last = at + n == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(uint8_t(n));
        zlib.push_back(uint8_t(n >> 8));
        zlib.push_back(uint8_t(~n));
        zlib.push_back(uint8_t(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last)
            break;
    }
    // The check runs over the raw scanlines, filter bytes included, not over the block headers. It
    // is stored high byte first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(zlib, (b << 16) | a);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});

    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool ok = fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // can also report a failed flush.
    ok = (fclose(file) == 0) && ok;
    return ok;
}

} // namespace slrender
