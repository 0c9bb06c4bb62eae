// Helpers of the conversion tests: images surrounded by guard bytes, and a scope that narrows g_simdFlags.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/simd_flags.h"

namespace sltest {

// rows rows of |pitch| bytes, starting at an offset of misalignment bytes
// from a 64-byte boundary, with kGuard bytes of a known junk value before
// and after; Data() is the lowest byte of the rows.
class CGuardedImage {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kJunk = 0xA5;

    CGuardedImage(int rowBytes, int rows, int padding = 0, int misalignment = 0)
        : m_pitch(rowBytes + padding), m_rows(rows), m_offset(kGuard + static_cast<size_t>(misalignment)),
          m_storage(m_offset + static_cast<size_t>(m_pitch) * rows + kGuard + 64, kJunk)
    {
        uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.data());
        m_align = (64 - base % 64) % 64;
    }

    uint8_t* Data() { return m_storage.data() + m_align + m_offset; }
    int Pitch() const { return m_pitch; }
    int Rows() const { return m_rows; }
    // Address of row r counted from the lowest row in memory.
    uint8_t* Row(int r) { return Data() + static_cast<ptrdiff_t>(r) * m_pitch; }

    void FillRandom(std::mt19937& random)
    {
        for (int r = 0; r < m_rows; ++r)
            for (int i = 0; i < m_pitch; ++i)
                Row(r)[i] = static_cast<uint8_t>(random());
    }

    // True when no byte before the first row or after the last was written.
    bool GuardsIntact() const
    {
        const uint8_t* begin = m_storage.data();
        const uint8_t* rowsBegin = begin + m_align + m_offset;
        const uint8_t* rowsEnd = rowsBegin + static_cast<size_t>(m_pitch) * m_rows;
        for (const uint8_t* p = begin; p < rowsBegin; ++p)
            if (*p != kJunk)
                return false;
        for (const uint8_t* p = rowsEnd; p < begin + m_storage.size(); ++p)
            if (*p != kJunk)
                return false;
        return true;
    }

    // The rows with kGuard bytes on either side: equal for two images of one
    // shape that hold the same bytes, wherever their storage lies.
    std::vector<uint8_t> Storage() const
    {
        const uint8_t* rowsBegin = m_storage.data() + m_align + m_offset;
        return std::vector<uint8_t>(rowsBegin - kGuard, rowsBegin + static_cast<size_t>(m_pitch) * m_rows + kGuard);
    }

private:
    int m_pitch;
    int m_rows;
    size_t m_offset;
    std::vector<uint8_t> m_storage;
    size_t m_align = 0;
};

// Runs a block with g_simdFlags narrowed to flags (only bits that are set
// now can stay set), restoring it afterwards.
class CForcedSimdFlags {
public:
    explicit CForcedSimdFlags(uint8_t flags) : m_saved(sl::g_simdFlags) { sl::g_simdFlags = flags & m_saved; }
    ~CForcedSimdFlags() { sl::g_simdFlags = m_saved; }
    CForcedSimdFlags(const CForcedSimdFlags&) = delete;
    CForcedSimdFlags& operator=(const CForcedSimdFlags&) = delete;

private:
    uint8_t m_saved;
};

} // namespace sltest
