// The time of the frame a presenter shows, kept from going back: a frame
// that arrives with an earlier time than the last one shown (a late or
// reordered frame) is given the last time instead, so subtitles never step
// back. Each presenter keeps its own, so two players in one process cannot
// hold each other's subtitles still; the value is atomic because the
// renderer's input pin resets it on its streaming thread while the drawing
// thread advances it (a plain 64-bit store tears on i686).
#pragma once

#include <atomic>
#include <cstdint>

namespace sl {

class CPresentationTime {
public:
    // The time to present a frame stamped time at (100 ns): time itself when
    // it is not earlier than the last one; otherwise the last one, which
    // then moves on by one unit, so that repeated late frames still advance.
    int64_t Advance(int64_t time)
    {
        int64_t last = m_last.load();
        for (;;) {
            const bool late = time < last;
            const int64_t next = late ? last + 1 : time;
            if (m_last.compare_exchange_weak(last, next))
                return late ? last : time;
        }
    }

    // Starts over at start (a new segment after a seek).
    void Reset(int64_t start) { m_last.store(start); }

    int64_t Last() const { return m_last.load(); }

private:
    std::atomic<int64_t> m_last{0};
};

} // namespace sl
