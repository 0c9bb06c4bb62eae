/*
 * Keeps built blocks in an unsorted list, with a counter stamped on each record as it is stored or
 * found, so the smallest stamp marks the one to evict. Store does not look for an existing record
 * of the same key, so it belongs after a Find that missed.
 */
#include "subtitles/definition/definition_block_cache.h"

#include <algorithm>

namespace sl {

bool CDefinitionBlockCache::Find(const CPropItem* entry, float start, float end,
                                 std::shared_ptr<const CDefinitionTextBlock>& block)
{
    // Few blocks are active at once and the cache is small: a walk is
    // cheaper than any index.
    for (Record& record : m_records) {
        // Times are compared exactly, and entry only by address.
        if (record.entry == entry && record.start == start && record.end == end) {
            record.lastUse = ++m_clock;
            block = record.block;
            return true;
        }
    }
    return false;
}

void CDefinitionBlockCache::Store(const CPropItem* entry, float start, float end,
                                  std::shared_ptr<const CDefinitionTextBlock> block)
{
    Record record{entry, start, end, std::move(block), ++m_clock};
    const size_t runs = RunsOf(record);
    // Evicting everything would not make room for such a block, so the kept ones stay.
    if (runs > kMaxRuns)
        return;
    while (!m_records.empty() && (m_records.size() >= kMaxBlocks || m_runs + runs > kMaxRuns))
        EvictLeastRecentlyUsed();
    m_records.push_back(std::move(record));
    // Counted after push_back, so a failed allocation leaves the total correct.
    m_runs += runs;
}

void CDefinitionBlockCache::EvictLeastRecentlyUsed()
{
    const auto oldest = std::min_element(m_records.begin(), m_records.end(),
                                         [](const Record& a, const Record& b) { return a.lastUse < b.lastUse; });
    // Must precede the move, which overwrites the record. Order carries no meaning, so the last
    // record fills the gap.
    m_runs -= RunsOf(*oldest);
    if (oldest != m_records.end() - 1)
        *oldest = std::move(m_records.back());
    m_records.pop_back();
}

void CDefinitionBlockCache::Clear()
{
    m_records.clear();
    m_runs = 0;
}

} // namespace sl
