// The fuzz targets' scratch files hold exactly the last input written,
// whether it is longer or shorter than the one before, and a file left
// from an earlier run is cut to the first input: a find's saved input must
// be what the code under test read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/whole_file_read.h"
#include "tests/support/test_paths.h"
#include "tools/fuzz/fuzz_targets.h"

namespace {

std::string Content(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(sl::ReadWholeFile(path.c_str(), 1 << 20, bytes));
    return std::string(bytes.begin(), bytes.end());
}

TEST(ScratchFiles, HoldExactlyTheLastInput)
{
    sltest::CScratchFolder folder;
    // Left over from an earlier run, longer than the first input.
    const std::wstring path = folder.Write(L"scratch.ass", std::string(5000, 'x'));
    const std::string inputs[] = {
        "first",
        std::string(3000, 'a'),
        "shorter",
        "shorter", // the same length again
        "",
        std::string(70000, 'b') + "end",
        "tail",
    };
    for (const std::string& input : inputs) {
        slfuzz::WriteScratchFile(path, input);
        EXPECT_EQ(Content(path), input) << input.size() << " bytes";
    }
}

} // namespace
