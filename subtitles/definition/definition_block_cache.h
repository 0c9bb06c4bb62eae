// CDefinitionBlockCache: the blocks a track built, kept for later draws. A
// block that nothing animates is the same at every time of its entry, so a
// player pays for its markup once instead of once per frame. The owner
// clears it whenever the tree changes, since any item may be what a kept
// block was built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "subtitles/definition/definition_text_block.h"

namespace sl {

class CPropItem;

class CDefinitionBlockCache {
public:
    // Blocks kept at most, and their runs together: a run holds a whole
    // style (a few hundred bytes), so the run budget holds the cache to
    // about 10 MB however long the texts are. A block past it is built for
    // every draw as before.
    static constexpr size_t kMaxBlocks = 64;
    static constexpr size_t kMaxRuns = 32768;

    // True when a build of entry over [start, end) is kept; block is then
    // the block, or null for an entry whose build failed.
    bool Find(const CPropItem* entry, float start, float end, std::shared_ptr<const CDefinitionTextBlock>& block);
    // Keeps the outcome of a build that no time can change (null: it
    // failed), evicting the least recently used blocks to make room.
    // Throws std::bad_alloc.
    void Store(const CPropItem* entry, float start, float end, std::shared_ptr<const CDefinitionTextBlock> block);
    void Clear();

    size_t Size() const { return m_records.size(); }
    size_t RunCount() const { return m_runs; }

private:
    struct Record {
        const CPropItem* entry = nullptr;
        float start = 0.0f;
        float end = 0.0f;
        std::shared_ptr<const CDefinitionTextBlock> block;
        uint64_t lastUse = 0;
    };
    static size_t RunsOf(const Record& record) { return record.block ? record.block->Runs().size() : 0; }
    void EvictLeastRecentlyUsed();

    std::vector<Record> m_records;
    size_t m_runs = 0;
    uint64_t m_clock = 0;
};

} // namespace sl
