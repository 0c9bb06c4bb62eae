/*
 * Checks a subtitle document against results worked out by hand: segments, look-up by time, frame
 * units, styles, cue text and copying. Segment tests add cues and compare the flattened segment
 * list with literals, in which the numbers in braces are cue indices, counted from 0 in order of
 * arrival. AddCue keeps the segments up to date by itself, while RebuildSegments makes them anew
 * and puts an empty segment into a gap between cues. Expected indices therefore depend on whether
 * a rebuild came before.
 */
#include "subtitles/subtitle_document.h"

#include "platform/hresult_error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using namespace sl;

struct Expected {
    int32_t start;
    int32_t end;
    std::vector<int32_t> cues;
};

// Copies the segments into plain values, so that a whole list can be compared at once and later
// changes to the document do not affect it.
std::vector<Expected> Segments(const CSubtitleDocument& doc)
{
    std::vector<Expected> out;
    for (int i = 0; i < doc.GetSegmentCount(); ++i) {
        const TimeSegment* s = doc.GetSegment(i);
        out.push_back({s->start, s->end, s->cues});
    }
    return out;
}

// The cue lists are compared in order, so {0,1} and {1,0} differ. It has to share a namespace with
// Expected for the comparison of vectors to find it.
bool operator==(const Expected& a, const Expected& b)
{
    return a.start == b.start && a.end == b.end && a.cues == b.cues;
}

// GoogleTest finds this by argument-dependent lookup and prints a segment as [0,5){0,1}; without
// it a failure would show only raw bytes.
void PrintTo(const Expected& e, std::ostream* os)
{
    *os << "[" << e.start << "," << e.end << "){";
    for (size_t i = 0; i < e.cues.size(); ++i)
        *os << (i ? "," : "") << e.cues[i];
    *os << "}";
}

// Returns AddCue's result, the new cue's index. A read order of -1 makes the index serve as read
// order, so by default cues are listed in order of arrival.
int Add(CSubtitleDocument& doc, int32_t start, int32_t end, int32_t readOrder = -1, std::wstring style = L"")
{
    return doc.AddCue(L"text", true, start, end, style, L"", L"", 0, readOrder, RECT{});
}

// Gives each byte one wide character from 0 to 255, the form in which this test passes text that
// is not Unicode. Without the cast to unsigned char, 0x92 would become 0xFF92 where char is
// signed.
std::wstring Bytes(std::string_view bytes)
{
    std::wstring text;
    for (char b : bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(b));
    return text;
}

TEST(SubtitleDocument, WorkedSegmentExamples)
{
    {
        CSubtitleDocument doc;
        Add(doc, 0, 10);
        // The second cue cuts [0,10) at 5, joins the later half and gets a new segment for the
        // rest, 10 to 15.
        Add(doc, 5, 15);
        const std::vector<Expected> want = {{0, 5, {0}}, {5, 10, {0, 1}}, {10, 15, {1}}};
        EXPECT_EQ(Segments(doc), want);
        doc.RebuildSegments();
        EXPECT_EQ(Segments(doc), want);
    }
    {
        // a [0,10), b [20,30), then c [5,25).
        CSubtitleDocument doc;
        Add(doc, 0, 10);
        Add(doc, 20, 30);
        // The third cue cuts the first segment at 5 and the second at 25, joins the inner parts
        // and fills the gap from 10 to 20 alone.
        Add(doc, 5, 25);
        EXPECT_EQ(Segments(doc), (std::vector<Expected>{
                                     {0, 5, {0}}, {5, 10, {0, 2}}, {10, 20, {2}}, {20, 25, {1, 2}}, {25, 30, {1}}}));
    }
    {
        // A cue wholly inside the gap between two segments gets its own.
        CSubtitleDocument doc;
        Add(doc, 0, 10);
        Add(doc, 20, 30);
        Add(doc, 12, 15);
        EXPECT_EQ(Segments(doc), (std::vector<Expected>{{0, 10, {0}}, {12, 15, {2}}, {20, 30, {1}}}));
        EXPECT_EQ(doc.FindSegment(13, nullptr, 0)->cues, std::vector<int32_t>{2});
    }
    {
        // Before all, after all, and spanning everything.
        CSubtitleDocument doc;
        Add(doc, 10, 20);
        Add(doc, 0, 5);
        Add(doc, 30, 40);
        // The last cue joins the three existing segments, and each of the four stretches they
        // leave free, from -5 to 50, becomes a segment of its own. Negative starts are accepted.
        Add(doc, -5, 50);
        EXPECT_EQ(Segments(doc), (std::vector<Expected>{{-5, 0, {3}},
                                                        {0, 5, {1, 3}},
                                                        {5, 10, {3}},
                                                        {10, 20, {0, 3}},
                                                        {20, 30, {3}},
                                                        {30, 40, {2, 3}},
                                                        {40, 50, {3}}}));
    }
}

TEST(SubtitleDocument, LowerReadOrderGoesFirstOnce)
{
    CSubtitleDocument doc;
    Add(doc, 0, 10, 5);
    Add(doc, 5, 20, 6);
    // Read order 1 is lower than 5 and 6, so cue 2 goes to the front of each list it joins. In
    // [5,10) the list {2,0,1} stands for the read orders 1, 5, 6.
    Add(doc, 0, 20, 1);
    EXPECT_EQ(Segments(doc), (std::vector<Expected>{{0, 5, {2, 0}}, {5, 10, {2, 0, 1}}, {10, 20, {2, 1}}}));
    // Equal read orders keep arrival order.
    Add(doc, 0, 5, 5);
    // Cue 3 ties with cue 0 at read order 5 and goes behind it. Its range is exactly the first
    // segment, so nothing is split.
    EXPECT_EQ(doc.GetSegment(0)->cues, (std::vector<int32_t>{2, 0, 3}));
}

TEST(SubtitleDocument, ZeroLengthCuesLieInNoSegment)
{
    CSubtitleDocument doc;
    // The cue is stored and takes index 0 although it gets no segment, so the real cue below is
    // number 1.
    EXPECT_EQ(Add(doc, 5, 5), 0);
    EXPECT_EQ(doc.GetSegmentCount(), 0);
    Add(doc, 5, 10);
    // A zero-length cue inside a segment must not split it at 7 either.
    Add(doc, 7, 7);
    EXPECT_EQ(Segments(doc), (std::vector<Expected>{{5, 10, {1}}}));
    // A zero-length cue with the same start must not hide the real one.
    EXPECT_EQ(doc.FindSegment(5, nullptr, 0)->cues, std::vector<int32_t>{1});
    doc.RebuildSegments();
    EXPECT_EQ(Segments(doc), (std::vector<Expected>{{5, 10, {1}}}));
    EXPECT_EQ(doc.GetCueCount(), 3);
}

TEST(SubtitleDocument, FindSegmentIndexes)
{
    CSubtitleDocument doc;
    int index = -1;
    EXPECT_EQ(doc.FindSegment(0, &index, 0), nullptr);
    EXPECT_EQ(index, -1);

    Add(doc, 10, 20);
    index = 99;
    EXPECT_EQ(doc.FindSegment(5, &index, 0), nullptr);
    EXPECT_EQ(index, 99); // one segment, time before it: not written
    Add(doc, 30, 40);
    doc.RebuildSegments(); // [10,20) [20,30) empty [30,40)

    // With several segments the index is written even when nothing is found: -1 before the first
    // start, the empty segment's own index inside a gap, and the segment count from the last end
    // onwards.
    struct Case {
        int32_t time;
        int index;
        bool found;
    } cases[] = {
        {9, -1, false}, {10, 0, true}, {19, 0, true},
        {20, 1, false}, // the empty gap segment
        {25, 1, false}, {30, 2, true}, {39, 2, true},
        {40, 3, false}, // at the last end: the segment count
        {1000, 3, false},
    };
    for (const Case& c : cases) {
        // Reset to a value that no case expects, so an index left unwritten or carried over from
        // the previous case shows up.
        index = 77;
        const TimeSegment* found = doc.FindSegment(c.time, &index, 0);
        EXPECT_EQ(found != nullptr, c.found) << c.time;
        EXPECT_EQ(index, c.index) << c.time;
        // The index pointer is optional and does not change the answer.
        EXPECT_EQ(doc.FindSegment(c.time, nullptr, 0), found) << c.time;
    }
    // Half-open: at exactly a segment's end the next one answers.
    Add(doc, 20, 30);
    doc.RebuildSegments();
    EXPECT_EQ(doc.FindSegment(20, &index, 0)->cues, std::vector<int32_t>{2});
    EXPECT_EQ(index, 1);
}

TEST(SubtitleDocument, TimesInFrames)
{
    CSubtitleDocument doc;
    doc.timeUnit = kTimeUnitFrames;
    // At 25 fps, frame 100 starts at 100 * 1000 / 25 = 4000 ms. At 23.976 fps the quotient is
    // about 4170.8 and the fraction is cut off, giving 4170.
    Add(doc, 100, 3000000);
    Add(doc, 2147483000, INT32_MAX);
    // Times too large for 32 bits stop at INT32_MAX. A rate that is zero, negative, infinite or
    // not a number turns the times into 0.
    struct Case {
        double fps;
        int32_t start0;
        int32_t end0;
        int32_t end1;
    } cases[] = {
        {25, 4000, 120000000, INT32_MAX}, // frame 3,000,000 overflowed a 32-bit product
        {23.976, 4170, 125125125, INT32_MAX},
        {0, 0, 0, 0},
        {-25, 0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.GetCueStart(0, c.fps), c.start0) << c.fps;
        EXPECT_EQ(doc.GetCueEnd(0, c.fps), c.end0) << c.fps;
        EXPECT_EQ(doc.GetCueEnd(1, c.fps), c.end1) << c.fps;
        EXPECT_EQ(doc.GetSegmentStart(0, c.fps), c.start0) << c.fps;
    }
    // The time getters answer a bad index with -1, whereas GetCue throws.
    EXPECT_EQ(doc.GetCueStart(-1, 25), -1);
    EXPECT_EQ(doc.GetCueEnd(2, 25), -1);
    EXPECT_EQ(doc.GetSegmentStart(-1, 25), -1);
    EXPECT_EQ(doc.GetSegmentEnd(doc.GetSegmentCount(), 25), -1);
    int index = -1;
    // The look-up takes milliseconds: 4000 is the first one inside frame 100 at 25 fps, and 3999
    // still lies before it.
    EXPECT_NE(doc.FindSegment(4000, &index, 25), nullptr);
    EXPECT_EQ(doc.FindSegment(3999, &index, 25), nullptr);

    // A unit that is neither frames nor milliseconds reads as time 0.
    doc.timeUnit = static_cast<TimeUnit>(7);
    EXPECT_EQ(doc.GetCueStart(0, 25), 0);
    doc.timeUnit = kTimeUnitMilliseconds;
    // In milliseconds the stored number is returned as it is, and the rate of 0 plays no part.
    EXPECT_EQ(doc.GetCueStart(0, 0), 100);
}

TEST(SubtitleDocument, AddCueNormalises)
{
    CSubtitleDocument doc;
    // Blank text and an end before the start are both refused with -1. Neither uses up an index,
    // so the next cue accepted is number 0.
    EXPECT_EQ(doc.AddCue(L"  \r\n ", true, 0, 10, L"", L"", L"", 0, -1, RECT{}), -1);
    EXPECT_EQ(doc.AddCue(L"late", true, 10, 9, L"", L"", L"", 0, -1, RECT{}), -1);
    EXPECT_EQ(doc.GetCueCount(), 0);
    EXPECT_EQ(doc.AddCue(L" a\r\nb\tc \n", false, 0, 10, L"**Alt", L"who", L"fx", 3, -1, RECT{1, 2, 3, 4}), 0);
    EXPECT_EQ(doc.AddCue(L"x", true, 0, 10, L"", L"", L"", 0, 42, RECT{}), 1);
    EXPECT_EQ(doc.AddCue(L"y", true, 0, 10, L"*", L"", L"", 0, -1, RECT{}), 2);
    const CueRecord& cue = doc.GetCue(0);
    // The ends are trimmed, CR LF becomes a single line feed and the tab becomes a blank.
    EXPECT_EQ(cue.text, L"a\nb c");
    EXPECT_FALSE(cue.isUnicode);
    EXPECT_EQ(cue.style, L"Alt");
    EXPECT_EQ(cue.name, L"who");
    EXPECT_EQ(cue.effect, L"fx");
    EXPECT_EQ(cue.layer, 3);
    EXPECT_EQ(cue.margins.left, 1);
    EXPECT_EQ(cue.margins.bottom, 4);
    EXPECT_EQ(cue.readOrder, 0);
    EXPECT_EQ(doc.GetCue(1).style, L"Default");
    EXPECT_EQ(doc.GetCue(1).readOrder, 42);
    // Leading asterisks are stripped from a style name; "*" leaves nothing, and an empty name
    // becomes Default.
    EXPECT_EQ(doc.GetCue(2).style, L"Default");
    EXPECT_EQ(doc.GetCue(2).readOrder, 2);
    EXPECT_THROW(doc.GetCue(3), CHResultError);
}

// The records differ in font size alone, so two calls with the same size give equal styles. The
// caller hands the pointer's ownership on to AddStyle.
std::unique_ptr<StyleRecord> StyleWithSize(double size)
{
    auto style = std::make_unique<StyleRecord>();
    style->fontSize = size;
    return style;
}

TEST(SubtitleDocument, AddStyleRenamesOrDiscards)
{
    CSubtitleDocument doc;
    doc.AddStyle(L"X7", StyleWithSize(10));
    Add(doc, 0, 10, -1, L"X7");
    Add(doc, 0, 10, -1, L"x7");
    // Keeps the address, so that the check after the equal add can tell that the stored record was
    // not replaced.
    StyleRecord* first = doc.GetStyles().Find(L"X7");

    doc.AddStyle(L"X7", StyleWithSize(10)); // equal: discarded
    EXPECT_EQ(doc.GetStyles().Count(), 1u);
    EXPECT_EQ(doc.GetStyles().Find(L"X7"), first);

    doc.AddStyle(L"X7", StyleWithSize(20)); // different: the old one moves to X8
    EXPECT_EQ(doc.GetStyles().Count(), 2u);
    EXPECT_EQ(doc.GetStyles().Find(L"X7")->fontSize, 20);
    EXPECT_EQ(doc.GetStyles().Find(L"X8")->fontSize, 10);
    // The cue follows the renamed record and so keeps its look; the name X7 now means the new
    // style.
    EXPECT_EQ(doc.GetCue(0).style, L"X8");
    EXPECT_EQ(doc.GetCue(1).style, L"x7"); // names compare exactly

    doc.AddStyle(L"X7", StyleWithSize(30)); // X8 is taken: X9
    EXPECT_EQ(doc.GetStyles().Find(L"X9")->fontSize, 20);

    // A number at the end of the name is counted up, so "9" becomes "10"; a name without one gets
    // a 2 appended. An empty name stands for Default.
    struct Case {
        const wchar_t* name;
        const wchar_t* renamed;
    } cases[] = {
        {L"", L"Default2"},
        {L"Big", L"Big2"},
        {L"9", L"10"},
        {L"X2147483647", L"X2147483648"},         // no int32 overflow
        {L"X99999999999", L"X999999999992"},      // too many digits: no number
    };
    for (const Case& c : cases) {
        CSubtitleDocument d;
        d.AddStyle(c.name, StyleWithSize(1));
        d.AddStyle(c.name, StyleWithSize(2));
        // The ASSERT guards the pointer that the next line reads through.
        ASSERT_NE(d.GetStyles().Find(c.renamed), nullptr) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(d.GetStyles().Find(c.renamed)->fontSize, 1);
    }
}

TEST(SubtitleDocument, DefaultStyleAndCueStyles)
{
    CSubtitleDocument doc;
    Add(doc, 0, 10, -1, L"Missing");
    Add(doc, 0, 10, -1, L"Sign");
    auto sign = std::make_unique<StyleRecord>();
    sign->alignment = 8;
    sign->charset = 128;
    doc.AddStyle(L"Sign", std::move(sign));

    StyleRecord out;
    // There is nothing to overwrite until a Default style exists, and the call does not create
    // one.
    EXPECT_FALSE(doc.OverwriteDefaultStyle(out)); // no default yet
    EXPECT_TRUE(doc.GetCueStyle(0, out));         // creates it with charset 1
    EXPECT_TRUE(doc.defaultStyleSynthesized);
    ASSERT_NE(doc.GetStyles().Find(L"Default"), nullptr);
    EXPECT_EQ(out.charset, 1);

    // Rendering must not clear the flag the loader's call set.
    doc.GetCueStyle(0, out);
    EXPECT_TRUE(doc.defaultStyleSynthesized);
    EXPECT_EQ(doc.EnsureDefaultStyle(0), doc.GetStyles().Find(L"Default"));
    // EnsureDefaultStyle found the style already there and cleared the flag, which is the effect
    // that GetCueStyle had to avoid above.
    EXPECT_FALSE(doc.defaultStyleSynthesized);

    // Placement reference 2 takes the default style's value.
    StyleRecord replacement;
    replacement.placementReference = 1;
    replacement.fontSize = 33;
    EXPECT_TRUE(doc.OverwriteDefaultStyle(replacement));
    // The Sign style keeps its own alignment of 8. Its placement reference is the default 2, so
    // the 1 comes from Default.
    doc.GetCueStyle(1, out);
    EXPECT_EQ(out.alignment, 8);
    EXPECT_EQ(out.placementReference, 1);
    doc.GetCueStyle(0, out);
    EXPECT_EQ(out.fontSize, 33);
    EXPECT_EQ(doc.GetCueCharset(1), 128);

    // Rewrites the cue's style name where no such style exists: Missing becomes Default, while
    // Sign stays.
    doc.ValidateCueStyles();
    EXPECT_EQ(doc.GetCue(0).style, L"Default");
    EXPECT_EQ(doc.GetCue(1).style, L"Sign");

    EXPECT_THROW(doc.GetCueStyle(2, out), CHResultError);
    try {
        doc.GetCueText(-1, true);
        FAIL();
    } catch (const CHResultError& e) {
        EXPECT_EQ(e.Code(), E_INVALIDARG);
    }
}

TEST(SubtitleDocument, GetCueTextDecodesThenStrips)
{
    CSubtitleDocument doc;
    auto japanese = std::make_unique<StyleRecord>();
    japanese->charset = 128;
    doc.AddStyle(L"JP", std::move(japanese));
    // 0x92 0xA1 decodes to U+5E81, whose low byte 0x81 is a Shift-JIS lead
    // byte: stripping the decoded text with a lead-byte test would skip the
    // '{' after it and show the raw override.
    doc.AddCue(Bytes("\x92\xA1{\\b1}x\\N{\\fe0}\x80"), false, 0, 10, L"JP", L"", L"", 0, -1, RECT{});
    doc.AddCue(L"{\\i1}a\\hb{\\i0}", true, 0, 10, L"JP", L"", L"", 0, -1, RECT{});
    doc.AddCue(Bytes("\x80{\\b1}"), false, 0, 10, L"Nowhere", L"", L"", 0, -1, RECT{});

    // The first two bytes decode as Shift-JIS through the style's charset. After {\fe0} the
    // charset is 0, so the byte 0x80 becomes the euro sign of code page 1252.
    EXPECT_EQ(doc.GetCueText(0, true), L"\u5E81{\\b1}x\\N{\\fe0}\u20AC");
    // Passing false removes the override blocks and turns \N into a line feed.
    EXPECT_EQ(doc.GetCueText(0, false), L"\u5E81x\n\u20AC");
    // This cue is already Unicode, so the style's charset is not applied to it.
    EXPECT_EQ(doc.GetCueText(1, true), L"{\\i1}a\\hb{\\i0}");
    EXPECT_EQ(doc.GetCueText(1, false), L"a b");
    EXPECT_EQ(doc.GetCueText(2, false), L"\u20AC"); // default style, charset 1: ANSI (1252 here)
}

// Counts calls to two virtual methods. Empty must still call the base version, or CopyDocument
// would leave the old contents in place.
class CCountingDocument : public CSubtitleDocument {
public:
    void OnSegmentsRebuilt() override { ++rebuilt; }
    void Empty() override
    {
        ++emptied;
        CSubtitleDocument::Empty();
    }
    int rebuilt = 0;
    int emptied = 0;
};

TEST(SubtitleDocument, CopyAndEmpty)
{
    CSubtitleDocument source;
    source.name = L"movie";
    source.path = L"C:\\movie.ass";
    source.formatId = 3;
    source.timeUnit = kTimeUnitFrames;
    source.encoding = 1;
    source.playResX = 640;
    source.playResY = 480;
    source.lineWrapMode = 2;
    source.scaleBorderAndShadow = true;
    source.language = 0x409;
    source.aspectMode = 1;
    source.aspectFactor = 2.0;
    source.EnsureDefaultStyle(0);
    source.AddStyle(L"Alt", StyleWithSize(40));
    Add(source, 0, 10, -1, L"Alt");
    Add(source, 5, 15);

    CCountingDocument copy;
    // The target starts with a cue of its own, which must be gone after the copy.
    Add(copy, 100, 200);
    copy.CopyDocument(source);
    EXPECT_EQ(copy.emptied, 1);
    EXPECT_EQ(copy.name, L"movie");
    EXPECT_EQ(copy.path, L"C:\\movie.ass");
    EXPECT_EQ(copy.formatId, 3);
    EXPECT_EQ(copy.timeUnit, kTimeUnitFrames);
    EXPECT_EQ(copy.encoding, 1);
    EXPECT_EQ(copy.playResX, 640);
    EXPECT_EQ(copy.playResY, 480);
    EXPECT_EQ(copy.lineWrapMode, 2);
    EXPECT_TRUE(copy.scaleBorderAndShadow);
    // EnsureDefaultStyle had created the source's Default style and so set its flag, which the
    // copy takes over.
    EXPECT_TRUE(copy.defaultStyleSynthesized);
    // Language and the aspect settings are not copied: the source's 0x409, 1 and 2.0 stay behind,
    // and the copy holds 0, 0 and 1.0.
    EXPECT_EQ(copy.language, 0);
    EXPECT_EQ(copy.aspectMode, 0);
    EXPECT_EQ(copy.aspectFactor, 1.0);
    EXPECT_EQ(copy.GetCueCount(), 2);
    EXPECT_EQ(Segments(copy), Segments(source));
    ASSERT_NE(copy.GetStyles().Find(L"Alt"), nullptr);
    EXPECT_NE(copy.GetStyles().Find(L"Alt"), source.GetStyles().Find(L"Alt")); // deep copy
    EXPECT_EQ(copy.GetStyles().Find(L"Alt")->fontSize, 40);
    EXPECT_EQ(copy.GetStyles().Count(), 2u);

    // Copying onto itself must return before Empty is called, since that would destroy the very
    // data to be copied.
    copy.CopyDocument(copy); // nothing
    EXPECT_EQ(copy.emptied, 1);
    copy.RebuildSegments();
    // The count of 1 comes from the explicit rebuild alone, so neither adding a cue nor copying
    // calls OnSegmentsRebuilt.
    EXPECT_EQ(copy.rebuilt, 1);

    copy.Empty();
    EXPECT_EQ(copy.GetCueCount(), 0);
    EXPECT_EQ(copy.GetSegmentCount(), 0);
    EXPECT_TRUE(copy.GetStyles().IsEmpty());
    EXPECT_EQ(copy.playResX, 0);
    // Empty drops the cues, segments, styles and playback resolution but keeps the document's
    // name.
    EXPECT_EQ(copy.name, L"movie");
}

} // namespace
