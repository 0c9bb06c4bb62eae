// The line steps of the definition-language layout: cutting a block's
// fragments into hard lines, kerning, wrapping, trimming spaces and the
// metrics of each line. They work on measured fragments only (advance,
// spacing, ascent, descent, character, style), so tests can drive them with
// fragments of known widths.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/definition/text_fragment.h"

namespace sl {

// A line during layout, K units.
struct FragmentLine {
    std::vector<std::unique_ptr<CTextFragment>> fragments;
    int32_t maxAscent = 0;
    int32_t maxDescent = 0;
    int32_t borderWidth = 0;
    int32_t length = 0;
};

using FragmentLines = std::vector<FragmentLine>;

// Cuts fragments into lines after every line break (which ends its line) and
// after the last fragment.
FragmentLines SplitHardLines(std::vector<std::unique_ptr<CTextFragment>> fragments);

// Moves each fragment by the kerning amount of the pair it ends, when both
// have kerning on and share one font; the amount also widens its advance.
void ApplyKerning(FragmentLine& line);

// Breaks line into lines no longer than avail (K units) where the break
// rules allow, appending them to out in order. balanced: the lines of one
// hard line come out about equally long. A non-positive avail leaves the
// line whole: there is no width to wrap into.
void WrapLine(FragmentLine line, int64_t avail, bool balanced, FragmentLines& out);

// Removes the spaces at the start and the end of the line.
void TrimSpaces(FragmentLine& line);

// Reverses the fragments when reversed, then fills length (advances and all
// spacings but the last), the maxima of ascent and descent (which every
// fragment takes as its line's) and the border width. Sums are held to the
// outline coordinate range.
void MeasureLine(FragmentLine& line, bool reversed);

// The height of a line: rows advance by the line's tallest ascent plus its
// deepest descent, so the block box holds what is drawn.
inline int32_t LineHeight(const FragmentLine& line) { return line.maxAscent + line.maxDescent; }

} // namespace sl
