// ReadWholeFile: a file's bytes in one read, within a bound, and false with
// nothing kept for whatever cannot be read whole.
#include "common/whole_file_read.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"

namespace {

std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Bytes 0..255 repeated, so that a piece read twice or skipped shows.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(WholeFileRead, ReadsEveryByteWithinTheBound)
{
    sltest::CScratchFolder folder;
    struct Case {
        const char* name;
        size_t size;
        size_t maxBytes;
        bool read;
    } cases[] = {
        {"empty", 0, 100, true},
        {"empty, bound 0", 0, 0, true},
        {"one byte", 1, 100, true},
        {"exactly the bound", 100, 100, true},
        {"one over the bound", 101, 100, false},
        {"far over the bound", 5000, 100, false},
        {"larger than the first block grown from nothing", 70000, 1 << 20, true},
    };
    for (const Case& c : cases) {
        const std::string content = Pattern(c.size);
        const std::wstring path = folder.Write(L"file.bin", content);
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(sl::ReadWholeFile(path.c_str(), c.maxBytes, bytes), c.read) << c.name;
        EXPECT_EQ(bytes, c.read ? BytesOf(content) : std::vector<uint8_t>()) << c.name;
    }
}

TEST(WholeFileRead, WhatCannotBeOpenedIsFalse)
{
    sltest::CScratchFolder folder;
    struct Case {
        const char* name;
        std::wstring path;
        bool nullPath;
    } cases[] = {
        {"missing file", folder.File(L"missing.srt"), false},
        {"a folder", folder.Path(), false},
        {"null path", L"", true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = {1};
        EXPECT_FALSE(sl::ReadWholeFile(c.nullPath ? nullptr : c.path.c_str(), 1000, bytes)) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
}

TEST(WholeFileRead, ReadsAFileThatAWriterHoldsOpen)
{
    // An editor (or the fuzz driver) may keep the file open for writing,
    // sharing it: it reads as the readers of subtitle files read it.
    sltest::CScratchFolder folder;
    const std::string content = "1\n00:00:01,000 --> 00:00:02,000\nHeld\n";
    const std::wstring path = folder.Write(L"held.srt", content);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(sl::ReadWholeFile(path.c_str(), 1000, bytes));
    EXPECT_EQ(bytes, BytesOf(content));
    CloseHandle(writer);

    // A writer that shares nothing keeps it from being read.
    HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sl::ReadWholeFile(path.c_str(), 1000, bytes));
    CloseHandle(exclusive);
}

} // namespace
