/*
 * Turns a block's measured fragments into lines and gives each line its metrics. Fragments are
 * owned by unique_ptr and move from line to line. Kerning changes advances, so it has to come
 * before the wrapping and measuring that add them up; trimming has to precede measuring, or outer
 * spaces would count towards the length. Sums run in 64 bits and are held to the outline range
 * when stored.
 */
#include "render/definition/layout_lines.h"

#include <algorithm>
#include <cstdlib>

#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace words = definition_words;

namespace {

constexpr int64_t kCoordinateLimit = int64_t(1) << 26;

int32_t HoldToRange(int64_t v)
{
    return static_cast<int32_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

bool IsSpace(const CTextFragment& f) { return f.character == L' '; }

int64_t Step(const CTextFragment& f) { return int64_t(f.advance) + f.spacing; }

bool MayBreakAfter(const CTextFragment& f)
{
    return f.style.breakRule == words::kBreakAnyCharacterWord ||
           (f.style.breakRule == words::kBreakAtSpacesWord && IsSpace(f));
}

} // namespace

FragmentLines SplitHardLines(std::vector<std::unique_ptr<CTextFragment>> fragments)
{
    FragmentLines lines;
    FragmentLine current;
    for (auto& f : fragments) {
        const bool lineBreak = f->character == L'\n';
        current.fragments.push_back(std::move(f));
        if (lineBreak) {
            lines.push_back(std::move(current));
            current = FragmentLine();
        }
    }
    if (!current.fragments.empty())
        lines.push_back(std::move(current));
    return lines;
}

void ApplyKerning(FragmentLine& line)
{
    for (size_t i = 1; i < line.fragments.size(); ++i) {
        const CTextFragment& a = *line.fragments[i - 1];
        CTextFragment& b = *line.fragments[i];
        if (!a.font || a.font != b.font || !a.style.kerning || !b.style.kerning || a.character > 0xFFFF ||
            b.character > 0xFFFF)
            continue;
        const int32_t k =
            a.font->Kerning(static_cast<wchar_t>(a.character), static_cast<wchar_t>(b.character));
        if (k == 0)
            continue;
        // Glyph and advance change together: k = -20 moves the glyph 20 left and takes 20 off the
        // advance, so what follows closes up too. A second run would add the amounts again.
        b.fill.Offset(k, 0);
        b.advance = HoldToRange(int64_t(b.advance) + k);
    }
}

void WrapLine(FragmentLine line, int64_t avail, bool balanced, FragmentLines& out)
{
    avail = std::llabs(avail);
    auto& f = line.fragments;
    if (avail == 0) {
        out.push_back(std::move(line));
        return;
    }
    int64_t threshold = 0;
    if (balanced) {
        int64_t total = 0;
        for (const auto& fragment : f)
            total += Step(*fragment);
        total = std::llabs(total);
        if (total > avail) {
            // A total of 250 against avail 100 gives n = 3 and a width of 83, used both as the
            // limit and as the least length for a break: a line then ends near the first allowed
            // break at or past 83, not at the last one before the limit.
            const int64_t n = total / avail + 1;
            avail = threshold = total / n;
        }
    }
    size_t start = 0; // first fragment of the line being walked
    int64_t x = 0;
    size_t candidate = SIZE_MAX;
    for (size_t i = 0; i < f.size(); ++i) {
        x += Step(*f[i]);
        // Spaces cannot force a cut, so they may hang over the limit. Without a candidate the line
        // grows on. With steps of 40 and avail 100, the third fragment reaches 120 and the cut
        // falls after the second.
        if (candidate != SIZE_MAX && std::llabs(x) > avail && !IsSpace(*f[i])) {
            FragmentLine cut;
            cut.fragments.assign(std::make_move_iterator(f.begin() + ptrdiff_t(start)),
                                 std::make_move_iterator(f.begin() + ptrdiff_t(candidate) + 1));
            out.push_back(std::move(cut));
            // Walks again from the fragment after the cut, since those up to the old i now belong
            // to the next line. candidate is below the old i, so the index stays in range.
            start = i = candidate + 1;
            candidate = SIZE_MAX;
            x = Step(*f[i]);
        }
        if (std::llabs(x) >= threshold && MayBreakAfter(*f[i]))
            candidate = i;
    }
    FragmentLine rest;
    rest.fragments.assign(std::make_move_iterator(f.begin() + ptrdiff_t(start)),
                          std::make_move_iterator(f.end()));
    if (!rest.fragments.empty())
        out.push_back(std::move(rest));
}

void TrimSpaces(FragmentLine& line)
{
    auto& f = line.fragments;
    size_t end = f.size();
    while (end > 0 && IsSpace(*f[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && IsSpace(*f[begin]))
        ++begin;
    // The tail goes first, as erasing the front would shift end. begin stops at end, so a line of
    // spaces becomes empty.
    f.erase(f.begin() + ptrdiff_t(end), f.end());
    f.erase(f.begin(), f.begin() + ptrdiff_t(begin));
}

void MeasureLine(FragmentLine& line, bool reversed)
{
    auto& f = line.fragments;
    if (reversed)
        std::reverse(f.begin(), f.end());
    int64_t length = 0;
    int32_t ascent = 0, descent = 0;
    float border = 0.0f;
    for (size_t i = 0; i < f.size(); ++i) {
        length += f[i]->advance;
        if (i + 1 < f.size())
            length += f[i]->spacing;
        ascent = std::max(ascent, f[i]->ascent);
        descent = std::max(descent, f[i]->descent);
        border = std::max(border, f[i]->ScaledBorderWidth());
    }
    line.length = HoldToRange(length);
    line.maxAscent = ascent;
    line.maxDescent = descent;
    line.borderWidth = border >= 0 && border < float(kCoordinateLimit)
                           ? static_cast<int32_t>(border)
                           : (border >= 0 ? int32_t(kCoordinateLimit) : 0);
    // BuildBorderShape sizes box borders by these two values, so it has to run after this.
    for (auto& fragment : f) {
        fragment->lineAscent = ascent;
        fragment->lineDescent = descent;
    }
}

} // namespace sl
