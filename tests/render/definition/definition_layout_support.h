// Blocks of definition-language text for the layout and stream tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "subtitles/definition/definition_text_track.h"

namespace sltest {

// A track loaded from text, and the blocks active at a time.
struct TrackBlocks {
    explicit TrackBlocks(const std::wstring& text, float t = 1.0f)
    {
        sl::CStringCharReader reader(text);
        track.Load(reader);
        track.GetActiveBlocks(blocks, t);
    }
    const sl::CDefinitionTextBlock* Find(const std::wstring& key) const
    {
        for (const auto& b : blocks) {
            if (b->Key() == key)
                return b.get();
        }
        return nullptr;
    }

    sl::CDefinitionTextTrack track;
    std::vector<std::unique_ptr<sl::CDefinitionTextBlock>> blocks;
};

// An entry over [0, 10) s with its own properties and text; the frame is
// 640 x 480 reference units over the window, so one unit is one pixel of a
// 640 x 480 target.
inline std::wstring Entry(const std::wstring& name, const std::wstring& properties, const std::wstring& text)
{
    return L"subtitle#" + name +
           L" {time {start: 0; stop: 10;}; frame {reference: \"window\"; resolution {cx: 640; "
           L"cy: 480;};}; " +
           properties + L" @ {" + text + L"};};";
}

} // namespace sltest
