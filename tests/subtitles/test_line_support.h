// Running a line-based reader over bytes or a fixture, for the line-reader
// tests.
#pragma once

#include "common/subtitle_text_file.h"
#include "subtitles/line_formats/line_readers.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <vector>

namespace sltest {

using LineReaderFn = bool (*)(sl::CSubtitleTextFile&, sl::CSubtitleDocument&, int);

struct NamedReader {
    const char* name;
    LineReaderFn read;
};

// The table is built on the first call and shared by all callers. The braced reader stands before
// the microdvd one, which also accepts braced clock times but reads them as frames.
inline const std::vector<NamedReader>& AllLineReaders()
{
    static const std::vector<NamedReader> readers = {
        {"subrip", sl::ReadNumberedBlockFormat}, {"braced", sl::ReadBracedTimeFormat},
        {"subviewer", sl::ReadBracketHeaderFormat}, {"microdvd", sl::ReadFrameNumberFormat},
        {"sami", sl::ReadSyncTagFormat},         {"tmplayer", sl::ReadColonTimeFormat},
        {"mpl2", sl::ReadBracketTimeFormat},
    };
    return readers;
}

// Holds just the fields that the tables compare, so a row can be written as {start, end, text}.
struct CueTimes {
    int32_t start;
    int32_t end;
    std::wstring text;
};

// cues and records are filled together: the same index means the same cue in both.
struct ReadResult {
    bool accepted = false;
    std::vector<CueTimes> cues; // raw document times (ms, or frames)
    std::vector<sl::CueRecord> records;
};

// Copies every cue, so the result stays valid after the document is gone, as ReadFile's local one
// is on return.
inline ReadResult CollectCues(bool accepted, const sl::CSubtitleDocument& document)
{
    ReadResult result;
    result.accepted = accepted;
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const sl::CueRecord& cue = document.GetCue(i);
        result.cues.push_back({cue.start, cue.end, cue.text});
        result.records.push_back(cue);
    }
    return result;
}

// Every cue a reader leaves obeys the document's rules.
inline void ExpectSaneCues(const sl::CSubtitleDocument& document, const std::string& where)
{
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const sl::CueRecord& cue = document.GetCue(i);
        EXPECT_GE(cue.start, 0) << where << " cue " << i;
        // Equal times must pass, because a cue clamped at both ends has them.
        EXPECT_LE(cue.start, cue.end) << where << " cue " << i;
        EXPECT_FALSE(cue.text.empty()) << where << " cue " << i;
    }
}

// The cue checks run even when the reader returns false, since it may leave cues behind. With
// documentOut the caller keeps the document and can look at its styles or frame rate.
inline ReadResult ReadFile(LineReaderFn reader, const std::wstring& path, int charset = 1,
                           sl::CSubtitleDocument* documentOut = nullptr)
{
    sl::CSubtitleTextFile file;
    if (!file.Open(path.c_str())) {
        // ASSERT macros need a void function, so the failure is recorded by hand and an empty
        // result returned.
        ADD_FAILURE() << "cannot open the test file";
        return {};
    }
    sl::CSubtitleDocument local;
    sl::CSubtitleDocument& document = documentOut ? *documentOut : local;
    bool accepted = reader(file, document, charset);
    // Closed here so that ReadBytes can delete the file afterwards.
    file.Close();
    ExpectSaneCues(document, "reader output");
    return CollectCues(accepted, document);
}

// Writes bytes to a fresh scratch file and reads it.
inline ReadResult ReadBytes(LineReaderFn reader, const std::string& bytes, int charset = 1,
                            sl::CSubtitleDocument* documentOut = nullptr)
{
    static CScratchFolder folder;
    // Gives each call its own file name, since all calls share one folder.
    static std::atomic<unsigned> counter{0};
    std::wstring path = folder.Write(L"cue" + std::to_wstring(counter++) + L".txt", bytes);
    ReadResult result = ReadFile(reader, path, charset, documentOut);
    DeleteFileW(path.c_str());
    return result;
}

// Wide text of ASCII (or byte) text, one character per byte.
inline std::wstring Widen(std::string_view bytes)
{
    std::wstring out;
    // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (char b : bytes)
        out += static_cast<wchar_t>(static_cast<unsigned char>(b));
    return out;
}

} // namespace sltest
