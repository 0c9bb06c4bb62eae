// CScratchPool: working memory of the raster stages, kept between uses.
//
// Turning text makes new items every frame, and several threads build them at
// once (render/styled_text/line_preparation_pool.h). Each stage's temporaries
// (row tables, chain lists, blur scratch) would otherwise come from the heap
// and go back to it every time, and Wine's heap serialises every allocation
// of every thread on one lock: with the preparation threads all building,
// each call there waits behind the others. A pool hands each user a set it
// already owns, grown to what earlier uses needed; the sets' contents are
// left as the last user left them, so every user writes what it reads.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace sl {

// Scratch is default-constructible and has size_t Bytes() const (the memory
// it holds). At most Kept sets are kept, none larger than KeptBytes (a set
// that grew beyond it for a huge shape is freed), so the pool holds at most
// Kept * KeptBytes.
template <class Scratch, size_t Kept, size_t KeptBytes>
class CScratchPool {
public:
    CScratchPool() = default;
    CScratchPool(const CScratchPool&) = delete;
    CScratchPool& operator=(const CScratchPool&) = delete;

    // A kept set or a new empty one; null when memory runs out.
    std::unique_ptr<Scratch> Take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count > 0)
                return std::move(m_free[--m_count]);
        }
        return std::unique_ptr<Scratch>(new (std::nothrow) Scratch);
    }

    // Keeps scratch for the next Take, or frees it. Never throws.
    void Give(std::unique_ptr<Scratch> scratch) noexcept
    {
        if (!scratch || scratch->Bytes() > KeptBytes)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count < Kept)
            m_free[m_count++] = std::move(scratch);
    }

    // A set taken for one scope and given back at its end. Throws
    // std::bad_alloc when no set can be had.
    class CLease {
    public:
        explicit CLease(CScratchPool& pool) : m_pool(pool), m_scratch(pool.Take())
        {
            if (!m_scratch)
                throw std::bad_alloc();
        }
        ~CLease() { m_pool.Give(std::move(m_scratch)); }
        CLease(const CLease&) = delete;
        CLease& operator=(const CLease&) = delete;

        Scratch& operator*() const { return *m_scratch; }
        Scratch* operator->() const { return m_scratch.get(); }

    private:
        CScratchPool& m_pool;
        std::unique_ptr<Scratch> m_scratch;
    };

private:
    std::mutex m_mutex; // guards what follows
    std::unique_ptr<Scratch> m_free[Kept];
    size_t m_count = 0;
};

// v with room for at least count elements (throws std::bad_alloc): kept
// memory is never shrunk, and what it holds is what the last user left.
template <class T>
T* ScratchRoom(std::vector<T>& v, size_t count)
{
    if (v.size() < count)
        v.resize(count);
    return v.data();
}

} // namespace sl
