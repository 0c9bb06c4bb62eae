// The targets that only read: the loader over memory (every format row in
// turn), the embedded-font route, and the markup parser on its own.
#include <windows.h>

#include <cstdio>

#include "subtitles/document_loader.h"
#include "subtitles/markup/markup_parser.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

void PrepareLoadTarget(const std::vector<FuzzInput>& seeds)
{
    // The path route once per run: the first seed as a real file.
    if (seeds.empty())
        return;
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"slf", 0, path) == 0)
        return;
    if (FILE* file = _wfopen(path, L"wb")) {
        fwrite(seeds.front().data(), 1, seeds.front().size(), file);
        fclose(file);
        sl::CSubtitleDocument document;
        sl::LoadFile(document, path, sl::kDefaultCharset, L"");
    }
    DeleteFileW(path);
}

void RunLoadFromMemory(const FuzzInput& input)
{
    sl::CSubtitleDocument document;
    sl::LoadFromMemory(document, input.data(), input.size(), L"fuzz");
}

void RunEmbeddedFontScript(const FuzzInput& input)
{
    RunLoadFromMemory(input);
    // Every font that a mutation leaves acceptable would otherwise stay
    // installed for the rest of the run.
    sl::RemoveEmbeddedFonts();
}

void RunTagMarkupParser(const FuzzInput& input)
{
    // Bytes as Latin-1 characters: every byte value reaches the parser.
    std::wstring text(input.begin(), input.end());
    for (size_t i = 0; i < input.size(); ++i)
        text[i] = static_cast<unsigned char>(input[i]);
    sl::CTagMarkupParser parser;
    parser.Parse(text);
}

} // namespace slfuzz
