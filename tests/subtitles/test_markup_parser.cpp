// The timed-text markup parser: clock times, block timing, carried style
// tags, re-emitted font tags and the faults the parser must not have.
#include "subtitles/markup/markup_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace sl;

// A flat copy of one item of the parser's result map, whose key is the pair of start and end. It
// lets whole results be compared with one EXPECT_EQ.
struct Entry {
    int32_t start;
    int32_t end;
    std::wstring text;
    bool operator==(const Entry& other) const
    {
        return start == other.start && end == other.end && text == other.text;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// It makes a failed comparison show times and text.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "[" << e.start << ", " << e.end << "] " << testing::PrintToString(e.text);
}

// The items come out in the map's order, by start and then end, not in the order of the markup.
// Expected lists must be sorted the same way: a block at 5 s followed by one at 2 s is listed with
// the 2 s block first.
std::vector<Entry> Entries(const CTagMarkupParser& parser)
{
    std::vector<Entry> out;
    for (const auto& [key, text] : parser.Result().entries)
        out.push_back({key.first, key.second, text});
    return out;
}

std::wstring Repeat(std::wstring_view piece, size_t count)
{
    std::wstring out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Fields are counted from the right: seconds, minutes, hours, days. The part after the dot is a
// decimal fraction, so ".5" is 500 ms and "0.05" is 50, unlike the SubRip reader's plain
// millisecond count. 24 days are 2073600000 ms and fit in 32 bits; 25 days would be 2160000000 and
// clamp.
TEST(MarkupClockTime, Table)
{
    struct Case {
        const wchar_t* text;
        int32_t ms;
    } cases[] = {
        {L"90", 90000},            // plain seconds
        {L"1:30", 90000},          // m:s, not 1.3 s
        {L"1:02.5", 62500},
        {L"00:00:01.50", 1500},
        {L"1.5", 1500},
        {L"0.05", 50},
        {L"1.1234", 1123},         // fraction cut to milliseconds
        {L".5", 500},
        {L"1:30.25", 90250},
        {L"1:00:00", 3600000},
        {L"1:00:00:00", 86400000}, // d:h:m:s
        {L"1:2:3:4:5", 0},         // more than four clock fields is no time
        {L"", 0},
        {L"abc", 0},
        {L"-5", 0},                // negative clamps to 0
        {L"5s", 5000},             // digits then junk, like _wtoi
        {L" 2", 2000},
        {L"1.5s", 1500},
        {L"99999999999999999999", INT32_MAX},
        {L"24:00:00:00", 2073600000},
        {L"25:00:00:00", INT32_MAX},
        {L"99999:99999:99999:99999.999", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMarkupClockTime(c.text), c.ms) << testing::PrintToString(std::wstring(c.text));
}

// A block without an end lasts until the next start if that is later, and otherwise 4 s. Style
// tags still open when a block starts are written again before its text, and <clear/> discards the
// block's text but not those tags. Two blocks with the same start and end share one key, so the
// later text replaces the earlier.
TEST(MarkupParser, Entries)
{
    // Font tags are rebuilt, not copied: attributes come out in name order within double quotes,
    // and quotes and '>' are removed from their values. Sizes 12 and 26 are dropped, while 14, 25,
    // 0 and "+2" stay. A comment ends at its first '>', which is why " b -->w" remains visible. An
    // end before its start is kept here as read.
    struct Case {
        const char* what;
        const wchar_t* markup;
        std::vector<Entry> entries;
    } cases[] = {
        {"blocks without end: each ends at the next start, the last after 4 s",
         L"<time begin=\"1\"/>one <time begin=\"3\"/>two",
         {{1000, 3000, L"one "}, {3000, 7000, L"two"}}},
        {"a start not after the previous one: the previous lasts 4 s",
         L"<time begin=\"5\"/>a<time begin=\"2\"/>b",
         {{2000, 6000, L"b"}, {5000, 9000, L"a"}}},
        {"a block with an end, then one without",
         L"<time begin=1 end=2/>a<time begin=3/>b",
         {{1000, 2000, L"a"}, {3000, 7000, L"b"}}},
        {"each block holds only its own text",
         L"<time begin=1 end=2/>a<time begin=3 end=4/>b<time begin=5 end=6/>c",
         {{1000, 2000, L"a"}, {3000, 4000, L"b"}, {5000, 6000, L"c"}}},
        {"clock times with minutes",
         L"<time begin=\"1:30\" end=\"1:32.5\"/>x",
         {{90000, 92500, L"x"}}},
        {"the same start and end: the later text wins",
         L"<time begin=1 end=2/>first<time begin=1 end=2/>second",
         {{1000, 2000, L"second"}}},
        {"tags alone give no entry",
         L"<time begin=1 end=2/><b></b><br/><time begin=3 end=4/>x",
         {{3000, 4000, L"x"}}},
        {"text before the first block is not part of any block",
         L"intro <time begin=1 end=2/>x",
         {{1000, 2000, L"x"}}},
        {"an open style tag carries into later blocks until closed",
         L"<time begin=1 end=2/><i>a<time begin=3 end=4/>b</i><time begin=5 end=6/>c",
         {{1000, 2000, L"<i>a"}, {3000, 4000, L"<i>b</i>"}, {5000, 6000, L"c"}}},
        {"clear empties the block but keeps open tags",
         L"<time begin=1 end=2/><b>bold<clear/>next",
         {{1000, 2000, L"<b>next"}}},
        {"a tag closed before clear is gone after it",
         L"<time begin=1 end=2/><b>bold</b><clear/>next",
         {{1000, 2000, L"next"}}},
        {"open tags carry in the order they were opened",
         L"<b><font color=red><time begin=1 end=2/>x",
         {{1000, 2000, L"<b><font color=\"red\">x"}}},
        {"closing removes the most recent tag of that name",
         L"<b><i><b><time begin=1 end=2/></b>x<time begin=3 end=4/>y",
         {{1000, 2000, L"<b><i><b></b>x"}, {3000, 4000, L"<b><i>y"}}},
        {"an empty style tag is not carried",
         L"<time begin=1 end=2/><b/>x<time begin=3 end=4/>y",
         {{1000, 2000, L"<b></b>x"}, {3000, 4000, L"y"}}},
        {"line breaks",
         L"<time begin=1 end=2/>a<br/>b<br>c",
         {{1000, 2000, L"a\nb\nc"}}},
        {"font sizes outside 14..25 are dropped, others kept",
         L"<time begin=1 end=9/><font size=12>a</font><font size=\"26\">b</font><font size=14>c</font>"
         L"<font size=25>d</font><font size=0>e</font><font size=\"+2\">f</font>",
         {{1000, 9000,
           L"<font>a</font><font>b</font><font size=\"14\">c</font><font size=\"25\">d</font>"
           L"<font size=\"0\">e</font><font size=\"+2\">f</font>"}}},
        {"font attributes in name order, single quotes, blanks in values",
         L"<time begin=1 end=2/><font face='Times New Roman' COLOR=\"#ff0000\">x</font>",
         {{1000, 2000, L"<font color=\"#ff0000\" face=\"Times New Roman\">x</font>"}}},
        {"names are case-folded",
         L"<TIME BEGIN=1 END=2/><B>x</B><I>y</I>",
         {{1000, 2000, L"<b>x</b><i>y</i>"}}},
        {"comments, unknown and ignored tags show nothing",
         L"<!-- note --><window duration=\"9\"><time begin=1 end=2/><p>x</p><center><pos x=1 y=2/>"
         L"<required>y</required><u>z</u><!-- a > b -->w",
         {{1000, 2000, L"xyz b -->w"}}},
        {"a name without '=' does not reach into the text",
         L"<time begin=1 end=2/><font color>a = b</font>",
         {{1000, 2000, L"<font>a = b</font>"}}},
        {"a plain value keeps an inner '/' and stops at '/>'",
         L"<time begin=1 end=2/><font face=a/b>x",
         {{1000, 2000, L"<font face=\"a/b\">x"}}},
        {"quotes and '>' from a value cannot end the re-emitted tag",
         L"<time begin=1 end=2/><font face=\"a>b\" color='x\"y'>t",
         {{1000, 2000, L"<font color=\"xy\" face=\"ab\">t"}}},
        {"lenient: junk before the '>' of a tag is skipped",
         L"<time begin=1 end=2 / junk>x",
         {{1000, 2000, L"x"}}},
        {"white space between words stays, at a block's start it goes",
         L"<time begin=1 end=2/> \t <b> bold</b> text <i>x</i>",
         {{1000, 2000, L"<b>bold</b> text <i>x</i>"}}},
        {"trailing white space ends the input",
         L" <time begin=1 end=2/>x<br/> \t  ",
         {{1000, 2000, L"x\n"}}},
        {"a block whose end is before its start still gets its entry",
         L"<time begin=5 end=3/>x",
         {{5000, 3000, L"x"}}},
        {"no block: no entry", L"just text <b>bold</b>", {}},
        {"empty input", L"", {}},
    };
    for (const Case& c : cases) {
        CTagMarkupParser parser;
        // Parsing succeeds even where no entry is expected: text without a time tag is valid input
        // that yields an empty result.
        ASSERT_TRUE(parser.Parse(c.markup)) << c.what;
        EXPECT_EQ(Entries(parser), c.entries) << c.what;
    }
}

// The first tag becomes headTag, with its attributes kept as unparsed text, so duration stays
// "1:00". The <center> that follows does not fill secondTag.
TEST(MarkupParser, HeadAndSeenTags)
{
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(L"<window type=\"generic\" duration=\"1:00\"><center><time begin=1/>x</window>"));
    EXPECT_EQ(parser.Result().headTag.name, L"window");
    EXPECT_TRUE(parser.Result().headTag.opening);
    EXPECT_EQ(parser.Result().headTag.attributes.at(L"duration"), L"1:00");
    EXPECT_TRUE(parser.Result().seen);
    EXPECT_TRUE(parser.Result().secondTag.name.empty());
}

// Each input has a valid time tag at or near its start and then stops inside a tag. Such an end
// fails the whole parse, whatever was read before it.
TEST(MarkupParser, BrokenMarkupFails)
{
    const wchar_t* cases[] = {
        L"<time begin=1/>x<",                  // a lone '<' at the end
        L"<time begin=1/>x<time",              // name runs to the end
        L"<time begin=\"1/>x",                 // quoted value never closed
        L"<time begin=1/>x<font color=red",    // attribute value runs to the end
        L"<time begin=1/>x<font color",        // attribute name runs to the end
        L"<time begin=1/>x<font color=",       // nothing after '='
        L"<time begin=1/>x<   ",               // white space runs to the end
        L"<time begin=1/>x<b junk",            // no '=' and no '>'
    };
    for (const wchar_t* markup : cases) {
        CTagMarkupParser parser;
        EXPECT_FALSE(parser.Parse(markup)) << testing::PrintToString(std::wstring(markup));
    }
}

// The comment contains no '>', which would have ended it, so it takes in everything up to the end,
// including the second time tag. Unlike an unfinished tag, this is not an error, and the block
// before it is kept.
TEST(MarkupParser, UnterminatedCommentRunsToTheEnd)
{
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(L"<time begin=1 end=2/>x<!-- never closed, <time begin=3 end=4 y"));
    EXPECT_EQ(Entries(parser), (std::vector<Entry>{{1000, 2000, L"x"}}));
}

// The default end is start plus 4 s and must saturate as well, or adding 4000 to INT32_MAX would
// overflow.
TEST(MarkupParser, HugeTimesClamp)
{
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(L"<time begin=\"99999999999999\"/>a"));
    EXPECT_EQ(Entries(parser), (std::vector<Entry>{{INT32_MAX, INT32_MAX, L"a"}}));

    // The second start is earlier, so the first block gets the 4 s default: 2147483000 + 4000 =
    // 2147487000, which is above INT32_MAX and clamps.
    CTagMarkupParser near;
    ASSERT_TRUE(near.Parse(L"<time begin=\"2147483\"/>a<time begin=\"1\"/>b"));
    // 2147483 s is within range; its default end saturates.
    EXPECT_EQ(Entries(near),
              (std::vector<Entry>{{1000, 5000, L"b"}, {2147483000, INT32_MAX, L"a"}}));
}

TEST(MarkupParser, OpenTagStackIsCapped)
{
    const size_t depth = 1000;
    // The tags stand before the first time tag, so the blocks get them only through the carried
    // stack, and tags opened beyond the cap do not appear at all.
    std::wstring markup = Repeat(L"<b>", depth) + L"<time begin=1 end=2/>x<time begin=3 end=4/>y";
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(markup));
    // Built from the parser's own constant, so the expected text follows a change of the cap.
    const std::wstring carried = Repeat(L"<b>", CTagMarkupParser::kMaxOpenTags);
    EXPECT_EQ(Entries(parser), (std::vector<Entry>{{1000, 2000, carried + L"x"}, {3000, 4000, carried + L"y"}}));
}

TEST(MarkupParser, TagAttributesAreCapped)
{
    std::wstring markup = L"<time begin=1 end=2/><font";
    // Gives a0 to a999, all different names, which is far more than a tag keeps.
    for (int i = 0; i < 1000; ++i)
        markup += L" a" + std::to_wstring(i) + L"=1";
    // The cap has been reached by now, so this checks that a repeated name still updates its
    // stored value instead of being turned away as a new one.
    markup += L" a0=2>x";
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(markup));
    ASSERT_EQ(parser.Result().entries.size(), 1u);
    const std::wstring& text = parser.Result().entries.begin()->second;
    // 64 attributes of the form ' aN="1"', the repeated a0 updated in place.
    size_t attributes = 0;
    // Each kept attribute is written with one =" pair, so counting the pairs counts the
    // attributes. The ++at steps past a match so that the next search does not find it again.
    for (size_t at = 0; (at = text.find(L"=\"", at)) != std::wstring::npos; ++at)
        ++attributes;
    EXPECT_EQ(attributes, 64u);
    // The leading blank makes the search match the whole name a0 and not the end of a longer one.
    EXPECT_NE(text.find(L" a0=\"2\""), std::wstring::npos);
}

TEST(MarkupParser, CarriedTextBudgetFailsInsteadOfGrowing)
{
    // One open font tag of 1M characters repeated into every block would
    // make thousands of megabytes; the parser gives up at its budget.
    std::wstring markup = L"<font face=\"" + std::wstring(1 << 20, L'f') + L"\">";
    // All these blocks have the same start and the same default end, hence one key, and at most
    // one text would survive. The failure therefore shows that the budget is not measured on the
    // surviving entries alone.
    markup += Repeat(L"<time begin=1/>x", 5000);
    CTagMarkupParser parser;
    EXPECT_FALSE(parser.Parse(markup));

    // The same tag with many clears but few blocks is fine: clearing does
    // not copy the carried tags.
    std::wstring cleared = L"<font face=\"" + std::wstring(1 << 20, L'f') + L"\">";
    // Copying the carried tag at each clear would mean 200000 copies of a million characters, so
    // this parse also checks that clearing costs no text budget.
    cleared += Repeat(L"<clear/>", 200000);
    cleared += L"<time begin=1 end=2/>x";
    CTagMarkupParser second;
    ASSERT_TRUE(second.Parse(cleared));
    ASSERT_EQ(second.Result().entries.size(), 1u);
    // The 15 characters besides the face name are 12 for the opening up to the first quote, 2 for
    // the closing quote and '>', and 1 for the x.
    EXPECT_EQ(second.Result().entries.begin()->second.size(), (1u << 20) + 15u);
}

} // namespace
