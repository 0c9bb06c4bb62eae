#include "render/styled_text/line_preparation_pool.h"

#include <algorithm>

namespace sl {

namespace {

// The pool's lock held for one C++ scope.
class CSrwHold {
public:
    explicit CSrwHold(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~CSrwHold() { ReleaseSRWLockExclusive(&m_lock); }
    CSrwHold(const CSrwHold&) = delete;
    CSrwHold& operator=(const CSrwHold&) = delete;

private:
    SRWLOCK& m_lock;
};

} // namespace

void CLinePreparationPool::SetWorkerLimit(unsigned limit)
{
    CSrwHold hold(m_lock);
    m_workerLimit = limit;
}

CLinePreparationPool::~CLinePreparationPool()
{
    {
        CSrwHold hold(m_lock);
        m_stop = true;
    }
    WakeAllConditionVariable(&m_wake);
    for (std::thread& worker : m_workers)
        worker.join();
}

void CLinePreparationPool::HoldWorkers(bool held)
{
    {
        CSrwHold hold(m_lock);
        m_held = held;
    }
    WakeAllConditionVariable(&m_wake);
}

void CLinePreparationPool::StartWorkers(size_t wanted)
{
    // Asked once: the count comes from the process's affinity, which is
    // slow to ask under Wine (it showed in profiles of every frame).
    if (m_processors == 0)
        m_processors = std::max(1u, std::thread::hardware_concurrency());
    const unsigned processors = m_processors;
    const size_t limit =
        std::min<size_t>({processors > 1 ? processors - 1 : 0u, size_t(kMaxWorkers), size_t(m_workerLimit)});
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

bool CLinePreparationPool::TakeTaskLocked(uint64_t round, size_t& index)
{
    // A worker that woke late takes nothing of a later round: it computes
    // with the control word of the round it saw.
    if (m_round != round || m_next >= m_count)
        return false;
    index = m_next++;
    return true;
}

void CLinePreparationPool::RunTask(size_t index)
{
    try {
        (*m_task)(index);
    } catch (...) {
        // An item that cannot be prepared is prepared again, or skipped,
        // when it is painted.
    }
    bool wakeCaller;
    {
        CSrwHold hold(m_lock);
        --m_unfinished;
        ++m_done;
        wakeCaller = m_callerWaiting;
    }
    if (wakeCaller)
        WakeAllConditionVariable(&m_taskDone);
}

void CLinePreparationPool::WorkerLoop()
{
    // A thread procedure: nothing may escape it.
    try {
        uint64_t seen = 0;
        for (;;) {
            FloatingPointControl control;
            bool relay;
            {
                CSrwHold hold(m_lock);
                while (!m_stop && (m_held || m_round == seen))
                    SleepConditionVariableSRW(&m_wake, &m_lock, INFINITE, 0);
                if (m_stop)
                    return;
                seen = m_round;
                control = m_callerControl;
                // The first worker up wakes the others when there is work
                // for them, so that the caller makes one wake, not one per
                // worker, before it starts on the tasks.
                relay = m_relayedRound != seen && m_count - m_next > 1;
                if (relay)
                    m_relayedRound = seen;
            }
            if (relay)
                WakeAllConditionVariable(&m_wake);
            // The same rounding and precision as the drawing thread, so that
            // where a line is prepared never changes a pixel.
            ApplyFloatingPointControl(control);
            for (;;) {
                size_t index;
                {
                    CSrwHold hold(m_lock);
                    if (!TakeTaskLocked(seen, index))
                        break;
                }
                RunTask(index);
            }
        }
    } catch (...) {
    }
}

void CLinePreparationPool::Run(size_t count, const std::function<void(size_t)>& task)
{
    Run(count, task, std::function<void()>());
}

void CLinePreparationPool::Run(size_t count, const std::function<void(size_t)>& task,
                               const std::function<void()>& between)
{
    const auto callBetween = [&] {
        if (!between)
            return;
        try {
            between();
        } catch (...) {
        }
    };
    uint64_t round;
    {
        CSrwHold hold(m_lock);
        m_callerTasks = 0;
        m_callerSleeps = 0;
        if (count != 0) {
            StartWorkers(count - 1);
            m_task = &task;
            m_count = count;
            m_next = 0;
            m_unfinished = count;
            m_callerControl = ReadFloatingPointControl();
        }
        round = count != 0 ? ++m_round : m_round;
    }
    // Only this thread adds workers, and only in Run.
    if (count != 0 && !m_workers.empty())
        WakeConditionVariable(&m_wake);
    for (;;) {
        callBetween();
        size_t index;
        {
            CSrwHold hold(m_lock);
            if (!TakeTaskLocked(round, index)) {
                if (m_unfinished == 0)
                    break;
                // Workers hold the round's last tasks: sleep until one
                // returns (or, with nothing to do between, the last).
                const uint64_t seen = m_done;
                ++m_callerSleeps;
                m_callerWaiting = true;
                while (between ? m_done == seen : m_unfinished != 0)
                    SleepConditionVariableSRW(&m_taskDone, &m_lock, INFINITE, 0);
                m_callerWaiting = false;
                continue;
            }
        }
        ++m_callerTasks;
        RunTask(index);
    }
    {
        CSrwHold hold(m_lock);
        m_task = nullptr;
        m_count = 0;
    }
    // A worker's task may have returned after the last between().
    callBetween();
}

} // namespace sl
