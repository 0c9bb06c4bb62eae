// CKeptBlocks: blocks of memory their users are done with, kept for the next
// users of any thread, oldest first, within a count and a byte budget.
//
// Turning text makes new items every frame on several threads at once, and
// each item's large blocks (overlays, span arrays) would otherwise be
// allocated and freed every frame; under Wine every heap call of every thread
// queues on one lock. A block is offered here by its one owner when nothing
// reads it any more, and handed out to one new owner.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

namespace sl {

// Whether a kept block holding held units serves a need of wanted: enough,
// and not so much more (4 times) that its new owner would hold the waste for
// its life, unless the block is small (at most small units) anyway.
constexpr bool KeptBlockServes(size_t held, size_t wanted, size_t small)
{
    return wanted <= held && (held <= small || held / 4 <= wanted);
}

// Traits tells what an Item holds: static size_t Bytes(const Item&) (its
// memory) and static void Free(Item&) (frees it and leaves it empty). A
// default-constructed Item is empty; std::swap exchanges two.
template <class Item, class Traits, size_t MaxItems, size_t MaxBytes>
class CKeptBlocks {
public:
    CKeptBlocks() = default;
    CKeptBlocks(const CKeptBlocks&) = delete;
    CKeptBlocks& operator=(const CKeptBlocks&) = delete;
    // Frees the kept items. Items offered later (by static objects destroyed
    // after this one) are refused, so their owners free them.
    ~CKeptBlocks() { FreeAll(true); }

    // Takes item (left empty), freeing the oldest items the budget has no
    // room for; false (item unchanged) when it is larger than the whole
    // budget or the keep is closed.
    bool Keep(Item& item)
    {
        const size_t bytes = Traits::Bytes(item);
        Item dropped[MaxItems];
        size_t droppedCount = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed || bytes > MaxBytes)
                return false;
            while (m_count - droppedCount == MaxItems || bytes > MaxBytes - m_bytes) {
                m_bytes -= Traits::Bytes(m_kept[droppedCount]);
                std::swap(dropped[droppedCount], m_kept[droppedCount]);
                ++droppedCount;
            }
            RemoveAt(0, droppedCount);
            std::swap(m_kept[m_count++], item);
            m_bytes += bytes;
        }
        // The heap is called after the lock is let go.
        for (size_t i = 0; i < droppedCount; ++i)
            Traits::Free(dropped[i]);
        return true;
    }

    // Moves into out (empty) the kept item of the fewest bytes for which
    // serves(item) holds; false when none does.
    template <class Serves>
    bool TakeSmallest(Serves serves, Item& out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t best = m_count;
        for (size_t i = 0; i < m_count; ++i) {
            if (serves(m_kept[i]) && (best == m_count || Traits::Bytes(m_kept[i]) < Traits::Bytes(m_kept[best])))
                best = i;
        }
        if (best == m_count)
            return false;
        m_bytes -= Traits::Bytes(m_kept[best]);
        std::swap(out, m_kept[best]);
        RemoveAt(best, 1);
        return true;
    }

    // The bytes of the items kept now.
    size_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }

    // Frees every kept item; with close, none is kept from now on.
    void FreeAll(bool close = false)
    {
        Item dropped[MaxItems];
        size_t droppedCount = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (; droppedCount < m_count; ++droppedCount)
                std::swap(dropped[droppedCount], m_kept[droppedCount]);
            m_count = 0;
            m_bytes = 0;
            m_closed = m_closed || close;
        }
        for (size_t i = 0; i < droppedCount; ++i)
            Traits::Free(dropped[i]);
    }

private:
    // Closes the gap of count emptied entries at index, keeping the order by
    // age; the empty entries go past m_count.
    void RemoveAt(size_t index, size_t count)
    {
        std::rotate(m_kept + index, m_kept + index + count, m_kept + m_count);
        m_count -= count;
    }

    std::mutex m_mutex; // guards what follows
    Item m_kept[MaxItems];
    size_t m_count = 0;
    size_t m_bytes = 0; // Traits::Bytes of the kept items
    bool m_closed = false;
};

} // namespace sl
