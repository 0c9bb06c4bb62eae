/*
 * Turns fixture names into full paths, and gives each scratch object its own folder, which is
 * emptied on creation and deleted with the object. Both ends of that life use the same recursive
 * removal, and the files between go through plain Win32 calls.
 */
#include "tests/support/test_paths.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace sltest {

std::wstring FixturePath(const std::wstring& name)
{
    std::wstring path = SL_TEST_FIXTURES_DIR;
    path += L'\\';
    // Slashes become backslashes, so "a/b.txt" ends the path as "\a\b.txt".
    for (wchar_t c : name)
        path += c == L'/' ? L'\\' : c;
    return path;
}

namespace {

// Contents go first because RemoveDirectoryW only removes an empty folder. For a folder that does
// not exist the search fails and nothing happens.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the folder itself without end, or
            // climb into its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        // The open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

CScratchFolder::CScratchFolder()
{
    // The process id keeps parallel test programs apart and the counter keeps objects within one
    // apart: the second folder of process 1234 is sltest_1234_1.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp, n);
    // GetTempPathW ends its path with a backslash, and the name below brings its own.
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    wchar_t name[64];
    swprintf(name, 64, L"\\sltest_%lu_%u", GetCurrentProcessId(), counter++);
    m_path = base + name;
    // Process ids are reused, so a run that was killed may have left a folder of this name behind.
    RemoveTree(m_path);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

CScratchFolder::~CScratchFolder() { RemoveTree(m_path); }

std::wstring CScratchFolder::Write(const std::wstring& name, const std::string& bytes) const
{
    std::wstring path = File(name);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    return path;
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

} // namespace sltest
