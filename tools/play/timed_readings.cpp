#include "tools/play/timed_readings.h"

#include <utility>

namespace slplay {

CTimedReadings::CTimedReadings(const std::vector<double>& times, ReadingSources sources,
                               std::vector<Frame>& shown)
    : m_sources(std::move(sources)), m_shown(shown), m_due(times.size())
{
    m_shown.assign(times.size(), Frame{});
    for (size_t i = 0; i < times.size(); ++i)
        m_shown[i].time = times[i];
}

void CTimedReadings::ReadDue()
{
    double seconds = 0;
    if (!m_sources.position(seconds))
        return;
    const ULONGLONG now = m_sources.clockMs();
    const int frames = m_sources.framesDrawn();
    for (size_t i = 0; i < m_shown.size(); ++i) {
        Frame& frame = m_shown[i];
        Due& due = m_due[i];
        if (frame.sampleTime >= 0 || seconds < frame.time)
            continue;
        if (!due.reached) {
            due = {true, now, frames};
            if (frames >= 0)
                continue; // the frame on screen now may be older
        }
        const bool drawnSince = due.frames < 0 || frames < 0 || frames > due.frames;
        if (!drawnSince && now - due.tickMs < kFrameWaitMs)
            continue;
        if (m_sources.capture(frame))
            frame.sampleTime = seconds;
    }
}

} // namespace slplay
