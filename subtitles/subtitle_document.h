// CSubtitleDocument: the in-memory form of a text subtitle file. Cues
// (CueRecord) in the order they were added, the time segments built from
// them (TimeSegment: sorted, never overlapping, each listing the cues active
// in it), the named text styles (CStyleMap) and a little about the source.
//
// Times inside the document are int32 in its time unit: milliseconds, or
// frame numbers for a frame-numbered format. Every accessor that hands a
// time out converts it to milliseconds.
//
// Threading: the document has no lock of its own. Whoever owns it (a
// provider, the input pin, a watched file) holds its owner lock around every
// call, including the const-looking render calls: GetCueStyle, GetCueCharset
// and GetCueText may create the default style.
//
// What the renderer calls, per frame:
//   FindSegment(timeMs, &index, fps) -> the segment active at timeMs, or null;
//   segment->cues lists the cue indices active there;
//   GetCue(i) for layer, read order, margins and effect;
//   GetCueStyle(i, style) for the resolved style;
//   GetCueText(i, true) for the decoded text with its override blocks;
//   GetSegmentCount / GetSegment / GetSegmentStart / GetSegmentEnd to walk
//   the segments (for example to find the next change after a time).
#pragma once

#include "subtitles/style_map.h"
#include "subtitles/style_record.h"
#include "subtitles/time_segment_list.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sl {

// The unit of the document's times. Any other value makes every time
// accessor answer 0.
enum TimeUnit : int32_t {
    kTimeUnitMilliseconds = 0,
    kTimeUnitFrames = 1,
};

// The style that cues without a known style fall back to (the usual script
// default style name).
inline constexpr wchar_t kDefaultStyleName[] = L"Default";

struct CueRecord {
    // The cue text with override blocks and markup. When isUnicode is false
    // each character holds one byte of the file; GetCueText decodes it.
    std::wstring text;
    bool isUnicode = false;
    std::wstring style;  // name in the style map
    std::wstring name;   // the script line's name field; carried only
    std::wstring effect; // the script line's effect field, for the renderer
    RECT margins = {};   // left, top, right, bottom in play-resolution pixels
    int32_t layer = 0;
    int32_t start = 0;     // document time unit
    int32_t end = 0;       // document time unit, end >= start
    int32_t readOrder = 0; // place in the source; AddCue makes a negative one the index
};

class CSubtitleDocument {
public:
    CSubtitleDocument();

    // Called at the end of RebuildSegments; the styled-text stream flushes
    // its layout cache here.
    virtual void OnSegmentsRebuilt();
    virtual ~CSubtitleDocument();
    // Everything but language, aspect mode and factor is copied from other,
    // after Empty through the virtual slot. Nothing happens for *this.
    virtual void CopyDocument(const CSubtitleDocument& other);
    // Play resolution back to 0 x 0; every style, segment and cue removed.
    // Name, path, format id, time unit, encoding and flags stay.
    virtual void Empty();

    CSubtitleDocument(const CSubtitleDocument&) = delete;
    CSubtitleDocument& operator=(const CSubtitleDocument&) = delete;

    // --- Filling (format readers, loader, input pin) ---------------------

    // Adds a cue and keeps the segments exact. The text is trimmed; CR
    // characters are removed and tabs become blanks (a tab is neither a
    // glyph nor a split point of the layout). An empty text or end < start
    // adds nothing and returns -1. A cue with start == end is stored but
    // lies in no segment. An empty style name becomes the default name,
    // leading '*' are dropped from it. A negative read order becomes the
    // cue's index. Returns the new cue's index.
    // Costs O(log segments) to find the place plus the segment inserts.
    int AddCue(std::wstring text, bool isUnicode, int32_t start, int32_t end, std::wstring style,
               std::wstring name, std::wstring effect, int32_t layer, int32_t readOrder, RECT margins);

    // Stores style (non-null) under name (empty: the default name); the
    // document owns it. A style equal to the one stored under the name is
    // discarded. A different one takes the name, and the old style moves to
    // the name's base with the next free number ("X7" -> "X8", "X" -> "X2"),
    // together with every cue that used the old name.
    void AddStyle(std::wstring name, std::unique_ptr<StyleRecord> style);

    // Replaces every style with copies of other's (through AddStyle).
    bool CopyStylesFrom(const CStyleMap& other);

    // Creates the default style (record defaults with the given charset)
    // when there is none and sets the synthesized flag; otherwise clears the
    // flag. Returns the default style.
    StyleRecord* EnsureDefaultStyle(int charset);

    // Cues whose style is not in the map get the default style name.
    void ValidateCueStyles();

    // Assigns style to the stored default style and clears the synthesized
    // flag; false (nothing changed) when there is no default style.
    bool OverwriteDefaultStyle(const StyleRecord& style);

    // Removes every cue and rebuilds the (then empty) segments; name, styles
    // and play resolution stay. For a stream that starts over after a seek.
    void RemoveAllCues();

    // Rebuilds all segments from the cues: every boundary of a cue with
    // start < end starts a segment; gaps become segments listing nothing.
    // Index lists are in cue order. Calls OnSegmentsRebuilt. Ends a
    // deferral (below).
    void RebuildSegments();

    // For a loader that rebuilds the segments once all cues are in: until
    // the next RebuildSegments, AddCue only stores cues and the segments
    // are left as they are. Keeping them exact cue by cue costs as much as
    // the rebuild that replaces them.
    void DeferSegments() { m_segmentsDeferred = true; }
    bool SegmentsDeferred() const { return m_segmentsDeferred; }
    // Ends a deferral without a RebuildSegments call: the segments are
    // rebuilt when there are cues (they may lie in none), else left empty.
    void EndSegmentDeferral();

    // --- Reading (renderer, controller) ----------------------------------

    int GetCueCount() const { return static_cast<int>(m_cues.size()); }
    // Throws CHResultError(E_INVALIDARG) for an index out of range.
    const CueRecord& GetCue(int index) const;

    int GetSegmentCount() const { return static_cast<int>(m_segments.Size()); }
    // Null for an index out of range. Segment pointers (also those of
    // FindSegment) stay valid until the next AddCue, RebuildSegments, Empty
    // or CopyDocument. TimeSegment is declared in time_segment_list.h.
    const TimeSegment* GetSegment(int index) const;

    // The cue's style into out: by name, or the default style (created with
    // charset 1 when missing). A placement reference of 2 takes the default
    // style's. Throws E_INVALIDARG for an index out of range.
    bool GetCueStyle(int index, StyleRecord& out);
    // The charset of the style GetCueStyle resolves.
    int GetCueCharset(int index);

    // The cue text, decoded: byte text is decoded run by run with the
    // style's charset (charset tags in override blocks switch it). With
    // keepOverrides false the override blocks are stripped from the decoded
    // text ("\N", "\n" -> line feed, "\h" -> blank). Throws E_INVALIDARG for
    // an index out of range.
    std::wstring GetCueText(int index, bool keepOverrides);

    // Times in milliseconds: -1 for an index out of range. Frames convert as
    // frame * 1000 / fps (64-bit, truncated toward zero, clamped to int32);
    // fps is used only in frame units, where fps <= 0 (or NaN) gives 0.
    int32_t GetCueStart(int index, double fps) const;
    int32_t GetCueEnd(int index, double fps) const;
    int32_t GetSegmentStart(int index, double fps) const;
    int32_t GetSegmentEnd(int index, double fps) const;

    // The segment that holds timeMs and lists at least one cue, or null.
    // index (may be null) receives: the segment's index when one is found;
    // for a gap or an empty segment the index of the segment before timeMs;
    // -1 when timeMs is before the first segment (two or more segments);
    // the segment count when timeMs is at or after the last end. With no
    // segments, or one segment and timeMs before it, index is not written:
    // set it to -1 before the call. O(log segments).
    const TimeSegment* FindSegment(int32_t timeMs, int* index, double fps) const;

    CStyleMap& GetStyles() { return m_styles; }
    const CStyleMap& GetStyles() const { return m_styles; }

    // --- Information about the source; readers and the loader set these ---

    std::wstring name;                 // display name
    int32_t language = 0;              // LCID of the feeding stream (input pin); not copied
    int32_t formatId = 0;              // id of the format row that read the file
    TimeUnit timeUnit = kTimeUnitMilliseconds;
    int32_t encoding = 0;              // TextEncoding of the file the cues came from
    std::wstring path;                 // full path of that file
    int32_t playResX = 0;              // coordinate space of positions and margins
    int32_t playResY = 0;
    int32_t lineWrapMode = 0;          // LineWrapMode of the layout, for every cue
    bool scaleBorderAndShadow = false; // border and shadow widths scale with the picture
    // Frames per second the file itself states (a MicroDVD file's first
    // "{1}{1}23.976" line), for hosts that know no video frame rate; 0 when
    // the file states none.
    double fileFrameRate = 0.0;
    bool defaultStyleSynthesized = false; // EnsureDefaultStyle had to create it
    int32_t aspectMode = 0;            // for the renderer; not copied
    double aspectFactor = 1.0;         // for the renderer; not copied

private:
    int32_t ToMilliseconds(int32_t value, double fps) const;
    static bool IsUsableFps(double fps);
    void InsertCueIntoSegments(int cueIndex);
    void InsertIntoList(std::vector<int32_t>& list, int cueIndex) const;
    const StyleRecord* ResolveCueStyle(int index);

    std::vector<CueRecord> m_cues;
    CTimeSegmentList m_segments;
    CStyleMap m_styles;
    bool m_segmentsDeferred = false;
};

} // namespace sl
