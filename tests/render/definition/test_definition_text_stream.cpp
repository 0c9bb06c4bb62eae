// CDefinitionTextStream: loading files and streams (a failed load keeps what
// was shown), titles, positions over the segments, drawing, the stream
// description and reloads.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/definition_text_stream.h"
#include "tests/render/definition/fragment_test_support.h"
#include "tests/support/test_paths.h"

namespace {

using namespace sl;

// Stream calls take times in units of 100 ns, so a second is 10,000,000 of them, while the
// definition text gives its start and stop in seconds.
constexpr int64_t kSecond = 10000000;

// [1, 2) "one", a pause, [3, 4) "two".
const char kTwoEntries[] = "subtitle#a {time {start: 1; stop: 2;}; @ {one};};"
                           "subtitle#b {time {start: 3; stop: 4;}; @ {two};};";

// Puts the three-byte UTF-8 byte order mark in front, so that the file states its own encoding.
std::string Utf8File(const std::string& text) { return "\xEF\xBB\xBF" + text; }

// A stream object held through its reference count.
struct Stream {
    // The reference taken here is the one the destructor gives back. The null argument means that
    // no owner lock is passed; the lock test builds its object by hand for that reason.
    Stream() : object(new CDefinitionTextStream(nullptr)) { object->AddRef(); }
    ~Stream() { object->Release(); }
    CDefinitionTextStream* operator->() const { return object; }
    CDefinitionTextStream* object;
};

// Draws onto a fresh 640x480 picture that is then thrown away, so one call cannot affect the next
// and callers judge by the result code and the drawn rectangle alone. Passing another type changes
// only the label on the buffer, not its pixel memory, which is enough to test refusal.
HRESULT Draw(CDefinitionTextStream* s, int64_t time, RECT& drawn, int32_t type = PictureBufferArgb32)
{
    sltest::TestPicture picture(640, 480, kClearPicturePixel);
    picture.buffer.type = type;
    picture.buffer.videoRect = {0, 0, 640, 480};
    return s->DrawFrame(&picture.buffer, time, 25.0, &drawn);
}

TEST(DefinitionTextStream, TitlesComeFromTheFileName)
{
    // The title is what stands before the last dot of the file name, back to the previous dot or
    // folder separator. So "movie.en.xyz" gives "en", and a name with no dot, or with nothing
    // before its only dot, gives an empty title.
    struct Case {
        const wchar_t* path;
        const wchar_t* title;
    } cases[] = {
        {L"subs\\movie.xyz", L"movie"},
        {L"subs\\movie.en.xyz", L"en"},
        {L"C:\\my.dir\\file", L""}, // a dot in a folder is no extension
        {L"nodot", L""},
        {L"a/b.c", L"b"},
        {L".hidden", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDefinitionTextStream::DeriveTitle(c.path), c.title) << std::wstring(c.path).size();
}

TEST(DefinitionTextStream, FailedLoadsKeepWhatWasShown)
{
    sltest::CScratchFolder folder;
    const std::wstring good = folder.Write(L"good.ssf", Utf8File(kTwoEntries));
    // The first subtitle is complete and only the stray brace at the end is wrong, so a loader
    // that published entries as it parsed them would show up here.
    const std::wstring broken =
        folder.Write(L"broken.ssf", Utf8File("subtitle#a {time {start: 1; stop: 2;}; @ {x};}; }"));
    const std::wstring noDot = folder.Write(L"nodot", Utf8File(kTwoEntries));
    Stream s;
    RECT drawn;
    // With no content at all, drawing gives E_UNEXPECTED. S_FALSE is kept for loaded content that
    // has nothing to show at the given time.
    EXPECT_EQ(Draw(s.object, 1 * kSecond, drawn), E_UNEXPECTED);
    EXPECT_FALSE(s->OpenFile(broken, L""));
    EXPECT_EQ(Draw(s.object, 1 * kSecond, drawn), E_UNEXPECTED);
    EXPECT_FALSE(s->OpenFile(folder.File(L"missing.ssf"), L""));
    // Neither failed open stored a path, so a reload has nothing to read.
    EXPECT_EQ(s->ReloadFromFile(), E_FAIL);

    // An empty title is a valid outcome, not a load failure.
    ASSERT_TRUE(s->OpenFile(noDot, L""));
    EXPECT_EQ(s->Title(), L"");
    ASSERT_TRUE(s->OpenFile(good, L""));
    EXPECT_EQ(s->Title(), L"good");
    EXPECT_EQ(s->Path(), good);
    EXPECT_EQ(Draw(s.object, 1 * kSecond + kSecond / 2, drawn), S_OK);
    // A broken file, or one being rewritten, leaves the old content, path
    // and title in place; a reload of the stored path works again.
    EXPECT_FALSE(s->OpenFile(broken, L"other"));
    EXPECT_EQ(s->Path(), good);
    EXPECT_EQ(s->Title(), L"good");
    EXPECT_EQ(Draw(s.object, 1 * kSecond + kSecond / 2, drawn), S_OK);
    EXPECT_EQ(s->ReloadFromFile(), S_OK);
    EXPECT_EQ(s->Path(), good);
    EXPECT_EQ(s->Title(), L"good");
    // Breaks the file behind the stored path, so the failure now comes through the reload instead
    // of through OpenFile.
    folder.Write(L"good.ssf", Utf8File("subtitle#a {time {start: 1; stop: 2;}; @ {x};}; }"));
    EXPECT_EQ(s->ReloadFromFile(), E_FAIL);
    EXPECT_EQ(s->Path(), good);
    EXPECT_EQ(Draw(s.object, 1 * kSecond + kSecond / 2, drawn), S_OK);
    // The new text has a single entry at [5, 6). Nothing at 1.5 s and a picture at 5.5 s show that
    // a reload replaces the old entries and does not add to them.
    folder.Write(L"good.ssf", Utf8File("subtitle#c {time {start: 5; stop: 6;}; @ {three};};"));
    EXPECT_EQ(s->ReloadFromFile(), S_OK);
    EXPECT_EQ(Draw(s.object, 1 * kSecond + kSecond / 2, drawn), S_FALSE);
    EXPECT_EQ(Draw(s.object, 5 * kSecond + kSecond / 2, drawn), S_OK);
}

TEST(DefinitionTextStream, FilesOfOtherFormatsAreRefused)
{
    // Byte-order marks make them readable text; they must still fail here,
    // since the loaders try this format before the others.
    const wchar_t* fixtures[] = {L"format_matrix\\subrip.srt", L"scripts\\styled_v4plus.ass",
                                 L"markup\\sample_utf8.rt"};
    for (const wchar_t* fixture : fixtures) {
        Stream s;
        EXPECT_FALSE(s->OpenFile(sltest::FixturePath(fixture), L"")) << std::wstring(fixture).size();
    }
}

TEST(DefinitionTextStream, FilesAreReadAsBytes)
{
    // U+0A0D is the bytes 0D 0A and U+1A00 the bytes 00 1A in UTF-16LE: a
    // text-mode read would turn the first into 0A and stop at the second.
    std::wstring text = L"subtitle#a {time {start: 0; stop: 2;}; @ {x\x0A0Dy\x1A00z};};";
    // FF FE is the byte order mark of UTF-16LE.
    std::string bytes = "\xFF\xFE";
    // Low byte first: U+0A0D is written as 0D, then 0A. The bytes are put together by hand so that
    // nothing translates them on the way to the file.
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    sltest::CScratchFolder folder;
    Stream s;
    ASSERT_TRUE(s->OpenFile(folder.Write(L"utf16.ssf", bytes), L"t"));
    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    ASSERT_TRUE(s->Track()->GetActiveBlocks(blocks, 1.0f));
    ASSERT_EQ(blocks.size(), 1u);
    // The runs are joined before comparing, so the test does not depend on where the text is split
    // into runs.
    std::wstring runs;
    for (const StyledChar& run : blocks[0]->Runs())
        runs += run.text;
    EXPECT_EQ(runs, L"x\x0A0Dy\x1A00z");
}

TEST(DefinitionTextStream, PositionsWalkTheSegments)
{
    Stream s;
    // Position 0 means "no segment", which is also the answer before anything is loaded.
    EXPECT_EQ(s->PositionAtTime(0, 25.0), 0u);
    // sizeof counts the terminating null, hence the - 1. Each char is widened to one wchar_t,
    // which is correct because the text is plain ASCII.
    CStringCharReader reader{std::wstring(kTwoEntries, kTwoEntries + sizeof(kTwoEntries) - 1)};
    ASSERT_TRUE(s->LoadFromReader(reader, L"stream"));
    EXPECT_EQ(s->Path(), L"");
    // Positions count segments from 1, and the pause is a segment of its own: 1 is [1, 2), 2 is
    // the pause [2, 3) and 3 is [3, 4). A stop time is exclusive, so at exactly 4 s there is no
    // segment left.
    struct Case {
        const char* name;
        int64_t time;
        SubtitlePosition position;
        HRESULT draw;
    } cases[] = {
        // Before the first segment the first is the next one not over.
        {"before the first", 0, 1, S_FALSE},
        {"in the first", kSecond + kSecond / 2, 1, S_OK},
        {"in the pause", 2 * kSecond + kSecond / 2, 2, S_FALSE},
        {"in the last", 3 * kSecond + kSecond / 2, 3, S_OK},
        {"at the end", 4 * kSecond, 0, S_FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s->PositionAtTime(c.time, 25.0), c.position) << c.name;
        // Starts out non-empty, so a draw that paints nothing passes only if it clears the
        // rectangle.
        RECT drawn = {1, 1, 2, 2};
        EXPECT_EQ(Draw(s.object, c.time, drawn), c.draw) << c.name;
        EXPECT_EQ(IsRectEmpty(&drawn), c.draw != S_OK) << c.name;
        if (c.draw == S_OK) {
            EXPECT_GE(drawn.left, 0);
            EXPECT_LE(drawn.bottom, 480);
        }
    }
    // The walk ends at 0 after the last of the three segments, and 0 leads nowhere.
    EXPECT_EQ(s->NextPosition(1), 2u);
    EXPECT_EQ(s->NextPosition(3), 0u);
    EXPECT_EQ(s->NextPosition(0), 0u);
    EXPECT_EQ(s->SegmentStartTime(0, 25.0), 0);
    EXPECT_EQ(s->SegmentStartTime(2, 25.0), 2 * kSecond);
    EXPECT_EQ(s->SegmentStopTime(3, 25.0), 4 * kSecond);
    // Position 4 is past the last segment; like position 0, it gives time 0 and no error.
    EXPECT_EQ(s->SegmentStopTime(4, 25.0), 0);
    EXPECT_TRUE(s->IsTimeVarying(1));
    // Times round-trip through float seconds to the nearest 100 ns.
    EXPECT_EQ(CDefinitionTextStream::TimeOf(CDefinitionTextStream::SecondsOf(7000000)), 7000000);
}

TEST(DefinitionTextStream, SamplesThatDoNotParseLeaveNothingBehind)
{
    Stream s;
    s->AddSampleText(0, kSecond, L"subtitle#early {@ {x};};"); // no content yet: ignored
    // Holds a style and no subtitle: the stream then has content for samples to add to, but no
    // segments yet.
    CStringCharReader header{std::wstring(L"style#s {font {size: 30;};};")};
    ASSERT_TRUE(s->LoadFromReader(header, L"stream"));
    s->AddSampleText(1 * kSecond, 2 * kSecond, L"subtitle#one {@ {one};};");
    // Completes "half" before failing: it must not turn up with the next
    // sample's times.
    s->AddSampleText(2 * kSecond, 3 * kSecond, L"subtitle#half {@ {half};}; subtitle#bad {@ {");
    // Refers to the style from the header, so names from the first load must still resolve in
    // later samples.
    s->AddSampleText(3 * kSecond, 4 * kSecond, L"subtitle#two {style: s; @ {two};};");
    s->AddSampleText(4 * kSecond, 5 * kSecond, nullptr);
    std::vector<std::wstring> names;
    for (const DefinitionTrackSegment& segment : s->Track()->Segments()) {
        for (const DefinitionTrackEntry& entry : segment.entries)
            names.push_back(entry.item->Name());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_EQ(s->PositionAtTime(2 * kSecond + kSecond / 2, 25.0), 2u); // the pause
}

TEST(DefinitionTextStream, DescriptionsAndArguments)
{
    sltest::CScratchFolder folder;
    Stream s;
    ASSERT_TRUE(s->OpenFile(folder.Write(L"name.ssf", Utf8File(kTwoEntries)), L""));
    // Both outputs start with values no call would return, so the checks prove that they were
    // written: a refused index still has to null the text pointer.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    LCID language = 99;
    EXPECT_EQ(s->DescribeStream(1, &text, &language), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    // Either output may be null when the caller does not want it.
    EXPECT_EQ(s->DescribeStream(0, nullptr, &language), S_OK);
    EXPECT_EQ(language, 0u);
    ASSERT_EQ(s->DescribeStream(0, &text, nullptr), S_OK);
    EXPECT_STREQ(text, L"name");
    // The string belongs to the caller and comes from the COM task allocator, so it must be freed
    // with CoTaskMemFree.
    CoTaskMemFree(text);
    ASSERT_EQ(s->DescribeStreamSource(0, &text, &language), S_OK);
    EXPECT_EQ(std::wstring(text), s->Path());
    CoTaskMemFree(text);
    EXPECT_EQ(s->GetClassID(nullptr), E_POINTER);
    CLSID id;
    EXPECT_EQ(s->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_DefinitionTextStream));
    EXPECT_EQ(s->CountStreams(), 1);
    EXPECT_EQ(s->GetActiveStream(), 0);
    EXPECT_FALSE(s->GetFlagOption());
    EXPECT_EQ(s->SetFlagOption(true), S_OK);
    EXPECT_TRUE(s->GetFlagOption());
    ISubtitleStreamInfo* info = nullptr;
    // A successful QueryInterface adds a reference, which has to be released apart from the one
    // Stream holds.
    ASSERT_EQ(s->QueryInterface(IID_ISubtitleStreamInfo, reinterpret_cast<void**>(&info)), S_OK);
    info->Release();

    RECT drawn;
    EXPECT_EQ(Draw(s.object, kSecond + kSecond / 2, drawn, PictureBufferRgb24), E_INVALIDARG);
    EXPECT_EQ(s->DrawFrame(nullptr, kSecond, 25.0, &drawn), E_POINTER);
    sltest::TestPicture narrow(640, 480, kClearPicturePixel);
    // A row of 640 pixels at 4 bytes each needs 2560 bytes, so a pitch of 100 cannot hold it.
    narrow.buffer.pitch = 100;
    EXPECT_EQ(s->DrawFrame(&narrow.buffer, kSecond, 25.0, &drawn), E_INVALIDARG);
}

TEST(DefinitionTextStream, DrawingTakesTheOwnerLock)
{
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    {
        // The stream keeps using the caller's lock, so it has to be released before the lock is
        // deleted; the inner block marks that lifetime.
        auto* s = new CDefinitionTextStream(&lock);
        s->AddRef();
        CStringCharReader reader{std::wstring(kTwoEntries, kTwoEntries + sizeof(kTwoEntries) - 1)};
        ASSERT_TRUE(s->LoadFromReader(reader, L""));
        RECT drawn;
        // The lock is re-entrant: a queue that holds it may draw.
        ASSERT_EQ(s->LockOwner(), S_OK);
        EXPECT_EQ(Draw(s, kSecond + kSecond / 2, drawn), S_OK);
        EXPECT_EQ(s->UnlockOwner(), S_OK);
        EXPECT_EQ(s->ReloadFromFile(), E_FAIL); // stream content has no file
        s->Release();
    }
    DeleteCriticalSection(&lock);
}

} // namespace
