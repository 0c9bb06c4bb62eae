// The state of one merge (CPropItem::GetChild, CPropNode::CollectByType).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace sl {

class CPropNode;
class CPropItem;

// The walk of one merge: the items already met, so that a reference cycle
// (through re-declared built-in names) or a wide fan of shared references
// is walked once, the current depth of references, and the priority group
// of each item collected so far. A store keeps one walk whose buffers are
// reused from merge to merge: merging is most of a block's work, and its
// allocations were most of the merge.
class CPropMergeWalk {
public:
    // The priority groups '*', none and '!', in merge order.
    static constexpr uint8_t kGroupCount = 3;

    // Empties the walk for a merge into out (whose items are kept).
    void Begin(const std::vector<CPropItem*>& out);
    // True the first time node is met in this walk.
    bool Visit(const CPropNode* node);
    // Puts the items collected from index start on (each tagged with its
    // group) in group order, keeping the order within each group.
    void Regroup(std::vector<CPropItem*>& out, size_t start);
    // Tags the items from index start on with group.
    void TagFrom(size_t start, uint8_t group);
    void Collected(uint8_t group) { m_groups.push_back(group); }

    int depth = 0;
    // Scratch for the contributors of one merged child.
    std::vector<CPropItem*> contributors;

private:
    // Merges meet a handful of items: searched in place while few, a wide
    // fan of references goes to the set.
    static constexpr size_t kItemsSearchedInPlace = 32;
    std::vector<const CPropNode*> m_met;
    std::unordered_set<const CPropNode*> m_metMany;
    std::vector<uint8_t> m_groups; // beside the output
    std::vector<CPropItem*> m_regrouped;
};

} // namespace sl
