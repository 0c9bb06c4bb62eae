// The timecode-file reader as a fuzz target: the text is parsed and the
// table asked for frames inside, at the edges of and far beyond what it
// lists.
#include <cmath>

#include "hosts/timecode_file.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

constexpr std::string_view kTimecodeTokens[] = {
    "# timecode format v1\n", "# timestamp format v2\n", "# timecode format v", "assume ", "ASSUME 0\n",
    "\n", "\r\n", ",", "0,", "2147483646", "2147483647", "-1", "nan", "inf", "1e308", "1e-320", "29.97",
    "\xEF\xBB\xBF",
};

} // namespace

const FuzzTokens g_timecodeTokens = kTimecodeTokens;

void RunTimecodeParser(const FuzzInput& input)
{
    auto table = sl::ParseTimecodeText(input);
    if (!table)
        return;
    const int kFrames[] = {-2147483647 - 1, -1, 0, 1, 2, 799, 800, 1000, 100000, 2147483646, 2147483647};
    for (int frame : kFrames) {
        double seconds = table->FrameToTime(frame);
        if (std::isnan(seconds))
            ReportFind("timecode", "a frame time is not a number");
    }
}

} // namespace slfuzz
