/*
 * Turns one subtitle entry into the list of styled runs it shows at a given time. Build resets the
 * block, reads the entry's layout settings and base style, and passes the text to
 * ParseStyledMarkup, which appends runs to this same block. The start and end times must be set
 * before that, since the markup measures its time ranges against them. TrimRuns then removes the
 * blanks that would show at the edges of lines. A definition error anywhere on this path leaves no
 * runs and makes Build return false.
 */
#include "subtitles/definition/definition_text_block.h"

#include <cmath>

#include "subtitles/definition/definition_markup.h"
#include "subtitles/definition/definition_style_vocabulary.h"
#include "subtitles/definition/definition_text_track.h"

namespace sl {

namespace words = definition_words;

namespace {

// A hard space is a different character, so it does not count as blank and survives the trimming.
bool IsBlankRun(const StyledChar& run) { return run.text == L" " || run.text == L"\n"; }
bool IsLineBreakRun(const StyledChar& run) { return run.text == L"\n"; }

// The reference size divides every length of the layout.
float ReadReferenceSize(CPropItem* resolution, const wchar_t* key)
{
    float size = resolution->GetChild(key)->GetFloat();
    if (!(size > 0.0f && std::isfinite(size)))
        ThrowDefinitionError(DefinitionErrorKind::BadSize, L"The reference size \"%ls\" must be above 0", key);
    return size;
}

// Deletes the temporary markup items when the build ends, however it ends.
class CPendingItemsCleanup {
public:
    // Emptying the list first means that it holds only names recorded during this build when the
    // destructor runs.
    explicit CPendingItemsCleanup(CPropNodeStore& store) : m_store(store) { m_store.ClearCreatedNames(); }
    ~CPendingItemsCleanup() { m_store.DeletePending(); }
    CPendingItemsCleanup(const CPendingItemsCleanup&) = delete;
    CPendingItemsCleanup& operator=(const CPendingItemsCleanup&) = delete;

private:
    CPropNodeStore& m_store;
};

} // namespace

void CDefinitionTextBlock::ReadEntry(CPropItem* entry)
{
    CPropItem* frame = entry->GetChild(words::kFrameKey);
    m_frameReference = frame->GetChild(words::kFrameReferenceKey)->GetString();
    CPropItem* resolution = frame->GetChild(words::kResolutionKey);
    m_referenceWidth = ReadReferenceSize(resolution, words::kWidthKey);
    m_referenceHeight = ReadReferenceSize(resolution, words::kHeightKey);
    CPropItem* direction = entry->GetChild(words::kDirectionKey);
    m_direction = direction->GetChild(words::kPrimaryDirectionKey)->GetString();
    m_lineOrder = direction->GetChild(words::kSecondaryDirectionKey)->GetString();
    m_wrap = entry->GetChild(words::kWrapKey)->GetString();
    m_layer = entry->GetChild(words::kLayerKey)->GetFloat();
}

void CDefinitionTextBlock::TrimRuns()
{
    size_t first = 0;
    size_t last = m_runs.size();
    while (first < last && IsBlankRun(m_runs[first]))
        ++first;
    // The bound at first stops the scan when every run is blank, and the result is then empty.
    while (last > first && IsBlankRun(m_runs[last - 1]))
        --last;
    // Kept runs move down in place: a run holds a whole style, and a long
    // text would otherwise be copied once more here.
    size_t kept = 0;
    bool previousWasBreak = false;
    for (size_t i = first; i < last; ++i) {
        const bool isBreak = IsLineBreakRun(m_runs[i]);
        // The run ahead has not been moved yet, but the one behind may have been, so its kind is
        // remembered in a flag. The runs "a", " ", "\n", "b" become "a", "\n", "b".
        bool nextToBreak = previousWasBreak || (i + 1 < last && IsLineBreakRun(m_runs[i + 1]));
        previousWasBreak = isBreak;
        if (m_runs[i].text == L" " && nextToBreak)
            continue;
        if (kept != i)
            m_runs[kept] = std::move(m_runs[i]);
        ++kept;
    }
    m_runs.resize(kept);
}

bool CDefinitionTextBlock::Build(CPropItem* entry, float start, float end, float t)
{
    m_key = entry->Name();
    m_runs.clear();
    m_start = start;
    m_end = end;
    m_animated = false;
    m_groupCounter = 0;
    // Declared outside the try, so the temporary items outlast the parsing and are deleted on both
    // returns.
    CPendingItemsCleanup cleanup(*m_track);
    try {
        ReadEntry(entry);
        DefinitionTextStyle style;
        ReadDefinitionTextStyle(*this, entry->GetChild(words::kStyleKey), style);
        CPropItem* text = entry->GetChild(words::kTextKey);
        CStringCharReader reader(text->GetString());
        // Markup time is relative: an entry starting at 10 and shown at 12.5 is parsed with 2.5.
        ParseStyledMarkup(*m_track, *this, reader, t - start, text->Parent(), style, TimelineMap(), 0,
                          m_track->GetMarkupBudget());
        TrimRuns();
        return true;
    } catch (const CDefinitionError&) {
        m_runs.clear();
        return false;
    }
}

} // namespace sl
