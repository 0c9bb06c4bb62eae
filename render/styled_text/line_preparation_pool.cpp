#include "render/styled_text/line_preparation_pool.h"

#include <algorithm>
#include <thread>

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
    // A worker that is making another adds it before it ends, so the list
    // is empty only once every thread made has been joined.
    for (;;) {
        HANDLE worker;
        {
            CSrwHold hold(m_lock);
            if (m_workers.empty())
                break;
            worker = m_workers.back();
            m_workers.pop_back();
        }
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
}

size_t CLinePreparationPool::WorkerCount() const
{
    CSrwHold hold(m_lock);
    return m_workersWanted;
}

void CLinePreparationPool::HoldWorkers(bool held)
{
    {
        CSrwHold hold(m_lock);
        m_held = held;
    }
    WakeAllConditionVariable(&m_wake);
}

bool CLinePreparationPool::WantWorkersLocked(size_t wanted)
{
    // Asked once: the count comes from the process's affinity, which is
    // slow to ask under Wine (it showed in profiles of every frame).
    if (m_processors == 0)
        m_processors = std::max(1u, std::thread::hardware_concurrency());
    const unsigned processors = m_processors;
    const size_t limit =
        std::min<size_t>({processors > 1 ? processors - 1 : 0u, size_t(kMaxWorkers), size_t(m_workerLimit)});
    wanted = std::min(wanted, limit);
    if (m_cannotStart || wanted <= m_workersWanted)
        return false;
    try {
        // Adding a made worker then never allocates.
        m_workers.reserve(limit);
    } catch (...) {
        m_cannotStart = true;
        return false;
    }
    m_workersWanted = wanted;
    if (m_makingWorkers)
        return false; // the maker makes the new ones too
    m_makingWorkers = true;
    return true;
}

void CLinePreparationPool::StartWorkersAhead(size_t count)
{
    if (count == 0)
        return;
    bool makeWorker;
    {
        CSrwHold hold(m_lock);
        makeWorker = WantWorkersLocked(count - 1);
    }
    if (makeWorker)
        MakeWorkers(true);
}

DWORD WINAPI CLinePreparationPool::WorkerProc(void* pool)
{
    // A thread procedure: nothing may escape it (WorkerLoop and MakeWorkers
    // catch everything).
    static_cast<CLinePreparationPool*>(pool)->WorkerLoop();
    return 0;
}

void CLinePreparationPool::MakeWorkers(bool handOver)
{
    for (;;) {
        {
            CSrwHold hold(m_lock);
            if (m_stop || m_workersMade >= m_workersWanted) {
                m_makingWorkers = false;
                return;
            }
            ++m_workersMade;
            // Set before the thread exists, so that it cannot start and
            // miss it (and then no one would make the rest).
            if (handOver)
                m_makerHandedOver = true;
        }
        HANDLE worker = CreateThread(nullptr, 0, &WorkerProc, this, 0, nullptr);
        CSrwHold hold(m_lock);
        if (!worker) {
            // Fewer workers (or none): the caller does the rest. A worker
            // that took the hand-over finds nothing left to make.
            --m_workersMade;
            m_workersWanted = m_workersMade;
            m_cannotStart = true;
            m_makerHandedOver = false;
            m_makingWorkers = false;
            return;
        }
        m_workers.push_back(worker); // reserved
        if (handOver)
            return;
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
        bool maker;
        {
            CSrwHold hold(m_lock);
            maker = m_makerHandedOver;
            m_makerHandedOver = false;
        }
        if (maker)
            MakeWorkers(false);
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
    bool makeWorker = false;
    {
        CSrwHold hold(m_lock);
        m_callerTasks = 0;
        m_callerSleeps = 0;
        if (count != 0) {
            makeWorker = WantWorkersLocked(count - 1);
            m_task = &task;
            m_count = count;
            m_next = 0;
            m_unfinished = count;
            m_callerControl = ReadFloatingPointControl();
        }
        round = count != 0 ? ++m_round : m_round;
    }
    // A worker made now joins the round when it starts; those already
    // waiting need a wake.
    if (makeWorker)
        MakeWorkers(true);
    if (count != 0)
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
