// subtitle_probe: loads one subtitle file through the format table and
// prints what was loaded as JSON on stdout (subtitles/document_dump.h). A
// test and diagnosis aid: it shows what a user's file turned into.
//
//   subtitle_probe FILE [CHARSET]
//
// CHARSET is the GDI charset given to the loader (default 1, the default
// charset). Exit code 0 when the file loaded, 1 when it did not (the JSON
// then shows the empty document), 2 for a usage error, 3 when loading threw.
#include "subtitles/document_dump.h"
#include "subtitles/document_loader.h"
#include "subtitles/subtitle_document.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>

namespace {

int Run(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3) {
        fputs("usage: subtitle_probe FILE [CHARSET]\n", stderr);
        return 2;
    }
    int charset = 1;
    if (argc == 3) {
        wchar_t* end = nullptr;
        const long value = wcstol(argv[2], &end, 10);
        if (!end || *end != L'\0' || value < 0 || value > 255) {
            fputs("subtitle_probe: CHARSET must be a number from 0 to 255\n", stderr);
            return 2;
        }
        charset = static_cast<int>(value);
    }

    sl::CSubtitleDocument document;
    const bool loaded = sl::LoadFile(document, argv[1], charset, std::wstring());
    const std::string json = sl::DumpDocumentJson(document);
    // Binary mode: the JSON is UTF-8 with LF line ends, byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(json.data(), 1, json.size(), stdout);
    fflush(stdout);
    if (!loaded)
        fputs("subtitle_probe: no reader accepted the file\n", stderr);
    return loaded ? 0 : 1;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        fputs("subtitle_probe: cannot read the command line\n", stderr);
        return 2;
    }
    int code = 3;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& error) {
        fprintf(stderr, "subtitle_probe: loading failed: %s\n", error.what());
    } catch (...) {
        fputs("subtitle_probe: loading failed\n", stderr);
    }
    LocalFree(argv);
    return code;
}
