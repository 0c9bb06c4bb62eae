#include "subtitles/definition/definition_text_track.h"

#include <algorithm>
#include <cmath>

#include "platform/wide_string.h"
#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace words = definition_words;

namespace {

// Rewritten times are fixed-point without a sign: a sign would make them
// relative, and an exponent is not part of the number syntax.
std::wstring FormatTrackTime(float seconds)
{
    return Format(L"%.6f", seconds > 0.0f ? static_cast<double>(seconds) : 0.0);
}

// Blocks in ascending layer order; one of a layer already there goes after
// it, so entries of one layer keep their order.
template <class Pointer>
void InsertByLayer(std::vector<Pointer>& blocks, Pointer block)
{
    auto place = std::find_if(blocks.begin(), blocks.end(),
                              [&](const auto& other) { return other->Layer() > block->Layer(); });
    blocks.insert(place, std::move(block));
}

} // namespace

void CDefinitionTextTrack::DeleteAll()
{
    m_builtBlocks.Clear();
    m_segments.clear();
    CPropTreeParser::DeleteAll();
}

void CDefinitionTextTrack::Load(CCharReader& reader)
{
    m_builtBlocks.Clear();
    m_segments.clear();
    ParseStream(reader);
    std::vector<CPropItem*> entries;
    CollectRootItems(entries, words::kEntryType);
    // One timeline map for the whole file: relative starts chain through the
    // entries in this order.
    TimelineMap timelines;
    for (CPropItem* entry : entries) {
        try {
            PropNumber start, end;
            if (entry->GetTimeRange(timelines, nullptr, 0, start, end) && entry->GetChild(words::kTextKey)->HasValue())
                InsertEntry(start.value, end.value, entry);
        } catch (const CDefinitionError&) {
            // An entry whose time cannot be read is skipped.
        }
    }
}

void CDefinitionTextTrack::SetMarkupBudget(const MarkupBudget& budget)
{
    if (budget == m_markupBudget)
        return;
    m_markupBudget = budget;
    m_builtBlocks.Clear();
}

bool CDefinitionTextTrack::IsTrackEntry(CPropItem* item) const
{
    // Entries of this store's own: no built-in item needs copying to tell.
    return item->Parent() == ParseRoot() && ParseRoot()->FindChild(item->Name()) == item &&
           item->Type() == words::kEntryType &&
           item->GetChild(words::kTextKey)->HasValue();
}

void CDefinitionTextTrack::OverrideTimes(CPropItem* item, float start, float end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    try {
        TimelineMap fresh;
        PropNumber ownStart, ownEnd;
        if (item->GetTimeRange(fresh, nullptr, 0, ownStart, ownEnd) && ownStart.value == start && ownEnd.value == end)
            return;
    } catch (const CDefinitionError&) {
        // An unreadable own time is replaced like any other.
    }
    item->SetNumberAtPath(std::wstring(words::kTimeKey) + L"." + words::kStartKey, FormatTrackTime(start), L"");
    item->SetNumberAtPath(std::wstring(words::kTimeKey) + L"." + words::kStopKey, FormatTrackTime(end), L"");
}

void CDefinitionTextTrack::AddFromStream(CCharReader& reader, float start, float end, bool overrideTimes)
{
    m_builtBlocks.Clear();
    if (ParseRoot() == nullptr) {
        CStringCharReader empty{std::wstring()};
        ParseStream(empty);
    }
    ClearCreatedNames();
    try {
        ParseStatements(reader, ParseRoot());
    } catch (...) {
        // What a broken sample declared is not shown with a later one's times.
        ClearCreatedNames();
        throw;
    }
    const std::vector<std::wstring> created = CreatedNames();
    ClearCreatedNames();
    for (const std::wstring& name : created) {
        CPropItem* item = FindItem(name);
        if (item == nullptr || !IsTrackEntry(item))
            continue;
        InsertEntry(start, end, item);
        if (overrideTimes)
            OverrideTimes(item, start, end);
    }
}

void CDefinitionTextTrack::InsertEntry(float start, float end, CPropItem* item)
{
    // Non-finite times are refused: NaN orders with nothing, and the
    // segment search relies on a strict order.
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end))
        return;
    const DefinitionTrackEntry entry{item, start, end};
    auto segment = [](float from, float to, std::vector<DefinitionTrackEntry> entries) {
        return DefinitionTrackSegment{std::move(entries), from, to};
    };
    if (m_segments.empty()) {
        m_segments.push_back(segment(start, end, {entry}));
        return;
    }
    const float firstStart = m_segments.front().start;
    const float lastEnd = m_segments.back().end;
    if (start >= lastEnd) {
        if (start > lastEnd)
            m_segments.push_back(segment(lastEnd, start, {}));
        m_segments.push_back(segment(start, end, {entry}));
        return;
    }
    if (end <= firstStart) {
        if (end < firstStart)
            m_segments.insert(m_segments.begin(), segment(end, firstStart, {}));
        m_segments.insert(m_segments.begin(), segment(start, end, {entry}));
        return;
    }
    if (start < firstStart) {
        m_segments.insert(m_segments.begin(), segment(start, firstStart, {entry}));
        start = firstStart;
    }
    if (end > lastEnd) {
        m_segments.push_back(segment(lastEnd, end, {entry}));
        end = lastEnd;
    }
    // Segments touch, so the walk can begin at the last one starting at or
    // before start: every earlier one ends at or before it.
    auto walkFrom = std::upper_bound(m_segments.begin(), m_segments.end(), start,
                                     [](float time, const DefinitionTrackSegment& s) { return time < s.start; });
    size_t first = walkFrom == m_segments.begin() ? 0 : static_cast<size_t>(walkFrom - m_segments.begin()) - 1;
    for (size_t i = first; i < m_segments.size() && start < end; ++i) {
        DefinitionTrackSegment& current = m_segments[i];
        if (current.end <= start)
            continue;
        if (current.start >= end)
            break;
        if (current.start < start) {
            DefinitionTrackSegment tail = segment(start, current.end, current.entries);
            current.end = start;
            m_segments.insert(m_segments.begin() + i + 1, std::move(tail));
            continue;
        }
        if (current.end > end) {
            DefinitionTrackSegment tail = segment(end, current.end, current.entries);
            current.end = end;
            m_segments.insert(m_segments.begin() + i + 1, std::move(tail));
        }
        m_segments[i].entries.push_back(entry);
        start = m_segments[i].end;
    }
}

bool CDefinitionTextTrack::FindSegment(float t, size_t& index) const
{
    if (m_segments.empty() || std::isnan(t))
        return false;
    // The last segment starting at or before t; segments touch, so it holds
    // t unless t is past the end.
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), t,
                                  [](float time, const DefinitionTrackSegment& s) { return time < s.start; });
    if (after == m_segments.begin())
        return false;
    --after;
    if (!(t < after->end))
        return false;
    index = static_cast<size_t>(after - m_segments.begin());
    return true;
}

bool CDefinitionTextTrack::GetActiveBlocks(std::vector<std::unique_ptr<CDefinitionTextBlock>>& out, float t)
{
    if (!out.empty())
        return false;
    size_t index = 0;
    if (!FindSegment(t, index))
        return false;
    // A copy: building may not touch the segments, but the records must
    // stay put while blocks are built.
    const std::vector<DefinitionTrackEntry> entries = m_segments[index].entries;
    for (const DefinitionTrackEntry& entry : entries) {
        auto block = std::make_unique<CDefinitionTextBlock>(this);
        if (block->Build(entry.item, entry.start, entry.end, t))
            InsertByLayer(out, std::move(block));
    }
    return !out.empty();
}

bool CDefinitionTextTrack::GetCachedActiveBlocks(std::vector<std::shared_ptr<const CDefinitionTextBlock>>& out,
                                                 float t)
{
    if (!out.empty())
        return false;
    size_t index = 0;
    if (!FindSegment(t, index))
        return false;
    const std::vector<DefinitionTrackEntry> entries = m_segments[index].entries;
    for (const DefinitionTrackEntry& entry : entries) {
        std::shared_ptr<const CDefinitionTextBlock> block;
        if (!m_builtBlocks.Find(entry.item, entry.start, entry.end, block)) {
            // A build reads the time only through an item's time range,
            // which marks the block animated, and a failure before any such
            // item fails at every time: both outcomes of a build that is
            // not animated hold for the whole entry.
            auto built = std::make_unique<CDefinitionTextBlock>(this);
            const bool ok = built->Build(entry.item, entry.start, entry.end, t);
            const bool timeless = !built->IsAnimated();
            if (ok)
                block = std::move(built);
            if (timeless)
                m_builtBlocks.Store(entry.item, entry.start, entry.end, block);
        }
        if (block)
            InsertByLayer(out, std::move(block));
    }
    return !out.empty();
}

} // namespace sl
