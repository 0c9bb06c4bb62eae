#include "render/styled_text/line_preparation_pool.h"

#include <algorithm>

namespace sl {

CLinePreparationPool::~CLinePreparationPool()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CLinePreparationPool::StartWorkers(size_t wanted)
{
    const unsigned processors = std::thread::hardware_concurrency();
    const size_t limit = std::min<size_t>(processors > 1 ? processors - 1 : 0u, kMaxWorkers);
    wanted = std::min(wanted, limit);
    if (m_cannotStart || m_workers.size() >= wanted)
        return;
    try {
        m_workers.reserve(limit);
        while (m_workers.size() < wanted)
            m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
        // Fewer workers (or none): the caller does the rest.
        m_cannotStart = true;
    }
}

void CLinePreparationPool::TakeTasks(uint64_t round)
{
    for (;;) {
        size_t index;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // A worker that woke late takes nothing of a later round: it
            // computes with the control word of the round it saw.
            if (m_round != round || m_next >= m_count)
                return;
            index = m_next++;
        }
        try {
            (*m_task)(index);
        } catch (...) {
            // An item that cannot be prepared is prepared again, or
            // skipped, when it is painted.
        }
        bool last;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            last = --m_unfinished == 0;
        }
        if (last)
            m_finished.notify_all();
    }
}

void CLinePreparationPool::WorkerLoop()
{
    // A thread procedure: nothing may escape it.
    try {
        uint64_t seen = 0;
        FloatingPointControl control;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_wake.wait(hold, [&] { return m_stop || m_round != seen; });
                if (m_stop)
                    return;
                seen = m_round;
                control = m_callerControl;
            }
            // The same rounding and precision as the drawing thread, so that
            // where a line is prepared never changes a pixel.
            ApplyFloatingPointControl(control);
            TakeTasks(seen);
        }
    } catch (...) {
    }
}

void CLinePreparationPool::Run(size_t count, const std::function<void(size_t)>& task)
{
    if (count == 0)
        return;
    uint64_t round;
    try {
        std::unique_lock<std::mutex> hold(m_mutex);
        StartWorkers(count - 1);
        m_task = &task;
        m_count = count;
        m_next = 0;
        m_unfinished = count;
        m_callerControl = ReadFloatingPointControl();
        round = ++m_round;
    } catch (...) {
        // The lock could not be taken: everything on this thread.
        for (size_t i = 0; i < count; ++i) {
            try {
                task(i);
            } catch (...) {
            }
        }
        return;
    }
    m_wake.notify_all();
    TakeTasks(round);
    try {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_finished.wait(hold, [&] { return m_unfinished == 0; });
        m_task = nullptr;
        m_count = 0;
    } catch (...) {
    }
}

} // namespace sl
