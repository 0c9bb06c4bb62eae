// One active entry of a definition-language track, built for one time: its
// block-level words and sizes and its text as runs of styled words, spaces
// and line breaks. Blocks are built anew for every query and owned by the
// caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "subtitles/definition/definition_text_style.h"

namespace sl {

class CDefinitionTextTrack;
class CPropItem;

class CDefinitionTextBlock {
public:
    explicit CDefinitionTextBlock(CDefinitionTextTrack* track) : m_track(track) {}
    virtual ~CDefinitionTextBlock() = default;
    CDefinitionTextBlock(const CDefinitionTextBlock&) = delete;
    CDefinitionTextBlock& operator=(const CDefinitionTextBlock&) = delete;

    // Fills the block for time t of an entry active over [start, end).
    // False when anything the entry needs is absent or malformed; the error
    // is caught here and the temporary markup items are deleted either way.
    bool Build(CPropItem* entry, float start, float end, float t);

    CDefinitionTextTrack* Track() const { return m_track; }
    const std::wstring& Key() const { return m_key; }
    bool IsAnimated() const { return m_animated; }
    const std::wstring& FrameReference() const { return m_frameReference; }
    float ReferenceWidth() const { return m_referenceWidth; }
    float ReferenceHeight() const { return m_referenceHeight; }
    const std::wstring& Direction() const { return m_direction; }
    const std::wstring& LineOrder() const { return m_lineOrder; }
    const std::wstring& Wrap() const { return m_wrap; }
    float Layer() const { return m_layer; }
    float Start() const { return m_start; }
    float End() const { return m_end; }
    const std::vector<StyledChar>& Runs() const { return m_runs; }

    // For the markup reader.
    std::vector<StyledChar>& MutableRuns() { return m_runs; }
    void SetAnimated() { m_animated = true; }
    // The next karaoke group number of this block (1, 2, ...).
    int32_t NextGroupNumber() { return ++m_groupCounter; }

private:
    void ReadEntry(CPropItem* entry);
    void TrimRuns();

    CDefinitionTextTrack* m_track;
    std::wstring m_key;
    bool m_animated = false;
    std::wstring m_frameReference;
    float m_referenceWidth = 0.0f;
    float m_referenceHeight = 0.0f;
    std::wstring m_direction;
    std::wstring m_lineOrder;
    std::wstring m_wrap;
    float m_layer = 0.0f;
    float m_start = 0.0f;
    float m_end = 0.0f;
    std::vector<StyledChar> m_runs;
    int32_t m_groupCounter = 0;
};

} // namespace sl
