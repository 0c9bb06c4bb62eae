// The byte parsers behind the subtitle input pin: tagged text packets, the
// SUBTITLEINFO format block, script lines and plain text samples, with the
// hostile shapes (truncated blocks, lengths past the end, lengths that wrap
// 32 bits, unterminated fields) that must end parsing cleanly.
#include "filters/pins/subtitle_format_block.h"
#include "filters/pins/subtitle_media_types.h"
#include "filters/pins/tagged_text_packet.h"
#include "filters/pins/text_sample_edits.h"

#include <uuids.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sl {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, so 0x1234 is stored as 34 12. Higher bits are
// dropped without notice, which matters to callers that pass a size.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    // The low half goes first, so the four bytes are little-endian as a whole: 1000 (0x3E8)
    // becomes E8 03 00 00.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Writes one 16-bit unit per wchar_t, then a zero unit. Passing false for terminate leaves that
// zero out, so a test can check that the text ends where its block ends.
void PutUtf16(Bytes& b, const std::wstring& text, bool terminate = true)
{
    for (wchar_t c : text)
        Put16(b, static_cast<uint16_t>(c));
    if (terminate)
        Put16(b, 0);
}

// The marker must have at least four characters. The zero added after them is part of it: the same
// four letters without the zero are expected to give no items.
Bytes Marker(const char* marker)
{
    Bytes b(marker, marker + 4);
    b.push_back(0);
    return b;
}

// A short-form block: tag, 16-bit length, payload.
void ShortBlock(Bytes& b, uint16_t tag, const Bytes& payload)
{
    Put16(b, tag);
    // The length counts payload bytes, not characters. Put16 keeps 16 bits, so a payload over
    // 65535 bytes would get a wrong length here.
    Put16(b, static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

// Two 32-bit times in milliseconds, then zero-terminated UTF-16 text. The times fill the first
// eight bytes, so a shorter payload cannot hold a cue.
Bytes CuePayload(int32_t start, int32_t end, const std::wstring& text)
{
    Bytes p;
    Put32(p, static_cast<uint32_t>(start));
    Put32(p, static_cast<uint32_t>(end));
    PutUtf16(p, text);
    return p;
}

TEST(TaggedTextPacket, ShortBlocksGiveNamesAndCues)
{
    Bytes packet = Marker("GAB1");
    // In this packet tags 0 and 2 carry a name, in single bytes and in UTF-16, and tags 1 and 3
    // carry a cue in the same two encodings.
    ShortBlock(packet, 0, {'E', 'n', 'g', 0});
    ShortBlock(packet, 3, CuePayload(1000, 2500, L"Hi"));
    Bytes ansiCue;
    Put32(ansiCue, 3000);
    Put32(ansiCue, 4000);
    // 0xE9 followed by 'a' is not valid UTF-8, so the expected U+00E9 shows that the bytes are
    // read through a single-byte code page. The 'x' after the zero must not reach the text.
    ansiCue.insert(ansiCue.end(), {0xE9, 'a', 0, 'x'}); // text ends at its zero
    ShortBlock(packet, 1, ansiCue);
    ShortBlock(packet, 9, {1, 2, 3}); // unknown tags are skipped
    Bytes name;
    PutUtf16(name, L"Deutsch");
    ShortBlock(packet, 2, name);

    const auto items = ParseTaggedTextPacket(packet.data(), packet.size());
    // Five blocks went in, but the one with tag 9 leaves no item. The count must be asserted
    // before the items are indexed.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, TaggedTextItem::Kind::kName);
    EXPECT_EQ(items[0].text, L"Eng");
    EXPECT_EQ(items[1].kind, TaggedTextItem::Kind::kCue);
    EXPECT_TRUE(items[1].isUnicode);
    EXPECT_EQ(items[1].text, L"Hi");
    EXPECT_EQ(items[1].startMs, 1000);
    EXPECT_EQ(items[1].endMs, 2500);
    EXPECT_FALSE(items[2].isUnicode);
    EXPECT_EQ(items[2].text, std::wstring(L"\u00E9a"));
    EXPECT_EQ(items[3].text, L"Deutsch");
}

TEST(TaggedTextPacket, LongBlocksGiveNameAndFile)
{
    Bytes packet = Marker("GAB2");
    Bytes name;
    PutUtf16(name, L"Track");
    Put16(packet, 2);
    // Blocks after this marker have a 32-bit length, so their header takes six bytes instead of
    // four. It also counts bytes: "Track" with its zero is 6 units, so 12 is written.
    Put32(packet, static_cast<uint32_t>(name.size()));
    packet.insert(packet.end(), name.begin(), name.end());
    const std::string file = "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n";
    Put16(packet, 4);
    Put32(packet, static_cast<uint32_t>(file.size()));
    packet.insert(packet.end(), file.begin(), file.end());

    const auto items = ParseTaggedTextPacket(packet.data(), packet.size());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"Track");
    ASSERT_EQ(items[1].kind, TaggedTextItem::Kind::kFile);
    // The sizes must match before the memcmp below, which reads file.size() bytes from the item.
    ASSERT_EQ(items[1].fileSize, file.size());
    EXPECT_EQ(std::memcmp(items[1].file, file.data(), file.size()), 0);
}

TEST(TaggedTextPacket, HostileBlocksEndOrSkipCleanly)
{
    struct Case {
        const char* what;
        Bytes packet;
        size_t items;
    };
    // One valid cue. The cases that append a broken block to it expect one item, so what was
    // parsed before the damage must be kept.
    Bytes good = Marker("GAB1");
    ShortBlock(good, 3, CuePayload(0, 10, L"ok"));

    std::vector<Case> cases;
    cases.push_back({"marker only", Marker("GAB1"), 0});
    cases.push_back({"marker without its zero", Bytes{'G', 'A', 'B', '1'}, 0});
    {
        Bytes b = good;
        // A header here is four bytes, tag and length, and only three are left.
        b.insert(b.end(), {3, 0, 0xFF}); // header cut short
        cases.push_back({"truncated header", b, 1});
    }
    {
        Bytes b = good;
        Put16(b, 3);
        Put16(b, 40); // payload reaches past the end
        b.insert(b.end(), 10, 'x');
        cases.push_back({"payload past the end", b, 1});
    }
    {
        Bytes b = Marker("GAB2");
        Put16(b, 4);
        // The payload starts at offset 11: 5 marker bytes, 2 for the tag and 4 for the length. In
        // 32 bits 11 + 0xFFFFFFFF is 10, which looks as if it lies inside this 15-byte packet.
        Put32(b, 0xFFFFFFFFu); // would wrap a 32-bit end computation
        b.insert(b.end(), 4, 'x');
        cases.push_back({"length that wraps", b, 0});
    }
    {
        Bytes b = Marker("GAB2");
        Put16(b, 4);
        // In 32 bits 11 + 0xFFFFFFFA is 5, the offset where this block itself begins. A parser
        // that moved on to that sum would read the same block again without end.
        Put32(b, 0xFFFFFFFAu);
        cases.push_back({"length that wraps to the header end", b, 0});
    }
    {
        Bytes b = Marker("GAB1");
        // The block's own length is right, so the next block can still be found: only this cue is
        // dropped and "after" is the one item expected.
        ShortBlock(b, 3, {1, 2, 3, 4, 5, 6, 7}); // shorter than the two times
        ShortBlock(b, 3, CuePayload(0, 10, L"after"));
        cases.push_back({"cue payload shorter than its times", b, 1});
    }
    {
        Bytes b = Marker("GAB1");
        ShortBlock(b, 3, CuePayload(5000, 1000, L"backwards"));
        cases.push_back({"cue ending before it starts", b, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseTaggedTextPacket(c.packet.data(), c.packet.size()).size(), c.items);
    }
    EXPECT_TRUE(ParseTaggedTextPacket(nullptr, 0).empty());
}

TEST(TaggedTextPacket, TextsEndAtTheirBlockAndOddBytesAreNotRead)
{
    Bytes packet = Marker("GAB1");
    Bytes payload;
    Put32(payload, 0);
    Put32(payload, 100);
    PutUtf16(payload, L"ab", false); // no terminator
    payload.push_back('c');          // odd last byte
    // The payload is 13 bytes: 8 for the times, 4 for "ab" and the single 'c'. Five text bytes
    // make two whole units, and the odd one must not be joined with the tag byte of the next
    // block.
    ShortBlock(packet, 3, payload);
    ShortBlock(packet, 0, {'x', 'y'}); // unterminated name at the very end
    const auto items = ParseTaggedTextPacket(packet.data(), packet.size());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"ab");
    EXPECT_EQ(items[1].text, L"xy");
}

// Builds a format block: 32-bit header offset, four language bytes, zero-terminated UTF-16 name,
// then the header text. An offset of 0 stands for a block without a header.
Bytes FormatBlock(uint32_t headerOffset, const char language[4], const std::wstring& name,
                  const std::string& header)
{
    Bytes b;
    Put32(b, headerOffset);
    b.insert(b.end(), language, language + 4);
    PutUtf16(b, name);
    // Zeros fill the gap so that the header lands exactly at headerOffset. The offset must lie
    // past the name, because resize would otherwise cut the name short.
    if (headerOffset)
        b.resize(headerOffset, 0);
    b.insert(b.end(), header.begin(), header.end());
    return b;
}

TEST(SubtitleFormatBlock, ReadsLanguageNameAndHeader)
{
    // 520 is 4 offset bytes, 4 language bytes and 256 name units of 2 bytes each, the room for a
    // name of 255 units and its zero.
    const Bytes block = FormatBlock(520, "eng", L"Commentary", "[Script Info]");
    SubtitleFormatInfo info;
    ASSERT_TRUE(ParseSubtitleFormatBlock(block.data(), block.size(), info));
    EXPECT_EQ(info.languageCode, "eng");
    EXPECT_EQ(info.trackName, L"Commentary");
    // The header is whatever follows the offset: the block has 533 bytes, and 533 - 520 = 13.
    ASSERT_EQ(info.headerSize, 13u);
    EXPECT_EQ(std::memcmp(info.header, "[Script Info]", 13), 0);
    EXPECT_EQ(MakeSubtitleStreamName(info), L"English (Commentary)");

    SubtitleFormatInfo unnamed;
    // FormatBlock copies four language bytes, so the two-letter code needs the extra zero in its
    // literal. The code names no known language and the track name is empty, which leaves
    // "Unknown" as the stream name.
    const Bytes plain = FormatBlock(0, "xx\0", L"", "");
    ASSERT_TRUE(ParseSubtitleFormatBlock(plain.data(), plain.size(), unnamed));
    EXPECT_EQ(unnamed.header, nullptr);
    EXPECT_EQ(MakeSubtitleStreamName(unnamed), L"Unknown");
}

TEST(SubtitleFormatBlock, HostileBlocksAreRefusedOrBounded)
{
    SubtitleFormatInfo info;
    EXPECT_FALSE(ParseSubtitleFormatBlock(nullptr, 520, info));
    const Bytes shortBlock = {0, 0, 0, 0, 'e', 'n', 'g'};
    EXPECT_FALSE(ParseSubtitleFormatBlock(shortBlock.data(), shortBlock.size(), info));
    const Bytes unterminated = {0, 0, 0, 0, 'e', 'n', 'g', 'l'};
    EXPECT_FALSE(ParseSubtitleFormatBlock(unterminated.data(), unterminated.size(), info));

    // A header offset at or past the end gives no header.
    Bytes lying = FormatBlock(0, "eng", L"", "");
    // Together these two bytes make the offset 0x7F0000FF in a block of 10 bytes. Only the header
    // is given up; the block itself is still accepted.
    lying[0] = 0xFF;
    lying[3] = 0x7F;
    ASSERT_TRUE(ParseSubtitleFormatBlock(lying.data(), lying.size(), info));
    EXPECT_EQ(info.header, nullptr);

    // A name without a terminator stops at 255 units, or at the block end
    // (without reading an odd last byte).
    Bytes longName;
    Put32(longName, 0);
    longName.insert(longName.end(), {'e', 'n', 'g', 0});
    for (int i = 0; i < 300; ++i)
        Put16(longName, 'n');
    ASSERT_TRUE(ParseSubtitleFormatBlock(longName.data(), longName.size(), info));
    EXPECT_EQ(info.trackName.size(), 255u);
    // Three bytes follow the language: one whole unit, 'a', and a lone 'b' that must not be
    // completed from beyond the block.
    Bytes cutName = {0, 0, 0, 0, 'f', 'r', 'e', 0, 'a', 0, 'b'};
    ASSERT_TRUE(ParseSubtitleFormatBlock(cutName.data(), cutName.size(), info));
    EXPECT_EQ(info.trackName, L"a");
}

TEST(SubtitleMediaTypes, ClassifiesTheAcceptedTypes)
{
    struct Case {
        GUID major;
        GUID subtype;
        GUID format;
        SubtitleSampleKind kind;
    };
    // The major type alone does not decide: UTF-8 counts under the subtitle type but not under
    // text or video. HDMV graphics are recognised by either their subtype or their format GUID.
    const Case cases[] = {
        {MEDIATYPE_Text, GUID_NULL, GUID_NULL, SubtitleSampleKind::kTaggedText},
        {MEDIATYPE_Text, MEDIASUBTYPE_FourCCZero, GUID_NULL, SubtitleSampleKind::kTaggedText},
        {MEDIATYPE_Text, MEDIASUBTYPE_UTF8, GUID_NULL, SubtitleSampleKind::kNone},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, FORMAT_SubtitleInfo, SubtitleSampleKind::kUtf8Text},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_SSA, FORMAT_SubtitleInfo, SubtitleSampleKind::kScriptLine},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS, FORMAT_SubtitleInfo, SubtitleSampleKind::kScriptLine},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS2, FORMAT_SubtitleInfo, SubtitleSampleKind::kScriptLine10},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_VOBSUB, FORMAT_SubtitleInfo, SubtitleSampleKind::kDvdSubPicture},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_HDMVSUB, GUID_NULL, SubtitleSampleKind::kHdmvGraphics},
        {MEDIATYPE_Subtitle, GUID_NULL, FORMAT_HdmvSubtitle, SubtitleSampleKind::kHdmvGraphics},
        {MEDIATYPE_Subtitle, GUID_NULL, GUID_NULL, SubtitleSampleKind::kNone},
        {MEDIATYPE_Subtitle, MEDIASUBTYPE_DVB_SUBTITLES, GUID_NULL, SubtitleSampleKind::kDvbSubtitle},
        {MEDIATYPE_Video, MEDIASUBTYPE_UTF8, GUID_NULL, SubtitleSampleKind::kNone},
    };
    for (const Case& c : cases) {
        // Zero-initialised, so there is no format block behind the type: the kind has to come from
        // the three GUIDs alone.
        AM_MEDIA_TYPE type{};
        type.majortype = c.major;
        type.subtype = c.subtype;
        type.formattype = c.format;
        EXPECT_EQ(ClassifySubtitleType(&type), c.kind);
    }
    EXPECT_EQ(ClassifySubtitleType(nullptr), SubtitleSampleKind::kNone);
}

TEST(ScriptLineFields, SplitsNineAndTenFields)
{
    CueRecord cue;
    // With nine fields the single vertical margin, 30, serves as both top and bottom. The last
    // field takes the rest of the line, so commas in the text survive, and blanks around the style
    // are trimmed.
    ASSERT_TRUE(ParseScriptLineFields(L"7, 2, Sign ,Bob,10,20,30,fx,Hello, world, again", 9, cue));
    EXPECT_EQ(cue.readOrder, 7);
    EXPECT_EQ(cue.layer, 2);
    EXPECT_EQ(cue.style, L"Sign");
    EXPECT_EQ(cue.name, L"Bob");
    EXPECT_EQ(cue.margins.left, 10);
    EXPECT_EQ(cue.margins.right, 20);
    EXPECT_EQ(cue.margins.top, 30);
    EXPECT_EQ(cue.margins.bottom, 30);
    EXPECT_EQ(cue.effect, L"fx");
    EXPECT_EQ(cue.text, L"Hello, world, again");

    // The tenth field splits the vertical margin into top, 3, and bottom, 4.
    ASSERT_TRUE(ParseScriptLineFields(L"1,0,Default,,1,2,3,4,,Text", 10, cue));
    EXPECT_EQ(cue.margins.top, 3);
    EXPECT_EQ(cue.margins.bottom, 4);
    EXPECT_EQ(cue.text, L"Text");

    // In order: eight fields, seven fields, nine fields with a blank text, and an empty line. Too
    // few fields or no visible text refuses the line.
    const wchar_t* refused[] = {L"1,0,Default,,0,0,0,", L"1,0,Default,,0,0,0", L"1,0,Default,,0,0,0,fx,   ",
                                L""};
    for (const wchar_t* line : refused)
        EXPECT_FALSE(ParseScriptLineFields(line, 9, cue)) << line;
    // Numbers that cannot be read become 0 and do not refuse the line.
    ASSERT_TRUE(ParseScriptLineFields(L"x,y,S,,a,b,c,,T", 9, cue));
    EXPECT_EQ(cue.readOrder, 0);
    EXPECT_EQ(cue.margins.left, 0);
}

TEST(TextSampleEdits, PlainTextSamples)
{
    // Sample times are in units of 100 ns and cue times in milliseconds, so 10000000 / 10000 gives
    // the start of 1000 checked below.
    const TextSampleTimes times{true, 10000000, 25000000};
    struct Case {
        std::string bytes;
        std::wstring text; // empty: no cue
    };
    // The strings with a zero inside need an explicit length, or the constructor would stop at
    // that zero. A lone character gives no cue, line breaks inside the text become \N, and a zero
    // ends the text.
    const Case cases[] = {
        {"A", L""},
        {"  ", L""},
        {std::string("\0Hidden", 7), L""},
        {" Hello\r\nWorld \n", L"Hello\\NWorld"},
        {std::string("Cut\0here", 8), L"Cut"},
    };
    for (const Case& c : cases) {
        // None of these samples begins with a packet marker, so the tagged kind is read as plain
        // single-byte text.
        const auto edits =
            ParseTextSample(SubtitleSampleKind::kTaggedText, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                            c.bytes.size(), times);
        if (c.text.empty()) {
            EXPECT_TRUE(edits.empty()) << c.bytes;
            continue;
        }
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0].cue.text, c.text);
        EXPECT_FALSE(edits[0].cue.isUnicode);
        EXPECT_EQ(edits[0].cue.start, 1000);
        EXPECT_EQ(edits[0].cue.end, 2500);
        EXPECT_EQ(edits[0].cue.style, L"Default");
    }
    // Without time stamps a plain cue has no place in time.
    const std::string hello = "Hello";
    EXPECT_TRUE(ParseTextSample(SubtitleSampleKind::kTaggedText,
                                reinterpret_cast<const uint8_t*>(hello.data()), hello.size(),
                                TextSampleTimes{})
                    .empty());
}

TEST(TextSampleEdits, Utf8AndScriptSamples)
{
    const TextSampleTimes times{true, 5000000, 7000000};
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the 'e'
    // would be read as part of \x9F.
    const std::string utf8 = "  Gr\xC3\xBC\xC3\x9F"
                             "e ";
    auto edits = ParseTextSample(SubtitleSampleKind::kUtf8Text, reinterpret_cast<const uint8_t*>(utf8.data()),
                                 utf8.size(), times);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].cue.text, L"Gr\u00FC\u00DFe");
    EXPECT_TRUE(edits[0].cue.isUnicode);
    EXPECT_EQ(edits[0].cue.start, 500);
    EXPECT_EQ(edits[0].cue.end, 700);

    // Eight fields are one short of the nine a script line needs, so "Text" is not taken as the
    // text.
    const std::string eight = "1,0,Default,,0,0,0,Text";
    EXPECT_TRUE(ParseTextSample(SubtitleSampleKind::kScriptLine,
                                reinterpret_cast<const uint8_t*>(eight.data()), eight.size(), times)
                    .empty());
    // Split at each comma this would be twelve fields. The first eight are taken as fields and the
    // rest stays together as the text.
    const std::string twelve = "1,0,Default,,0,0,0,,a,b,c,d";
    edits = ParseTextSample(SubtitleSampleKind::kScriptLine, reinterpret_cast<const uint8_t*>(twelve.data()),
                            twelve.size(), times);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].cue.text, L"a,b,c,d");

    // Sample stop before start gives no cue.
    const TextSampleTimes backwards{true, 7000000, 5000000};
    EXPECT_TRUE(ParseTextSample(SubtitleSampleKind::kUtf8Text, reinterpret_cast<const uint8_t*>(utf8.data()),
                                utf8.size(), backwards)
                    .empty());
}

} // namespace
} // namespace sl
