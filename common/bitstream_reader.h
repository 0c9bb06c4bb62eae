// The most-significant-bit-first bit reader of the bitmap subtitle decoders
// (DVB, HDMV presentation graphics, DVD sub-pictures).
//
// The reader never reads past its data. A read that asks for more bits than
// are left returns 0, consumes nothing and sets the exhausted flag, so a
// later shorter read still gets the right bits; truncated data is told apart
// from zero bits by IsExhausted(), and decoding loops must be bounded by the
// picture's size, not by what the bits say.
#pragma once

#include <cassert>
#include <cstdint>

namespace sl {

class CBitstreamReader {
public:
    // The widest read: the accumulator holds the unconsumed bits plus one
    // byte more, in 64 bits.
    static constexpr int kMaxReadBits = 56;

    // data: size bytes, borrowed for the reader's life (a null or negative
    // size reads as empty).
    CBitstreamReader(const uint8_t* data, int32_t size)
        : m_data(data), m_size(data && size > 0 ? size : 0)
    {
    }

    // The next n bits (0 to 56), the first bit highest. 0 when fewer than n
    // bits are left; then nothing is consumed and IsExhausted() becomes true.
    uint64_t ReadBits(int n)
    {
        assert(n >= 0 && n <= kMaxReadBits);
        if (n <= 0)
            return 0;
        if (n > kMaxReadBits)
            n = kMaxReadBits;
        while (m_validBits < n) {
            if (m_nextByte >= m_size) {
                m_exhausted = true;
                return 0;
            }
            m_accumulator = (m_accumulator << 8) | m_data[m_nextByte++];
            m_validBits += 8;
        }
        int rest = m_validBits - n;
        uint64_t result = (m_accumulator >> rest) & ((uint64_t(1) << n) - 1);
        m_accumulator &= (uint64_t(1) << rest) - 1;
        m_validBits = rest;
        return result;
    }

    // Copies min(n, bytes left) bytes from the next unread byte into
    // destination and returns how many. The bit accumulator is not touched:
    // call it only at a byte boundary the caller has kept itself. Asking for
    // more than is left sets the exhausted flag.
    int32_t ReadBytes(int32_t n, uint8_t* destination);

    // True once a read asked for more than was left.
    bool IsExhausted() const { return m_exhausted; }

    // Drops the unread bits of the byte being read, so that the next read
    // starts on a byte boundary (formats that pad code strings to bytes).
    void AlignToByte()
    {
        m_validBits -= m_validBits % 8;
        m_accumulator &= m_validBits ? (uint64_t(1) << m_validBits) - 1 : 0;
    }

    // Whole bytes not yet read (a partly read byte counts as read).
    int32_t BytesLeft() const { return m_size - m_nextByte + m_validBits / 8; }

private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_nextByte = 0;
    int32_t m_validBits = 0;     // unconsumed bits, the low bits of m_accumulator
    uint64_t m_accumulator = 0;  // the oldest unconsumed bit highest
    bool m_exhausted = false;
};

} // namespace sl
