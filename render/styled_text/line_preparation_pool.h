// CLinePreparationPool: worker threads that prepare the overlays of many
// lines of one frame at once (outline, spans, border, blur), so that a frame
// whose lines all need new shapes (a first frame, forty turning lines) takes
// about the time of its slowest lines rather than of all of them. Painting
// stays on the drawing thread, in order, each entry as soon as its lines are
// ready: only the items' own preparation, which touches nothing but the item
// (and the glyph cache and shared text context, which lock themselves), runs
// on the workers.
//
// The calling thread starts on a round's tasks at once and the workers join
// as they wake, so a round of a few lines never waits for a thread to be
// scheduled: at worst the caller does them all, as without workers. Workers
// are started as rounds need them (one fewer than a round's tasks, up to the
// limit) and end with the pool. Making a thread takes its maker about half a
// millisecond under Wine, so the caller makes one worker and goes on with the
// round, and that worker makes the others. The caller wakes one worker, and
// the first worker up wakes the others when there is work for them: on a
// busy machine each wake may hand the waker's processor to the woken thread.
// A round ends when its tasks are done: a worker that has not woken yet is
// not waited for.
// Run is called by one thread at a time (the stream's lock).
//
// The pool waits and wakes through Windows slim reader/writer locks and
// condition variables, which Wine keeps within the process; the C++
// library's condition variables wait on semaphores, a call to the Wine server
// for every wait and wake.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/floating_point_control.h"

namespace sl {

class CLinePreparationPool {
public:
    // Threads besides the caller's: one per further processor, at most
    // this many, so a host process is not flooded with threads.
    static constexpr unsigned kMaxWorkers = 7;

    CLinePreparationPool() = default;
    // Stops and joins the workers.
    ~CLinePreparationPool();
    CLinePreparationPool(const CLinePreparationPool&) = delete;
    CLinePreparationPool& operator=(const CLinePreparationPool&) = delete;

    // Calls task(i) once for every i below count, on the workers and the
    // calling thread, and returns when every call has returned. Indices are
    // handed out in increasing order. Whatever a call throws is dropped.
    // Without workers (one processor, or threads that cannot be made) every
    // call runs on the caller. Never throws.
    void Run(size_t count, const std::function<void(size_t)>& task);
    // As Run, and the calling thread calls between() before each task it
    // takes and whenever a worker's task returns while it waits for the
    // round's last tasks: there the caller can use what finished tasks made
    // (paint the lines prepared so far) while the workers go on. between()
    // must not call Run; whatever it throws is dropped.
    void Run(size_t count, const std::function<void(size_t)>& task, const std::function<void()>& between);

    // Starts making the workers a round of count tasks would want and
    // returns without waiting for them, so that they are up when that round
    // comes (the drawing thread calls it before it lays out a frame's
    // entries). Called by the thread that calls Run. Never throws.
    void StartWorkersAhead(size_t count);

    // Later rounds start no further workers than limit (never more than
    // kMaxWorkers or the further processors); with 0 and no worker started
    // yet, every task runs on the caller. Workers already running stay.
    void SetWorkerLimit(unsigned limit);

    // Worker threads made or being made (0 before the first Run or
    // StartWorkersAhead with work).
    size_t WorkerCount() const;
    // Of the last round: the tasks the calling thread ran, and the times it
    // slept until a worker's task returned.
    size_t CallerTasksOfLastRound() const { return m_callerTasks; }
    size_t CallerSleepsOfLastRound() const { return m_callerSleeps; }

    // For tests: while held, a worker that wakes for a round takes none of
    // its tasks (it waits until released or the round is over).
    void HoldWorkers(bool held);

private:
    // Raises the number of workers wanted to wanted (within the limits);
    // true when the caller is to make the first of them (MakeWorkers).
    // Under m_lock.
    bool WantWorkersLocked(size_t wanted);
    // Makes workers until as many as wanted are made, or only one when
    // handOver (the caller's, which the first worker to start takes over).
    // Called by the thread that took on making them (m_makingWorkers).
    void MakeWorkers(bool handOver);
    static DWORD WINAPI WorkerProc(void* pool);
    void WorkerLoop();
    // Takes the next index of round into index; false when none is left or
    // another round began. Under m_lock.
    bool TakeTaskLocked(uint64_t round, size_t& index);
    // Runs task index of the current round and counts it done.
    void RunTask(size_t index);

    mutable SRWLOCK m_lock = SRWLOCK_INIT;                // guards what follows, not the tasks
    CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;  // a round started, a hold ended, or stop
    CONDITION_VARIABLE m_taskDone = CONDITION_VARIABLE_INIT; // a task of the current round returned
    std::vector<HANDLE> m_workers; // threads made, joined by the destructor
    size_t m_workersWanted = 0;    // what the rounds asked for, within the limits
    size_t m_workersMade = 0;      // made or being made (m_workers plus the one in CreateThread)
    bool m_makingWorkers = false;  // a thread makes workers until m_workersMade reaches m_workersWanted
    bool m_makerHandedOver = false; // the caller made one worker; the first to start goes on making
    unsigned m_workerLimit = kMaxWorkers;
    unsigned m_processors = 0; // processors of the process, asked on the first round
    bool m_stop = false;
    bool m_cannotStart = false; // a thread could not be made: no further tries
    bool m_held = false;
    bool m_callerWaiting = false; // the caller sleeps on m_taskDone
    uint64_t m_round = 0;
    uint64_t m_relayedRound = 0; // the last round whose first worker woke the others
    size_t m_unfinished = 0; // tasks of the current round not yet returned
    uint64_t m_done = 0;     // tasks returned, all rounds: what the caller waits to change
    const std::function<void(size_t)>* m_task = nullptr;
    size_t m_count = 0;
    size_t m_next = 0; // next index to take
    size_t m_callerTasks = 0;
    size_t m_callerSleeps = 0;
    FloatingPointControl m_callerControl; // the caller's, taken by each round's workers
};

} // namespace sl
