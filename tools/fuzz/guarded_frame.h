// A 32-bit frame for the drawing targets of the fuzz driver: its bytes end
// at an inaccessible page and begin after one, with guard rows above and
// below and padding after every row, so that a write outside the content
// is a fault or a changed guard byte.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "pictures/picture_buffer.h"
#include "pictures/subtitle_provider.h"
#include "tools/fuzz/mutation_engine.h"

namespace slfuzz {

constexpr int32_t kRowPaddingBytes = 32;
constexpr int32_t kGuardRows = 2;
constexpr uint8_t kGuardByte = 0xA5;

// A frame whose bytes end at an inaccessible page and begin after one.
class CGuardedFrame {
public:
    CGuardedFrame(int32_t width, int32_t height) : m_width(width), m_height(height), m_pitch(width * 4 + kRowPaddingBytes)
    {
        const size_t page = 4096;
        m_bytes = static_cast<size_t>(m_pitch) * (m_height + 2 * kGuardRows);
        const size_t committed = (m_bytes + page - 1) / page * page;
        m_reservation = static_cast<uint8_t*>(VirtualAlloc(nullptr, committed + 2 * page, MEM_RESERVE, PAGE_NOACCESS));
        if (m_reservation && VirtualAlloc(m_reservation + page, committed, MEM_COMMIT, PAGE_READWRITE))
            m_block = m_reservation + page + committed - m_bytes;
        m_lead = committed - m_bytes;
        buffer.type = sl::PictureBufferArgb32;
        buffer.width = m_width;
        buffer.height = m_height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = m_pitch;
        buffer.bits = m_block ? m_block + static_cast<size_t>(m_pitch) * kGuardRows : nullptr;
        buffer.videoRect = {0, 0, m_width, m_height};
    }
    ~CGuardedFrame()
    {
        if (m_reservation)
            VirtualFree(m_reservation, 0, MEM_RELEASE);
    }
    CGuardedFrame(const CGuardedFrame&) = delete;
    CGuardedFrame& operator=(const CGuardedFrame&) = delete;

    bool Valid() const { return m_block != nullptr; }

    // Guard bytes everywhere, then the content cleared for drawing: the
    // rows of the area the last draw reported (NoteDrawnArea), or every row
    // when none was reported since the last Reset. A draw keeps to its
    // contract only if it touched nothing outside the area it reports, so
    // the rest is still clear, as a picture is that is cleared by its dirty
    // area.
    void Reset()
    {
        ForEachGuardArea([](uint8_t* begin, size_t count) {
            std::memset(begin, kGuardByte, count);
            return false;
        });
        for (int32_t y = m_touched.top; y < m_touched.bottom; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(buffer.bits + static_cast<size_t>(y) * m_pitch) + m_touched.left,
                        m_touched.right - m_touched.left, sl::kClearPicturePixel);
        m_touched = {0, 0, m_width, m_height};
    }

    // What the draw since the last Reset reported touching (a provider's
    // drawn area, a destination rectangle); clipped to the content. Not
    // called: the next Reset clears every row.
    void NoteDrawnArea(const RECT& area)
    {
        const RECT content = {0, 0, m_width, m_height};
        if (!IntersectRect(&m_touched, &area, &content))
            m_touched = {};
    }

    // The offset from the content's first byte of the first guard byte that
    // changed, or -1 (INT64 so that bytes before the content are negative).
    int64_t FirstDamagedGuard() const
    {
        const uint8_t* damaged = nullptr;
        ForEachGuardArea([&damaged](const uint8_t* begin, size_t count) {
            damaged = FirstChangedGuardByte(begin, count);
            return damaged != nullptr;
        });
        return damaged ? static_cast<int64_t>(damaged - buffer.bits) : -1;
    }

private:
    // The first byte of [begin, begin + count) that is not the guard byte, or
    // null. Eight bytes are compared at once; only a word that differs is
    // looked at byte by byte, so the offset stays exact.
    static const uint8_t* FirstChangedGuardByte(const uint8_t* begin, size_t count)
    {
        constexpr uint64_t kGuardWord = 0x0101010101010101ull * kGuardByte;
        size_t i = 0;
        for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, begin + i, sizeof word);
            if (word != kGuardWord)
                break;
        }
        for (; i < count; ++i) {
            if (begin[i] != kGuardByte)
                return begin + i;
        }
        return nullptr;
    }

    // Calls visit(begin, count) for every run of guard bytes in address
    // order (the page's lead with the guard rows above, each row's padding,
    // the guard rows below) until it returns true. Reset and the check
    // share it, so that both see the same layout.
    template <class Visit>
    void ForEachGuardArea(Visit visit) const
    {
        uint8_t* const first = m_block - m_lead;
        if (visit(first, static_cast<size_t>(buffer.bits - first)))
            return;
        const size_t contentBytes = static_cast<size_t>(m_width) * 4;
        for (int32_t y = 0; y < m_height; ++y) {
            if (visit(buffer.bits + static_cast<size_t>(y) * m_pitch + contentBytes, size_t(kRowPaddingBytes)))
                return;
        }
        uint8_t* const below = buffer.bits + static_cast<size_t>(m_height) * m_pitch;
        visit(below, static_cast<size_t>(m_block + m_bytes - below));
    }

    int32_t m_width;
    int32_t m_height;
    int32_t m_pitch;
    size_t m_bytes = 0;
    size_t m_lead = 0;
    uint8_t* m_reservation = nullptr;
    uint8_t* m_block = nullptr;
    RECT m_touched = {0, 0, m_width, m_height}; // what the next Reset clears

public:
    sl::PictureBuffer buffer;
};

// Draws provider's frame at ms into frame (the input's time bound restarts) and reports a find when a guard
// byte changed, the result is not one a provider may give, or the drawn
// rectangle leaves the frame. what and index name the draw in the report
// ("cue", 2).
void DrawChecked(const FuzzInput& input, sl::ISubtitleProvider& provider, CGuardedFrame& frame, int32_t ms,
                 const char* what, int index);

} // namespace slfuzz
