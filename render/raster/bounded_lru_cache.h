// CBoundedLruCache: a thread-safe map from keys to immutable values, held
// within a byte budget; when a store would exceed it, the least recently
// used entries go first.
//
// Values are handed out as shared pointers to const: a value taken out
// stays valid while the cache evicts or clears it on another thread, and
// nothing stored is changed in place (a fuller value replaces an entry).
//
// The lock is the cache's own and is taken innermost: no other lock is
// waited for while it is held, so callers may hold any of theirs.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/lock_scope.h"

namespace sl {

// Key needs ==, Hash hashes it; both must not throw (beyond bad_alloc when a
// key is copied in).
template <class Key, class Value, class Hash>
class CBoundedLruCache {
public:
    // Bytes an entry costs beyond what its store call names: the list node,
    // the map node and the shared value's control block, roughly.
    static constexpr size_t kEntryOverheadBytes = 96;

    explicit CBoundedLruCache(size_t byteBudget) : m_budget(byteBudget)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CBoundedLruCache() { DeleteCriticalSection(&m_lock); }
    CBoundedLruCache(const CBoundedLruCache&) = delete;
    CBoundedLruCache& operator=(const CBoundedLruCache&) = delete;

    // The value stored for key, which becomes the most recently used one;
    // null when there is none. Never throws.
    std::shared_ptr<const Value> Find(const Key& key)
    {
        CLockScope hold(m_lock);
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            ++m_misses;
            return nullptr;
        }
        ++m_hits;
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->value;
    }

    // Stores value for key (replacing what was there) as the most recently
    // used entry, counting bytes (the value's own heap and object size) and
    // keyBytes (the key's; it is held twice, in the order and the index)
    // plus the overhead, then evicts the least recently used entries
    // until the cache is within its budget. A value that alone would exceed
    // the budget is not stored (nor anything with a zero budget). Never
    // throws: when memory runs out the value is simply not stored.
    void Store(const Key& key, std::shared_ptr<const Value> value, size_t bytes, size_t keyBytes)
    {
        const size_t cost = bytes + 2 * keyBytes + kEntryOverheadBytes;
        CLockScope hold(m_lock);
        EraseLocked(key);
        if (!value || cost > m_budget)
            return;
        try {
            m_order.push_front(Entry{key, std::move(value), cost});
            try {
                m_index.emplace(m_order.front().key, m_order.begin());
            } catch (const std::bad_alloc&) {
                m_order.pop_front();
                return;
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        m_bytes += cost;
        EvictLocked();
    }

    // Forgets every entry. Never throws.
    void Clear()
    {
        CLockScope hold(m_lock);
        m_index.clear();
        m_order.clear();
        m_bytes = 0;
    }

    // A new budget; entries beyond it are evicted at once. Never throws.
    void SetByteBudget(size_t budget)
    {
        CLockScope hold(m_lock);
        m_budget = budget;
        EvictLocked();
    }

    // What the cache holds and did, at one moment.
    struct Figures {
        size_t byteBudget;
        size_t bytes;      // what the stored entries cost, as counted by Store
        size_t count;      // entries
        uint64_t hits;     // finds that gave a value, since creation
        uint64_t misses;   // finds that gave none
        uint64_t evictions; // entries evicted to stay within the budget
    };
    Figures Read()
    {
        CLockScope hold(m_lock);
        return {m_budget, m_bytes, m_order.size(), m_hits, m_misses, m_evictions};
    }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const Value> value;
        size_t bytes;
    };
    using Order = std::list<Entry>;

    void EraseLocked(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_bytes -= found->second->bytes;
        m_order.erase(found->second);
        m_index.erase(found);
    }

    void EvictLocked()
    {
        while (m_bytes > m_budget && !m_order.empty()) {
            Entry& last = m_order.back();
            m_bytes -= last.bytes;
            m_index.erase(last.key);
            m_order.pop_back();
            ++m_evictions;
        }
    }

    CRITICAL_SECTION m_lock;
    size_t m_budget;
    size_t m_bytes = 0;
    uint64_t m_hits = 0;
    uint64_t m_misses = 0;
    uint64_t m_evictions = 0;
    Order m_order; // most recently used first
    std::unordered_map<Key, typename Order::iterator, Hash> m_index;
};

} // namespace sl
