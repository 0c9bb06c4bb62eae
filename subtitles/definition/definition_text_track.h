// The timed document of the definition-language subtitle format: the tree
// of a file's definitions, with its top-level entries laid over a sorted,
// gap-free list of time segments, each listing the entries active in it.
// Times are floats in the caller's unit (seconds for the stream object).
#pragma once

#include <memory>
#include <vector>

#include "subtitles/definition/definition_block_cache.h"
#include "subtitles/definition/definition_text_block.h"
#include "subtitles/definition/markup_budget.h"
#include "subtitles/definition/prop_tree_parser.h"

namespace sl {

struct DefinitionTrackEntry {
    CPropItem* item = nullptr; // of the track's tree, not owned
    float start = 0.0f;
    float end = 0.0f;
};

// [start, end), with the entries active in it in insertion order.
struct DefinitionTrackSegment {
    std::vector<DefinitionTrackEntry> entries;
    float start = 0.0f;
    float end = 0.0f;
};

class CDefinitionTextTrack : public CPropTreeParser {
public:
    CDefinitionTextTrack() = default;

    void DeleteAll() override;

    // Rebuilds the tree and the segments from one stream; entries whose
    // time cannot be read are skipped. Throws the stream's parse errors.
    void Load(CCharReader& reader);
    // Parses further statements into the tree and lays their entries over
    // [start, end); with overrideTimes their own times are rewritten to it.
    void AddFromStream(CCharReader& reader, float start, float end, bool overrideTimes);
    // Lays item over [start, end); empty, reversed or non-finite ranges are
    // ignored.
    void InsertEntry(float start, float end, CPropItem* item);
    // The segment holding t.
    bool FindSegment(float t, size_t& index) const;
    // Builds a block for every entry active at t into out (which must be
    // empty), in ascending layer order; the caller owns the blocks.
    bool GetActiveBlocks(std::vector<std::unique_ptr<CDefinitionTextBlock>>& out, float t);
    // The same blocks, shared with the track: a block that nothing animates
    // is built once and kept until the tree changes (Load, AddFromStream,
    // DeleteAll; a caller that changes items by other means calls
    // ForgetBuiltBlocks). Animated blocks are built for t as above.
    bool GetCachedActiveBlocks(std::vector<std::shared_ptr<const CDefinitionTextBlock>>& out, float t);
    void ForgetBuiltBlocks() { m_builtBlocks.Clear(); }
    // What the markup of every block built from now on may make (see
    // ParseStyledMarkup); the default bounds nothing.
    void SetMarkupBudget(const MarkupBudget& budget);
    const MarkupBudget& GetMarkupBudget() const { return m_markupBudget; }
    const CDefinitionBlockCache& BuiltBlocks() const { return m_builtBlocks; }

    const std::vector<DefinitionTrackSegment>& Segments() const { return m_segments; }
    size_t SegmentCount() const { return m_segments.size(); }

private:
    bool IsTrackEntry(CPropItem* item) const;
    void OverrideTimes(CPropItem* item, float start, float end);

    std::vector<DefinitionTrackSegment> m_segments;
    CDefinitionBlockCache m_builtBlocks;
    MarkupBudget m_markupBudget;
};

} // namespace sl
