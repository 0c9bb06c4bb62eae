// CHandleFile and CStreamFile over real files in the Wine prefix, and the
// declaration order of the file classes' virtual operations.
#include "common/buffer_file.h"
#include "common/handle_file.h"
#include "common/stream_file.h"

#include "tests/support/test_paths.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

bool IsInheritable(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

// The table entry of a virtual member function. In this ABI a pointer to a
// virtual member holds 1 + the entry's byte offset.
template <class Member>
int EntryOf(Member member)
{
    struct {
        uintptr_t pointer;
        ptrdiff_t adjust;
    } raw;
    static_assert(sizeof member == sizeof raw);
    memcpy(&raw, &member, sizeof raw);
    return (raw.pointer & 1) ? static_cast<int>((raw.pointer - 1) / sizeof(void*)) : -1;
}

TEST(FileClasses, VirtualOperationsKeepTheirDeclarationOrder)
{
    // Declaration positions; the destructor (position 16) takes two table
    // entries in this ABI, so positions from 17 on sit one entry later.
    EXPECT_EQ(EntryOf(&CHandleFile::GetPosition), 0);
    EXPECT_EQ(EntryOf(&CHandleFile::GetFilePath), 2);
    EXPECT_EQ(EntryOf(&CHandleFile::Seek), 6);
    EXPECT_EQ(EntryOf(&CHandleFile::GetLength), 8);
    EXPECT_EQ(EntryOf(&CHandleFile::Read), 9);
    EXPECT_EQ(EntryOf(&CHandleFile::Write), 10);
    EXPECT_EQ(EntryOf(&CHandleFile::Close), 15);
    EXPECT_EQ(EntryOf(&CHandleFile::GetDirectBuffer), 17 + 1);
    EXPECT_EQ(EntryOf(&CBufferFile::AllocBlock), 18 + 1);
    EXPECT_EQ(EntryOf(&CBufferFile::ReallocBlock), 19 + 1);
    EXPECT_EQ(EntryOf(&CBufferFile::CopyBytes), 20 + 1);
    EXPECT_EQ(EntryOf(&CBufferFile::FreeBlock), 21 + 1);
    EXPECT_EQ(EntryOf(&CBufferFile::EnsureCapacity), 22 + 1);
    EXPECT_EQ(EntryOf(&CStreamFile::ReadLine), 19 + 1);
}

TEST(HandleFile, OpenReadWriteSeek)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.File(L"data.bin");
    CHandleFile file;
    EXPECT_FALSE(file.Open(nullptr, FileOpenRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetFilePath().empty());
    EXPECT_FALSE(file.Open(path.c_str(), FileOpenRead)); // does not exist yet
    EXPECT_EQ(file.GetFilePath(), path);

    ASSERT_TRUE(file.Open(path.c_str(), FileOpenCreate | FileOpenReadWrite));
    EXPECT_FALSE(IsInheritable(file.Handle()));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.Write("x", 0), 0u);
    EXPECT_EQ(file.GetLength(), 10);
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(file.Seek(-3, kSeekEnd), 7);
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 8), 3u);
    EXPECT_STREQ(bytes, "789");
    EXPECT_EQ(file.Seek(-5, kSeekCurrent), 5);
    EXPECT_EQ(file.Seek(2, kSeekBegin), 2);
    EXPECT_EQ(file.Seek(0, 7), -1);
    // 0xFFFFFFFF is a position like any other, not an error.
    EXPECT_EQ(file.Seek(0xFFFFFFFFLL, kSeekBegin), 0xFFFFFFFFLL);
    EXPECT_EQ(file.Seek(0x100000005LL, kSeekBegin), 0x100000005LL);
    EXPECT_EQ(file.Seek(-1, kSeekBegin), -1);
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.GetLength(), 4);
    EXPECT_TRUE(file.LockRegion(0, 2));
    EXPECT_TRUE(file.UnlockRegion(0, 2));
    EXPECT_TRUE(file.Flush());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 4, &begin, &end), 0u);

    // A second Open closes the first handle instead of leaking it: the
    // first one shares nothing, so it would make this open fail.
    ASSERT_TRUE(file.Open(path.c_str(), FileOpenRead | FileOpenShareAll));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetFilePath().empty());
    EXPECT_EQ(file.GetLength(), -1);
    EXPECT_EQ(file.GetPosition(), -1);
    EXPECT_EQ(file.Read(bytes, 1), 0u);
    EXPECT_EQ(sltest::ReadFileBytes(path), "0123");
}

TEST(HandleFile, SharingAndCreateModes)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"keep.txt", "old");
    {
        // Create with keep opens the existing file as it is.
        CHandleFile keep;
        ASSERT_TRUE(keep.Open(path.c_str(), FileOpenCreate | FileOpenKeepExisting | FileOpenReadWrite));
        EXPECT_EQ(keep.GetLength(), 3);
        // No share bits: nobody else may open it.
        CHandleFile reader;
        EXPECT_FALSE(reader.Open(path.c_str(), FileOpenRead | FileOpenShareAll));
    }
    CHandleFile shared;
    ASSERT_TRUE(shared.Open(path.c_str(), FileOpenRead | FileOpenShareRead));
    CHandleFile second;
    EXPECT_TRUE(second.Open(path.c_str(), FileOpenRead | FileOpenShareAll));
    CHandleFile writer;
    EXPECT_FALSE(writer.Open(path.c_str(), FileOpenWrite | FileOpenShareAll));
    shared.Close();
    second.Close();
    CHandleFile create;
    ASSERT_TRUE(create.Open(path.c_str(), FileOpenCreate | FileOpenWrite));
    EXPECT_EQ(create.GetLength(), 0); // create without keep truncates
}

TEST(HandleFile, CloneAndStatus)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"status.txt", "twelve bytes");
    CHandleFile file;
    FileStatusInfo info;
    file.SetFilePath(path.c_str());
    EXPECT_FALSE(file.QueryStatus(info)); // nothing open: no status
    EXPECT_EQ(std::wstring(info.fullPath), path);
    EXPECT_EQ(file.Clone(), nullptr);

    ASSERT_TRUE(file.Open(path.c_str(), FileOpenRead | FileOpenShareAll));
    ASSERT_TRUE(file.QueryStatus(info));
    EXPECT_EQ(info.size, 12u);
    EXPECT_GT(info.lastWriteTime, 1500000000); // after 2017
    EXPECT_GT(info.creationTime, 0);
    EXPECT_GT(info.lastAccessTime, 0);
    EXPECT_EQ(std::wstring(info.fullPath), path);
    EXPECT_EQ(file.GetFileName(), L"status.txt");
    EXPECT_EQ(file.GetFullPath(), path);

    std::unique_ptr<CHandleFile> copy = file.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Handle(), file.Handle());
    EXPECT_EQ(copy->GetFilePath(), path);
    char bytes[7] = {};
    EXPECT_EQ(copy->Read(bytes, 6), 6u);
    EXPECT_STREQ(bytes, "twelve");
    EXPECT_EQ(file.GetPosition(), 6); // a duplicate shares the file position
}

TEST(HandleFile, QueryPathStatus)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"Mixed Case.srt", "1234567");
    FileStatusInfo info;
    EXPECT_FALSE(CHandleFile::QueryPathStatus(nullptr, info));
    std::wstring tooLong = L"C:\\" + std::wstring(257, L'a');
    ASSERT_EQ(tooLong.size(), 260u);
    EXPECT_FALSE(CHandleFile::QueryPathStatus(tooLong.c_str(), info));
    EXPECT_EQ(info.fullPath[0], L'\0');
    EXPECT_FALSE(CHandleFile::QueryPathStatus(folder.File(L"missing.srt").c_str(), info));

    ASSERT_TRUE(CHandleFile::QueryPathStatus(path.c_str(), info));
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(std::wstring(info.fullPath), path); // the volume keeps case
    EXPECT_FALSE(info.attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_GT(info.lastWriteTime, 1500000000);

    // A relative path becomes a full one.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.Path().c_str());
    bool found = CHandleFile::QueryPathStatus(L"Mixed Case.srt", info);
    SetCurrentDirectoryW(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::wstring(info.fullPath), path);
}

TEST(StreamFile, OpenModesAndPositions)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.File(L"stream.bin");
    CStreamFile file;
    EXPECT_FALSE(file.Open(nullptr, kFileCreateBinary));
    EXPECT_EQ(file.Stream(), nullptr);
    EXPECT_FALSE(file.Open(path.c_str(), kFileReadBinaryShared)); // missing

    ASSERT_TRUE(file.Open(path.c_str(), kFileCreateBinary));
    EXPECT_FALSE(IsInheritable(file.Handle()));
    EXPECT_EQ(file.Write("line one\nline two\n", 18), 18u);
    EXPECT_EQ(file.Write(nullptr, 5), 0u);
    EXPECT_EQ(file.GetPosition(), 18);
    EXPECT_EQ(file.GetLength(), 18);
    EXPECT_EQ(file.Seek(0x80000000LL, kSeekBegin), -1); // beyond the runtime's 32 bits
    file.Close();
    EXPECT_EQ(sltest::ReadFileBytes(path), "line one\nline two\n");

    // Create and keep with read and write access writes where it is told
    // to, not at the end.
    ASSERT_TRUE(file.Open(path.c_str(), FileOpenCreate | FileOpenKeepExisting | FileOpenReadWrite |
                                            FileOpenBinary));
    EXPECT_EQ(file.Seek(5, kSeekBegin), 5);
    EXPECT_EQ(file.Write("ONE", 3), 3u);
    file.Close();
    EXPECT_EQ(sltest::ReadFileBytes(path), "line ONE\nline two\n");

    ASSERT_TRUE(file.Open(path.c_str(), kFileReadBinaryShared));
    char bytes[5] = {};
    EXPECT_EQ(file.Read(bytes, 4), 4u);
    EXPECT_STREQ(bytes, "line");
    EXPECT_EQ(file.Seek(-2, kSeekEnd), 16);
    EXPECT_EQ(file.Seek(-9, kSeekCurrent), 7);
    EXPECT_EQ(file.GetLength(), 18);
    EXPECT_EQ(file.GetPosition(), 7); // GetLength puts the position back
    EXPECT_EQ(file.Write("x", 1), 0u); // opened for reading only
}

TEST(StreamFile, ReadLineInTextMode)
{
    sltest::CScratchFolder folder;
    std::string longLine(300, 'w');
    std::string exact(128, 'e');
    std::wstring path = folder.Write(L"lines.txt", "first\r\n\r\n" + longLine + "\n" + exact +
                                                       "\n" + "last");
    CStreamFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadTextShared));
    std::wstring line;
    const std::wstring expected[] = {L"first", L"", std::wstring(300, L'w'),
                                     std::wstring(128, L'e'), L"last"};
    for (const std::wstring& want : expected) {
        ASSERT_TRUE(file.ReadLine(line));
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(line.empty());

    EXPECT_EQ(file.Seek(0, kSeekBegin), 0);
    wchar_t buffer[4];
    EXPECT_EQ(file.ReadLineIntoBuffer(buffer, 4), buffer);
    EXPECT_STREQ(buffer, L"fir");
    file.Seek(0, kSeekEnd);
    EXPECT_EQ(file.ReadLineIntoBuffer(buffer, 4), nullptr);

    // WriteText goes through the runtime, which adds CR in text mode.
    std::wstring out = folder.File(L"out.txt");
    ASSERT_TRUE(file.Open(out.c_str(), kFileCreateText));
    EXPECT_TRUE(file.WriteText(L"a\nb"));
    file.Close();
    EXPECT_EQ(sltest::ReadFileBytes(out), "a\r\nb");
}

} // namespace
