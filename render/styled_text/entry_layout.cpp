// Building the layout of one cue: style resolution and scaling, the effect
// field, the walk over override blocks, markup and runs, the text and
// drawing items, margins, clip mask and lines.
#include "render/styled_text/entry_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <new>
#include <typeinfo>
#include <vector>

#include "platform/hresult_error.h"
#include "platform/saturating_math.h"
#include "render/styled_text/closer_search.h"
#include "render/styled_text/drawing_item.h"
#include "render/styled_text/frame_budget.h"
#include "render/styled_text/override_tags.h"
#include "render/styled_text/text_item.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

using Limits = OverrideTagLimits;

// Effect names of the cue's effect field, compared without regard to case,
// with their ";".
constexpr wchar_t kBannerEffect[] = L"Banner;";
constexpr wchar_t kScrollUpEffect[] = L"Scroll up;";
constexpr wchar_t kScrollDownEffect[] = L"Scroll down;";

// Pieces at least this much narrower than the video (1/8 pixel) stay whole.
constexpr int32_t kSplitAllowance = 100;


double Finite(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

// Infinity and NaN both become 0 before the limits apply, so an infinite value does not end up at
// high.
double Clamp(double v, double low, double high) { return std::clamp(Finite(v), low, high); }

bool EqualsNoCase(std::wstring_view a, const wchar_t* b)
{
    const std::wstring_view bv(b);
    if (a.size() != bv.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(bv[i]))
            return false;
    return true;
}

// Builds the result in one pass, so the time grows with the length of the text and inserted text
// is not searched again. from must not be empty: the search would find the same position for ever.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    size_t position = text.find(from);
    if (position == std::wstring::npos)
        return;
    std::wstring out;
    out.reserve(text.size());
    size_t last = 0;
    for (; position != std::wstring::npos; position = text.find(from, last)) {
        out.append(text, last, position - last);
        out.append(to);
        last = position + from.size();
    }
    out.append(text, last, std::wstring::npos);
    text.swap(out);
}

// A delay in ms per pixel from the effect field: at least 1, whatever the
// scale did to it.
int32_t EffectDelay(double delay, double scale)
{
    // The scale is target pixels per script pixel, so a larger target gets a shorter delay: 10 ms
    // at scale 2 become 5 ms. A scale of 0 can make this NaN, when the delay is 0 too.
    const double value = delay / scale;
    if (std::isnan(value))
        return 1;
    return std::max(TruncLayout(std::max(value, 1.0)), 1);
}

// A fade-away width or height in target pixels, 0 (none) .. one target side.
int32_t EffectFadeSize(double value, double scale)
{
    return std::clamp(TruncLayout(Finite(value * scale)), 0, CGlyphRasterizer::kMaxTargetSide);
}

} // namespace

CEntryLayoutBuilder::CEntryLayoutBuilder(CSubtitleDocument& document) : m_document(document) {}

// Sizes and rectangle are in 1/8 pixel, and Build reads them, so they have to be set before it.
void CEntryLayoutBuilder::SetTarget(int32_t width, int32_t height, const RECT& videoRect)
{
    m_targetWidth = width;
    m_targetHeight = height;
    m_videoRect = videoRect;
}

void CEntryLayoutBuilder::ApplyAspectStep(StyleRecord& style) const
{
    const double f = m_document.aspectFactor;
    // Horizontal and vertical scales that differ are left as the style has them, and a factor that
    // is not a positive finite number changes nothing.
    if (style.scaleX != style.scaleY || f == 1.0 || !std::isfinite(f) || f <= 0)
        return;
    // The three modes all end with scaleX / scaleY = f and differ in which side moves. From 100
    // and 100, mode 1 shrinks one side (f = 0.8 gives 80 and 100, f = 1.25 gives 100 and 80), mode
    // 2 enlarges one (100 and 125, or 125 and 100), and mode 3 changes scaleX alone.
    switch (m_document.aspectMode) {
    case 1:
        if (f < 1)
            style.scaleX *= f;
        else
            style.scaleY /= f;
        break;
    case 2:
        if (f < 1)
            style.scaleY /= f;
        else
            style.scaleX *= f;
        break;
    case 3:
        style.scaleX *= f;
        break;
    default:
        break;
    }
}

// Returns null when memory runs out, whether that is reported as std::bad_alloc or as
// E_OUTOFMEMORY; other errors pass through. Text items may be moved out of previous, which leaves
// null entries in its list.
std::unique_ptr<CEntryLayout> CEntryLayoutBuilder::Build(int index, CEntryLayout* previous)
{
    // Whichever way Build ends, no later build borrows from previous.
    struct CLender {
        CEntryLayout*& lender;
        CLender(CEntryLayout*& slot, CEntryLayout* previous) : lender(slot) { lender = previous; }
        ~CLender() { lender = nullptr; }
    } lender(m_previous, previous);
    try {
        auto layout = std::make_unique<CEntryLayout>();
        BuildInto(*layout, index);
        return layout;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CHResultError& e) {
        if (e.Code() == E_OUTOFMEMORY)
            return nullptr;
        throw;
    }
}

// Saves measuring text again: when the previous layout has a text item with the same text
// measurements at the place the new item would take, that item is moved over and given the new
// style and times. It is gone from the previous layout even if the caller then drops it.
std::unique_ptr<CTextItem> CEntryLayoutBuilder::MakeTextItem(const CEntryLayout& layout, const StyleRecord& style,
                                                             std::wstring text, int32_t karaokeStart,
                                                             int32_t karaokeEnd)
{
    const size_t place = layout.items.size();
    if (m_previous && place < m_previous->items.size()) {
        std::unique_ptr<CLayoutItem>& lent = m_previous->items[place];
        // An exact type match, so that the cast below holds and no class derived from CTextItem is
        // taken.
        if (lent && typeid(*lent) == typeid(CTextItem)) {
            auto* item = static_cast<CTextItem*>(lent.get());
            if (item->MeasuresAs(style, text)) {
                std::unique_ptr<CTextItem> taken(item);
                lent.release();
                taken->TakeRunOf(style, state.karaokeKind, karaokeStart, karaokeEnd);
                return taken;
            }
        }
    }
    return std::make_unique<CTextItem>(style, std::move(text), state.karaokeKind, karaokeStart, karaokeEnd);
}

void CEntryLayoutBuilder::BuildInto(CEntryLayout& layout, int index)
{
    const CueRecord& cue = m_document.GetCue(index);
    const RECT cueMargins = cue.margins;
    const std::wstring effect = cue.effect;
    const std::wstring text = m_document.GetCueText(index, true);
    StyleRecord style;
    m_document.GetCueStyle(index, style);
    ApplyAspectStep(style);
    // The style after the aspect step is what the tag parsers get as the base beside the running
    // style. The margins come from it too, so tags do not affect them.
    const StyleRecord base = style;

    layout.clipRect = {0, 0, m_targetWidth >> 3, m_targetHeight >> 3};
    // The alignment is held negated during the walk and made positive again after it. The clamp
    // leaves out INT32_MIN, whose negation would overflow.
    layout.alignment = -std::clamp(style.alignment, -INT32_MAX, INT32_MAX);
    layout.wrapStyle = m_document.lineWrapMode;
    layout.animated = false;
    layout.placementReference = style.placementReference;
    const bool relative = layout.placementReference == kPlacementVideo;
    const double w = relative ? double(m_videoRect.right) - m_videoRect.left : m_targetWidth;
    const double h = relative ? double(m_videoRect.bottom) - m_videoRect.top : m_targetHeight;
    // The target is in 1/8 pixel, hence the 8: a width of 15360 with a playResX of 384 gives 5
    // pixels per script unit. Without a script resolution the scale is 1.
    layout.scaleX = m_document.playResX > 0 ? w / (8.0 * m_document.playResX) : 1.0;
    layout.scaleY = m_document.playResY > 0 ? h / (8.0 * m_document.playResY) : 1.0;

    // The caller puts time and duration into state before the build; these two survive while the
    // rest of the parse state starts afresh for the cue.
    const int32_t cueTimeMs = state.cueTimeMs;
    const int32_t duration = state.duration;
    state = EntryParseState{};
    state.cueTimeMs = cueTimeMs;
    state.duration = duration;
    m_alignmentSet = false;
    m_animationDepth = 0;
    m_textCharacters = 0;
    // A cue whose picture changes while it shows may be laid out again for
    // every frame: it keeps the counts of the reference target. A still cue
    // is laid out once and gets the counts of the whole target.
    const bool still = !HasTimedTags(text) && !IsMovingEffect(effect);
    m_cueLimits = CueCountLimitsFor(still ? m_targetWidth : 0, still ? m_targetHeight : 0);
    m_glyphArea = 0;
    // Needs the scales set above, and has to come before the walk because a banner changes the
    // wrap style by which text is split into items.
    ReadEffectField(layout, effect);

    const size_t n = text.size();
    CCloserSearch braceClose(text, L'}');
    CCloserSearch angleClose(text, L'>');
    size_t position = 0;
    while (position < n) {
        const wchar_t c = text[position];
        if (c == L'{') {
            const size_t close = braceClose.NextFrom(position + 1);
            if (close != std::wstring::npos) {
                // Changes style in place, so a block affects the runs after it and not those
                // already added.
                ParseOverrideTags(&layout, std::wstring_view(text).substr(position + 1, close - position - 1), style,
                                  base, false);
                position = close + 1;
                continue;
            }
        } else if (c == L'<') {
            const size_t close = angleClose.NextFrom(position + 1);
            if (close != std::wstring::npos &&
                ParseMarkupTag(std::wstring_view(text).substr(position + 1, close - position - 1), style, base)) {
                position = close + 1;
                continue;
            }
        }
        // A run reaches to the next character that can open a block; one
        // that did not open a block is drawn as text.
        size_t end = text.find_first_of(L"{<", position + 1);
        // The search starts one past position, so a run has at least one character and the loop
        // moves on even at a brace that opened nothing.
        if (end == std::wstring::npos)
            end = n;
        // At the item limit the walk ends altogether, and later tag blocks are not read either.
        if (layout.items.size() >= m_cueLimits.items)
            break;
        // Scaling goes into a copy. style itself stays in script units, or the next run would be
        // scaled twice.
        const StyleRecord runStyle = MakeRunStyle(style, layout);
        if (state.drawingLevel > 0)
            AddDrawingItems(layout, text.substr(position, end - position), runStyle);
        else
            AddTextItems(layout, text.substr(position, end - position), runStyle);
        position = end;
    }

    if (layout.Effect(kEffectOrigin) &&
        (layout.Effect(kEffectMove) || layout.Effect(kEffectBanner) || layout.Effect(kEffectScroll)))
        layout.animated = true;
    layout.alignment = std::abs(layout.alignment);

    // A cue margin of 0 means that the style's margin counts. The products below are in 1/8 pixel:
    // a margin of 20 at scale 5 gives 800.
    const auto margin = [](LONG cueValue, LONG styleValue) { return cueValue != 0 ? cueValue : styleValue; };
    RECT margins = {
        TruncLayout(margin(cueMargins.left, base.margins.left) * layout.scaleX * 8),
        TruncLayout(margin(cueMargins.top, base.margins.top) * layout.scaleY * 8),
        TruncLayout(margin(cueMargins.right, base.margins.right) * layout.scaleX * 8),
        TruncLayout(margin(cueMargins.bottom, base.margins.bottom) * layout.scaleY * 8),
    };
    // Margins measured from the video's edges become distances from the target's edges: with a
    // target 15360 wide and the video ending at 14400, the right margin grows by 960. The sums are
    // 64-bit and saturated, since a margin may already be near the int32 limit.
    if (relative) {
        margins.left = SaturateToInt32(int64_t(margins.left) + m_videoRect.left);
        margins.top = SaturateToInt32(int64_t(margins.top) + m_videoRect.top);
        margins.right = SaturateToInt32(int64_t(margins.right) + m_targetWidth - m_videoRect.right);
        margins.bottom = SaturateToInt32(int64_t(margins.bottom) + m_targetHeight - m_videoRect.bottom);
    }
    layout.BuildClipMask(m_targetWidth, m_targetHeight);
    layout.BuildLines(m_targetWidth, m_targetHeight, margins);
}

StyleRecord CEntryLayoutBuilder::MakeRunStyle(const StyleRecord& current, const CEntryLayout& layout) const
{
    StyleRecord run = current;
    const double sx = Finite(layout.scaleX);
    const double sy = Finite(layout.scaleY);
    // When borders and shadows are not scaled with the script, their sizes count as target pixels.
    const double bx = m_document.scaleBorderAndShadow ? sx : 1.0;
    const double by = m_document.scaleBorderAndShadow ? sy : 1.0;
    // Limits apply to the script values, before scaling. Font size and spacing come out in 1/64
    // pixel and borders and shadows in 1/8 pixel: at scale 5 a size of 20 becomes 6400 and a
    // border of 2 becomes 80.
    run.fontSize = Clamp(current.fontSize, 0.0, Limits::kMaxFontSize) * sy * 64;
    run.letterSpacing = Clamp(current.letterSpacing, -Limits::kMaxLetterSpacing, Limits::kMaxLetterSpacing) * sx * 64;
    run.borderWidthX = Clamp(current.borderWidthX, 0.0, Limits::kMaxBorderWidth) * 8 * bx;
    run.borderWidthY = Clamp(current.borderWidthY, 0.0, Limits::kMaxBorderWidth) * 8 * by;
    run.shadowDepthX = Clamp(current.shadowDepthX, -Limits::kMaxShadowDepth, Limits::kMaxShadowDepth) * 8 * bx;
    run.shadowDepthY = Clamp(current.shadowDepthY, -Limits::kMaxShadowDepth, Limits::kMaxShadowDepth) * 8 * by;
    run.gaussianBlur = Clamp(current.gaussianBlur, 0.0, Limits::kMaxBlur);
    run.blurPasses = std::clamp(current.blurPasses, 0, Limits::kMaxBoxBlurPasses);
    // Still percentages: the layout scale is already in the font size and must not be applied here
    // again.
    run.scaleX = Clamp(current.scaleX, 0.0, Limits::kMaxScale);
    run.scaleY = Clamp(current.scaleY, 0.0, Limits::kMaxScale);
    run.angleX = Finite(current.angleX);
    run.angleY = Finite(current.angleY);
    run.angleZ = Finite(current.angleZ);
    run.shearX = Finite(current.shearX);
    run.shearY = Finite(current.shearY);
    // Comes last because it works on the scaled values.
    FitRunStyleToFrame(run, m_targetWidth, m_targetHeight);
    return run;
}

void CEntryLayoutBuilder::ReadEffectField(CEntryLayout& layout, std::wstring_view text)
{
    text = TrimTagText(text);
    const size_t semicolon = text.find(L';');
    // The name keeps its semicolon to match the constants, so a field without one matches no
    // effect. "Banner;25;0;50" gives the name "Banner;" and the values 25, 0 and 50.
    const std::wstring_view name = semicolon == std::wstring_view::npos ? text : text.substr(0, semicolon + 1);
    std::vector<int32_t> values;
    if (semicolon != std::wstring_view::npos) {
        std::wstring_view rest = text.substr(semicolon + 1);
        while (!rest.empty()) {
            const size_t next = rest.find(L';');
            const std::wstring_view field = TrimTagText(rest.substr(0, next));
            // A value that does not read ends the list.
            const size_t digit = !field.empty() && (field[0] == L'-' || field[0] == L'+') ? 1 : 0;
            // An empty field ends the list as well: "Scroll up;10;;5" leaves one value, too few
            // for a scroll, and the cue gets no effect.
            if (digit >= field.size() || field[digit] < L'0' || field[digit] > L'9')
                break;
            values.push_back(ReadTagInt(field));
            if (next == std::wstring_view::npos)
                break;
            rest = rest.substr(next + 1);
        }
    }

    if (EqualsNoCase(name, kBannerEffect)) {
        if (values.empty())
            return;
        auto effect = std::make_unique<EntryEffect>();
        effect->p[0] = EffectDelay(values[0], layout.scaleX);
        effect->p[1] = values.size() > 1 ? values[1] : 0;
        effect->p[2] = values.size() > 2 ? EffectFadeSize(values[2], layout.scaleX) : 0;
        layout.effects[kEffectBanner] = std::move(effect);
        // A banner is one moving line, so automatic wrapping is turned off.
        layout.wrapStyle = kWrapNone;
        return;
    }
    const bool down = EqualsNoCase(name, kScrollDownEffect);
    if (!down && !EqualsNoCase(name, kScrollUpEffect))
        return;
    // Both edges and the delay are required; the fade size is optional.
    if (values.size() < 3)
        return;
    // The edges may come in either order and are stored with the smaller first, in 1/8 pixel.
    int32_t top = values[0], bottom = values[1];
    if (top > bottom)
        std::swap(top, bottom);
    auto effect = std::make_unique<EntryEffect>();
    effect->p[0] = TruncLayout(top * layout.scaleY * 8);
    effect->p[1] = TruncLayout(bottom * layout.scaleY * 8);
    effect->p[2] = EffectDelay(values[2], layout.scaleY);
    effect->p[3] = down ? 1 : 0;
    effect->p[4] = values.size() > 3 ? EffectFadeSize(values[3], layout.scaleY) : 0;
    layout.effects[kEffectScroll] = std::move(effect);
}

// Gives the value of an animated tag at the cue's current time. Outside an animation, or when both
// values are nearly equal, that is the target itself.
double CEntryLayoutBuilder::InterpolateAnimated(bool animating, double target, double base) const
{
    if (!animating || std::fabs(base - target) < kAnimationTolerance)
        return target;
    const double t1 = state.animationStart;
    // An end of 0 stands for the end of the cue.
    const double t2 = state.animationEnd != 0 ? state.animationEnd : state.duration;
    if (state.cueTimeMs < t1)
        return base;
    // Also covers an end at or before the start: a time that passed the check above is then past
    // the end too, so the division below has a positive divisor.
    if (state.cueTimeMs >= t2)
        return target;
    // For 0 to 1000 ms at 500 ms, from 20 to 40, acceleration 1 gives a = 0.5 and 30, and
    // acceleration 2 gives a = 0.25 and 25.
    const double a = std::pow((state.cueTimeMs - t1) / (t2 - t1), state.acceleration);
    return (1 - a) * base + a * target;
}

void CEntryLayoutBuilder::AddItem(CEntryLayout& layout, std::unique_ptr<CLayoutItem> item)
{
    // An item past the limit is dropped silently and leaves the syllable's time unused.
    if (layout.items.size() >= m_cueLimits.items)
        return;
    layout.items.push_back(std::move(item));
    // Only the first item of a syllable carries its time.
    state.karaokeStart = state.karaokeEnd;
}

void CEntryLayoutBuilder::AddTextItems(CEntryLayout& layout, std::wstring text, const StyleRecord& style)
{
    // Text past the cue's character or glyph-area budget is not laid out.
    const size_t characters = m_cueLimits.characters - std::min(m_textCharacters, m_cueLimits.characters);
    const size_t room = FitRunToGlyphArea(style, std::min(text.size(), characters), m_targetWidth, m_targetHeight,
                                          m_glyphArea);
    if (text.size() > room) {
        text.resize(room);
        // Never half a surrogate pair.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    // Counted before the replacements, so an escape such as "\N" costs two characters.
    m_textCharacters += text.size();
    ReplaceAll(text, L"\\N", L"\n");
    // "\n" breaks the line in these wrap styles and is a plain space in the others.
    const bool softBreaks = layout.wrapStyle == kWrapNone || layout.wrapStyle > kWrapEvenLastWide;
    ReplaceAll(text, L"\\n", softBreaks ? L"\n" : L" ");
    ReplaceAll(text, L"\\h", L"\u00A0");

    // A reference, not a copy: AddItem moves karaokeStart to karaokeEnd, and the items made after
    // it have to see that.
    const EntryParseState& s = state;
    size_t start = 0;
    // Runs one step past the last character to add the final piece. Spaces and breaks are items of
    // their own, a break being one with empty text: "a b", a newline and "c" give "a", " ", "b",
    // "" and "c". Two spaces in a row give two items with no piece between them.
    for (size_t i = 0; i <= text.size() && layout.items.size() < m_cueLimits.items; ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != L'\n' && text[i] != L' ')
            continue;
        if (i > start)
            AddSplitPiece(layout, text.substr(start, i - start), style);
        if (!end)
            AddItem(layout, MakeTextItem(layout, style, text[i] == L'\n' ? L"" : L" ", s.karaokeStart, s.karaokeEnd));
        start = i + 1;
    }
}

// Adds a piece without spaces or breaks, with a line break put in when it is about as wide as the
// video or wider. Returns whether a break was added.
bool CEntryLayoutBuilder::AddSplitPiece(CEntryLayout& layout, const std::wstring& piece, const StyleRecord& style)
{
    const EntryParseState& s = state;
    std::unique_ptr<CTextItem> whole = MakeTextItem(layout, style, piece, s.karaokeStart, s.karaokeEnd);
    const int64_t limit = int64_t(m_videoRect.right) - m_videoRect.left - kSplitAllowance;
    // Nothing fits a video that narrow: no split either.
    if (whole->width < limit || limit <= 0) {
        AddItem(layout, std::move(whole));
        return false;
    }
    // Character starts, so that a surrogate pair is never cut.
    std::vector<size_t> starts;
    for (size_t i = 0; i < piece.size(); i += CharacterLength(piece, i))
        starts.push_back(i);
    starts.push_back(piece.size());
    const size_t characters = starts.size() - 1;

    // The longest prefix of at most half the characters that fits. Prefix
    // widths grow with their length, so a binary search finds the one a
    // walk down from the half would find, in log n measurements.
    size_t low = 1, high = (characters + 1) / 2, best = 0;
    std::unique_ptr<CTextItem> bestItem;
    // With nine characters high starts at 5. If four fit and five do not, the search tries 3, 4
    // and 5 and ends with best = 4.
    while (low <= high) {
        const size_t mid = low + (high - low) / 2;
        std::unique_ptr<CTextItem> prefix =
            MakeTextItem(layout, style, piece.substr(0, starts[mid]), s.karaokeStart, s.karaokeEnd);
        if (prefix->width <= limit) {
            best = mid;
            bestItem = std::move(prefix);
            low = mid + 1;
        } else {
            // mid is at least 1, so the unsigned high goes down to 0 and does not wrap.
            high = mid - 1;
        }
    }
    // Not even the first character fits, so the piece stays whole on a line of its own.
    if (!bestItem) {
        // The break goes first and carries no time: the piece keeps its
        // syllable.
        AddItem(layout, MakeTextItem(layout, style, L"", s.karaokeEnd, s.karaokeEnd));
        AddItem(layout, std::move(whole));
        return true;
    }
    whole.reset();
    // Prefix, break and rest are added in reading order: "abcdefghi" with best = 4 gives "abcd",
    // "" and "efghi". The prefix comes first and so carries the syllable's time.
    AddItem(layout, std::move(bestItem));
    AddItem(layout, MakeTextItem(layout, style, L"", s.karaokeStart, s.karaokeEnd));
    // A prefix that took every character leaves no rest: an empty rest
    // would be one more line break.
    if (starts[best] < piece.size())
        AddItem(layout, MakeTextItem(layout, style, piece.substr(starts[best]), s.karaokeStart, s.karaokeEnd));
    return true;
}

void CEntryLayoutBuilder::AddDrawingItems(CEntryLayout& layout, const std::wstring& text, const StyleRecord& style)
{
    if (text.empty() || state.drawingLevel <= 0)
        return;
    // Each level above 1 halves the size of a drawing unit: level 4 divides by 8, so a layout
    // scale of 5 gives 0.625 pixels per unit.
    const double divisor = std::ldexp(1.0, std::min(state.drawingLevel, Limits::kMaxDrawingLevel) - 1);
    // The whole run becomes one item with its text as it stands, without the escape replacements
    // of AddTextItems, and does not count towards the cue's characters.
    AddItem(layout, std::make_unique<CDrawingItem>(style, text, state.karaokeKind, state.karaokeStart,
                                                   state.karaokeEnd, state.drawingBaselineOffset,
                                                   layout.scaleX / divisor, layout.scaleY / divisor));
}

// Looks at the name alone and has to know the same names as ReadEffectField. A "Banner;" without
// values counts as moving although it sets no effect; the cue then merely gets the counts of the
// reference target.
bool IsMovingEffect(std::wstring_view effect)
{
    effect = TrimTagText(effect);
    const size_t semicolon = effect.find(L';');
    if (semicolon == std::wstring_view::npos)
        return false;
    const std::wstring_view name = effect.substr(0, semicolon + 1);
    return EqualsNoCase(name, kBannerEffect) || EqualsNoCase(name, kScrollUpEffect) ||
           EqualsNoCase(name, kScrollDownEffect);
}

} // namespace sl
