// Test-only writer of DVB subtitling display sets (EN 300 743 clause 7.2):
// display definition, page and region compositions, CLUT definitions,
// pixel-coded objects from an image of codes, end of display set.
#pragma once

#include <cstdint>
#include <vector>

namespace sl::test {

// A PES packet of private stream 1 around payload, with a PTS (90 kHz).
inline std::vector<uint8_t> PesPacket(const std::vector<uint8_t>& payload, int64_t pts90k)
{
    // The six-byte PES start (start code, stream id 0xBD, length) is followed by 0x81 and 0x80,
    // which says that only a PTS is present, and 0x05, the number of PTS bytes to come. The two
    // length bytes stay zero until the whole packet is known.
    std::vector<uint8_t> p = {0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x81, 0x80, 0x05};
    // The 33-bit PTS goes out as 3, 15 and 15 bits, each group closed by a marker bit of 1. 90000
    // (one second) becomes 21 00 05 BF 21.
    p.push_back(static_cast<uint8_t>(0x21 | ((pts90k >> 29) & 0x0E)));
    p.push_back(static_cast<uint8_t>(pts90k >> 22));
    p.push_back(static_cast<uint8_t>(((pts90k >> 14) & 0xFE) | 1));
    p.push_back(static_cast<uint8_t>(pts90k >> 7));
    p.push_back(static_cast<uint8_t>(((pts90k << 1) & 0xFE) | 1));
    p.insert(p.end(), payload.begin(), payload.end());
    // The length counts what follows the length field, hence the 6 bytes less. It has 16 bits, so
    // with the 8 header bytes counted the payload can be 65527 bytes at most.
    const size_t length = p.size() - 6;
    p[4] = static_cast<uint8_t>(length >> 8);
    p[5] = static_cast<uint8_t>(length);
    return p;
}

// Builds one PES payload in bytes, appending in call order without checking it. A full payload
// needs DataIdentifier first, then the segments, then EndMarker; the result can be passed to
// PesPacket.
class CDvbWriter {
public:
    std::vector<uint8_t> bytes;

    void DataIdentifier()
    {
        // Data identifier 0x20 for DVB subtitles, then subtitle stream id 0.
        bytes.push_back(0x20);
        bytes.push_back(0x00);
    }
    void EndMarker() { bytes.push_back(0xFF); }

    void DisplayDefinition(int32_t width, int32_t height)
    {
        // The segment holds the largest coordinate, not the size: a width of 720 is written as
        // 719, 0x02CF. The leading zero byte means version 0 and no display window.
        Segment(0x14, {0x00, Hi(width - 1), Lo(width - 1), Hi(height - 1), Lo(height - 1)});
    }

    struct PageRegion {
        uint8_t id;
        int32_t x, y;
    };
    void PageComposition(uint8_t state, const std::vector<PageRegion>& regions, uint8_t timeOut = 0,
                         uint8_t version = 0)
    {
        // Version fills the upper four bits, state the next two, and the lowest two are reserved
        // ones: version 1 with state 2 gives 0x1B.
        std::vector<uint8_t> p = {timeOut, static_cast<uint8_t>(version << 4 | state << 2 | 3)};
        for (const PageRegion& r : regions)
            p.insert(p.end(), {r.id, 0xFF, Hi(r.x), Lo(r.x), Hi(r.y), Lo(r.y)});
        Segment(0x10, p);
    }

    // The position is relative to the region, while PageRegion places the region on the page.
    struct Placement {
        uint16_t objectId;
        int32_t x, y;
    };
    // depth: 1 = 2 bits, 2 = 4 bits, 3 = 8 bits.
    void RegionComposition(uint8_t id, int32_t width, int32_t height, uint8_t depth, uint8_t clutId,
                           const std::vector<Placement>& placements)
    {
        // 0x07 is version 0 with the fill flag off. The depth is written twice, as the level a
        // decoder needs and as the region's own depth, so depth 3 gives 0x6F. The last two bytes
        // are the fill codes, all zero.
        std::vector<uint8_t> p = {id,  static_cast<uint8_t>(0x07), Hi(width), Lo(width), Hi(height), Lo(height),
                                  static_cast<uint8_t>(depth << 5 | depth << 2 | 3), clutId, 0x00, 0x03};
        // Coordinates have 12 bits here, so only 0 to 4095 survive. The upper bits of the x word
        // stay zero, which marks a plain bitmap object carried in the stream.
        for (const Placement& o : placements)
            p.insert(p.end(), {Hi(o.objectId), Lo(o.objectId), static_cast<uint8_t>(o.x >> 8 & 0x0F), Lo(o.x),
                               static_cast<uint8_t>(0xF0 | (o.y >> 8 & 0x0F)), Lo(o.y)});
        Segment(0x11, p);
    }

    struct ClutEntry {
        uint8_t id;
        uint8_t families; // 4: 2-bit, 2: 4-bit, 1: 8-bit CLUT
        uint8_t y, cr, cb, t;
    };
    void ClutDefinition(uint8_t clutId, const std::vector<ClutEntry>& entries, uint8_t version = 0)
    {
        std::vector<uint8_t> p = {clutId, static_cast<uint8_t>(version << 4 | 0x0F)};
        // The lowest bit is the full-range flag: it gives y, cr, cb and t a whole byte each, where
        // the reduced form would pack them into two. An 8-bit entry (families 1) gets 0x3F.
        for (const ClutEntry& e : entries)
            p.insert(p.end(), {e.id, static_cast<uint8_t>(e.families << 5 | 0x1E | 1), e.y, e.cr, e.cb, e.t});
        Segment(0x12, p);
    }

    // codes: width x height, coded in 8-bit strings (bits 8) or 4-bit
    // strings (bits 4, codes below 16).
    void ObjectData(uint16_t objectId, const std::vector<uint8_t>& codes, int32_t width, int32_t height, int bits)
    {
        // Objects are coded as two interlaced fields: rows 0, 2, 4 go to the top field and rows 1,
        // 3, 5 to the bottom one.
        std::vector<uint8_t> fields[2];
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* line = codes.data() + static_cast<size_t>(y) * width;
            std::vector<uint8_t>& out = fields[y % 2];
            if (bits == 8)
                EightBitLine(out, line, width);
            else
                FourBitLine(out, line, width);
            // End of object line: the decoder returns to the left edge and goes on with the next
            // row of the same field.
            out.push_back(0xF0);
        }
        std::vector<uint8_t> p = {Hi(objectId), Lo(objectId), 0x01};
        // Both lengths stand before the data, so the fields have to be coded completely first. An
        // image one row high leaves the bottom field empty, with length 0.
        const int32_t top = static_cast<int32_t>(fields[0].size());
        const int32_t bottom = static_cast<int32_t>(fields[1].size());
        p.insert(p.end(), {Hi(top), Lo(top), Hi(bottom), Lo(bottom)});
        p.insert(p.end(), fields[0].begin(), fields[0].end());
        p.insert(p.end(), fields[1].begin(), fields[1].end());
        Segment(0x13, p);
    }

    void EndOfDisplaySet() { Segment(0x80, {}); }

    // Writes the sync byte 0x0F, type, page id and payload length ahead of the payload. The length
    // has 16 bits, so the payload must stay below 65536 bytes.
    void Segment(uint8_t type, const std::vector<uint8_t>& payload, uint16_t pageId = 1)
    {
        const int32_t n = static_cast<int32_t>(payload.size());
        bytes.insert(bytes.end(), {0x0F, type, Hi(pageId), Lo(pageId), Hi(n), Lo(n)});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }

private:
    static uint8_t Hi(int32_t v) { return static_cast<uint8_t>(v >> 8); }
    static uint8_t Lo(int32_t v) { return static_cast<uint8_t>(v); }

    // Counts the equal codes from x on, up to limit. The result is at least 1, so the line loops
    // move forward, and the width test comes first so that nothing past the row is read.
    static int32_t RunAt(const uint8_t* line, int32_t width, int32_t x, int32_t limit)
    {
        int32_t run = 1;
        while (x + run < width && line[x + run] == line[x] && run < limit)
            ++run;
        return run;
    }

    static void EightBitLine(std::vector<uint8_t>& out, const uint8_t* line, int32_t width)
    {
        out.push_back(0x12);
        for (int32_t x = 0; x < width;) {
            // 127 is the most the 7-bit length field holds; a longer run continues in another
            // code.
            const int32_t run = RunAt(line, width, x, 127);
            // One or two pixels are shorter as plain bytes than as a three-byte run. Code 0 can't
            // be written plainly because a zero byte opens an escape.
            if (line[x] != 0 && run < 3) {
                out.insert(out.end(), static_cast<size_t>(run), line[x]);
            } else if (line[x] == 0) {
                // The run is at least 1, so this pair can't turn into 00 00, the end of the
                // string.
                out.insert(out.end(), {0x00, static_cast<uint8_t>(run)});
            } else {
                out.insert(out.end(), {0x00, static_cast<uint8_t>(0x80 | run), line[x]});
            }
            x += run;
        }
        out.insert(out.end(), {0x00, 0x00});
    }

    // Appends bits to the vector, highest first. It opens a fresh byte at its first bit, so
    // nothing else may append to the same vector while it is in use; unused low bits of the last
    // byte stay zero and serve as padding.
    class CBits {
    public:
        explicit CBits(std::vector<uint8_t>& out) : m_out(out) {}
        void Put(uint32_t value, int n)
        {
            for (int i = n - 1; i >= 0; --i) {
                if (m_used % 8 == 0)
                    m_out.push_back(0);
                if (value >> i & 1)
                    m_out.back() |= static_cast<uint8_t>(0x80 >> (m_used % 8));
                ++m_used;
            }
        }

    private:
        std::vector<uint8_t>& m_out;
        int m_used = 0;
    };

    static void FourBitLine(std::vector<uint8_t>& out, const uint8_t* line, int32_t width)
    {
        out.push_back(0x11);
        CBits bits(out);
        for (int32_t x = 0; x < width;) {
            // 280 is the longest run the format can express: 25 plus an 8-bit count of up to 255.
            int32_t run = RunAt(line, width, x, 280);
            const uint32_t c = line[x] & 15;
            // Short form for transparent runs, without a colour. The count field holds run - 2,
            // from 1 to 7, and so is never 000, which would end the string; 5 pixels give 0000 0
            // 011.
            if (c == 0 && run >= 3 && run <= 9) {
                bits.Put(0, 4), bits.Put(0, 1), bits.Put(static_cast<uint32_t>(run - 2), 3);
            } else if (run >= 25) {
                // Runs of 25 to 280: 30 pixels store the count 5.
                bits.Put(0, 4), bits.Put(3, 2), bits.Put(3, 2), bits.Put(static_cast<uint32_t>(run - 25), 8), bits.Put(c, 4);
            } else if (run >= 9) {
                bits.Put(0, 4), bits.Put(3, 2), bits.Put(2, 2), bits.Put(static_cast<uint32_t>(run - 9), 4), bits.Put(c, 4);
            } else if (run >= 4) {
                bits.Put(0, 4), bits.Put(2, 2), bits.Put(static_cast<uint32_t>(run - 4), 2), bits.Put(c, 4);
            } else if (c == 0) {
                run = run >= 2 ? 2 : 1;
                // One or two pixels of code 0 have codes of their own: 0000 1 1 00 and 0000 1 1
                // 01.
                bits.Put(0, 4), bits.Put(3, 2), bits.Put(static_cast<uint32_t>(run - 1), 2);
            } else {
                // A short run of a visible code goes out one pixel at a time; the next pass
                // measures what is left of it.
                run = 1;
                bits.Put(c, 4);
            }
            x += run;
        }
        bits.Put(0, 4), bits.Put(0, 1), bits.Put(0, 3);
    }
};

} // namespace sl::test
