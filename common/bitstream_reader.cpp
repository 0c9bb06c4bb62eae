/*
 * Copies whole bytes straight from the data, past the bit accumulator, and hands over what is left
 * when the request is larger.
 */
#include "common/bitstream_reader.h"

#include <cstring>

namespace sl {

int32_t CBitstreamReader::ReadBytes(int32_t n, uint8_t* destination)
{
    if (n <= 0)
        return 0;
    int32_t left = m_size - m_nextByte;
    int32_t count = n < left ? n : left;
    if (count < n)
        m_exhausted = true;
    if (count > 0) {
        memcpy(destination, m_data + m_nextByte, count);
        m_nextByte += count;
    }
    return count;
}

} // namespace sl
