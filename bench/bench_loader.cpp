// Loading through the format table: the worst case, a 5 MB file of the
// format in the last row (every earlier reader reads it until it rejects),
// against the same file through its own reader alone; and a 50,000-cue
// SubRip file, which the first row takes. Reports the cost per cue.
#include "bench/bench_harness.h"

#include "common/subtitle_text_file.h"
#include "subtitles/document_loader.h"
#include "subtitles/format_table.h"
#include "subtitles/subtitle_document.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using namespace sl;

// Binary mode keeps the CR LF pairs and the byte order mark exactly as built. The result is true
// only when every byte was accepted and the close succeeded too, since buffered data may not be
// written out until fclose.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write;
    // with the operands swapped, a failed write would leave it open.
    return fclose(out) == 0 && written;
}

// RealText-like markup of about targetBytes, a block every 2.5 s.
std::string MakeMarkup(size_t targetBytes, int& blocks)
{
    std::string text = "<window type=\"generic\" duration=\"99:00:00\" width=\"320\" height=\"80\">\n"
                       "<font color=\"white\" face=\"Arial\">\n";
    blocks = 0;
    // The size is tested before a block is added, so the text passes targetBytes by up to one
    // block plus the closing tags.
    while (text.size() < targetBytes) {
        // Block 1 starts at 2500 ms and ends at 4500 ms, written as 0:00:02.50 and 0:00:04.50. The
        // last field is hundredths of a second, hence the division by 10.
        const int start = blocks * 2500;
        const int end = start + 2000;
        char line[200];
        snprintf(line, sizeof line,
                 "<time begin=\"%d:%02d:%02d.%02d\" end=\"%d:%02d:%02d.%02d\"/><clear/>", start / 3600000,
                 start / 60000 % 60, start / 1000 % 60, start / 10 % 100, end / 3600000, end / 60000 % 60,
                 end / 1000 % 60, end / 10 % 100);
        text += line;
        text += "Line number " + std::to_string(blocks) + " of the <b>dialogue</b>,<br/>and its second row\n";
        ++blocks;
    }
    return text + "</font>\n</window>\n";
}

std::string SrtClock(int ms)
{
    // The milliseconds are split by division and remainder: 2100 gives 00:00:02,100. The hours are
    // not wrapped, so a long file simply counts on past 24.
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string MakeSubRip(int cues)
{
    // The text opens with the UTF-8 byte order mark. Cues start 2.1 s apart and last 1.8 s, so
    // they never overlap, and one in seven carries italic tags.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < cues; ++i) {
        const int start = i * 2100;
        text += std::to_string(i + 1) + "\r\n" + SrtClock(start) + " --> " + SrtClock(start + 1800) + "\r\n";
        text += i % 7 == 0 ? "<i>We should have left</i> before the tide,\r\n" : "We should have left before the tide,\r\n";
        text += "line " + std::to_string(i) + " and the second row of it.\r\n\r\n";
    }
    return text;
}

// Both timings read the same file from disk, so it is removed only after the second one. If it
// cannot be written, the benchmark ends without reporting.
SL_BENCHMARK(LoaderLastRowFormat5MB)
{
    int blocks = 0;
    const std::string markup = MakeMarkup(5u << 20, blocks);
    const std::wstring path = slbench::ScratchFolder() + L"\\bench_loader_last_row.rt";
    if (!WriteBytes(path, markup))
        return;

    int cues = 0;
    int32_t formatId = 0;
    // A new document is made in each run, so building and destroying it is part of the time. The
    // cue count and format id kept for the report are those of the last run.
    const double tableMs = slbench::MedianMs(3, [&] {
        CSubtitleDocument document;
        LoadFile(document, path, DEFAULT_CHARSET, L"");
        cues = document.GetCueCount();
        formatId = document.formatId;
    });
    const SubtitleFormatDescriptor& lastRow = g_subtitleFormatTable[kSubtitleFormatCount - 1];
    // The reader is called directly here, so the bench itself calls RebuildSegments after a
    // successful read and counts it in the time.
    const double ownReaderMs = slbench::MedianMs(3, [&] {
        CSubtitleDocument document;
        CSubtitleTextFile file;
        if (file.Open(path.c_str()) && lastRow.reader(file, document, DEFAULT_CHARSET))
            document.RebuildSegments();
    });
    _wremove(path.c_str());

    slbench::Report("file size", markup.size() / 1048576.0, "MiB");
    slbench::Report("cues loaded", cues, "");
    slbench::Report("format id (last row is " + std::to_string(lastRow.formatId) + ")", formatId, "");
    slbench::Report("LoadFile through all rows", tableMs, "ms");
    // Milliseconds times 1000 over cues gives microseconds per cue; the test for zero avoids a
    // division by zero when nothing was loaded.
    slbench::Report("LoadFile per cue", cues ? tableMs * 1000.0 / cues : 0.0, "us");
    slbench::Report("its own reader alone", ownReaderMs, "ms");
    // This is a difference of two separately measured medians, so it also holds whatever else
    // LoadFile does around the readers, and noise can shift it.
    slbench::Report("rows before it (the rejections)", tableMs - ownReaderMs, "ms");
}

SL_BENCHMARK(LoaderSubRip50kCues)
{
    constexpr int kCues = 50000;
    const std::string srt = MakeSubRip(kCues);
    const std::wstring path = slbench::ScratchFolder() + L"\\bench_loader_50k.srt";
    if (!WriteBytes(path, srt))
        return;

    int cues = 0;
    const double ms = slbench::MedianMs(5, [&] {
        CSubtitleDocument document;
        LoadFile(document, path, DEFAULT_CHARSET, L"");
        cues = document.GetCueCount();
    });
    // The same bytes are loaded without touching the disk, to set against the LoadFile figure.
    const double memoryMs = slbench::MedianMs(5, [&] {
        CSubtitleDocument document;
        LoadFromMemory(document, srt.data(), srt.size(), L"memory");
    });
    _wremove(path.c_str());

    slbench::Report("file size", srt.size() / 1048576.0, "MiB");
    slbench::Report("cues loaded", cues, "");
    slbench::Report("LoadFile of 50,000 cues", ms, "ms");
    slbench::Report("LoadFile per cue", ms * 1000.0 / kCues, "us");
    slbench::Report("LoadFromMemory of 50,000 cues", memoryMs, "ms");
}

} // namespace
