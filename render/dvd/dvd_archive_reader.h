// Reading one entry of an archive through the archive library's public
// interface (the unrar DLL: 32-bit __stdcall functions and the record
// layouts below), loaded at run time when a pack file is only found packed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// The records and entry points of the library's interface (32-bit).
namespace archive_api {

constexpr unsigned kOpenModeExtract = 1; // RAR_OM_EXTRACT
constexpr int kOperationSkip = 0;        // RAR_SKIP
constexpr int kOperationTest = 1;        // RAR_TEST: the data goes to the callback
constexpr UINT kMessageProcessData = 1;  // UCM_PROCESSDATA

using Callback = int(CALLBACK*)(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);

struct OpenRecord { // RAROpenArchiveDataEx
    char* archiveName;
    wchar_t* archiveNameW;
    unsigned openMode;
    unsigned openResult;
    char* commentBuffer;
    unsigned commentBufferSize;
    unsigned commentSize;
    unsigned commentState;
    unsigned flags;
    Callback callback;
    LPARAM userData;
    unsigned reserved[28];
};
static_assert(sizeof(OpenRecord) == 156, "the library's open record is 156 bytes");

struct HeaderRecord { // RARHeaderDataEx
    char archiveName[1024];
    wchar_t archiveNameW[1024];
    char fileName[1024];
    wchar_t fileNameW[1024];
    unsigned flags;
    unsigned packSize;
    unsigned packSizeHigh;
    unsigned unpackedSize;
    unsigned unpackedSizeHigh;
    unsigned hostOs;
    unsigned fileCrc;
    unsigned fileTime;
    unsigned unpackVersion;
    unsigned method;
    unsigned fileAttributes;
    char* commentBuffer;
    unsigned commentBufferSize;
    unsigned commentSize;
    unsigned commentState;
    unsigned reserved[1024]; // later fields of newer versions live in here
};

using OpenArchiveEx = HANDLE(PASCAL*)(OpenRecord* record);
using CloseArchive = int(PASCAL*)(HANDLE archive);
using ReadHeaderEx = int(PASCAL*)(HANDLE archive, HeaderRecord* header);
using ProcessFileW = int(PASCAL*)(HANDLE archive, int operation, wchar_t* destinationPath, wchar_t* destinationName);
using SetCallback = void(PASCAL*)(HANDLE archive, Callback callback, LPARAM userData);
using SetProcessDataProc = void(PASCAL*)(HANDLE archive, int(PASCAL* proc)(unsigned char* address, int size));
using SetChangeVolProc = void(PASCAL*)(HANDLE archive, int(PASCAL* proc)(char* name, int mode));

} // namespace archive_api

// The library's file name.
constexpr wchar_t kArchiveLibraryName[] = L"unrar.dll";

// The largest entry extracted into memory (a 32-bit process).
constexpr uint32_t kMaxArchiveEntryBytes = 512u << 20;

// Extracts the first entry of archivePath whose name ends with suffix
// (ignoring case) into out, through the library libraryName. False when the
// library or one of its seven entry points is missing, the archive cannot
// be opened, no entry matches, the entry is too large, memory runs out or
// the extraction fails. Never throws.
bool ExtractArchiveEntry(const std::wstring& libraryName, const std::wstring& archivePath, const wchar_t* suffix,
                         std::vector<uint8_t>& out);

} // namespace sl
