// Test-only writer of DVD sub-picture units from an image of 2-bit codes:
// the run-length fields as the DVD-Video format codes them and a control
// chain of a start block and an optional stop block.
#pragma once

#include <cstdint>
#include <vector>

namespace sl::test {

// WriteDvdUnit relies on codes holding width x height entries and on every edge staying below
// 4096, since the area command has 12 bits per coordinate.
struct DvdUnitSpec {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> codes; // width x height codes 0..3, rows top down
    uint16_t colorWord = 0x3210; // palette index per code, code 0 in the low nibble
    // Opacity per code, with nibbles in the order of colorWord: 0xFFF0 makes code 0 transparent
    // and codes 1 to 3 opaque.
    uint16_t contrastWord = 0xFFF0;
    bool forced = false;
    int32_t stopDelayTicks = -1; // -1: no stop command
};

class CNibbleWriter {
public:
    void Put(uint32_t nibble)
    {
        // The high half of a byte comes first: 4 and then 5 give the byte 0x45.
        if (m_high)
            bytes.push_back(static_cast<uint8_t>(nibble << 4));
        else
            bytes.back() |= static_cast<uint8_t>(nibble & 0xF);
        m_high = !m_high;
    }
    // After an odd number of nibbles the low half of the last byte stays 0; on a byte boundary
    // this changes nothing.
    void Align() { m_high = true; }
    std::vector<uint8_t> bytes;

private:
    bool m_high = true;
};

// One run of count pixels of code, as one code (count 1..255).
inline void PutDvdRun(CNibbleWriter& out, int32_t count, uint32_t code)
{
    // The code sits in the low two bits, so the length grows with the count: 17 pixels of code 3
    // give 0x47, sent as 0 4 7. The leading zeros tell a reader how long the field is.
    const uint32_t value = uint32_t(count) << 2 | code;
    const int nibbles = count < 4 ? 1 : count < 16 ? 2 : count < 64 ? 3 : 4;
    for (int i = nibbles - 1; i >= 0; --i)
        out.Put((value >> (4 * i)) & 0xF);
}

inline void PutDvdLine(CNibbleWriter& out, const uint8_t* codes, int32_t width)
{
    int32_t x = 0;
    while (x < width) {
        int32_t run = 1;
        while (x + run < width && codes[x + run] == codes[x] && run < 255)
            ++run;
        // A last run of 4 or more becomes a fill, which carries no count; 1 to 3 pixels fit in one
        // nibble anyway. A line of 300 equal pixels is a run of 255 and a fill for the other 45.
        if (x + run == width && run > 3) {
            for (int i = 0; i < 3; ++i) // the fill code 000000 00 0000 00cc
                out.Put(0);
            out.Put(codes[x]);
        } else {
            PutDvdRun(out, run, codes[x]);
        }
        x += run;
    }
    out.Align();
}

inline void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline std::vector<uint8_t> WriteDvdUnit(const DvdUnitSpec& spec)
{
    CNibbleWriter top, bottom;
    for (int32_t y = 0; y < spec.height; ++y)
        PutDvdLine(y % 2 == 0 ? top : bottom, spec.codes.data() + static_cast<size_t>(y) * spec.width, spec.width);
    // Room for the size and control offset, which are known once the rest is written.
    std::vector<uint8_t> unit(4);
    const uint32_t topOffset = 4;
    unit.insert(unit.end(), top.bytes.begin(), top.bytes.end());
    const uint32_t bottomOffset = static_cast<uint32_t>(unit.size());
    unit.insert(unit.end(), bottom.bytes.begin(), bottom.bytes.end());
    const uint32_t control = static_cast<uint32_t>(unit.size());
    const uint32_t right = static_cast<uint32_t>(spec.left + spec.width - 1);
    const uint32_t lowest = static_cast<uint32_t>(spec.top + spec.height - 1);
    std::vector<uint8_t> first = {static_cast<uint8_t>(spec.forced ? 0x00 : 0x01), 0x03};
    PutWord(first, spec.colorWord);
    first.push_back(0x04);
    PutWord(first, spec.contrastWord);
    first.push_back(0x05);
    // Two 12-bit edges share three bytes: left 100 and right 109 (0x064, 0x06D) become 06 40 6D.
    first.push_back(static_cast<uint8_t>(spec.left >> 4));
    first.push_back(static_cast<uint8_t>((spec.left & 0xF) << 4 | right >> 8));
    first.push_back(static_cast<uint8_t>(right));
    first.push_back(static_cast<uint8_t>(spec.top >> 4));
    first.push_back(static_cast<uint8_t>((spec.top & 0xF) << 4 | lowest >> 8));
    first.push_back(static_cast<uint8_t>(lowest));
    first.push_back(0x06);
    PutWord(first, topOffset);
    PutWord(first, bottomOffset);
    first.push_back(0xFF);
    const bool hasStop = spec.stopDelayTicks >= 0;
    const uint32_t second = control + 4 + static_cast<uint32_t>(first.size());
    PutWord(unit, 0);
    // A block that names its own offset as the next one ends the chain.
    PutWord(unit, hasStop ? second : control);
    unit.insert(unit.end(), first.begin(), first.end());
    if (hasStop) {
        PutWord(unit, static_cast<uint32_t>(spec.stopDelayTicks));
        PutWord(unit, second);
        unit.push_back(0x02);
        unit.push_back(0xFF);
    }
    unit[0] = static_cast<uint8_t>(unit.size() >> 8);
    unit[1] = static_cast<uint8_t>(unit.size());
    unit[2] = static_cast<uint8_t>(control >> 8);
    unit[3] = static_cast<uint8_t>(control);
    return unit;
}

} // namespace sl::test
