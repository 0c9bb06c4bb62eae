// CEntryLayoutBuilder: turns one cue of a styled-text document into a
// CEntryLayout. It resolves the cue's style, scales it from the play
// resolution to the target, reads the cue's effect field, walks the cue text
// cutting it into override blocks ("{...}" with backslash tags), HTML-like
// tags ("<...>") and runs of text or vector drawing, creates the layout
// items with the style as the tags have changed it, and builds the clip mask
// edges and the lines.
//
// The styled-text stream owns one builder: its parse state is the stream's
// per-entry state, and the stream's entry-layout operations forward here.
//
// Units: target size, video rectangle, positions, margins 1/8 pixel; clip
// rectangles target pixels; times milliseconds from the cue start.
//
// Threading: one thread at a time (the stream's lock). Items take the
// shared-text-DC lock themselves while they measure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "render/styled_text/frame_budget.h"
#include "render/styled_text/layout_line_entry.h"
#include "subtitles/style_record.h"

namespace sl {

class CSubtitleDocument;
class CTextItem;

// The state that the tags of one entry change beside the style.
struct EntryParseState {
    int32_t cueTimeMs = 0;      // the time being drawn minus the cue start
    int32_t duration = 0;       // cue end minus cue start
    int32_t animationStart = 0; // span of the animation being parsed
    int32_t animationEnd = 0;   // 0: the cue's duration
    double acceleration = 1.0;  // exponent of the animation curve, > 0
    int32_t karaokeKind = 0;    // handed to every new item
    int32_t karaokeStart = 0;   // after each item start = end
    int32_t karaokeEnd = 0;
    int32_t drawingLevel = 0;   // 0 text; n > 0 drawing, coordinates / 2^(n-1)
    int32_t drawingBaselineOffset = 0;
};

// Limits on values that come from files, applied where tags are read and
// again where a run style is made (style lines carry any value too). They
// follow the usual renderers' caps where those have one and otherwise stay
// well past anything a target of at most 16384 pixels can show.
struct OverrideTagLimits {
    // Font size, play-resolution pixels: a glyph larger than the largest
    // target side is never seen whole.
    static constexpr double kMaxFontSize = 16384.0;
    // Border widths, play-resolution pixels: far past any script's use,
    // and it bounds what one hostile border costs to widen and blur.
    static constexpr double kMaxBorderWidth = 256.0;
    // Shadow depths and letter spacing, play-resolution pixels, either way.
    static constexpr double kMaxShadowDepth = 16384.0;
    static constexpr double kMaxLetterSpacing = 16384.0;
    // Gaussian blur sigma in pixels and box-blur passes (the rasterizer's caps).
    static constexpr double kMaxBlur = 100.0;
    static constexpr int32_t kMaxBoxBlurPasses = 100;
    // Drawing and clip levels: coordinates are divided by 2^(level - 1),
    // and at level 32 the largest drawing coordinate is below one pixel.
    static constexpr int32_t kMaxDrawingLevel = 32;
    // Positions given to \pos, \move and \org, play-resolution pixels.
    static constexpr double kMaxPosition = 1 << 20;
    // Scales in percent.
    static constexpr double kMaxScale = 100000.0;
    // \t blocks nest at most this deep; deeper \t tags are ignored, as the
    // usual renderers do with a \t inside a \t.
    static constexpr int kMaxAnimationDepth = 1;
};

class CEntryLayoutBuilder {
public:
    // The document must outlive the builder.
    explicit CEntryLayoutBuilder(CSubtitleDocument& document);

    // The target the layouts are made for, 1/8 pixel.
    void SetTarget(int32_t width, int32_t height, const RECT& videoRect);
    int32_t TargetWidth() const { return m_targetWidth; }
    int32_t TargetHeight() const { return m_targetHeight; }
    const RECT& VideoRect() const { return m_videoRect; }
    CSubtitleDocument& Document() const { return m_document; }

    // Lays out cue index (state.cueTimeMs and state.duration set by the caller).
    // Null when memory runs out; an index outside the document throws
    // CHResultError(E_INVALIDARG). previous (optional): the cue's layout of
    // the frame before, which lends the new layout those of its items that
    // measure as the new ones would at their places (they are moved out of
    // previous->items; its lines stay).
    std::unique_ptr<CEntryLayout> Build(int index, CEntryLayout* previous = nullptr);

    // Reads the cue's effect field: "Banner;delay[;lefttoright[;fadeawaywidth]]",
    // "Scroll up;y1;y2;delay[;fadeawayheight]", "Scroll down;...". Needs the
    // layout's scales.
    void ReadEffectField(CEntryLayout& layout, std::wstring_view text);

    // The backslash tags of one override block (without its braces) change
    // style, the layout and the parse state. False only without a layout.
    bool ParseOverrideTags(CEntryLayout* layout, std::wstring_view block, StyleRecord& style,
                           const StyleRecord& base, bool animating);

    // An HTML-like tag (without its angle brackets). False when it is not a
    // known tag: the text is then drawn as it is.
    bool ParseMarkupTag(std::wstring_view tag, StyleRecord& style, const StyleRecord& base);

    // The value of an animated field at state.cueTimeMs: target when not
    // animating or when base and target (nearly) agree, else base moving to
    // target over the animation span with the acceleration curve.
    double InterpolateAnimated(bool animating, double target, double base) const;

    // Text items for a run (escapes replaced, split at line feeds and
    // blanks, pieces wider than the video broken once), with a run style
    // already scaled to the target.
    void AddTextItems(CEntryLayout& layout, std::wstring text, const StyleRecord& style);
    // One drawing item for a run in drawing mode; nothing in text mode or
    // for an empty text.
    void AddDrawingItems(CEntryLayout& layout, const std::wstring& text, const StyleRecord& style);

    // The run style of a run: the current style with font size and letter
    // spacing in 1/64 pixel and border widths and shadow depths in 1/8
    // pixel of the target, values from files cut to the limits above.
    StyleRecord MakeRunStyle(const StyleRecord& current, const CEntryLayout& layout) const;

    // The document's aspect correction of a resolved style (only for styles
    // whose two scales are equal).
    void ApplyAspectStep(StyleRecord& style) const;

    EntryParseState state;

private:
    friend class COverrideTagTable; // the tag handlers change the entry state below

    void BuildInto(CEntryLayout& layout, int index);
    bool AddSplitPiece(CEntryLayout& layout, const std::wstring& piece, const StyleRecord& style);
    // A text item for the place after layout's last item: m_previous's item
    // at that place when it measures as the new one would, else a new one.
    std::unique_ptr<CTextItem> MakeTextItem(const CEntryLayout& layout, const StyleRecord& style, std::wstring text,
                                            int32_t karaokeStart, int32_t karaokeEnd);
    void AddItem(CEntryLayout& layout, std::unique_ptr<CLayoutItem> item);

    CSubtitleDocument& m_document;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    RECT m_videoRect = {};
    bool m_alignmentSet = false; // an alignment tag came in this entry
    int m_animationDepth = 0;    // \t blocks being parsed
    size_t m_textCharacters = 0; // characters of the cue's text runs so far (FrameBudget)
    CueCountLimits m_cueLimits = CueCountLimitsFor(0, 0); // for the target of the cue being built
    double m_glyphArea = 0;      // their em-box area in square pixels (FrameBudget)
    CEntryLayout* m_previous = nullptr; // during Build: the layout lending its items, or null
};

// Whether a cue text holds a tag that makes its picture change while it is
// shown: animation, move, fade or karaoke (override tags or the HTML-like
// karaoke tag). Used to answer whether a segment varies in time.
bool HasTimedTags(std::wstring_view text);

// Whether an effect field names a banner or a scroll.
bool IsMovingEffect(std::wstring_view effect);

} // namespace sl
