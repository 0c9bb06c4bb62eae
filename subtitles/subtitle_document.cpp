/*
 * Keeps a document's cues, its named styles and a list of time segments that tell which cues are
 * active when. AddCue appends a cue and works its index into the segments at once, unless segments
 * are deferred; in that case EndSegmentDeferral derives the list from the cues afterwards.
 * Segments refer to cues by index and cues refer to styles by name, so changes to one side must be
 * carried over to the other. Times are stored in the document's own unit, and the time queries
 * convert them to milliseconds with the frame rate they are given.
 */
#include "subtitles/subtitle_document.h"

#include "platform/hresult_error.h"
#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace sl {

namespace {

// Array growth fails with the out-of-memory HRESULT error, as everything
// else in the subsystem does.
template <class Body>
auto WithOutOfMemoryError(Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
}

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Splits "X7" into "X" and 7. A name without trailing digits, or with more
// than fit in an int32, counts as base = the whole name and number 1.
void SplitTrailingNumber(const std::wstring& name, std::wstring& base, int64_t& number)
{
    size_t digits = name.size();
    while (digits > 0 && IsAsciiDigit(name[digits - 1]))
        --digits;
    base = name;
    number = 1;
    if (digits == name.size())
        return;
    int64_t value = 0;
    for (size_t i = digits; i < name.size(); ++i) {
        value = value * 10 + (name[i] - L'0');
        // Leaving here keeps the whole name and number 1 set above. Testing after each digit also
        // keeps value from overflowing.
        if (value > INT32_MAX)
            return;
    }
    // Leading zeros are lost with the split: "Sign007" gives "Sign" and 7.
    base = name.substr(0, digits);
    number = value;
}

} // namespace

CSubtitleDocument::CSubtitleDocument() = default;

CSubtitleDocument::~CSubtitleDocument()
{
    // Not through the virtual slot: a derived part is gone by now.
    CSubtitleDocument::Empty();
}

void CSubtitleDocument::OnSegmentsRebuilt() {}

// Name, path, time unit, format and encoding stay as they are, as does the deferral flag;
// CopyDocument overwrites the former itself.
void CSubtitleDocument::Empty()
{
    playResX = 0;
    playResY = 0;
    fileFrameRate = 0.0;
    m_styles.DeleteAll();
    m_segments.Clear();
    m_cues.clear();
}

void CSubtitleDocument::RemoveAllCues()
{
    m_cues.clear();
    // Also ends a deferral and calls OnSegmentsRebuilt, which clearing the segment list alone
    // would not do.
    RebuildSegments();
}

void CSubtitleDocument::CopyDocument(const CSubtitleDocument& other)
{
    // Copying a document onto itself would otherwise empty the source first.
    if (&other == this)
        return;
    Empty();
    name = other.name;
    timeUnit = other.timeUnit;
    path = other.path;
    formatId = other.formatId;
    playResX = other.playResX;
    playResY = other.playResY;
    lineWrapMode = other.lineWrapMode;
    scaleBorderAndShadow = other.scaleBorderAndShadow;
    fileFrameRate = other.fileFrameRate;
    encoding = other.encoding;
    defaultStyleSynthesized = other.defaultStyleSynthesized;
    CopyStylesFrom(other.m_styles);
    WithOutOfMemoryError([&] {
        // Segments hold indices, not pointers, so both lists can be copied as they stand.
        m_segments = other.m_segments;
        m_cues = other.m_cues;
    });
}

bool CSubtitleDocument::CopyStylesFrom(const CStyleMap& other)
{
    if (&other == &m_styles)
        return true;
    m_styles.DeleteAll();
    // Each record is cloned, so the two maps never share one.
    for (const auto& [styleName, style] : other.GetEntries())
        AddStyle(styleName, std::make_unique<StyleRecord>(*style));
    return true;
}

int CSubtitleDocument::AddCue(std::wstring text, bool isUnicode, int32_t start, int32_t end, std::wstring style,
                              std::wstring cueName, std::wstring effect, int32_t layer, int32_t readOrder,
                              RECT margins)
{
    return WithOutOfMemoryError([&]() -> int {
        TrimInPlace(text); // the text keeps the buffer its reader made
        // A cue with start equal to end passes: it is stored and gets an index, but no segment
        // will list it.
        if (text.empty() || start > end)
            return -1;
        text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
        std::replace(text.begin(), text.end(), L'\t', L' ');

        // Style lines lose their leading stars when parsed, so a reference must lose them too:
        // "*Sign" finds "Sign", and a name of stars alone becomes the default style.
        size_t stars = 0;
        while (stars < style.size() && style[stars] == L'*')
            ++stars;
        style.erase(0, stars);
        if (style.empty())
            style = kDefaultStyleName;

        int index = static_cast<int>(m_cues.size());
        CueRecord cue;
        cue.text = std::move(text);
        cue.isUnicode = isUnicode;
        cue.style = std::move(style);
        cue.name = std::move(cueName);
        cue.effect = std::move(effect);
        cue.margins = margins;
        cue.layer = layer;
        cue.start = start;
        cue.end = end;
        // A negative read order means none was given; the cue then ranks by its position in the
        // list.
        cue.readOrder = readOrder < 0 ? index : readOrder;
        m_cues.push_back(std::move(cue));
        // While deferred, the segments do not know this cue until they are rebuilt.
        if (!m_segmentsDeferred)
            InsertCueIntoSegments(index);
        return index;
    });
}

// Keeps a segment's list sorted by read order. Inserting before the first greater entry puts the
// cue behind its equals: a new 2 among 0, 2, 5 lands just before the 5.
void CSubtitleDocument::InsertIntoList(std::vector<int32_t>& list, int cueIndex) const
{
    int32_t readOrder = m_cues[cueIndex].readOrder;
    auto at = std::find_if(list.begin(), list.end(),
                           [&](int32_t listed) { return m_cues[listed].readOrder > readOrder; });
    list.insert(at, cueIndex);
}

// Every moment of [start, end) of the cue ends up in a segment that lists
// it, splitting segments at the cue's ends and filling gaps (also a gap that
// holds the whole cue) with segments of their own. Each step leaves the
// segments sorted and non-overlapping.
void CSubtitleDocument::InsertCueIntoSegments(int cueIndex)
{
    const int32_t start = m_cues[cueIndex].start;
    const int32_t end = m_cues[cueIndex].end;
    if (start >= end)
        return; // active at no moment

    CTimeSegmentList& segments = m_segments;
    // The first segment that ends after the cue starts; those before it end
    // at or before the start and are not touched.
    size_t i = segments.PartitionPoint([&](const TimeSegment& s) { return s.end <= start; });
    // Everything in the cue before current is already covered. With segments [0,10) and [20,30), a
    // cue [5,25) splits the first at 5, joins [5,10), fills the gap [10,20) and splits the second
    // at 25, which leaves five segments.
    int32_t current = start;
    while (current < end) {
        if (i == segments.Size()) {
            segments.Insert(i, TimeSegment{current, end, {cueIndex}});
            break;
        }
        // Taken as values, because the inserts below shift the elements.
        const int32_t a = segments[i].start;
        const int32_t b = segments[i].end;
        if (a >= end) {
            segments.Insert(i, TimeSegment{current, end, {cueIndex}});
            break;
        }
        if (a > current) {
            segments.Insert(i, TimeSegment{current, a, {cueIndex}});
            ++i;
            current = a;
            continue;
        }
        if (a < current) {
            // Only the first segment can start before the cue.
            segments.Insert(i, TimeSegment{a, current, segments[i].cues});
            // The inserted part before the cue keeps the old list; i moves on to the remainder,
            // which the cue joins below.
            ++i;
            segments[i].start = current;
        }
        // b still is the end of segments[i], since the split above changed only its start.
        if (b <= end) {
            InsertIntoList(segments[i].cues, cueIndex);
            current = b;
            ++i;
        } else {
            // The segment outlasts the cue: the part up to end gets a copied list plus the cue,
            // and the rest keeps the old list.
            TimeSegment head{current, end, segments[i].cues};
            InsertIntoList(head.cues, cueIndex);
            segments.Insert(i, std::move(head));
            segments[i + 1].start = end;
            current = end;
        }
    }
}

void CSubtitleDocument::EndSegmentDeferral()
{
    if (!m_segmentsDeferred)
        return;
    // Nothing to build without cues, so this path clears the list and does not call
    // OnSegmentsRebuilt.
    if (m_cues.empty()) {
        m_segmentsDeferred = false;
        m_segments.Clear();
        return;
    }
    RebuildSegments();
}

// Cuts the timeline at each distinct start and end, then lists in each slice the cues that span
// it. Cues [0,10) and [5,15) give the times 0, 5, 10, 15 and the slices [0,5) with cue 0, [5,10)
// with both and [10,15) with cue 1. A gap between cues becomes a slice with an empty list.
void CSubtitleDocument::RebuildSegments()
{
    m_segmentsDeferred = false;
    WithOutOfMemoryError([&] {
        std::vector<int32_t> times;
        times.reserve(m_cues.size() * 2);
        for (const CueRecord& cue : m_cues) {
            if (cue.start < cue.end) {
                times.push_back(cue.start);
                times.push_back(cue.end);
            }
        }
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());

        std::vector<TimeSegment> segments;
        if (times.size() > 1)
            segments.reserve(times.size() - 1);
        for (size_t k = 1; k < times.size(); ++k)
            segments.push_back(TimeSegment{times[k - 1], times[k], {}});

        for (size_t n = 0; n < m_cues.size(); ++n) {
            const CueRecord& cue = m_cues[n];
            if (cue.start >= cue.end)
                continue;
            // The cue's start and end are both cut times, so the search lands exactly on the slice
            // that begins with the cue, and no slice reaches across its end.
            auto it = std::lower_bound(segments.begin(), segments.end(), cue.start,
                                       [](const TimeSegment& s, int32_t t) { return s.start < t; });
            for (; it != segments.end() && it->end <= cue.end; ++it)
                it->cues.push_back(static_cast<int32_t>(n));
        }
        // Built in a local vector first, so running out of memory on the way leaves the old
        // segments in place.
        m_segments.Assign(std::move(segments));
    });
    OnSegmentsRebuilt();
}

void CSubtitleDocument::AddStyle(std::wstring styleName, std::unique_ptr<StyleRecord> style)
{
    if (!style)
        ThrowHResult(E_INVALIDARG);
    if (styleName.empty())
        styleName = kDefaultStyleName;
    StyleRecord* existing = m_styles.Find(styleName);
    if (!existing) {
        m_styles.Set(styleName, std::move(style));
        return;
    }
    if (existing->Equals(*style))
        return; // a repeated definition; the new record is freed

    // The new definition wins the name and the old one moves aside: an older "Sign" becomes
    // "Sign2" and an older "Sign7" becomes "Sign8", or the next number that is free.
    std::wstring base;
    int64_t number = 1;
    SplitTrailingNumber(styleName, base, number);
    std::wstring renamed;
    for (int64_t next = number + 1;; ++next) {
        renamed = base + std::to_wstring(next);
        if (!m_styles.Contains(renamed))
            break;
    }
    m_styles.Set(renamed, m_styles.Remove(styleName));
    // Cues already present were using the old record, so they follow it to its new name; cues
    // added later get the new definition.
    for (CueRecord& cue : m_cues) {
        if (cue.style == styleName)
            cue.style = renamed;
    }
    m_styles.Set(styleName, std::move(style));
}

StyleRecord* CSubtitleDocument::EnsureDefaultStyle(int charset)
{
    if (StyleRecord* existing = m_styles.Find(kDefaultStyleName)) {
        // The flag ends up true only when this call created the style; a second call finds it and
        // clears the flag.
        defaultStyleSynthesized = false;
        return existing;
    }
    auto style = std::make_unique<StyleRecord>();
    style->charset = charset;
    AddStyle(kDefaultStyleName, std::move(style));
    defaultStyleSynthesized = true;
    // Looked up again because ownership has passed to the map.
    return m_styles.Find(kDefaultStyleName);
}

// Does not create the default style; if that is absent too, ResolveCueStyle makes it on first use.
void CSubtitleDocument::ValidateCueStyles()
{
    for (CueRecord& cue : m_cues) {
        if (!m_styles.Contains(cue.style))
            cue.style = kDefaultStyleName;
    }
}

bool CSubtitleDocument::OverwriteDefaultStyle(const StyleRecord& style)
{
    // The record is overwritten in place, so pointers to it obtained earlier stay valid.
    StyleRecord* target = m_styles.Find(kDefaultStyleName);
    if (!target)
        return false;
    *target = style;
    defaultStyleSynthesized = false;
    return true;
}

const CueRecord& CSubtitleDocument::GetCue(int index) const
{
    if (index < 0 || index >= GetCueCount())
        ThrowHResult(E_INVALIDARG);
    return m_cues[index];
}

const TimeSegment* CSubtitleDocument::GetSegment(int index) const
{
    if (index < 0 || index >= GetSegmentCount())
        return nullptr;
    return &m_segments[index];
}

// The cue's style, or the default style. A missing default style is created
// here; an existing one is left alone, so that rendering never clears the
// synthesized flag the loader set.
const StyleRecord* CSubtitleDocument::ResolveCueStyle(int index)
{
    const CueRecord& cue = GetCue(index);
    if (const StyleRecord* style = m_styles.Find(cue.style))
        return style;
    if (const StyleRecord* fallback = m_styles.Find(kDefaultStyleName))
        return fallback;
    return EnsureDefaultStyle(kDefaultCharset);
}

bool CSubtitleDocument::GetCueStyle(int index, StyleRecord& out)
{
    // Works on a copy, so filling in the placement below leaves the stored style alone. A bad
    // index throws from GetCue.
    out = *ResolveCueStyle(index);
    if (out.placementReference == kPlacementFromDefault) {
        if (const StyleRecord* fallback = m_styles.Find(kDefaultStyleName))
            out.placementReference = fallback->placementReference;
    }
    return true;
}

int CSubtitleDocument::GetCueCharset(int index)
{
    return ResolveCueStyle(index)->charset;
}

std::wstring CSubtitleDocument::GetCueText(int index, bool keepOverrides)
{
    const CueRecord& cue = GetCue(index);
    if (cue.isUnicode)
        return keepOverrides ? cue.text : StripOverrideBlocks(cue.text, true, 0);
    // The charset comes from the cue's style, so a style change can alter the decoded text. The
    // lookup may also create the default style.
    const int charset = GetCueCharset(index);
    std::wstring text = ReDecodeOverrideSegments(cue.text, charset);
    if (keepOverrides)
        return text;
    // The text is decoded now: no lead-byte test applies any more.
    return StripOverrideBlocks(text, true, charset);
}

bool CSubtitleDocument::IsUsableFps(double fps)
{
    return fps > 0 && fps <= std::numeric_limits<double>::max(); // NaN fails both
}

// Frame 100 at 25 fps gives 100000 / 25 = 4000 ms. An unknown unit or an unusable rate gives 0.
int32_t CSubtitleDocument::ToMilliseconds(int32_t value, double fps) const
{
    if (timeUnit == kTimeUnitMilliseconds)
        return value;
    if (timeUnit != kTimeUnitFrames || !IsUsableFps(fps))
        return 0;
    // The product in 64 bits (exact in a double); the cast truncates
    // toward zero.
    double ms = static_cast<double>(static_cast<int64_t>(value) * 1000) / fps;
    // Limits are tested before the cast, because converting a double outside the int32 range is
    // undefined.
    if (ms >= 2147483647.0)
        return INT32_MAX;
    if (ms <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(ms);
}

int32_t CSubtitleDocument::GetCueStart(int index, double fps) const
{
    // Answers a bad index with -1 where GetCue throws; the three getters below do the same.
    if (index < 0 || index >= GetCueCount())
        return -1;
    return ToMilliseconds(m_cues[index].start, fps);
}

int32_t CSubtitleDocument::GetCueEnd(int index, double fps) const
{
    if (index < 0 || index >= GetCueCount())
        return -1;
    return ToMilliseconds(m_cues[index].end, fps);
}

int32_t CSubtitleDocument::GetSegmentStart(int index, double fps) const
{
    if (index < 0 || index >= GetSegmentCount())
        return -1;
    return ToMilliseconds(m_segments[index].start, fps);
}

int32_t CSubtitleDocument::GetSegmentEnd(int index, double fps) const
{
    if (index < 0 || index >= GetSegmentCount())
        return -1;
    return ToMilliseconds(m_segments[index].end, fps);
}

const TimeSegment* CSubtitleDocument::FindSegment(int32_t timeMs, int* index, double fps) const
{
    const int count = GetSegmentCount();
    if (count == 0)
        return nullptr;
    // The last segment is tried first: it settles times inside or after it without a search.
    const int last = count - 1;
    const TimeSegment& lastSegment = m_segments[last];
    const int32_t lastStart = ToMilliseconds(lastSegment.start, fps);
    const int32_t lastEnd = ToMilliseconds(lastSegment.end, fps);
    if (lastStart <= timeMs && timeMs < lastEnd) {
        if (index)
            *index = last;
        return lastSegment.cues.empty() ? nullptr : &lastSegment;
    }
    if (timeMs >= lastEnd) {
        // One past the last index marks a time after all segments.
        if (index)
            *index = count;
        return nullptr;
    }
    if (count == 1)
        return nullptr;
    if (timeMs < ToMilliseconds(m_segments[0].start, fps)) {
        if (index)
            *index = -1;
        return nullptr;
    }
    // The greatest r with start(r) <= timeMs; segment 0 qualifies.
    const int r = static_cast<int>(
                      m_segments.PartitionPoint([&](const TimeSegment& s) { return ToMilliseconds(s.start, fps) <= timeMs; })) -
                  1;
    // In a gap, r is the segment before it: with [0,10) and [20,30) in milliseconds, time 15 sets
    // the index to 0 and returns null.
    if (index)
        *index = r;
    const TimeSegment& found = m_segments[r];
    // Rebuilt lists hold empty slices for gaps, so a matching time alone is not enough.
    if (!found.cues.empty() && timeMs < ToMilliseconds(found.end, fps))
        return &found;
    return nullptr;
}

} // namespace sl
