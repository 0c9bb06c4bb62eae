// CLinePreparationPool: worker threads that prepare the overlays of many
// lines of one frame at once (outline, spans, border, blur), so that a frame
// whose lines all need new shapes (a first frame, forty turning lines) takes
// about the time of its slowest lines rather than of all of them. Painting
// stays on the drawing thread, in order: only the items' own preparation,
// which touches nothing but the item (and the glyph cache and shared text
// context, which lock themselves), runs on the workers.
//
// Workers are started as rounds need them (one fewer than a round's tasks,
// up to the limit), so a first frame of two lines waits for one thread to
// be made, not for seven; they end with the pool. A round ends when its
// tasks are done: a worker that has not woken yet is not waited for. Run
// is called by one thread at a time (the stream's lock).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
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
    // calling thread, and returns when every call has returned. Whatever a
    // call throws is dropped. Without workers (one processor, or threads
    // that cannot be made) every call runs on the caller. Never throws.
    void Run(size_t count, const std::function<void(size_t)>& task);

    // Worker threads running (0 before the first Run with work).
    size_t WorkerCount() const { return m_workers.size(); }

private:
    // Adds workers until there are wanted of them (within the limit and the
    // processors); under m_mutex.
    void StartWorkers(size_t wanted);
    void WorkerLoop();
    // Takes indices of round until none is left or another round began.
    void TakeTasks(uint64_t round);

    std::mutex m_mutex;                 // guards what follows, not the tasks
    std::condition_variable m_wake;     // a round started, or stop
    std::condition_variable m_finished; // the current round's last task returned
    std::vector<std::thread> m_workers;
    bool m_stop = false;
    bool m_cannotStart = false; // a thread could not be made: no further tries
    uint64_t m_round = 0;
    size_t m_unfinished = 0; // tasks of the current round not yet returned
    const std::function<void(size_t)>* m_task = nullptr;
    size_t m_count = 0;
    size_t m_next = 0; // next index to take
    FloatingPointControl m_callerControl; // the caller's, taken by each round's workers
};

} // namespace sl
