// CKeyedObjectCache: the bounded, first-stored-order cache behind the
// definition-language renderer's font, glyph-outline and layout caches.
// Objects are owned and deleted through their virtual destructor; a hit does
// not reorder, so Trim evicts the keys stored first. Hits and misses are
// counted so that benchmarks can report hit rates.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace sl {

template <typename T>
class CKeyedObjectCache {
public:
    explicit CKeyedObjectCache(uint32_t limit) : m_limit(limit) {}
    virtual ~CKeyedObjectCache() = default;
    CKeyedObjectCache(const CKeyedObjectCache&) = delete;
    CKeyedObjectCache& operator=(const CKeyedObjectCache&) = delete;

    // The object under key, or null (no entry, or an entry kept without an
    // object). Counts a hit or a miss.
    T* Find(const std::wstring& key)
    {
        const auto it = m_map.find(key);
        if (it == m_map.end() || !it->second) {
            ++m_misses;
            return nullptr;
        }
        ++m_hits;
        return it->second.get();
    }
    bool Contains(const std::wstring& key) const { return m_map.count(key) != 0; }
    // The object under key, or null, without counting: for callers that
    // decide themselves whether a stored object is a hit.
    T* Peek(const std::wstring& key) const
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    void CountLookup(bool hit) { ++(hit ? m_hits : m_misses); }

    // Stores object (may be null) under key: an old object there is deleted
    // and the key keeps its place; a new key goes to the end of the order.
    // Returns the stored object. Throws std::bad_alloc (object is then freed).
    T* Store(const std::wstring& key, std::unique_ptr<T> object)
    {
        const auto it = m_map.find(key);
        if (it != m_map.end()) {
            it->second = std::move(object);
            return it->second.get();
        }
        m_keys.push_back(key);
        try {
            return (m_map[key] = std::move(object)).get();
        } catch (...) {
            m_keys.pop_back();
            throw;
        }
    }

    // Deletes the object under key but keeps the key and its place.
    void Release(const std::wstring& key)
    {
        const auto it = m_map.find(key);
        if (it != m_map.end())
            it->second.reset();
    }

    // Evicts keys in first-stored order until at most the limit remain.
    void Trim()
    {
        while (m_keys.size() > m_limit) {
            m_map.erase(m_keys.front());
            m_keys.pop_front();
        }
    }

    // Deletes every object and forgets every key.
    void DeleteAll()
    {
        m_map.clear();
        m_keys.clear();
    }

    uint32_t Limit() const { return m_limit; }
    size_t Size() const { return m_keys.size(); }
    uint64_t Hits() const { return m_hits; }
    uint64_t Misses() const { return m_misses; }

private:
    std::map<std::wstring, std::unique_ptr<T>> m_map;
    std::deque<std::wstring> m_keys; // first stored first
    uint32_t m_limit;
    uint64_t m_hits = 0;
    uint64_t m_misses = 0;
};

} // namespace sl
