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

namespace {

// A renderer gives its position in 100 ns units: a frame at the asked
// time may come out half a unit below it.
constexpr double kTimeSlackSeconds = 0.5e-7;

} // namespace

void CTimedReadings::ReadDue()
{
    double seconds = 0;
    if (!m_sources.position(seconds))
        return;
    const ULONGLONG now = m_sources.clockMs();
    double frameSeconds = 0;
    const bool frameKnown = m_sources.frameTime && m_sources.frameTime(frameSeconds);
    const int frames = m_sources.framesDrawn ? m_sources.framesDrawn() : -1;
    for (size_t i = 0; i < m_shown.size(); ++i) {
        Frame& frame = m_shown[i];
        Due& due = m_due[i];
        if (frame.sampleTime >= 0 || seconds < frame.time)
            continue;
        if (!due.reached)
            due = {true, now, frames};
        bool drawn = true; // a renderer that says nothing is read at once
        if (frameKnown)
            drawn = frameSeconds >= frame.time - kTimeSlackSeconds;
        else if (due.frames >= 0 && frames >= 0)
            drawn = frames > due.frames; // the frame on screen when due may be older
        if (!drawn && now - due.tickMs < kFrameWaitMs)
            continue;
        if (m_sources.capture(frame))
            frame.sampleTime = seconds;
    }
}

} // namespace slplay
