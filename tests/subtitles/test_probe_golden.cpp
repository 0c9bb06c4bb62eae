// Golden dumps: what chosen fixtures load into, compared field by field as
// JSON with files committed beside them (made by the probe command, see
// tests/fixtures/format_matrix/README.md), and the probe command itself run
// as a process.
#include "subtitles/document_dump.h"
#include "subtitles/document_loader.h"
#include "subtitles/subtitle_document.h"

#include "tests/support/test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sl;

// Checks the JSON dump first inside the test process, through LoadFile and DumpDocumentJson, and
// then at the far end of a pipe from the probe executable. Both routes compare the SubRip fixture
// with the same golden file, so a failure in the second alone points to the command or its output
// handling. RunProbe does the process work and returns the exit code with the captured bytes.
const wchar_t* const kGoldenFixtures[] = {
    L"subrip.srt", L"microdvd.sub", L"sami.smi", L"script.ass", L"usf.usf", L"markup.rt",
};

std::wstring MatrixFixture(const std::wstring& name)
{
    return sltest::FixturePath(L"format_matrix/" + name);
}

// Cuts each wide character down to a char, which is right only for ASCII. The fixture names it is
// given are ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(ProbeGolden, DumpsEqualTheCommittedFiles)
{
    for (const wchar_t* fixture : kGoldenFixtures) {
        SCOPED_TRACE(Narrow(fixture));
        // The suffix is added to the full name, so subrip.srt is compared with subrip.srt.json.
        const std::string golden = sltest::ReadFileBytes(MatrixFixture(std::wstring(fixture) + L".json"));
        ASSERT_FALSE(golden.empty());
        CSubtitleDocument document;
        ASSERT_TRUE(LoadFile(document, MatrixFixture(fixture), DEFAULT_CHARSET, L""));
        EXPECT_EQ(DumpDocumentJson(document), golden);
    }
}

TEST(ProbeGolden, EmptyDocumentDump)
{
    CSubtitleDocument document;
    EXPECT_EQ(DumpDocumentJson(document),
              "{\n  \"formatId\": 0, \"format\": \"none\", \"timeUnit\": \"ms\", \"encoding\": 0, "
              "\"name\": \"\", \"playResX\": 0, \"playResY\": 0,\n  \"styles\": [],\n  \"cues\": []\n}\n");
}

TEST(ProbeGolden, TextIsEscapedAsJsonUtf8)
{
    struct Case {
        std::wstring text;
        std::string json;
    };
    // The pair D83D DE00 is U+1F600, four bytes in UTF-8, and a half without its partner becomes
    // U+FFFD, the bytes EF BF BD. The literal with lone halves is split because b is a hex digit
    // and would be taken into the escape before it. The null character needs the count
    // constructor, since a plain literal would end there.
    const Case cases[] = {
        {L"plain", "plain"},
        {L"say \"hi\" \\N", "say \\\"hi\\\" \\\\N"},
        {L"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::wstring(L"\x01\x1F", 2), "\\u0001\\u001F"},
        {std::wstring(1, L'\0'), "\\u0000"},
        {L"caf\x00E9 \x20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},           // a pair: one character
        {L"a\xD800" L"b\xDC00", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}, // lone halves
        {L"\xDBFF", "\xEF\xBF\xBD"},                      // a high half at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeJsonText(c.text), c.json) << c.json;
}

// Runs the probe command and collects its standard output and exit code.
struct ProbeRun {
    // Differs from the 0, 1 and 2 that the tests expect, so a pipe or process that could not be
    // created is not taken for a result.
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

std::wstring ProbePath()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + L"..\\tools\\subtitle_probe.exe";
}

ProbeRun RunProbe(const std::wstring& arguments)
{
    ProbeRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    // Both ends were created inheritable. The child needs only the write end, so the read end is
    // taken out of inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine = L"\"" + ProbePath() + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    // With no application name, Windows takes the program from the command line, hence the quotes
    // around its path. CreateProcessW may write into that buffer, so it must be a modifiable
    // string.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Must come before the read loop: while this process holds a write handle, the pipe never
    // reports its end and ReadFile would block.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        // Output is drained before the wait. A child that fills the pipe would otherwise block on
        // writing while this process waits for it to exit.
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
            run.output.append(buffer, n);
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

TEST(ProbeCommand, PrintsTheGoldenDumpAndReportsFailure)
{
    ASSERT_NE(GetFileAttributesW(ProbePath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "build the subtitle_probe target";

    // RunProbe appends its arguments as they are, so the caller quotes a path that may contain
    // blanks.
    const ProbeRun loaded = RunProbe(L"\"" + MatrixFixture(L"subrip.srt") + L"\"");
    EXPECT_EQ(loaded.exitCode, 0u);
    EXPECT_EQ(loaded.output, sltest::ReadFileBytes(MatrixFixture(L"subrip.srt.json")));

    // A charset argument reaches the default style.
    const ProbeRun charset = RunProbe(L"\"" + MatrixFixture(L"braced.txt") + L"\" 238");
    EXPECT_EQ(charset.exitCode, 0u);
    EXPECT_NE(charset.output.find("\"charset\": 238"), std::string::npos);

    sltest::CScratchFolder folder;
    const ProbeRun rejected = RunProbe(L"\"" + folder.Write(L"prose.txt", "Just prose.\n") + L"\"");
    EXPECT_EQ(rejected.exitCode, 1u);
    // A file that no reader accepts still produces a dump, with an empty cue list, besides exit
    // code 1.
    EXPECT_NE(rejected.output.find("\"cues\": []"), std::string::npos);

    // Exit code 2 stands for bad arguments, here none at all and then a charset that is not a
    // number.
    EXPECT_EQ(RunProbe(L"").exitCode, 2u);
    EXPECT_EQ(RunProbe(L"a.srt notanumber").exitCode, 2u);
}

} // namespace
