// The subtitle input pin in Wine's filter graph: a test demultiplexer
// stand-in sends each kind of subtitle sample through the pass-through
// filter to a sink; the pin's two stream objects get the content and every
// sample is passed on. Also seeks, reconnection with another type, and the
// pass-through filter's own pins and interfaces.
#include "filters/passthrough/subtitle_passthrough_filter.h"
#include "filters/passthrough/subtitle_sink_filter.h"
#include "filters/pins/subtitle_media_types.h"
#include "render/bitmap/bitmap_subtitle_stream.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"

#include <uuids.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sl {
namespace {

using sltest::ComPtr;
using sltest::TestPacket;
using Bytes = std::vector<uint8_t>;

// DirectShow reference time counts units of 100 ns, so 10,000 of them make a millisecond; 1500 *
// kMs is 15,000,000, or 1.5 s.
constexpr int64_t kMs = 10000;

// The codec header of a script track as Matroska muxers write it: script
// info, the styles, and the events section without events.
constexpr char kScriptHeader[] =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
    "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
    "Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: "
    "Sign,Tahoma,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Takes milliseconds and stores reference time. Timing stays on unless a test clears the timed
// field afterwards, which is how a sample without time stamps is made.
TestPacket Packet(Bytes bytes, int64_t startMs, int64_t stopMs)
{
    TestPacket p;
    p.bytes = std::move(bytes);
    p.start = startMs * kMs;
    p.stop = stopMs * kMs;
    return p;
}

// Lays out the format block by hand: a 4-byte header offset, three language letters with a zero
// byte, 256 UTF-16 units of track name, then the codec header. 4 + 4 + 512 gives the offset of
// 520, which the first two bytes hold low byte first (0x08 + 0x02 * 256).
CMediaType SubtitleType(const GUID& subtype, const std::string& header = "", const char* language = "eng",
                        const std::wstring& trackName = L"")
{
    CMediaType type;
    type.majortype = MEDIATYPE_Subtitle;
    type.subtype = subtype;
    type.formattype = FORMAT_SubtitleInfo;
    // The zero fill also supplies the terminators. At most three language letters leave byte 7 at
    // zero, and at most 255 name units end at byte 517, so bytes 518 and 519 stay zero.
    Bytes block(520, 0);
    block[0] = 0x08; // header offset 520
    block[1] = 0x02;
    std::memcpy(&block[4], language, std::min<size_t>(std::strlen(language), 3));
    for (size_t i = 0; i < trackName.size() && i < 255; ++i) {
        block[8 + i * 2] = static_cast<uint8_t>(trackName[i]);
        block[9 + i * 2] = static_cast<uint8_t>(trackName[i] >> 8);
    }
    block.insert(block.end(), header.begin(), header.end());
    type.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    return type;
}

CMediaType TextType()
{
    CMediaType type;
    type.majortype = MEDIATYPE_Text;
    return type;
}

// A graph of source -> pass-through -> recording sink.
struct PinGraph {
    // Must stay the first member. Members are built in order and destroyed in reverse, so COM is
    // ready before the graph is created and is still up when the last interface pointer below is
    // released.
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    ComPtr<IBaseFilter> source;
    // Borrowed, like passThrough and sinkFilter: the ComPtr next to each one holds the reference,
    // and the raw pointer only gives access to the concrete class.
    sltest::CTestSourceFilter* sourceFilter = nullptr;
    ComPtr<IBaseFilter> passThroughFilter;
    CSubtitlePassThroughFilter* passThrough = nullptr;
    ComPtr<IBaseFilter> sink;
    sltest::CTestSinkFilter* sinkFilter = nullptr;
    HRESULT connected = E_FAIL;

    // Fatal assertions cannot be used in a constructor, so the outcome is kept in connected, which
    // a test checks before it goes on. It holds the failure of the first link that did not
    // connect; after a failed input link the output link is not tried.
    explicit PinGraph(sltest::SourceOptions options, IGraphStreamOwner* owner = nullptr)
    {
        source = sltest::CTestSourceFilter::Create(std::move(options), &sourceFilter);
        passThrough = new CSubtitlePassThroughFilter(owner);
        passThroughFilter = passThrough;
        sink = sltest::CTestSinkFilter::Create({}, &sinkFilter);
        graph->AddFilter(source.Get(), L"source");
        graph->AddFilter(passThroughFilter.Get(), CSubtitlePassThroughFilter::kFilterName);
        graph->AddFilter(sink.Get(), L"sink");
        // The input side has to be connected first, because the pass-through filter's output pin
        // has no media type to offer until its input pin has one.
        connected = graph->ConnectDirect(sltest::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                         passThrough->InputPin(), nullptr);
        if (SUCCEEDED(connected))
            connected = graph->ConnectDirect(passThrough->OutputPin(), sinkFilter->Pin(), nullptr);
    }

    // A failure to run is returned as it is. A run that ended with an event other than
    // EC_COMPLETE, such as an abort, becomes E_FAIL, so S_OK means the stream was played to its
    // end.
    HRESULT Run()
    {
        long code = 0;
        HRESULT hr = sltest::RunGraphToCompletion(graph.Get(), &code);
        return FAILED(hr) ? hr : (code == EC_COMPLETE ? S_OK : E_FAIL);
    }

    // The pin's getter hands over a reference, so Attach takes it without adding another. The
    // result is null while no stream exists. A raw pointer taken from the temporary is usable only
    // as long as the pin itself keeps that stream.
    ComPtr<ISubtitleStreamInfo> First()
    {
        ComPtr<ISubtitleStreamInfo> s;
        s.Attach(passThrough->InputPin()->GetFirstStream());
        return s;
    }
    ComPtr<ISubtitleStreamInfo> Second()
    {
        ComPtr<ISubtitleStreamInfo> s;
        s.Attach(passThrough->InputPin()->GetSecondStream());
        return s;
    }
};

sltest::SourceOptions Options(CMediaType type, std::vector<TestPacket> packets)
{
    sltest::SourceOptions options;
    options.types = {std::move(type)};
    options.packets = std::move(packets);
    return options;
}

// An unchecked cast: use it only when the connected type is one that gives a styled text stream. A
// null stream stays null, which ExpectCues then reports.
CStyledTextStream* Text(const ComPtr<ISubtitleStreamInfo>& s)
{
    return static_cast<CStyledTextStream*>(s.Get());
}

// Times are in milliseconds, as the styled text document stores them, not in reference time.
struct ExpectedCue {
    std::wstring text;
    int32_t start;
    int32_t end;
};

// A failed ASSERT here leaves only this helper; the calling test carries on. The count is compared
// first so that the loop cannot ask the document for a cue it does not have.
void ExpectCues(CStyledTextStream* doc, const std::vector<ExpectedCue>& cues)
{
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetCueCount(), static_cast<int>(cues.size()));
    for (size_t i = 0; i < cues.size(); ++i) {
        const CueRecord& cue = doc->GetCue(static_cast<int>(i));
        EXPECT_EQ(cue.text, cues[i].text) << i;
        EXPECT_EQ(cue.start, cues[i].start) << i;
        EXPECT_EQ(cue.end, cues[i].end) << i;
    }
}

// Builds a tagged block: the four letters and a zero, the 16-bit type 3, a 16-bit payload length,
// then the payload of two 32-bit times in milliseconds and UTF-16 text, all low byte first. For
// "Hi" the payload is 8 + 4 + 2 = 14 bytes and the block 23. The length field limits the payload
// to 65,535 bytes.
Bytes Gab1Cue(int32_t start, int32_t end, const std::wstring& text)
{
    Bytes b = {'G', 'A', 'B', '1', 0, 3, 0};
    Bytes payload;
    for (uint32_t v : {static_cast<uint32_t>(start), static_cast<uint32_t>(end)})
        for (int s = 0; s < 32; s += 8)
            payload.push_back(static_cast<uint8_t>(v >> s));
    for (wchar_t c : text) {
        payload.push_back(static_cast<uint8_t>(c));
        payload.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The two zero bytes end the UTF-16 text and count towards the payload length written next.
    payload.insert(payload.end(), {0, 0});
    b.push_back(static_cast<uint8_t>(payload.size()));
    b.push_back(static_cast<uint8_t>(payload.size() >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Each case compares both documents with the same list and then checks that they are different
// objects, so one document handed out twice would not pass. The sink must receive as many samples
// as were sent, including those that add no cue.
TEST(SubtitleSamplePin, TextSamplesReachBothDocumentsAndPassOn)
{
    struct Case {
        const char* what;
        CMediaType type;
        std::vector<TestPacket> packets;
        std::vector<ExpectedCue> cues;
    };
    const std::string header = kScriptHeader;
    std::vector<Case> cases;
    // The sample runs from 0 to 1 ms while its payload says 1000 to 2500, so the expected cue
    // shows that the payload's times win.
    cases.push_back({"tagged cue uses its own times",
                     TextType(),
                     {Packet(Gab1Cue(1000, 2500, L"Hi"), 0, 1)},
                     {{L"Hi", 1000, 2500}}});
    // Three samples give one cue: the single character and the blanks are expected to add nothing,
    // and the CR LF inside the third becomes the script line break \N.
    cases.push_back({"plain text lines",
                     TextType(),
                     {Packet(TextBytes("A"), 0, 500), Packet(TextBytes("  "), 0, 500),
                      Packet(TextBytes("Line one\r\nLine two"), 1000, 2000)},
                     {{L"Line one\\NLine two", 1000, 2000}}});
    // Five bytes decode to three characters, so a reading byte by byte would give a different
    // text.
    cases.push_back({"UTF-8 cues",
                     SubtitleType(MEDIASUBTYPE_UTF8),
                     {Packet(TextBytes("\xC3\xA9t\xC3\xA9"), 3000, 4000)},
                     {{L"\u00E9t\u00E9", 3000, 4000}}});
    // A line has nine fields and the last takes the rest, so the comma in "one,two" belongs to the
    // text. The second line has only eight fields and must add nothing.
    cases.push_back({"script lines",
                     SubtitleType(MEDIASUBTYPE_ASS, header),
                     {Packet(TextBytes("1,0,Sign,,0,0,0,,one,two"), 500, 900),
                      Packet(TextBytes("2,0,Sign,,0,0,0,eight parts"), 500, 900)},
                     {{L"one,two", 500, 900}}});
    // This subtype carries one more margin field. Split into nine fields the same line would leave
    // ",ten" as its text, so the result shows that the subtype chose the field count.
    cases.push_back({"10-field script lines",
                     SubtitleType(MEDIASUBTYPE_ASS2, header),
                     {Packet(TextBytes("1,0,Sign,,1,2,3,4,,ten"), 100, 200)},
                     {{L"ten", 100, 200}}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t sent = c.packets.size();
        PinGraph g(Options(c.type, c.packets));
        ASSERT_EQ(g.connected, S_OK);
        ASSERT_EQ(g.Run(), S_OK);
        ExpectCues(Text(g.First()), c.cues);
        ExpectCues(Text(g.Second()), c.cues);
        EXPECT_NE(g.First().Get(), g.Second().Get());
        EXPECT_EQ(g.sinkFilter->Samples().size(), sent);
    }
}

TEST(SubtitleSamplePin, ScriptHeaderLoadsWithOrWithoutByteOrderMark)
{
    const std::string header = kScriptHeader;
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        // No packets are sent and the graph is not run: the styles, name and language must be
        // there as soon as the pins are connected. With the three-byte mark in front, the header
        // must still be recognised from its first line.
        PinGraph g(Options(SubtitleType(MEDIASUBTYPE_SSA, prefix + header, "ger", L"Signs"), {}));
        ASSERT_EQ(g.connected, S_OK);
        CStyledTextStream* doc = Text(g.First());
        ASSERT_NE(doc, nullptr);
        EXPECT_NE(doc->GetStyles().Find(L"Sign"), nullptr) << prefix.size();
        EXPECT_EQ(doc->name, L"German (Signs)");
        // The three-letter code "ger" has to become the Windows locale identifier 0x0407, or 1031.
        EXPECT_EQ(doc->language,
                  static_cast<int32_t>(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
    }
}

// The first packet adds a cue that must be gone after the second, which carries a whole subtitle
// file. The cues take their times from the file, since both samples run only from 0 to 1 ms.
TEST(SubtitleSamplePin, TaggedFileReplacesTheCues)
{
    const std::string srt = "1\r\n00:00:05,000 --> 00:00:06,000\r\nFrom file\r\n\r\n"
                            "2\r\n00:00:07,000 --> 00:00:08,000\r\nSecond\r\n";
    Bytes packet = {'G', 'A', 'B', '2', 0, 4, 0};
    // Type 4 has a 32-bit length where type 3 has a 16-bit one. The file is 89 bytes long, so the
    // field is 89, 0, 0, 0.
    for (int s = 0; s < 32; s += 8)
        packet.push_back(static_cast<uint8_t>(srt.size() >> s));
    packet.insert(packet.end(), srt.begin(), srt.end());
    PinGraph g(Options(TextType(), {Packet(Gab1Cue(0, 100, L"Before"), 0, 1), Packet(packet, 0, 1)}));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    for (const auto& s : {g.First(), g.Second()})
        ExpectCues(Text(s), {{L"From file", 5000, 6000}, {L"Second", 7000, 8000}});
}

TEST(SubtitleSamplePin, HostilePacketsAddNothingAndKeepStreaming)
{
    std::vector<TestPacket> packets;
    packets.push_back(Packet({'G', 'A', 'B', '1', 0, 3, 0, 0xFF, 0xFF, 1, 2}, 0, 1)); // length past the end
    // The 32-bit length is the largest possible while a single byte follows. Adding it to a 32-bit
    // position would wrap round, so a bounds check has to compare it with the bytes left.
    packets.push_back(Packet({'G', 'A', 'B', '2', 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, 0, 1));
    packets.push_back(Packet({'G', 'A', 'B', '1', 0, 3, 0, 4, 0, 1, 2, 3, 4}, 0, 1)); // no room for times
    // Three letters are too short to be a tagged block, so they are read as plain text and give
    // the cue "GAB" with the sample's own times; the expected list below includes it.
    packets.push_back(Packet({'G', 'A', 'B'}, 0, 1));
    // The times are set but the flag is cleared, so the sample goes out without time stamps. Plain
    // text has no times of its own, so no cue can be made from it.
    TestPacket untimed = Packet(TextBytes("No time"), 0, 0);
    untimed.timed = false;
    packets.push_back(untimed);
    // A valid cue at the end shows that the damaged packets before it did not stop the stream.
    packets.push_back(Packet(Gab1Cue(10, 20, L"Last"), 0, 1));
    PinGraph g(Options(TextType(), packets));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ExpectCues(Text(g.First()), {{L"GAB", 0, 1}, {L"Last", 10, 20}});
    EXPECT_EQ(g.sinkFilter->Samples().size(), packets.size());
}

TEST(SubtitleSamplePin, NewSegmentKeepsStylesAndDropsCues)
{
    PinGraph g(Options(SubtitleType(MEDIASUBTYPE_UTF8), {Packet(TextBytes("Before seek"), 1000, 2000)}));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    CStyledTextStream* doc = Text(g.First());
    ASSERT_EQ(doc->GetCueCount(), 1);
    // Counted before the seek, because this track has no header: its styles are those the document
    // was set up with, and the seek must leave that number unchanged.
    const int styles = static_cast<int>(doc->GetStyles().Count());

    CPassThroughInputPin* pin = g.passThrough->InputPin();
    // Called on the pin directly, in place of a seek through the graph. It must empty both
    // documents of cues and remember the segment start, to which the times of later samples are
    // relative.
    ASSERT_EQ(pin->NewSegment(30000 * kMs, 60000 * kMs, 1.0), S_OK);
    for (const auto& s : {g.First(), g.Second()}) {
        EXPECT_EQ(Text(s)->GetCueCount(), 0);
        EXPECT_EQ(static_cast<int>(Text(s)->GetStyles().Count()), styles);
        EXPECT_NE(Text(s)->GetStyles().Find(kDefaultStyleName), nullptr);
    }
    EXPECT_EQ(pin->SegmentStart(), 30000 * kMs);
}

TEST(SubtitleSamplePin, OutOfOrderCuesAfterASeekLandInTheirSegments)
{
    // Cues after the seek arrive relative to the segment start and out of
    // order; each must be found at its own time.
    std::vector<TestPacket> packets = {Packet(TextBytes("third"), 5000, 6000),
                                       Packet(TextBytes("first"), 1000, 2000),
                                       Packet(TextBytes("second"), 3000, 4000)};
    // The source gets no packets and is not started; it only makes the connection. The test then
    // delivers the samples itself and so decides their order and what comes before them.
    sltest::SourceOptions options = Options(SubtitleType(MEDIASUBTYPE_UTF8), {});
    PinGraph g(options);
    ASSERT_EQ(g.connected, S_OK);
    CPassThroughInputPin* pin = g.passThrough->InputPin();
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(pin->GetAllocator(&allocator), S_OK);
    // Four buffers of 256 bytes without a prefix. The longest text here has six bytes, and each
    // turn of the loop releases its sample, so GetBuffer does not wait for a free buffer unless a
    // filter keeps them.
    ALLOCATOR_PROPERTIES want{4, 256, 1, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(pin->NotifyAllocator(allocator.Get(), FALSE), S_OK);
    // The allocator hands out buffers only after Commit; before that GetBuffer fails.
    ASSERT_EQ(allocator->Commit(), S_OK);
    // The sink is paused before the filter that feeds it, so it can already accept samples when
    // the first one is passed on.
    ASSERT_EQ(g.sink->Pause(), S_OK);
    ASSERT_EQ(g.passThroughFilter->Pause(), S_OK);
    // The segment starts at 10 s and its stop is the largest 64-bit value, so no sample lies past
    // the end. A cue sent with 1000 to 2000 ms must land at 11000 to 12000.
    ASSERT_EQ(pin->NewSegment(10000 * kMs, 0x7FFFFFFFFFFFFFFFLL, 1.0), S_OK);
    for (const TestPacket& p : packets) {
        ComPtr<IMediaSample> sample;
        ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::copy(p.bytes.begin(), p.bytes.end(), data);
        sample->SetActualDataLength(static_cast<long>(p.bytes.size()));
        // SetTime takes pointers to non-const values, and the packet is const here, so the times
        // are copied first.
        REFERENCE_TIME start = p.start, stop = p.stop;
        sample->SetTime(&start, &stop);
        EXPECT_EQ(pin->Receive(sample.Get()), S_OK);
    }
    g.passThroughFilter->Stop();
    g.sink->Stop();
    EXPECT_EQ(g.sinkFilter->Samples().size(), packets.size());
    CStyledTextStream* doc = Text(g.First());
    const struct {
        int32_t timeMs;
        const wchar_t* text;
    } probes[] = {{11500, L"first"}, {13500, L"second"}, {15500, L"third"}, {12500, nullptr}};
    for (const auto& probe : probes) {
        const TimeSegment* segment = doc->FindSegment(probe.timeMs, nullptr, 25.0);
        if (!probe.text) {
            EXPECT_EQ(segment, nullptr) << probe.timeMs;
            continue;
        }
        ASSERT_NE(segment, nullptr) << probe.timeMs;
        ASSERT_EQ(segment->cues.size(), 1u);
        EXPECT_EQ(doc->GetCue(segment->cues[0]).text, probe.text);
    }
}

TEST(SubtitleSamplePin, DvdUnitsReachBothStreams)
{
    // A minimal unit: size word 12, control sequence at 4 (delay, next
    // pointer to itself, end command).
    Bytes unit = {0, 12, 0, 4, 0, 0, 0, 4, 0xFF, 0, 0, 0};
    // The second packet claims 99 bytes but has four, so it must add nothing; hence each stream
    // holds one packet.
    PinGraph g(Options(SubtitleType(MEDIASUBTYPE_VOBSUB, "size: 720x576\n"),
                       {Packet(unit, 1000, 2000), Packet({0, 99, 0, 4}, 3000, 4000)}));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    for (const auto& s : {g.First(), g.Second()}) {
        CLSID clsid{};
        s->GetClassID(&clsid);
        ASSERT_TRUE(IsEqualGUID(clsid, CLSID_DvdSubtitleStream));
        EXPECT_EQ(static_cast<CDvdSubtitleStream*>(s.Get())->PacketCount(), 1u);
    }
    // A new segment must also empty a DVD stream, which keeps packets rather than cues.
    ASSERT_EQ(g.passThrough->InputPin()->NewSegment(0, 1, 1.0), S_OK);
    EXPECT_EQ(static_cast<CDvdSubtitleStream*>(g.First().Get())->PacketCount(), 0u);
}

TEST(SubtitleSamplePin, DvbSegmentsReachBothStreams)
{
    const std::string pes = sltest::ReadFileBytes(sltest::FixturePath(L"bitmap\\cues_dvb.pes"));
    ASSERT_FALSE(pes.empty());
    std::vector<TestPacket> packets;
    // Splits the file into PES packets. The big-endian length at bytes 4 and 5 counts what follows
    // those six bytes, so 0x01 0x2C means 306 bytes in all. The position moves by at least six
    // each turn, so the loop ends, and min cuts off a last packet that claims more than the file
    // holds.
    for (size_t at = 0; at + 6 <= pes.size();) {
        const size_t length =
            6 + (static_cast<uint8_t>(pes[at + 4]) << 8 | static_cast<uint8_t>(pes[at + 5]));
        TestPacket p;
        p.bytes.assign(pes.begin() + static_cast<ptrdiff_t>(at),
                       pes.begin() + static_cast<ptrdiff_t>(std::min(pes.size(), at + length)));
        // The samples carry no times, so the cue found at 2 s below must get its time from the
        // packet data.
        p.timed = false;
        packets.push_back(std::move(p));
        at += length;
    }
    CMediaType type = SubtitleType(MEDIASUBTYPE_DVB_SUBTITLES);
    PinGraph g(Options(type, packets));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    EXPECT_EQ(g.sinkFilter->Samples().size(), packets.size());
    for (const auto& s : {g.First(), g.Second()}) {
        ComPtr<ISubtitleProvider> provider;
        ASSERT_EQ(s.As(&provider), S_OK);
        EXPECT_NE(provider->PositionAtTime(2000 * kMs, 25.0), SubtitlePosition{}) << "cue at 2 s";
    }
}

TEST(SubtitleSamplePin, DefinitionTextReachesBothStreamsAndSeeksReloadTheHeader)
{
    // The header (no byte-order mark, as muxers store it) declares a style
    // the samples use; each sample is one entry shown over the sample's
    // times. A sample that does not parse and an empty one add nothing.
    const std::string header = "style#big {font {size: 40;};};";
    PinGraph g(Options(SubtitleType(MEDIASUBTYPE_DefinitionText, header, "eng", L"Lines"),
                       {Packet(TextBytes("subtitle#one {style: big; @ {One};};"), 1000, 2000),
                        Packet(TextBytes("subtitle#bad {@ {"), 2000, 3000), Packet(TextBytes("  "), 3000, 4000),
                        Packet(TextBytes("subtitle#two {@ {Two};};"), 4000, 5000)}));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    EXPECT_EQ(g.sinkFilter->Samples().size(), 4u);
    for (const auto& s : {g.First(), g.Second()}) {
        CLSID clsid{};
        s->GetClassID(&clsid);
        ASSERT_TRUE(IsEqualGUID(clsid, CLSID_DefinitionTextStream));
        auto* stream = static_cast<CDefinitionTextStream*>(s.Get());
        ASSERT_NE(stream->Track(), nullptr);
        // [1, 2) one, [2, 4) pause, [4, 5) two.
        ASSERT_EQ(stream->Track()->SegmentCount(), 3u);
        // Positions count from one: 1.5 s lies in the first of the three segments and gives 1, 4.5
        // s lies in the third and gives 3. The pause is a segment too, which is why "two" is not
        // at 2.
        EXPECT_EQ(stream->PositionAtTime(1500 * kMs, 25.0), 1u);
        EXPECT_EQ(stream->PositionAtTime(4500 * kMs, 25.0), 3u);
        EXPECT_EQ(stream->SegmentStartTime(3, 25.0), 4000 * kMs);
    }
    // The entries must go, but the style came from the header and not from a sample, so it can
    // only be found again if the header is applied to the emptied track.
    ASSERT_EQ(g.passThrough->InputPin()->NewSegment(0, 1, 1.0), S_OK);
    for (const auto& s : {g.First(), g.Second()}) {
        auto* stream = static_cast<CDefinitionTextStream*>(s.Get());
        ASSERT_NE(stream->Track(), nullptr);
        EXPECT_EQ(stream->Track()->SegmentCount(), 0u);
        EXPECT_NE(stream->Track()->FindItem(L"big"), nullptr) << "the header is loaded again";
    }
}

TEST(SubtitleSamplePin, RefusesOtherTypes)
{
    CMediaType video;
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB32;
    // The right major type with a null subtype: the major type alone must not be enough for the
    // pin to accept it.
    CMediaType nullSubtitle;
    nullSubtitle.majortype = MEDIATYPE_Subtitle;
    for (const CMediaType& type : {video, nullSubtitle}) {
        PinGraph g(Options(type, {}));
        EXPECT_TRUE(FAILED(g.connected));
        EXPECT_EQ(g.First().Get(), nullptr);
    }
}

// Records the replacements the pass-through filter reports.
struct RecordingOwner : IGraphStreamOwner {
    // Each pair holds the new stream first, then the old one. The pointers carry no reference and
    // serve only for comparison.
    std::vector<std::pair<ISubtitleStreamInfo*, ISubtitleStreamInfo*>> first, second;
    void ReplaceFirstTrackStream(ISubtitleStreamInfo* n, ISubtitleStreamInfo* o) override
    {
        first.push_back({n, o});
    }
    void ReplaceSecondTrackStream(ISubtitleStreamInfo* n, ISubtitleStreamInfo* o) override
    {
        second.push_back({n, o});
    }
};

TEST(SubtitlePassThrough, ReconnectionWithAnotherTypeReplacesBothStreams)
{
    RecordingOwner owner;
    sltest::SourceOptions options;
    options.types = {SubtitleType(MEDIASUBTYPE_UTF8), SubtitleType(MEDIASUBTYPE_DVB_SUBTITLES)};
    PinGraph g(options, &owner);
    ASSERT_EQ(g.connected, S_OK);
    EXPECT_TRUE(owner.first.empty()); // the first connection replaces nothing
    // Kept without a reference, for identity only. After the reconnection the old streams may be
    // gone, so these pointers must not be dereferenced.
    ISubtitleStreamInfo* oldFirst = g.First().Get();
    ISubtitleStreamInfo* oldSecond = g.Second().Get();

    ComPtr<IFilterGraph2> graph2;
    ASSERT_EQ(g.graph.As(&graph2), S_OK);
    CMediaType dvb = SubtitleType(MEDIASUBTYPE_DVB_SUBTITLES);
    ComPtr<IPin> sourcePin = sltest::FirstPin(g.source.Get(), PINDIR_OUTPUT);
    // Disconnect breaks only the pin it is called on, so both ends have to be released. The
    // pass-through filter's output is left connected to the sink, which the last checks rely on.
    ASSERT_EQ(sourcePin->Disconnect(), S_OK);
    ASSERT_EQ(g.passThrough->InputPin()->Disconnect(), S_OK);
    // The type is given explicitly, because the source lists UTF-8 first and could otherwise agree
    // on the same type as before.
    ASSERT_EQ(g.graph->ConnectDirect(sourcePin.Get(), g.passThrough->InputPin(), &dvb), S_OK);

    ASSERT_EQ(owner.first.size(), 1u);
    ASSERT_EQ(owner.second.size(), 1u);
    EXPECT_EQ(owner.first[0].first, g.First().Get());
    EXPECT_EQ(owner.first[0].second, oldFirst);
    EXPECT_EQ(owner.second[0].first, g.Second().Get());
    EXPECT_EQ(owner.second[0].second, oldSecond);
    CLSID clsid{};
    g.First()->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_BitmapSubtitleStream));
    // The sink was reconnected with the new type.
    AM_MEDIA_TYPE sinkType{};
    ASSERT_EQ(g.sinkFilter->Pin()->ConnectionMediaType(&sinkType), S_OK);
    EXPECT_TRUE(IsEqualGUID(sinkType.subtype, MEDIASUBTYPE_DVB_SUBTITLES));
    // ConnectionMediaType returns a copy whose format block belongs to the caller.
    FreeMediaType(&sinkType);
}

TEST(SubtitlePassThrough, InterfacesAndOutputTypes)
{
    sltest::CComScope com;
    auto* filter = new CSubtitlePassThroughFilter(nullptr);
    ComPtr<IBaseFilter> holder(filter);
    ComPtr<ISubtitleStreamInfo> info;
    // The filter answers for the stream interface only once it has a stream. After the connection
    // below, the same query gives the very object that First returns.
    EXPECT_EQ(holder.As(&info), E_NOINTERFACE);
    CMediaType type;
    EXPECT_EQ(filter->OutputPin()->GetMediaType(0, &type), E_UNEXPECTED);
    EXPECT_EQ(filter->GetPin(2), nullptr);

    PinGraph g(Options(SubtitleType(MEDIASUBTYPE_UTF8), {}));
    ASSERT_EQ(g.connected, S_OK);
    ASSERT_EQ(g.passThroughFilter.As(&info), S_OK);
    EXPECT_EQ(info.Get(), g.First().Get());
    // The output pin offers one type, that of the input, at index 0. Past the end is a success
    // code and a negative index an error, so the exact codes are compared.
    EXPECT_EQ(g.passThrough->OutputPin()->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(g.passThrough->OutputPin()->GetMediaType(-1, &type), E_INVALIDARG);
    ASSERT_EQ(g.passThrough->OutputPin()->GetMediaType(0, &type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_UTF8));
}

TEST(SubtitleSinkFilter, AcceptsSubtitleTypesAndDropsSamples)
{
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> sink(new CSubtitleSinkFilter(&hr));
    ComPtr<IPin> pin = sltest::FirstPin(sink.Get(), PINDIR_INPUT);
    ASSERT_NE(pin.Get(), nullptr);
    struct Case {
        GUID major;
        GUID subtype;
        HRESULT expected;
    };
    // QueryAccept refuses with S_FALSE, which is a success code too; SUCCEEDED could not tell the
    // last case from the others.
    const Case cases[] = {{MEDIATYPE_Text, GUID_NULL, S_OK},
                          {MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS, S_OK},
                          {MEDIATYPE_ScriptCommand, GUID_NULL, S_OK},
                          {MEDIATYPE_Stream, MEDIASUBTYPE_VOBSUB, S_OK},
                          {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, S_FALSE}};
    for (const Case& c : cases) {
        AM_MEDIA_TYPE t{};
        t.majortype = c.major;
        t.subtype = c.subtype;
        EXPECT_EQ(pin->QueryAccept(&t), c.expected);
    }

    auto* source = static_cast<sltest::CTestSourceFilter*>(nullptr);
    ComPtr<IBaseFilter> src = sltest::CTestSourceFilter::Create(
        Options(SubtitleType(MEDIASUBTYPE_UTF8), {Packet(TextBytes("x"), 0, 10)}), &source);
    graph->AddFilter(src.Get(), L"source");
    graph->AddFilter(sink.Get(), CSubtitleSinkFilter::kFilterName);
    ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(src.Get(), PINDIR_OUTPUT).Get(), pin.Get(), nullptr),
              S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    control->Run();
    // Run returns before the samples have flowed, since they are delivered on another thread. The
    // loop waits at most 100 times 10 ms and ends early once the sample has arrived.
    for (int i = 0; i < 100 && source->Pin()->FramesDelivered() < 1; ++i)
        Sleep(10);
    control->Stop();
    EXPECT_EQ(source->Pin()->FramesDelivered(), 1);
    // The sink discards the sample but must still report success, or the source would see the
    // delivery fail.
    EXPECT_EQ(source->Pin()->LastDeliverResult(), S_OK);
}

} // namespace
} // namespace sl
