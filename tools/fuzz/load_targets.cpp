// The targets that only read: the loader over memory (every format row in
// turn), the embedded-font route, and the markup parser on its own.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdio>

#include "common/subtitle_text_file.h"
#include "subtitles/document_loader.h"
#include "subtitles/markup/markup_parser.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

// LoadFromMemory writes every input to a temporary file, which under Wine
// costs many times what the parse does. Most inputs therefore go to the
// same format-table parse over a text file on the input's bytes; the first
// input and every kTemporaryFileEvery-th after it take the whole route.
constexpr uint64_t kTemporaryFileEvery = 64;
// The name of the in-memory file: the companion style file looked for
// beside it does not exist.
constexpr wchar_t kInMemoryPath[] = L"Z:\\nonexistent\\sublayer-fuzz-input";

} // namespace

bool LoadFuzzInput(sl::CSubtitleDocument& document, const FuzzInput& input)
{
    static uint64_t inputs = 0; // one target per process, one thread
    if (inputs++ % kTemporaryFileEvery == 0)
        return sl::LoadFromMemory(document, input.data(), input.size(), L"fuzz");
    sl::CSubtitleTextFile file;
    return file.OpenBytes(input.data(), input.size(), kInMemoryPath) &&
           sl::ParseWithFormatReaders(document, file, sl::kDefaultCharset, L"fuzz");
}

void PrepareLoadTarget(const std::vector<FuzzInput>& seeds)
{
    // The XML reader enters COM for each file and leaves it again; the last
    // leave on a thread tears the apartment down and lets MSXML go, which
    // under Wine costs many times the parse. The fuzz thread holds one
    // apartment for the whole run, as a host's thread with COM does, so the
    // reader's own scope only nests. Held until the process ends.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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
    LoadFuzzInput(document, input);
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
