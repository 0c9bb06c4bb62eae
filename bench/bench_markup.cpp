// The timed-text markup: parsing and reading a 5,000-block file whose style
// tags stay open across blocks (the case that used to make every block carry
// all earlier text).
#include "bench/bench_harness.h"

#include "subtitles/markup/markup_parser.h"
#include "subtitles/markup/markup_parser_reader.h"

#include <windows.h>

#include <string>

namespace {

using namespace sl;

// Italics open in blocks 0, 10, 20 and so on and close in blocks 9, 19, 29, so each pair spans ten
// blocks, while the font tag stays open to the end.
std::wstring MakeMarkup(int blocks)
{
    std::wstring markup = L"<window type=\"generic\" duration=\"3:30:00\">\n<font color=\"white\" face=\"Arial\">\n";
    for (int i = 0; i < blocks; ++i) {
        // Block 25 starts at 62500 ms, written as 1:02.500, and ends at 1:04.500. Minutes are not
        // carried into hours, so the last of 5000 blocks starts at 208:17.500.
        int startMs = i * 2500;
        wchar_t line[160];
        swprintf(line, 160, L"<time begin=\"%d:%02d.%03d\" end=\"%d:%02d.%03d\"/><clear/>", startMs / 60000,
                 startMs / 1000 % 60, startMs % 1000, (startMs + 2000) / 60000, (startMs + 2000) / 1000 % 60,
                 (startMs + 2000) % 1000);
        markup += line;
        markup += (i % 10 == 0) ? L"<i>" : L"";
        markup += L"Line number " + std::to_wstring(i) + L" of the <b>dialogue</b>,<br/>and its second row\n";
        markup += (i % 10 == 9) ? L"</i>" : L"";
    }
    return markup + L"</font>\n</window>\n";
}

SL_BENCHMARK(MarkupParse5000Blocks)
{
    constexpr int kBlocks = 5000;
    const std::wstring markup = MakeMarkup(kBlocks);
    size_t entries = 0;
    double ms = slbench::MedianMs(5, [&] {
        CTagMarkupParser parser;
        parser.Parse(markup);
        entries = parser.Result().entries.size();
    });
    slbench::Report("Parse, 5000 blocks", ms, "ms");
    slbench::Report("Parse", ms * 1000 / kBlocks, "us/block");
    slbench::Report("entries", static_cast<double>(entries), "");

    // Through a file: line reading, joining, parsing and AddCue.
    std::wstring path = slbench::ScratchFolder() + L"\\bench_markup.rt";
    // Copying each wide character into one byte is enough because the markup is plain ASCII; other
    // text would need a real conversion.
    std::string bytes(markup.begin(), markup.end());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The handle was opened without sharing, so it must be closed before the reader can open the
    // file.
    CloseHandle(h);
    int cues = 0;
    // The file is opened anew in every run, so each one reads from the start into an empty
    // document, and the opening counts in the time.
    double readMs = slbench::MedianMs(5, [&] {
        CSubtitleTextFile file;
        file.Open(path.c_str());
        CSubtitleDocument document;
        ReadTagMarkupFormat(file, document, 1);
        cues = document.GetCueCount();
    });
    DeleteFileW(path.c_str());
    slbench::Report("ReadTagMarkupFormat, 5000 blocks", readMs, "ms");
    slbench::Report("ReadTagMarkupFormat", readMs * 1000 / kBlocks, "us/cue");
    slbench::Report("cues", cues, "");
}

} // namespace
