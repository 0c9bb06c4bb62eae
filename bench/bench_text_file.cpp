// Reading a 10 MB subtitle file line by line through CSubtitleTextFile (open,
// encoding detection and every line), next to the physical floor: one fread
// of the whole file plus one conversion of it to UTF-16 in a single call.
#include "bench/bench_harness.h"

#include "common/subtitle_text_file.h"
#include "platform/simd_flags.h"
#include "platform/wide_string.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sl;

constexpr size_t kFileBytes = 10u << 20;
constexpr int kRepeats = 11;

// SubRip-shaped text with accented letters, kFileBytes characters: 10 MB
// as ANSI, a little more as UTF-8, twice that as UTF-16.
std::wstring SampleText()
{
    std::wstring text;
    for (int cue = 1; text.size() < kFileBytes; ++cue) {
        text += std::to_wstring(cue);
        text += L"\r\n00:01:02,345 --> 00:01:04,567\r\n";
        text += L"Quelle journ\u00E9e, \u00E7a va tr\u00E8s bien \u00E0 c\u00F4t\u00E9 du caf\u00E9.\r\n";
        text += L"Second line of cue " + std::to_wstring(cue) + L", in plain ASCII.\r\n\r\n";
    }
    return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// Every line, through the class every format reader uses.
size_t ReadLines(const std::wstring& path, TextEncoding expected)
{
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()) || file.GetEncoding() != expected) {
        fprintf(stderr, "cannot open %ls as encoding %d\n", path.c_str(), expected);
        return 0;
    }
    std::wstring line;
    size_t characters = 0;
    while (file.ReadLine(line))
        characters += line.size() + 1;
    return characters;
}

// One fread of the whole file, then one MultiByteToWideChar (or, for
// UTF-16, one copy into the wide string). The buffers are made before the
// timing starts, so the floor holds nothing but the reading and converting.
size_t ReadFloor(const std::wstring& path, unsigned codePage, bool utf16, std::string& bytes,
                 std::wstring& text)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return 0;
    size_t got = fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    if (utf16) {
        memcpy(text.data(), bytes.data(), got / 2 * 2);
        return got / 2;
    }
    return static_cast<size_t>(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(got),
                                                   text.data(), static_cast<int>(text.size())));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

SL_BENCHMARK(TextFileReadLines)
{
    std::wstring folder = slbench::ScratchFolder();
    std::wstring text = SampleText();
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    struct Case {
        const char* label;
        std::wstring name;
        std::string bytes;
        TextEncoding encoding;
        unsigned codePage;
        bool utf16;
    };
    Case cases[] = {
        {"ANSI", L"\\bench_ansi.srt", WideToCodePage(text, 1252), TextEncodingAnsi, CP_ACP, false},
        {"UTF-8 (no mark)", L"\\bench_utf8.srt", WideToUtf8(text), TextEncodingUtf8, CP_UTF8, false},
        {"UTF-8 (mark)", L"\\bench_utf8_mark.srt", "\xEF\xBB\xBF" + WideToUtf8(text),
         TextEncodingUtf8, CP_UTF8, false},
        {"UTF-16", L"\\bench_utf16.srt", utf16, TextEncodingUtf16Le, 0, true},
    };
    // The plain loops, and the SSE2 twins that the component takes once its
    // start-up detection has set g_simdFlags.
    std::vector<uint8_t> simdSettings = {0};
    if (IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE))
        simdSettings.push_back(kSimdSse2);
    const uint8_t savedFlags = g_simdFlags;
    for (Case& c : cases) {
        std::wstring path = folder + c.name;
        if (!WriteBytes(path, c.bytes)) {
            fprintf(stderr, "cannot write %ls\n", path.c_str());
            continue;
        }
        slbench::Report(std::string(c.label) + " file size",
                        static_cast<double>(c.bytes.size()) / (1 << 20), "MB");
        std::string floorBytes(c.bytes.size() + 16, '\0');
        std::wstring floorText(c.bytes.size() + 16, L'\0');
        for (uint8_t simd : simdSettings) {
            g_simdFlags = simd;
            std::string label = std::string(c.label) + (simd ? " SSE2" : " plain");
            size_t lineCharacters = 0;
            size_t floorCharacters = 0;
            double open = slbench::MedianMs(kRepeats, [&] {
                CSubtitleTextFile file;
                file.Open(path.c_str());
            });
            // The two are timed in turns, so that a busy machine slows both
            // alike.
            std::vector<double> lineTimes;
            std::vector<double> floorTimes;
            std::vector<double> ratios;
            for (int i = 0; i <= kRepeats; ++i) {
                double start = slbench::NowMs();
                lineCharacters = ReadLines(path, c.encoding);
                double middle = slbench::NowMs();
                floorCharacters = ReadFloor(path, c.codePage, c.utf16, floorBytes, floorText);
                double end = slbench::NowMs();
                if (i > 0) { // the first turn only warms the caches
                    lineTimes.push_back(middle - start);
                    floorTimes.push_back(end - middle);
                    ratios.push_back((middle - start) / (end - middle));
                }
            }
            double lines = Median(lineTimes);
            double floor = Median(floorTimes);
            slbench::Report(label + " Open alone (detection)", open, "ms");
            slbench::Report(label + " Open + ReadLine loop", lines, "ms");
            slbench::Report(label + " fread + one conversion", floor, "ms");
            // The median of the ratios of neighbouring turns.
            slbench::Report(label + " ratio", Median(ratios), "x (target <= 3)");
            if (lineCharacters == 0 || floorCharacters == 0)
                fprintf(stderr, "%s: nothing read\n", label.c_str());
        }
        DeleteFileW(path.c_str());
    }
    g_simdFlags = savedFlags;
}
