/*
 * Keeps the bookkeeping of one merge: which nodes were met, and a priority tag beside each
 * collected item. Begin must run first, as it sizes the tags to the items already in the output;
 * after that each pushed item needs its own tag, since Regroup reads both by one index.
 */
#include "subtitles/definition/prop_merge_walk.h"

#include <algorithm>

namespace sl {

void CPropMergeWalk::Begin(const std::vector<CPropItem*>& out)
{
    depth = 0;
    m_met.clear();
    // Released rather than cleared: clearing costs the whole bucket array of
    // a hostile fan at every later merge.
    if (!m_metMany.empty())
        std::unordered_set<const CPropNode*>().swap(m_metMany);
    m_groups.assign(out.size(), 0);
}

bool CPropMergeWalk::Visit(const CPropNode* node)
{
    if (!m_metMany.empty())
        return m_metMany.insert(node).second;
    if (std::find(m_met.begin(), m_met.end(), node) != m_met.end())
        return false;
    m_met.push_back(node);
    // The 33rd distinct node moves all of them to the set; a non-empty set then sends later visits
    // straight there.
    if (m_met.size() > kItemsSearchedInPlace) {
        m_metMany.insert(m_met.begin(), m_met.end());
        m_met.clear();
    }
    return true;
}

void CPropMergeWalk::TagFrom(size_t start, uint8_t group)
{
    std::fill(m_groups.begin() + static_cast<std::ptrdiff_t>(start), m_groups.end(), group);
}

void CPropMergeWalk::Regroup(std::vector<CPropItem*>& out, size_t start)
{
    auto tags = m_groups.begin() + static_cast<std::ptrdiff_t>(start);
    if (std::is_sorted(tags, m_groups.end()))
        return;
    m_regrouped.clear();
    size_t counts[kGroupCount] = {};
    for (uint8_t group = 0; group < kGroupCount; ++group) {
        for (size_t i = start; i < out.size(); ++i) {
            if (m_groups[i] == group)
                m_regrouped.push_back(out[i]);
        }
        // A running total, so each count is where its group ends: tags 1, 2, 0 give 1, 2, 3, and
        // the items come out third, first, second.
        counts[group] = m_regrouped.size();
    }
    std::copy(m_regrouped.begin(), m_regrouped.end(), out.begin() + static_cast<std::ptrdiff_t>(start));
    for (uint8_t group = 0; group < kGroupCount; ++group) {
        const size_t from = start + (group == 0 ? 0 : counts[group - 1]);
        std::fill(m_groups.begin() + static_cast<std::ptrdiff_t>(from),
                  m_groups.begin() + static_cast<std::ptrdiff_t>(start + counts[group]), group);
    }
}

} // namespace sl
