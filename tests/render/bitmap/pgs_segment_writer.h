// Test-only writer of HDMV presentation-graphics display sets: palette,
// object (run-length coded from an image of palette indices, optionally in
// fragments), presentation composition, window and end segments; as raw
// segments (what a demuxer hands over) or as a .sup file with its "PG"
// headers (what outside decoders read).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sl::test {

struct PgsObjectPlacement {
    // Must match the id given to CPgsWriter::Object for the placement to find its image.
    uint16_t objectId;
    int32_t x, y;
    bool forced = false;
};

// The fields stand in the order in which Palette writes them, so aggregate initialisers read like
// the segment bytes.
struct PgsPaletteEntry {
    uint8_t id, y, cr, cb, t;
};

// Appends the low 16 bits, high byte first: 1920 gives 07 80. Higher bits are dropped.
inline void PutPgsWord(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The run-length data of an image of width x height palette indices.
inline std::vector<uint8_t> EncodePgsRuns(const std::vector<uint8_t>& image, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line = image.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width;) {
            int32_t run = 1;
            // 16383 is the largest 14-bit length; a longer run continues in a further code. Runs
            // end at the row's edge because each line is coded by itself.
            while (x + run < width && line[x + run] == line[x] && run < 16383)
                ++run;
            const uint8_t c = line[x];
            // One or two visible pixels are shorter as plain bytes than as a run of three bytes.
            // Index 0 can't be plain, since a zero byte opens an escape.
            if (c != 0 && run <= 2) {
                out.insert(out.end(), static_cast<size_t>(run), c);
            } else if (c == 0) {
                out.push_back(0);
                if (run < 64) {
                    // Lengths below 64 fit in the low six bits. The run is at least 1, so this
                    // never becomes 00 00, the end of a line.
                    out.push_back(static_cast<uint8_t>(run));
                } else {
                    // 0x4000 announces a 14-bit length: 100 pixels of index 0 become 00 40 64,
                    // with no colour byte.
                    PutPgsWord(out, 0x4000u | static_cast<uint32_t>(run));
                }
            } else {
                out.push_back(0);
                if (run < 64) {
                    // 0x80 says that a colour byte follows: 5 pixels of index 7 become 00 85 07.
                    out.push_back(static_cast<uint8_t>(0x80 | run));
                } else {
                    // Both flags together, long length and colour: 300 pixels give C1 2C and then
                    // the colour.
                    PutPgsWord(out, 0xC000u | static_cast<uint32_t>(run));
                }
                out.push_back(c);
            }
            x += run;
        }
        // End of line, written after the last row too.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// Collects finished segments in call order, which is also stream order; nothing is sorted or
// checked. A display set normally runs Composition, Window, Palette, Object, End. Bytes and
// SupBytes only join what has been collected, so they can be called repeatedly.
class CPgsWriter {
public:
    // One segment per entry, so that tests can split samples at segments.
    std::vector<std::vector<uint8_t>> segments;

    void Composition(int32_t videoWidth, int32_t videoHeight, uint16_t number, uint8_t state, uint8_t paletteId,
                     const std::vector<PgsObjectPlacement>& objects, bool paletteUpdate = false)
    {
        std::vector<uint8_t> p;
        PutPgsWord(p, static_cast<uint32_t>(videoWidth));
        PutPgsWord(p, static_cast<uint32_t>(videoHeight));
        p.push_back(0x10); // 23.976 frames per second
        PutPgsWord(p, number);
        p.push_back(state);
        // 0x80 marks a display set that changes only the palette.
        p.push_back(paletteUpdate ? 0x80 : 0x00);
        p.push_back(paletteId);
        // The count is a single byte, so at most 255 placements can be given.
        p.push_back(static_cast<uint8_t>(objects.size()));
        for (const PgsObjectPlacement& o : objects) {
            PutPgsWord(p, o.objectId);
            p.push_back(0); // window 0
            p.push_back(o.forced ? 0x40 : 0x00);
            PutPgsWord(p, static_cast<uint32_t>(o.x));
            PutPgsWord(p, static_cast<uint32_t>(o.y));
        }
        Segment(0x16, p);
    }

    void Window(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        // One window with id 0, the id that Composition writes for its objects.
        std::vector<uint8_t> p = {1, 0};
        PutPgsWord(p, static_cast<uint32_t>(x));
        PutPgsWord(p, static_cast<uint32_t>(y));
        PutPgsWord(p, static_cast<uint32_t>(width));
        PutPgsWord(p, static_cast<uint32_t>(height));
        Segment(0x17, p);
    }

    void Palette(uint8_t id, const std::vector<PgsPaletteEntry>& entries, uint8_t version = 0)
    {
        // No entry count is written: a reader gets it from the segment length, at five bytes an
        // entry.
        std::vector<uint8_t> p = {id, version};
        for (const PgsPaletteEntry& e : entries)
            p.insert(p.end(), {e.id, e.y, e.cr, e.cb, e.t});
        Segment(0x14, p);
    }

    // fragmentBytes > 0: the run-length data is split into fragments of at
    // most that many bytes.
    void Object(uint16_t id, const std::vector<uint8_t>& image, int32_t width, int32_t height,
                size_t fragmentBytes = 0)
    {
        const std::vector<uint8_t> rle = EncodePgsRuns(image, width, height);
        // Zero means no splitting, so the first segment takes everything.
        const size_t first = fragmentBytes ? std::min(fragmentBytes, rle.size()) : rle.size();
        std::vector<uint8_t> p;
        PutPgsWord(p, id);
        p.push_back(0);
        // 0x80 marks the first fragment and 0x40 the last; an object in one piece carries both.
        p.push_back(first == rle.size() ? 0xC0 : 0x80);
        // The length covers the run data of all fragments plus the four bytes of width and height,
        // so 100 bytes of runs are announced as 104.
        const uint32_t dataLength = static_cast<uint32_t>(rle.size() + 4);
        p.insert(p.end(), {static_cast<uint8_t>(dataLength >> 16), static_cast<uint8_t>(dataLength >> 8),
                           static_cast<uint8_t>(dataLength)});
        PutPgsWord(p, static_cast<uint32_t>(width));
        PutPgsWord(p, static_cast<uint32_t>(height));
        p.insert(p.end(), rle.begin(), rle.begin() + static_cast<ptrdiff_t>(first));
        Segment(0x15, p);
        // Later fragments repeat only id, version and flag. 250 bytes split at 100 give pieces of
        // 100, 100 and 50 with flags 0x80, 0x00 and 0x40. Without splitting the loop is not
        // entered, so a step of zero can't hang it.
        for (size_t at = first; at < rle.size(); at += fragmentBytes) {
            const size_t n = std::min(fragmentBytes, rle.size() - at);
            std::vector<uint8_t> q;
            PutPgsWord(q, id);
            q.push_back(0);
            q.push_back(at + n == rle.size() ? 0x40 : 0x00);
            q.insert(q.end(), rle.begin() + static_cast<ptrdiff_t>(at), rle.begin() + static_cast<ptrdiff_t>(at + n));
            Segment(0x15, q);
        }
    }

    void End() { Segment(0x80, {}); }

    // Type, 16-bit length, payload. A payload above 65535 bytes doesn't fit the length field, so
    // large objects need fragmentBytes.
    void Segment(uint8_t type, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> s = {type};
        PutPgsWord(s, static_cast<uint32_t>(payload.size()));
        s.insert(s.end(), payload.begin(), payload.end());
        segments.push_back(std::move(s));
    }

    // All segments as one sample.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        for (const auto& s : segments)
            out.insert(out.end(), s.begin(), s.end());
        return out;
    }

    // All segments with the .sup file's "PG" header (time in 90 kHz ticks).
    std::vector<uint8_t> SupBytes(uint32_t pts90k) const
    {
        std::vector<uint8_t> out;
        for (const auto& s : segments) {
            // "PG", the presentation time and a decoding time of zero: ten bytes before the
            // segment type. The segments all get the same time.
            out.insert(out.end(), {'P', 'G', static_cast<uint8_t>(pts90k >> 24), static_cast<uint8_t>(pts90k >> 16),
                                   static_cast<uint8_t>(pts90k >> 8), static_cast<uint8_t>(pts90k), 0, 0, 0, 0});
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

} // namespace sl::test
