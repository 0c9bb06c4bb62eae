// QueryFileStatus: the status of a path, zero when it cannot be read.
#include "common/file_status.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using namespace sl;

// The path counts as empty once its first character is the terminator, so characters left behind
// it would go unnoticed.
bool IsZero(const FileStatusInfo& status)
{
    return status.creationTime == 0 && status.lastWriteTime == 0 && status.lastAccessTime == 0 &&
           status.size == 0 && status.attributes == 0 && status.fullPath[0] == L'\0';
}

TEST(FileStatus, ExistingFileReportsSizeTimesAndPath)
{
    sltest::CScratchFolder folder;
    const std::wstring path = folder.Write(L"status.bin", std::string(1234, 'x'));
    bool found = false;
    const FileStatusInfo status = QueryFileStatus(path.c_str(), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(status.size, 1234u);
    EXPECT_GT(status.lastWriteTime, 0);
    // Windows paths ignore case, so the reported path may differ from the requested one in case
    // alone.
    EXPECT_EQ(_wcsicmp(status.fullPath, path.c_str()), 0);
    EXPECT_EQ(status.attributes & FILE_ATTRIBUTE_DIRECTORY, 0);
    // The found flag is optional.
    EXPECT_EQ(QueryFileStatus(path.c_str()).size, 1234u);
}

TEST(FileStatus, UnreadablePathsGiveAZeroRecord)
{
    sltest::CScratchFolder folder;
    const std::wstring missing = folder.File(L"missing.srt");
    // MAX_PATH is 260, and 260 letters plus the terminator need 261 characters, one more than a
    // MAX_PATH buffer holds.
    const std::wstring tooLong(MAX_PATH, L'a');
    const wchar_t* const paths[] = {missing.c_str(), tooLong.c_str(), nullptr, L""};
    for (const wchar_t* path : paths) {
        // Starting from true proves that a failed query writes false instead of leaving the flag
        // untouched.
        bool found = true;
        const FileStatusInfo status = QueryFileStatus(path, &found);
        EXPECT_FALSE(found);
        EXPECT_TRUE(IsZero(status));
    }
}

} // namespace
