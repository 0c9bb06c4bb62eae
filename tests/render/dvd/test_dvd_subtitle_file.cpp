/*
 * Writes small sets of .idx, .sub, .rar and .ifo files into a scratch folder, opens them with
 * CDvdSubtitleFile and checks entries, streams, return codes and drawn pixels. FileSet turns a
 * list of Unit values into pack data and an index whose file positions match, and File owns the
 * object under test together with the critical section it is given. Tests that need damaged input
 * overwrite one of the files after a good set has been written and before Open. The last test
 * places a decoded picture through DvdSubtitleSettings without any files.
 */
#include "render/dvd/dvd_subtitle_file.h"
#include "tests/render/bitmap/bitmap_test_picture.h"
#include "tests/render/dvd/dvd_file_set_writer.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/support/test_seed.h"

namespace sl {
namespace {

using test::CTestPicture;
using test::DvdUnitSpec;

// Time units in a millisecond: the calls of CDvdSubtitleFile take and return 100 ns units, while
// its entries hold milliseconds.
constexpr int64_t kMs = 10000;

// Entry 1 is white, the colour that Box paints under the default colour word.
const char kPaletteLine[] = "palette: 000000, ffffff, ff0000, 00ff00, 0000ff, 808080, 101010, 202020, 303030, "
                            "404040, 505050, 606060, 707070, 808080, 909090, a0a0a0\n";

// The slot appears twice in the output, as the number in the index's id line and in the packs of
// the unit, and both must agree for the unit to be found. The time is copied into the index as it
// stands.
struct Unit {
    int slot;
    std::string time; // h:m:s:ms as in the index
    DvdUnitSpec spec;
};

// A solid box of code 1, opaque under the default contrast word, so that every pixel of the
// rectangle is visible. A stopTicks of -1 leaves out the stop command.
DvdUnitSpec Box(int32_t left, int32_t top, int32_t width, int32_t height, int32_t stopTicks = -1, bool forced = false)
{
    DvdUnitSpec spec;
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    spec.codes.assign(static_cast<size_t>(width) * height, 1);
    spec.stopDelayTicks = stopTicks;
    spec.forced = forced;
    return spec;
}

// A file set in its own directory: base path (without extension).
struct FileSet {
    // The folder has to be declared before base, because members are initialised in the order of
    // declaration and base is built from the folder's path.
    explicit FileSet(const wchar_t* /*name*/) : base(folder.Path() + L"\\movie") {}

    sltest::CScratchFolder folder; // removed with the files when the test ends
    std::wstring base;
    // Tests change a setting by appending a second line with the same key; the later line takes
    // effect over the one here.
    std::string header = "size: 720x480\norg: 0, 0\nscale: 100%, 100%\nalpha: 100%\nsmooth: OFF\n"
                         "fadein/out: 50, 50\nalign: OFF at LEFT TOP\ntime offset: 0\nforced subs: OFF\n";
    // Goes in after the palette and before the first id line, that is, at a point where no
    // language has been chosen yet.
    std::string extraIndex;
    int version = 7;

    std::vector<uint8_t> WriteSub(const std::vector<Unit>& units, std::vector<size_t>& positions) const
    {
        std::vector<uint8_t> sub;
        for (const Unit& unit : units) {
            // The size before the packs are added is the offset of this unit. Positions are
            // appended, so the vector must come in empty for its indices to match those of units.
            positions.push_back(sub.size());
            const std::vector<uint8_t> packs = test::PackUnit(unit.slot, test::WriteDvdUnit(unit.spec), 90000);
            sub.insert(sub.end(), packs.begin(), packs.end());
        }
        return sub;
    }

    std::string Index(const std::vector<Unit>& units, const std::vector<size_t>& positions) const
    {
        std::ostringstream idx;
        idx << "# VobSub index file, v" << version << " (do not modify this line!)\n"
            << "# DVD-subtitle index/pack index file, v" << version << " (do not modify this line!)\n";
        // The marker line must be the first: rewrite below.
        std::string text = idx.str();
        text = "# DVD-subtitle index/pack index file, v" + std::to_string(version) + " (do not modify this line!)\n";
        text += header;
        text += kPaletteLine;
        text += "custom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n";
        text += extraIndex;
        int lastSlot = -1;
        for (size_t i = 0; i < units.size(); ++i) {
            // A new id line is written when the slot differs from the previous unit's, so the
            // order 0, 1, 0 opens slot 0 twice. The start value -1 makes the first unit write one
            // too.
            if (units[i].slot != lastSlot) {
                lastSlot = units[i].slot;
                // Slots beyond the list wrap around; slot 5 is written as nl and slot 9 as ru.
                const char* codes[] = {"en", "de", "fr", "es", "it", "nl", "ja", "zh", "ko", "ru"};
                text += std::string("\nid: ") + codes[lastSlot % 10] + ", index: " + std::to_string(lastSlot) + "\n";
            }
            char line[96];
            // The position is in hexadecimal, padded to nine digits: byte 2048 becomes 000000800.
            std::snprintf(line, sizeof line, "timestamp: %s, filepos: %09zx\n", units[i].time.c_str(), positions[i]);
            text += line;
        }
        return text;
    }

    void Write(const std::vector<Unit>& units)
    {
        std::vector<size_t> positions;
        // WriteSub fills the positions that Index needs, so it has to run first. The bytes stay in
        // sub for tests that cut, damage or archive them afterwards.
        sub = WriteSub(units, positions);
        test::WriteBytes(base + L".sub", sub);
        test::WriteText(base + L".idx", Index(units, positions));
    }

    std::vector<uint8_t> sub;
};

struct File {
    File()
    {
        // The critical section must be ready before its address goes to the constructor, and it is
        // deleted after the Release, as the object holds that address while it lives.
        InitializeCriticalSection(&owner);
        file = new CDvdSubtitleFile(&owner);
        file->AddRef();
    }
    ~File()
    {
        file->Release();
        DeleteCriticalSection(&owner);
    }
    CRITICAL_SECTION owner;
    CDvdSubtitleFile* file;
};

TEST(DvdSubtitleFile, OpensAndTimesEntries)
{
    FileSet set(L"times");
    // Starts at 1000, 3500, 10000, 10500 and 20000 ms. The two units with a delay of 90 ticks ask
    // for 1024 ms; the others have no stop command and depend on what follows them.
    set.Write({{0, "00:00:01:000", Box(100, 400, 50, 20)},
               {0, "00:00:03:500", Box(100, 400, 50, 20)},
               {0, "00:00:10:000", Box(100, 400, 50, 20, 90)},
               {0, "00:00:10:500", Box(100, 400, 50, 20, 90)},
               {0, "00:00:20:000", Box(100, 400, 50, 20)}});
    File f;
    ASSERT_TRUE(f.file->Open(set.base + L".idx"));
    const auto& entries = f.file->Slot(0).entries;
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].stopMs - entries[0].startMs, 2500); // no stop command: up to the next
    EXPECT_EQ(entries[1].stopMs - entries[1].startMs, 6500);
    EXPECT_EQ(entries[2].stopMs - entries[2].startMs, 500);  // the stop command's 1024 ms, cut at the next
    EXPECT_EQ(entries[3].stopMs - entries[3].startMs, 1024); // delay 90 = 1024 ms
    EXPECT_EQ(entries[4].stopMs - entries[4].startMs, 3000); // the last, without a stop command
    EXPECT_EQ(f.file->Slot(0).name, L"English");
    EXPECT_EQ(f.file->CountStreams(), 1);

    // Positions count from 1 and stand for entry index plus one; 0 means that no segment is left,
    // as at 60 s below.
    const SubtitlePosition position = f.file->PositionAtTime(2000 * kMs, 25.0);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(f.file->SegmentStartTime(position, 25.0), 1000 * kMs);
    EXPECT_EQ(f.file->SegmentStopTime(position, 25.0), 3500 * kMs);
    EXPECT_EQ(f.file->NextPosition(position), 2u);
    // Before the first unit: the first one is the next segment.
    EXPECT_EQ(f.file->PositionAtTime(0, 25.0), 1u);
    EXPECT_EQ(f.file->PositionAtTime(60000 * kMs, 25.0), 0u);

    CTestPicture picture(720, 480);
    RECT drawn = {};
    // The time 2000 ms lies within the first entry, 1000 to 3500 ms. The sampled pixel is inside
    // the box, which covers columns 100 to 149 and rows 400 to 419.
    EXPECT_EQ(f.file->DrawFrame(&picture.buffer, 2000 * kMs, 25.0, &drawn), S_OK);
    EXPECT_EQ(picture.At(120, 410), test::OpaquePicturePixel(0xFFFFFF));
    // The four half-step samples soften the edge by half a pixel.
    EXPECT_EQ(picture.At(98, 410), kClearPicturePixel);
    EXPECT_EQ(drawn.left, 99); // the image with its transparent border
    // 400 + 20 rows plus one border row; the bottom edge is exclusive.
    EXPECT_EQ(drawn.bottom, 421);
    CTestPicture gap(720, 480);
    // The fourth entry ends at 11524 ms and the fifth starts at 20000 ms, so 15000 ms falls in a
    // gap. That is no error: S_FALSE comes back and the picture stays untouched.
    EXPECT_EQ(f.file->DrawFrame(&gap.buffer, 15000 * kMs, 25.0, &drawn), S_FALSE);
    EXPECT_EQ(gap.PaintedCount(), 0);
    // The time used here has something to show, so the refusal comes from the pixel format alone.
    gap.buffer.bitsPerPixel = 24;
    EXPECT_EQ(f.file->DrawFrame(&gap.buffer, 2000 * kMs, 25.0, &drawn), E_INVALIDARG);

    // Scaled to a target twice the frame size.
    CTestPicture large(1440, 960);
    // Coordinates double with the target: pixel (240, 820) is (120, 410) of the frame, and the
    // left edge is 2 * 99 = 198.
    EXPECT_EQ(f.file->DrawFrame(&large.buffer, 2000 * kMs, 25.0, &drawn), S_OK);
    EXPECT_EQ(large.At(240, 820), test::OpaquePicturePixel(0xFFFFFF));
    EXPECT_EQ(drawn.left, 198);
}

TEST(DvdSubtitleFile, LanguageSlotsAndStreams)
{
    FileSet set(L"slots");
    // Two filled slots with gaps around them. Streams are numbered without gaps, so stream 0 is
    // slot 5 and stream 1 is slot 9; stream 2 does not exist.
    set.Write({{5, "00:00:01:000", Box(10, 10, 20, 10)}, {9, "00:00:02:000", Box(10, 10, 20, 10)}});
    File f;
    ASSERT_TRUE(f.file->Open(set.base));
    EXPECT_EQ(f.file->CountStreams(), 2);
    // Slot 0 has no units here, and the first filled slot becomes the active one.
    EXPECT_EQ(f.file->GetActiveStream(), 0);
    EXPECT_EQ(f.file->SetActiveStream(1), S_OK);
    EXPECT_EQ(f.file->CurrentSlot(), 9);
    EXPECT_EQ(f.file->GetActiveStream(), 1);
    EXPECT_EQ(f.file->SetActiveStream(2), E_FAIL);
    LPWSTR name = nullptr;
    // A value other than the expected one, so that the check shows the call really writes 0.
    LCID language = 7;
    ASSERT_EQ(f.file->DescribeStream(1, &name, &language), S_OK);
    EXPECT_STREQ(name, L"Russian"); // slot 9's code in the writer's list
    EXPECT_EQ(language, 0u);
    // The name is allocated for the caller, who has to free it with CoTaskMemFree after each
    // successful call.
    CoTaskMemFree(name);
    EXPECT_EQ(f.file->DescribeStream(2, &name, &language), E_FAIL);
    ASSERT_EQ(f.file->DescribeStreamSource(0, &name, &language), S_OK);
    EXPECT_EQ(std::wstring(name), set.base);
    CoTaskMemFree(name);
    // The unit of slot 9 is read from its own substream.
    CTestPicture picture(720, 480);
    // Slot 9 is still active from above, and its unit runs from 2000 to 5000 ms. The rectangle
    // pointer may be null when the drawn area is not wanted.
    EXPECT_EQ(f.file->DrawFrame(&picture.buffer, 2500 * kMs, 25.0, nullptr), S_OK);
    EXPECT_EQ(f.file->ReloadFromFile(), S_OK);
    EXPECT_EQ(f.file->CountStreams(), 2);
}

TEST(DvdSubtitleFile, IndexGrammar)
{
    struct Case {
        const char* name;
        std::string extra; // lines after the palette, before the language
        bool opens;
    };
    // Each set already has valid size, palette and other settings lines, so a bad repetition has
    // to fail although a good line came before it. A key with an empty value is skipped before it
    // is judged, which is why a bare alt passes where alt with a value fails. Slots run from 0 to
    // 31, so index 32 is out of range, while a default language out of range is tolerated and the
    // filled slot 0 is used.
    const Case cases[] = {
        {"unknown key before any language id", "flavour: vanilla\n", false},
        {"alt without a language", "alt: English\n", false},
        {"delay without a language", "delay: 00:00:01:000\n", false},
        {"a comment and empty lines", "# a comment\n\n   \n", true},
        {"a key without value is skipped", "alt:\n", true},
        {"zero frame size", "size: 0x480\n", false},
        {"smoothing word missing", "smooth: MAYBE\n", false},
        {"alignment word unknown", "align: ON at MIDDLE TOP\n", false},
        {"custom colours part missing", "custom colors: ON, tridx: 0000\n", false},
        {"palette of 15 colours", "palette: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, a, b, c, d, e\n", false},
        {"language slot out of range", "id: en, index: 32\n", false},
        {"one-letter language", "id: e, index: 0\n", false},
        {"out-of-range default language", "langidx: 40\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSet set(L"grammar");
        set.extraIndex = c.extra;
        set.Write({{0, "00:00:01:000", Box(10, 10, 20, 10)}});
        File f;
        EXPECT_EQ(f.file->Open(set.base + L".idx"), c.opens);
        // A failed Open leaves no streams behind, not even those of lines read before the bad one.
        EXPECT_EQ(f.file->CountStreams(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(f.file->CurrentSlot(), 0);
        }
    }
    {
        SCOPED_TRACE("a version above 7");
        FileSet set(L"version");
        // The other grammar cases use version 7, the highest accepted, with the same kind of unit,
        // so the version number alone decides here.
        set.version = 8;
        set.Write({{0, "00:00:01:000", Box(10, 10, 20, 10)}});
        File f;
        EXPECT_FALSE(f.file->Open(set.base));
    }
}

TEST(DvdSubtitleFile, DelaysOffsetsAndHexPositions)
{
    FileSet set(L"delays");
    // The header already says 0; this later line replaces it.
    set.header += "time offset: 500\n";
    std::vector<Unit> units = {{0, "00:00:10:000", Box(10, 10, 20, 10)}, {0, "00:00:12:000", Box(10, 10, 20, 10)}};
    std::vector<size_t> positions;
    // Done step by step instead of through Write, because the index text has to be changed between
    // being built and being stored.
    set.sub = set.WriteSub(units, positions);
    test::WriteBytes(set.base + L".sub", set.sub);
    std::string index = set.Index(units, positions);
    // A delay of -5 s before the second timestamp would run it backwards.
    const size_t second = index.rfind("timestamp:");
    index.insert(second, "delay: -00:00:05:000\n");
    test::WriteText(set.base + L".idx", index);
    File f;
    ASSERT_TRUE(f.file->Open(set.base));
    const auto& entries = f.file->Slot(0).entries;
    ASSERT_EQ(entries.size(), 2u);
    // filepos is hexadecimal: the second unit starts at 0x800.
    EXPECT_EQ(entries[1].filePosition, 0x800);
    EXPECT_EQ(entries[0].startMs, 10500); // the time offset applies
    // 12000 - 5000 + 500 would give 7500 ms, before the previous entry at 10500 ms. Starts must
    // not run backwards, so the entry takes over the previous start.
    EXPECT_EQ(entries[1].startMs, 10500); // the first's start, not 7 s
}

TEST(DvdSubtitleFile, ForcedOnlySkipsToTheNextForcedUnit)
{
    FileSet set(L"forced");
    set.header += "forced subs: ON\n";
    // Without stop commands the units last up to the next one: 1000 to 2000, 2000 to 3000 and 3000
    // to 6000 ms, the last with the 3000 ms given to a final unit.
    set.Write({{0, "00:00:01:000", Box(10, 10, 20, 10, -1, false)},
               {0, "00:00:02:000", Box(10, 10, 20, 10, -1, false)},
               {0, "00:00:03:000", Box(10, 10, 20, 10, -1, true)}});
    File f;
    ASSERT_TRUE(f.file->Open(set.base));
    // At 1.5 s an unforced unit: not shown; the next shown one is the third.
    EXPECT_EQ(f.file->PositionAtTime(1500 * kMs, 25.0), 3u);
    // Position 2 is passed over because its unit is not forced.
    EXPECT_EQ(f.file->NextPosition(1), 3u);
    CTestPicture picture(720, 480);
    EXPECT_EQ(f.file->DrawFrame(&picture.buffer, 1500 * kMs, 25.0, nullptr), S_FALSE);
    EXPECT_EQ(picture.PaintedCount(), 0);
    // The same picture can be used again, as the call before painted nothing in it.
    EXPECT_EQ(f.file->DrawFrame(&picture.buffer, 3500 * kMs, 25.0, nullptr), S_OK);
}

TEST(DvdSubtitleFile, PackFiles)
{
    File f;
    FileSet set(L"packs");
    // Ten packs, then a block that is not a pack: 20480 bytes kept.
    std::vector<uint8_t> sub;
    // A pack is 2048 bytes, so ten of them make the 20480 bytes expected below. The appended block
    // has no pack start and is left out of the length.
    for (int i = 0; i < 10; ++i) {
        const std::vector<uint8_t> pack = test::WritePack(0, nullptr, 0, 0);
        sub.insert(sub.end(), pack.begin(), pack.end());
    }
    sub.insert(sub.end(), 2048, 0x47);
    test::WriteBytes(set.base + L".sub", sub);
    ASSERT_TRUE(f.file->LoadPackFile(set.base + L".sub"));
    EXPECT_EQ(f.file->PackDataLength(), 20480);
    // No packs at all: nothing to show, the load fails.
    test::WriteBytes(set.base + L".sub", std::vector<uint8_t>(4096, 0x47));
    EXPECT_FALSE(f.file->LoadPackFile(set.base + L".sub"));
    // An empty file fails like one without packs, even on an object that loaded good data earlier.
    test::WriteBytes(set.base + L".sub", {});
    EXPECT_FALSE(f.file->LoadPackFile(set.base + L".sub"));
}

TEST(DvdSubtitleFile, PackFileInsideAnArchive)
{
    FileSet set(L"archive");
    set.Write({{0, "00:00:01:000", Box(10, 10, 20, 10)}});
    // With the .sub file gone, Open has to look for the pack data in the archive beside the index.
    DeleteFileW((set.base + L".sub").c_str());
    test::WriteBytes(set.base + L".rar",
                     test::ArchiveContainer({{"readme.txt", {1, 2, 3}}, {"Movie.SUB", set.sub}}));
    {
        File f;
        // The library has to be set before Open, which is where the archive is read.
        f.file->SetArchiveLibrary(test::ArchiveStandInPath());
        ASSERT_TRUE(f.file->Open(set.base)) << "stand-in at " << std::string(test::ArchiveStandInPath().begin(),
                                                                              test::ArchiveStandInPath().end());
        EXPECT_EQ(f.file->PackDataLength(), static_cast<int64_t>(set.sub.size()));
        CTestPicture picture(720, 480);
        EXPECT_EQ(f.file->DrawFrame(&picture.buffer, 1500 * kMs, 25.0, nullptr), S_OK);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> archive;
        bool library;
    };
    // The index on disk stays valid in all of these, so each failure comes from the pack data. The
    // last archive is a good one, which leaves the missing library as the single cause.
    const Case cases[] = {
        {"an archive without a pack entry", test::ArchiveContainer({{"readme.txt", {1, 2, 3}}}), true},
        {"an empty pack entry", test::ArchiveContainer({{"movie.sub", {}}}), true},
        {"an archive the library cannot read", {'J', 'U', 'N', 'K'}, true},
        {"no archive library", test::ArchiveContainer({{"movie.sub", set.sub}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(set.base + L".rar", c.archive);
        File f;
        f.file->SetArchiveLibrary(c.library ? test::ArchiveStandInPath() : L"no_such_library.dll");
        EXPECT_FALSE(f.file->Open(set.base));
        // Even though the index could be read, no stream may remain when its pack data is missing.
        EXPECT_EQ(f.file->CountStreams(), 0);
    }
}

TEST(DvdSubtitleFile, DiscInformationPalette)
{
    FileSet set(L"ifo");
    // An index of this version takes its colours from the .ifo file, although FileSet writes a
    // palette line as well.
    set.version = 5;
    set.Write({{0, "00:00:01:000", Box(10, 10, 20, 10)}});
    // Sector 1 holds the table; its first chain at 0x40; the palette at 0x40 + 164.
    std::vector<uint8_t> ifo(2048 * 2 + 0x40 + 164 + 64, 0);
    // Offsets are 32-bit with the high byte first, so setting the fourth byte gives a small
    // number: sector 1, which is byte 2048. The chain offset below counts from the start of that
    // sector.
    ifo[0xCC + 3] = 1;
    ifo[2048 + 12 + 3] = 0x40;
    uint8_t* palette = ifo.data() + 2048 + 0x40 + 164;
    // Each entry is an unused byte, then Y, Cr and Cb. The three are black, white and red: for the
    // last, 1.164 * (81 - 16) + 1.596 * (240 - 128) is about 254 for red, and green comes out near
    // 0. The remaining entries stay zero.
    const uint8_t entries[3][4] = {{0, 0, 128, 128}, {0, 235, 128, 128}, {0, 81, 240, 90}};
    for (int i = 0; i < 3; ++i)
        std::copy(entries[i], entries[i] + 4, palette + 4 * i);
    test::WriteBytes(set.base + L".ifo", ifo);
    File f;
    ASSERT_TRUE(f.file->Open(set.base));
    EXPECT_EQ(f.file->Settings().palette[0], 0x000000u); // Y = 0 gives Y' = 0
    EXPECT_EQ(f.file->Settings().palette[1], 0xFFFFFFu);
    // Limits instead of exact values leave room for rounding in the colour conversion.
    EXPECT_GE(f.file->Settings().palette[2] >> 16, 0xF0u); // red
    EXPECT_LE(f.file->Settings().palette[2] >> 8 & 0xFF, 0x10u);
    // Without the disc information file an old index cannot be opened.
    DeleteFileW((set.base + L".ifo").c_str());
    EXPECT_FALSE(f.file->Open(set.base));
}

TEST(DvdSubtitleFile, HostilePackData)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    FileSet set(L"hostile");
    DvdUnitSpec big = Box(0, 0, 300, 60);
    for (size_t i = 0; i < big.codes.size(); ++i)
        big.codes[i] = static_cast<uint8_t>((i * 7 / 5) % 4); // several packs of run-length data
    // The unit of slot 1 stands between two of slot 0, so the packs of both slots are mixed in the
    // file and the reader has to tell them apart.
    set.Write({{0, "00:00:01:000", big}, {1, "00:00:01:500", Box(10, 10, 20, 10)}, {0, "00:00:02:000", big}});
    const std::vector<uint8_t> good = set.sub;
    CTestPicture picture(720, 480);
    // Goes through every stream in steps of 250 ms, from before the first unit to after the last
    // one's end. The results are ignored; the calls have to come back without a crash.
    auto drawAll = [&](CDvdSubtitleFile& file) {
        for (int stream = 0; stream < file.CountStreams(); ++stream) {
            file.SetActiveStream(stream);
            for (int64_t ms = 0; ms < 6000; ms += 250)
                file.DrawFrame(&picture.buffer, ms * kMs, 25.0, nullptr);
        }
    };
    // Cut at every place around the pack boundaries, and a short last pack.
    for (size_t length : {size_t(1), size_t(13), size_t(30), size_t(2047), size_t(2049), size_t(4096), good.size() - 1,
                          good.size() - 2047}) {
        test::WriteBytes(set.base + L".sub", {good.begin(), good.begin() + static_cast<ptrdiff_t>(length)});
        File f;
        // Open may refuse damaged data or accept it, and both are fine; what it accepts must also
        // be drawable.
        if (f.file->Open(set.base))
            drawAll(*f.file);
    }
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bad = good;
        // The bound is drawn anew on each pass, so between 1 and 20 bytes are written per round.
        for (int i = 0; i < 1 + static_cast<int>(random() % 20); ++i)
            bad[random() % bad.size()] = static_cast<uint8_t>(random());
        test::WriteBytes(set.base + L".sub", bad);
        File f;
        if (f.file->Open(set.base))
            drawAll(*f.file);
    }
}

TEST(DvdSubtitleSettings, Placement)
{
    struct Case {
        const char* name;
        bool aligned;
        int32_t horizontal, vertical;
        RECT expected;
    };
    // Area 200 x 40 at (20, 30); scale 50 %; position (360, 470).
    const Case cases[] = {
        {"centre, bottom", true, DvdAlignCentre, DvdAlignEnd, {310, 450, 410, 470}},
        {"left, top", true, DvdAlignStart, DvdAlignStart, {360, 470, 460, 490}},
        {"right, centre", true, DvdAlignEnd, DvdAlignCentre, {260, 460, 360, 480}},
        {"own coordinates", false, DvdAlignCentre, DvdAlignEnd, {370, 485, 470, 505}},
    };
    DvdUnitSpec spec = Box(21, 31, 198, 38); // cropped with its border: 200 x 40 at (20, 30)
    const std::vector<uint8_t> unit = test::WriteDvdUnit(spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvdSubtitleSettings settings;
        settings.SetDefaults();
        settings.palette[1] = 0xFFFFFF;
        // The placement uses the display area of the settings' own decoder, so a unit must be
        // decoded before GetPlacementRect is called.
        ASSERT_TRUE(settings.decoder.Decode(unit.data(), static_cast<int32_t>(unit.size()), unit[2] << 8 | unit[3],
                                            false, 0, settings.palette, settings.customColors));
        settings.scaleX = settings.scaleY = 50;
        settings.alignmentOn = c.aligned;
        settings.horizontalAlignment = c.horizontal;
        settings.verticalAlignment = c.vertical;
        settings.positionX = 360;
        settings.positionY = 470;
        const RECT placed = settings.GetPlacementRect();
        EXPECT_TRUE(EqualRect(&placed, &c.expected))
            << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    }
    DvdSubtitleSettings settings;
    settings.SetDefaults();
    settings.originX = 15;
    // The two numbers are percentages of the frame: 50 % of 720 is 360 and 90 % of 480 is 432.
    settings.SetForcedPlacement(true, 50, 90);
    EXPECT_EQ(settings.positionX, 360);
    EXPECT_EQ(settings.positionY, 432);
    EXPECT_EQ(settings.horizontalAlignment, DvdAlignCentre);
    // Switching it off returns to the origin set before, so the forced position is not kept, and
    // alignment goes off as well.
    settings.SetForcedPlacement(false, 0, 0);
    EXPECT_EQ(settings.positionX, 15);
    EXPECT_EQ(settings.alignmentOn, 0);
    const uint32_t colors[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    // 0x15 has bits 0, 2 and 4 set. Four colours need four bits, so bit 4 is dropped and 0x5
    // remains: colours 0 and 2 get alpha 0, the others 0xFF.
    settings.ApplyCustomColors(colors, 0x15);
    EXPECT_EQ(settings.customColors[0], 0x00112233u); // mask bit set: transparent
    EXPECT_EQ(settings.customColors[1], 0xFF445566u);
    EXPECT_EQ(settings.transparencyMask, 0x5u);
}

} // namespace
} // namespace sl
