// The scratch files through which the path-taking targets hand their inputs
// to the code under test, and the fixture files they read.
#include <windows.h>

#include <map>
#include <string>

#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

struct ScratchWriter {
    HANDLE file = nullptr;
    uint64_t length = 0; // what the file holds now
};

bool CutAt(HANDLE file, uint64_t length)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

} // namespace

void WriteScratchFile(const std::wstring& path, const FuzzInput& bytes)
{
    // Each scratch file stays open for writing for the whole run, shared
    // with the readers (they all open with read and write sharing): an open
    // and a close per input cost three server round trips under Wine, more
    // than many inputs' parse. It is rewritten in place and cut at its new
    // end, because ext4 flushes a file that was truncated to nothing and
    // written again to the disk when it is closed. Setting the end is a
    // server round trip too (SetEndOfFile makes two), and a round trip
    // costs a time slice on a busy machine: the file is cut only when it
    // shrinks, with the one call that sets its end.
    static std::map<std::wstring, ScratchWriter> writers;
    ScratchWriter& writer = writers[path];
    if (!writer.file) {
        writer.file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, 0, nullptr);
        LARGE_INTEGER length = {};
        if (writer.file == INVALID_HANDLE_VALUE || !GetFileSizeEx(writer.file, &length)) {
            writer.file = nullptr;
            ReportFind("setup", "cannot write the scratch file");
        }
        writer.length = static_cast<uint64_t>(length.QuadPart);
    }
    DWORD written = 0;
    const LARGE_INTEGER start = {};
    const bool shrinks = bytes.size() < writer.length;
    const bool complete =
        SetFilePointerEx(writer.file, start, nullptr, FILE_BEGIN) &&
        ::WriteFile(writer.file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && (!shrinks || CutAt(writer.file, bytes.size()));
    if (!complete)
        ReportFind("setup", "cannot write the scratch file");
    writer.length = bytes.size();
}

FuzzInput ReadFixture(const wchar_t* name)
{
    FuzzInput bytes;
    HANDLE file = CreateFileW((std::wstring(SL_FUZZ_FIXTURES_DIR) + L"\\" + name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

} // namespace slfuzz
