// CDefinitionTextRenderer::LayOut: one definition-language block into a
// cached list of positioned, rasterized fragments.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "render/definition/arabic_forms.h"
#include "render/definition/block_placement.h"
#include "render/definition/definition_text_renderer.h"
#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace words = definition_words;

namespace {

// Coordinates are 1/64 pixel, so this allows 1,048,576 pixels either way.
constexpr double kCoordinateLimit = double(1 << 26);

// nearest(v) rounding half up, held to the outline range (NaN counts as 0).
LONG Nearest(double v) { return NearestOutlineCoordinate(v); }

// int(v) held to the outline range.
LONG Truncate(double v)
{
    // Only NaN differs from itself; the clamp would not stop it, and its cast to LONG is
    // undefined.
    if (!(v == v))
        return 0;
    return static_cast<LONG>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// Takes 64 bits so that callers can add first and clamp afterwards; a sum made in LONG could
// overflow before it got here.
LONG HoldToRange(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, -int64_t(kCoordinateLimit), int64_t(kCoordinateLimit)));
}

template <size_t N>
bool IsOneOf(const std::wstring& word, const wchar_t* const (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words), [&](const wchar_t* w) { return word == w; });
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An empty or inverted rectangle meets nothing, so a clip without area drops every fragment in
// LayOut.
bool Meets(const RECT& a, const RECT& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// The clip rectangle (pixels) of the style's frame: an edge not set is the
// target's edge; the rest is held inside the target.
RECT ClipRectangle(const DefinitionTextStyle& style, const RECT& r, SIZE target, double sx, double sy)
{
    // frame[] runs top, right, bottom, left.
    auto edge = [](float e, double scale, LONG origin, LONG unset) {
        // Edges are in reference units from the corner of r: a left edge of 10 with sx 2 and
        // r.left 100 is pixel 120. An unset edge skips the scaling and takes the target's edge.
        return e == words::kFrameEdgeNotSet ? unset : Truncate(double(e) * scale + origin);
    };
    RECT clip = {edge(style.frame[3], sx, r.left, 0), edge(style.frame[0], sy, r.top, 0),
                 edge(style.frame[1], sx, r.left, target.cx), edge(style.frame[2], sy, r.top, target.cy)};
    // Each edge is held on one side only, so a frame wholly outside the target gives right below
    // left. That is left as it is, since Meets then rejects everything.
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, target.cx);
    clip.bottom = std::min<LONG>(clip.bottom, target.cy);
    return clip;
}

// The pixel box of a fragment for the clip test and the merge: its bounds at
// its position, grown by its border and shadow reach.
RECT PixelBox(const CTextFragment& f)
{
    // The shadow reach is added on all four sides whatever its direction, so the box may be too
    // large but does not lose a shadow.
    const int64_t grow = int64_t(Nearest(f.ScaledBorderWidth())) + Nearest(f.ScaledShadowDepth());
    const int64_t l = int64_t(f.bounds.left) + f.position.x - grow,
                  t = int64_t(f.bounds.top) + f.position.y - grow;
    const int64_t r = int64_t(f.bounds.right) + f.position.x + grow;
    const int64_t b = int64_t(f.bounds.bottom) + f.position.y + grow;
    // The shift rounds down, for negative values too. The 32 added to right and bottom makes those
    // edges round to the nearest pixel: 100 gives 132 >> 6 = 2.
    auto floorPixel = [](int64_t v) { return static_cast<LONG>(v >> 6); };
    return {floorPixel(l), floorPixel(t), floorPixel(r + 32), floorPixel(b + 32)};
}

// Joins f into kept (same paint style): its shapes move into kept's frame.
void MergeFragment(CTextFragment& kept, CTextFragment& f)
{
    // Shapes are stored relative to their fragment's position. With kept at x 640 and f at 1280,
    // f's shapes shift by 640 and then draw in the same place from kept's position. This changes
    // f, which must not be drawn afterwards.
    const int32_t dx = HoldToRange(int64_t(f.position.x) - kept.position.x);
    const int32_t dy = HoldToRange(int64_t(f.position.y) - kept.position.y);
    f.fill.Offset(dx, dy);
    f.border.Offset(dx, dy);
    kept.fill.Append(f.fill);
    kept.border.Append(f.border);
    RECT moved = {HoldToRange(int64_t(f.bounds.left) + dx), HoldToRange(int64_t(f.bounds.top) + dy),
                  HoldToRange(int64_t(f.bounds.right) + dx), HoldToRange(int64_t(f.bounds.bottom) + dy)};
    kept.bounds = {std::min(kept.bounds.left, moved.left), std::min(kept.bounds.top, moved.top),
                   std::max(kept.bounds.right, moved.right), std::max(kept.bounds.bottom, moved.bottom)};
}

} // namespace

// Works on two parallel arrays, the characters as written and as shaped. Shaping keeps the length
// and only marks absorbed characters, so one index is valid in both and a run can be cut out of
// either by its start.
std::vector<std::unique_ptr<CTextFragment>>
CDefinitionTextRenderer::MakeFragments(const CDefinitionTextBlock& block, float kx, float ky, bool vertical)
{
    // Joining looks across runs, so the whole block's text is shaped at once.
    std::vector<uint32_t> characters;
    std::vector<size_t> runStarts;
    for (const StyledChar& run : block.Runs()) {
        runStarts.push_back(characters.size());
        const std::vector<uint32_t> runCharacters = DecodeUtf16(run.text);
        characters.insert(characters.end(), runCharacters.begin(), runCharacters.end());
    }
    // A closing entry, so that run r always ends at runStarts[r + 1], the last run included.
    runStarts.push_back(characters.size());
    const std::vector<uint32_t> shaped = ShapeArabicText(characters);
    std::vector<std::unique_ptr<CTextFragment>> fragments;
    for (size_t r = 0; r < block.Runs().size(); ++r) {
        const size_t begin = runStarts[r], count = runStarts[r + 1] - begin;
        if (count != 0)
            AppendRunFragments(block.Runs()[r], shaped.data() + begin, characters.data() + begin, count, kx,
                               ky, vertical, fragments);
    }
    return fragments;
}

// Makes one fragment for each character that can be drawn. The shaped character is measured and
// outlined, while the written one decides whether it is a space or a line break.
void CDefinitionTextRenderer::AppendRunFragments(const StyledChar& run, const uint32_t* shaped,
                                                 const uint32_t* characters, size_t count, float kx, float ky,
                                                 bool vertical,
                                                 std::vector<std::unique_ptr<CTextFragment>>& out)
{
    const DefinitionTextStyle& style = run.style;
    const LOGFONTW lf = DescribeDefinitionFont(style.fontFace, style.fontSize * ky, style.fontWeight,
                                               style.italic, style.underline, style.strikeOut);
    CKernedFont* font = m_fonts.AcquireWithFallback(lf, m_dc);
    // Without a font the whole run is left out, its line breaks included.
    if (!font)
        return;
    const HGDIOBJ previous = SelectObject(m_dc, font->Handle());
    // Puts the previous font back into the shared m_dc on every way out, also when an allocation
    // in the loop throws.
    struct Reselect {
        HDC dc;
        HGDIOBJ font;
        ~Reselect() { SelectObject(dc, font); }
    } reselect{m_dc, previous};
    const TEXTMETRICW& tm = font->Metrics();
    for (size_t i = 0; i < count; ++i) {
        // The ligature in the lam's place already shows this alef, so it must take no advance
        // either.
        if (shaped[i] == kShapedAway)
            continue;
        auto f = std::make_unique<CTextFragment>();
        f->character = shaped[i];
        f->style = style;
        f->kx = kx;
        f->ky = ky;
        f->vertical = vertical;
        f->font = font;
        const SIZE extent = font->Extent(m_dc, f->character);
        if (!vertical) {
            f->ascent = tm.tmAscent;
            f->descent = tm.tmDescent;
            f->advance = extent.cx;
            f->spacing = Nearest(double(style.letterSpacing) * kx);
        } else {
            // In vertical text the line's thickness is the character's width, split around the
            // centre. A width of 11 gives 5 and 6, so the two parts always add up to the full
            // width.
            f->ascent = extent.cx / 2;
            f->descent = extent.cx - f->ascent;
            f->advance = characters[i] == L' ' ? extent.cy / 2 : extent.cy;
            f->spacing = Nearest(double(style.letterSpacing) * ky);
        }
        // A line break takes no room along the line and half the height across it: an ascent of 40
        // counts as 20. It is still appended, without an outline, so that the break reaches
        // MakeLines.
        if (characters[i] == L'\n') {
            f->advance = f->spacing = 0;
            f->ascent /= 2;
            f->descent /= 2;
        } else {
            const CGlyphShape* outline = m_glyphs.Acquire(m_dc, *font, f->character);
            // A character without an outline is dropped together with its advance, so the text
            // after it closes up.
            if (!outline)
                continue;
            f->fill = *outline;
        }
        out.push_back(std::move(f));
    }
}

// The order of steps matters. Kerning sees whole hard lines, trimming follows wrapping so that it
// also reaches the spaces at new line ends, and measuring comes last because LayOut relies on the
// lengths and ascents of the final fragments.
FragmentLines CDefinitionTextRenderer::MakeLines(const CDefinitionTextBlock& block,
                                                 std::vector<std::unique_ptr<CTextFragment>> fragments,
                                                 const RECT& layoutRect, bool vertical)
{
    FragmentLines lines = SplitHardLines(std::move(fragments));
    if (block.Direction() == words::kKerningDirectionWord) {
        for (FragmentLine& line : lines)
            ApplyKerning(line);
    }
    const std::wstring& wrap = block.Wrap();
    if (wrap == words::kWrapNormalWord || wrap == words::kWrapEvenWord) {
        // The room along the line, in 1/64 pixel: the height of the layout rectangle for vertical
        // text, else its width.
        const int64_t avail = vertical ? int64_t(layoutRect.bottom) - layoutRect.top
                                       : int64_t(layoutRect.right) - layoutRect.left;
        FragmentLines wrapped;
        for (FragmentLine& line : lines)
            WrapLine(std::move(line), avail, wrap == words::kWrapEvenWord, wrapped);
        lines = std::move(wrapped);
    }
    for (FragmentLine& line : lines)
        TrimSpaces(line);
    if (IsOneOf(block.LineOrder(), words::kReversedLineOrderWords))
        std::reverse(lines.begin(), lines.end());
    const bool reversed = IsOneOf(block.Direction(), words::kReversedDirectionWords);
    for (FragmentLine& line : lines)
        MeasureLine(line, reversed);
    return lines;
}

// Returns a layout owned by m_layouts, which the caller must not delete, or null when the block
// has no runs or no usable geometry. A new layout goes through fragments, lines, placement,
// positions, transforms, clipping and merging, and only then rasterizing. A block that is clipped
// away completely still gets a stored result with no fragments.
CTextLayoutResult* CDefinitionTextRenderer::LayOut(const CDefinitionTextBlock& block, SIZE target,
                                                   const RECT& video)
{
    // Comes before the early returns, so the geometry is noted even for a block that draws
    // nothing.
    NoteFrameGeometry(target, video);
    if (block.Runs().empty())
        return nullptr;
    const RECT r =
        block.FrameReference() == words::kWindowReferenceWord ? RECT{0, 0, target.cx, target.cy} : video;
    if (IsRectEmpty(&r))
        return nullptr;
    const std::wstring& key = block.Key();
    // A stored result is reused only by a block that is not animated and
    // is drawn for the same reference rectangle and target.
    CTextLayoutResult* cached = m_layouts.Peek(key);
    const bool reusable = cached && !block.IsAnimated() && SameRect(cached->reference, r) &&
                          cached->target.cx == target.cx && cached->target.cy == target.cy;
    // Counts whether the stored result could be used, not whether one was found: an outdated
    // layout is a miss.
    m_layouts.CountLookup(reusable);
    if (reusable)
        return cached;
    // Released before the checks below, so that a return from them leaves no outdated layout under
    // this key.
    m_layouts.Release(key);
    // A reference size of nothing (or beyond float) scales nothing sensibly.
    const float refWidth = block.ReferenceWidth(), refHeight = block.ReferenceHeight();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // the divisions below depend on it.
    if (!(refWidth > 0) || !(refHeight > 0) || !std::isfinite(refWidth) || !std::isfinite(refHeight))
        return nullptr;
    const double sx = double(r.right - r.left) / refWidth, sy = double(r.bottom - r.top) / refHeight;
    // Factors from reference units to 1/64 pixel: a 640 wide reference in a 1280 wide rectangle
    // gives sx 2 and kx 128.
    const float kx = static_cast<float>(64 * sx), ky = static_cast<float>(64 * sy);

    // The first run's style decides margins, clip and alignment for the whole block; those values
    // in later runs have no effect here.
    const DefinitionTextStyle& first = block.Runs().front().style;
    // margins[] runs top, right, bottom, left.
    const RECT layoutRect = {Nearest(64 * (r.left + double(first.margins[3]) * sx)),
                             Nearest(64 * (r.top + double(first.margins[0]) * sy)),
                             Nearest(64 * (r.right - double(first.margins[1]) * sx)),
                             Nearest(64 * (r.bottom - double(first.margins[2]) * sy))};
    const RECT clip = ClipRectangle(first, r, target, sx, sy);
    const bool vertical = IsOneOf(block.Direction(), words::kVerticalDirectionWords);

    FragmentLines lines = MakeLines(block, MakeFragments(block, kx, ky, vertical), layoutRect, vertical);
    int64_t longest = 0, stacked = 0;
    for (const FragmentLine& line : lines) {
        longest = std::max<int64_t>(longest, line.length);
        stacked += LineHeight(line);
    }
    // Lines of vertical text stand side by side, so their heights add up to the block's width and
    // the longest line gives its height.
    const int32_t w = HoldToRange(vertical ? stacked : longest),
                  h = HoldToRange(vertical ? longest : stacked);

    auto result = std::make_unique<CTextLayoutResult>(r, clip);
    result->target = target;
    POINT origin = AlignBoxInRect(first, kx, ky, layoutRect, w, h);
    // A box of no size yields the alignment point itself: centred in 0 to 6400 this is 3200, where
    // a block 1000 wide has its origin at 2700.
    POINT defaultOrigin = AlignBoxInRect(first, kx, ky, layoutRect, 0, 0);
    // An animated block is not moved aside and records no place here. The check for lines guards
    // front() and back() below.
    if (!block.IsAnimated() && !lines.empty()) {
        RECT box = {origin.x, origin.y, HoldToRange(int64_t(origin.x) + w),
                    HoldToRange(int64_t(origin.y) + h)};
        PlaceWithoutOverlap(box, key, block.Layer(), vertical, first.verticalAlign, first.horizontalAlign,
                            lines.front().borderWidth, lines.back().borderWidth);
        // The alignment point moves by the same amount as the origin, so ApplyTransform sees it in
        // the same place relative to the text.
        const int64_t dx = int64_t(box.left) - origin.x, dy = int64_t(box.top) - origin.y;
        origin = {HoldToRange(origin.x + dx), HoldToRange(origin.y + dy)};
        defaultOrigin = {HoldToRange(defaultOrigin.x + dx), HoldToRange(defaultOrigin.y + dy)};
    }
    const RECT blockBox = {origin.x, origin.y, HoldToRange(int64_t(origin.x) + w),
                           HoldToRange(int64_t(origin.y) + h)};

    // Each line is aligned by itself along the line; lines stack across it.
    int64_t across = vertical ? origin.x : origin.y;
    for (FragmentLine& line : lines) {
        // Only the coordinate along the line is used, so the length can stand for both sizes.
        // Centred in 0 to 6400, lines of 1000 and 600 start at 2700 and 2900. The overlap shift is
        // not missing: PlaceWithoutOverlap moves horizontal text only up or down and vertical text
        // only sideways, and across already holds that.
        const POINT lineStart = AlignBoxInRect(first, kx, ky, layoutRect, line.length, line.length);
        int64_t pen = vertical ? lineStart.y : lineStart.x;
        for (auto& f : line.fragments) {
            const int64_t along = pen, offsetX = Nearest(double(f->style.offsetX) * kx);
            const int64_t offsetY = Nearest(double(f->style.offsetY) * ky);
            // Puts all characters of a line on one baseline: with a maximum ascent of 40, a
            // fragment with ascent 30 starts 10 lower.
            const int64_t baseline = int64_t(line.maxAscent) - f->ascent + across;
            f->position = vertical ? POINT{HoldToRange(offsetX + baseline), HoldToRange(offsetY + along)}
                                   : POINT{HoldToRange(offsetX + along), HoldToRange(offsetY + baseline)};
            // The style's offsets are left out of the pen, so a shifted character does not move
            // those after it.
            pen = HoldToRange(pen + int64_t(f->advance) + f->spacing);
            // Leaves a null pointer in the line, so nothing below may reach a fragment through
            // lines.
            result->fragments.push_back(std::move(f));
        }
        across = HoldToRange(across + LineHeight(line));
    }

    // A separate pass, because ApplyTransform needs the box of the whole block and each fragment's
    // final position.
    for (auto& f : result->fragments) {
        f->BuildBorderShape();
        f->BuildPathSpline(r.left, r.top);
        f->ApplyTransform(blockBox, defaultOrigin.x, defaultOrigin.y);
    }
    // Clipped fragments go first; neighbours of one paint style become one
    // fragment, so each rasterizer covers many characters.
    std::vector<std::unique_ptr<CTextFragment>> kept;
    for (auto& f : result->fragments) {
        const RECT box = PixelBox(*f);
        if (!Meets(box, clip))
            continue;
        // Compares only with the last fragment kept, so merging never changes the paint order. A
        // clipped fragment in between does not prevent a merge, as it was skipped before this
        // test.
        if (!kept.empty() && kept.back()->style == f->style)
            MergeFragment(*kept.back(), *f);
        else
            kept.push_back(std::move(f));
    }
    result->fragments = std::move(kept);
    for (auto& f : result->fragments) {
        // Runs after merging, so the shapes taken over from neighbours are rasterized too, and
        // fragments outside the clip cost nothing.
        f->RasterizeAll(&clip);
        f->font = nullptr; // the font cache trims below
    }
    CTextLayoutResult* stored = m_layouts.Store(key, std::move(result));
    m_layouts.Trim();
    m_fonts.Trim();
    return stored;
}

} // namespace sl
