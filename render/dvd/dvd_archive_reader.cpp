/*
 * Loads the unrar library at run time and pulls one archive entry into memory without writing a
 * file. The extraction loop walks the headers in order, skips entries whose names do not end with
 * the suffix, and runs the library's test operation on the first match, so its data arrives in
 * blocks at the callback. Loop and callback share an ExtractionTarget, whose limit must be set
 * before the entry is processed. The caller's buffer changes only on full success.
 */
#include "render/dvd/dvd_archive_reader.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

namespace sl {

namespace {

using namespace archive_api;

// One extraction's destination, handed to the callback as its user data, so
// that extractions on different threads never share a buffer.
struct ExtractionTarget {
    std::vector<uint8_t>* bytes;
    size_t limit;
};

int CALLBACK ReceiveExtractedData(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    // Called from inside the library: nothing may be thrown through it.
    try {
        if (message != kMessageProcessData)
            return -1; // volume changes and passwords: not supported, stop
        auto* target = reinterpret_cast<ExtractionTarget*>(userData);
        const auto* data = reinterpret_cast<const uint8_t*>(p1);
        // A negative size would turn into a huge count in the cast to size_t below.
        if (!target || !data || p2 < 0)
            return -1;
        // Cannot wrap: each append is cut to the room left, so the size never exceeds the limit.
        // Data beyond the limit is dropped while the library is still told to go on.
        const size_t room = target->limit - target->bytes->size();
        const size_t n = std::min(static_cast<size_t>(p2), room);
        target->bytes->insert(target->bytes->end(), data, data + n);
        return 1;
    } catch (...) {
        return -1;
    }
}

bool EndsWithIgnoringCase(const wchar_t* name, const wchar_t* suffix)
{
    // The bound matches the 1024-character name fields of the header record. For "movie.sub" and
    // ".sub", n is 9 and s is 4, so characters 5 to 8 are compared.
    const size_t n = wcsnlen(name, 1024);
    const size_t s = std::wcslen(suffix);
    if (n < s)
        return false;
    for (size_t i = 0; i < s; ++i) {
        if (std::towlower(name[n - s + i]) != std::towlower(suffix[i]))
            return false;
    }
    return true;
}

struct LibraryCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

} // namespace

bool ExtractArchiveEntry(const std::wstring& libraryName, const std::wstring& archivePath, const wchar_t* suffix,
                         std::vector<uint8_t>& out)
{
    try {
        // Unloads the library on every way out, so the function pointers fetched below must not
        // outlive this scope.
        std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser> library(LoadLibraryW(libraryName.c_str()));
        if (!library)
            return false;
        auto entry = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library.get(), name)); };
        auto open = reinterpret_cast<OpenArchiveEx>(entry("RAROpenArchiveEx"));
        auto close = reinterpret_cast<CloseArchive>(entry("RARCloseArchive"));
        auto readHeader = reinterpret_cast<ReadHeaderEx>(entry("RARReadHeaderEx"));
        auto process = reinterpret_cast<ProcessFileW>(entry("RARProcessFileW"));
        auto setCallback = reinterpret_cast<SetCallback>(entry("RARSetCallback"));
        // The last two entry points are only checked for presence and never called.
        if (!open || !close || !readHeader || !process || !setCallback || !entry("RARSetProcessDataProc") ||
            !entry("RARSetChangeVolProc"))
            return false;

        std::string narrowPath;
        const int length = WideCharToMultiByte(CP_ACP, 0, archivePath.c_str(), -1, nullptr, 0, nullptr, nullptr);
        if (length > 0) {
            narrowPath.resize(static_cast<size_t>(length));
            if (!WideCharToMultiByte(CP_ACP, 0, archivePath.c_str(), -1, narrowPath.data(), length, nullptr, nullptr))
                narrowPath.clear();
        }
        // The converted length counts the terminating null: "a.rar" gives 6, and this trims the
        // string back to 5.
        narrowPath.resize(strnlen(narrowPath.c_str(), narrowPath.size()));
        OpenRecord record = {};
        record.archiveName = narrowPath.data();
        record.openMode = kOpenModeExtract;
        HANDLE archive = open(&record);
        if (!archive)
            return false;
        std::vector<uint8_t> bytes;
        ExtractionTarget target = {&bytes, 0};
        setCallback(archive, ReceiveExtractedData, reinterpret_cast<LPARAM>(&target));
        auto header = std::make_unique<HeaderRecord>();
        bool extracted = false;
        while (!extracted) {
            *header = {};
            if (readHeader(archive, header.get()) != 0)
                break;
            header->fileNameW[1023] = 0;
            header->fileName[1023] = 0;
            std::wstring name(header->fileNameW);
            if (name.empty())
                name.assign(header->fileName, header->fileName + std::strlen(header->fileName));
            if (!EndsWithIgnoringCase(name.c_str(), suffix)) {
                // The library moves on to the next header only after the current entry has been
                // processed, even if just to skip it.
                if (process(archive, kOperationSkip, nullptr, nullptr) != 0)
                    break;
                continue;
            }
            // A non-zero high half means 4 GiB or more. An oversized match ends the search; later
            // entries are not tried.
            if (header->unpackedSizeHigh != 0 || header->unpackedSize > kMaxArchiveEntryBytes)
                break;
            bytes.reserve(header->unpackedSize);
            target.limit = header->unpackedSize;
            // An entry that yields no bytes counts as a failure, even when the library reports
            // success.
            extracted = process(archive, kOperationTest, nullptr, nullptr) == 0 && !bytes.empty();
            break;
        }
        close(archive);
        if (extracted)
            out.swap(bytes);
        return extracted;
    } catch (...) {
        return false;
    }
}

} // namespace sl
