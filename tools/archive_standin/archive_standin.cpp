// A stand-in for the archive library, built for the tests of the DVD pack
// file reader: the library's public __stdcall interface (the seven entry
// points the reader looks up, the open and header records) over a trivial
// container of named entries instead of a real archive format:
//
//   "SLAR", then per entry: name length (16 bits, little-endian), the name
//   (narrow), data length (32 bits, little-endian), the data.
//
// Data is handed to the callback in pieces of kPieceBytes, as the real
// library does with its buffer.
#include "render/dvd/dvd_archive_reader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sl::archive_api;

namespace {

constexpr int kEndOfArchive = 10; // ERAR_END_ARCHIVE
constexpr int kBadData = 12;      // ERAR_BAD_DATA
constexpr int kUnknownError = 21; // ERAR_UNKNOWN
constexpr size_t kPieceBytes = 1000;

struct Entry {
    std::string name;
    std::vector<unsigned char> data;
};

struct Archive {
    std::vector<Entry> entries;
    size_t next = 0; // entry whose header is read next
    Callback callback = nullptr;
    LPARAM userData = 0;
};

bool ReadContainer(const char* path, std::vector<Entry>& entries)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "SLAR", 4) != 0)
        return false;
    size_t at = 4;
    while (at + 2 <= bytes.size()) {
        const size_t nameLength = bytes[at] | bytes[at + 1] << 8;
        at += 2;
        if (at + nameLength + 4 > bytes.size())
            return false;
        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(bytes.data() + at), nameLength);
        at += nameLength;
        const size_t size = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | size_t(bytes[at + 3]) << 24;
        at += 4;
        if (at + size > bytes.size())
            return false;
        entry.data.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size));
        at += size;
        entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace

extern "C" {

__declspec(dllexport) HANDLE PASCAL RAROpenArchiveEx(OpenRecord* record)
{
    try {
        if (!record || !record->archiveName || record->openMode != kOpenModeExtract)
            return nullptr;
        auto* archive = new Archive;
        if (!ReadContainer(record->archiveName, archive->entries)) {
            delete archive;
            record->openResult = kBadData;
            return nullptr;
        }
        record->openResult = 0;
        return archive;
    } catch (...) {
        return nullptr;
    }
}

__declspec(dllexport) int PASCAL RARCloseArchive(HANDLE handle)
{
    delete static_cast<Archive*>(handle);
    return 0;
}

__declspec(dllexport) int PASCAL RARReadHeaderEx(HANDLE handle, HeaderRecord* header)
{
    auto* archive = static_cast<Archive*>(handle);
    if (!archive || !header)
        return kUnknownError;
    if (archive->next >= archive->entries.size())
        return kEndOfArchive;
    const Entry& entry = archive->entries[archive->next];
    std::memset(header, 0, sizeof *header);
    const size_t n = entry.name.size() < 1023 ? entry.name.size() : 1023;
    for (size_t i = 0; i < n; ++i) {
        header->fileName[i] = entry.name[i];
        header->fileNameW[i] = static_cast<unsigned char>(entry.name[i]);
    }
    header->unpackedSize = static_cast<unsigned>(entry.data.size());
    header->packSize = header->unpackedSize;
    return 0;
}

__declspec(dllexport) int PASCAL RARProcessFileW(HANDLE handle, int operation, wchar_t*, wchar_t*)
{
    auto* archive = static_cast<Archive*>(handle);
    if (!archive || archive->next >= archive->entries.size())
        return kUnknownError;
    const Entry& entry = archive->entries[archive->next++];
    if (operation == kOperationSkip)
        return 0;
    for (size_t at = 0; at < entry.data.size(); at += kPieceBytes) {
        const size_t n = entry.data.size() - at < kPieceBytes ? entry.data.size() - at : kPieceBytes;
        if (!archive->callback ||
            archive->callback(kMessageProcessData, archive->userData, reinterpret_cast<LPARAM>(entry.data.data() + at),
                              static_cast<LPARAM>(n)) == -1)
            return kUnknownError;
    }
    return 0;
}

__declspec(dllexport) void PASCAL RARSetCallback(HANDLE handle, Callback callback, LPARAM userData)
{
    if (auto* archive = static_cast<Archive*>(handle)) {
        archive->callback = callback;
        archive->userData = userData;
    }
}

__declspec(dllexport) void PASCAL RARSetProcessDataProc(HANDLE, int(PASCAL*)(unsigned char*, int)) {}

__declspec(dllexport) void PASCAL RARSetChangeVolProc(HANDLE, int(PASCAL*)(char*, int)) {}

} // extern "C"
