// The SAMI reader looks for its document marker in every line of a file,
// with ASCII letters of either case, before it reads anything; it looks
// without copying each line. What counts as the marker and what does not.
#include <gtest/gtest.h>

#include <string>

#include "subtitles/line_formats/line_readers.h"
#include "tests/subtitles/test_line_support.h"

namespace {

using namespace sl;
using sltest::ReadBytes;

TEST(SamiDocumentMarker, FoundInEitherCaseAnywhereAndNothingElse)
{
    std::string manyLines;
    for (int k = 0; k < 300; ++k)
        manyLines += "a line of another format < with a bracket <SAM\n";
    const struct {
        const char* what;
        std::string head;
        bool marked;
    } cases[] = {
        {"upper case", "<SAMI>\n", true},
        {"lower case", "<sami>\n", true},
        {"mixed case after other brackets", "<<x <SaMi>\n", true},
        {"at the very end of a line", "text <SAMI>", true},
        {"after many other lines", manyLines + "<sami>\n", true},
        {"a blank inside", "<SAMI >\n", false},
        {"cut short at the line end", "<SAMI\n>\n", false},
        {"a non-ASCII letter", "<S\xC3\x81MI>\n", false},
        {"only other lines", manyLines, false},
    };
    for (const auto& c : cases) {
        const sltest::ReadResult result = ReadBytes(ReadSyncTagFormat, c.head + "\n<SYNC Start=1000>x\n");
        EXPECT_EQ(result.accepted, c.marked) << c.what;
    }
}

} // namespace
