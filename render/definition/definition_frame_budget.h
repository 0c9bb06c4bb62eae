// The work one frame of one definition-language block may cost, whatever
// the file says. The stream builds its blocks within these bounds: a block
// past one of them shows what its text gives up to that point, and the rest
// of its text is not read. Every character costs a measurement, an outline,
// a transform and a share of the wrapping, on every frame while anything in
// the block moves, and a bracket item costs a style merge; the bounds lie
// far past a screenful of real subtitle text, so ordinary files draw
// exactly as without them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "subtitles/definition/markup_budget.h"

namespace sl {

struct DefinitionFrameBudget {
    // Words, spaces and line breaks of one block on a target of up to
    // kReferencePixels: a full screen of 20-pixel text there is ~250 runs.
    static constexpr size_t kMaxBlockRuns = 512;
    // Characters of one block on such a target (a full screen of 20-pixel
    // text is ~600); one unbroken word of many thousands costs as many.
    static constexpr size_t kMaxBlockCharacters = 1024;
    // Bracket items of one block: karaoke gives one per syllable, a few
    // dozen per line.
    static constexpr size_t kMaxBlockBracketItems = 512;
    // The target area the counts above are for. A larger target shows as
    // much more text of one pixel size as its area is larger (and costs that
    // much more to paint anyway), so the counts grow with its area.
    static constexpr double kReferencePixels = 640.0 * 360.0;

    // The counts above for a target of width x height pixels.
    static MarkupBudget MarkupFor(int32_t width, int32_t height)
    {
        const double area = double(width > 0 ? width : 0) * double(height > 0 ? height : 0);
        const double scale = area > kReferencePixels ? area / kReferencePixels : 1.0;
        auto scaled = [&](size_t count) { return static_cast<size_t>(double(count) * scale); };
        return MarkupBudget{scaled(kMaxBlockRuns), scaled(kMaxBlockCharacters), scaled(kMaxBlockBracketItems)};
    }
};

} // namespace sl
