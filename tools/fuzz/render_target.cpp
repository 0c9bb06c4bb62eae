// The render target: every input is loaded into a styled-text provider,
// which draws each cue at its start, middle and end into a 32-bit frame
// that sits between inaccessible pages, with guard rows above and below and
// padding after every row. A guard byte that changed is a find; so is a
// drawn rectangle outside the frame.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pictures/picture_buffer.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/style_record.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/guarded_frame.h"

namespace slfuzz {

namespace {

constexpr int32_t kFrameWidth = 384;
constexpr int32_t kFrameHeight = 288;
// Cues drawn per input: a mutation that repeats a line thousands of times
// would otherwise spend the input's time bound on frames of the same kind.
constexpr int kMaxCuesPerInput = 6;
constexpr double kFramesPerSecond = 25.0;

// Holds one reference to a new stream.
class CStreamReference {
public:
    CStreamReference() : m_stream(new sl::CStyledTextStream(nullptr)) { m_stream->NonDelegatingAddRef(); }
    ~CStreamReference() { m_stream->NonDelegatingRelease(); }
    CStreamReference(const CStreamReference&) = delete;
    CStreamReference& operator=(const CStreamReference&) = delete;
    sl::CStyledTextStream& operator*() const { return *m_stream; }

private:
    sl::CStyledTextStream* m_stream;
};

} // namespace

void RunStyledTextRender(const FuzzInput& input)
{
    static CGuardedFrame frame(kFrameWidth, kFrameHeight);
    if (!frame.Valid())
        ReportFind("setup", "no guarded frame could be made");
    static uint64_t streams = 0;
    CStreamReference stream;
    (*stream).SetSharedPreparation(streams++ % kPooledStreamEvery == 0);
    if (!LoadFuzzInput(*stream, input))
        return;
    const int cues = std::min((*stream).GetCueCount(), kMaxCuesPerInput);
    for (int cue = 0; cue < cues; ++cue) {
        const int32_t start = (*stream).GetCueStart(cue, kFramesPerSecond);
        const int32_t end = (*stream).GetCueEnd(cue, kFramesPerSecond);
        const int32_t last = end > start ? end - 1 : start;
        const auto middle = static_cast<int32_t>(start + (int64_t(last) - start) / 2);
        for (int32_t ms : {start, middle, last})
            DrawChecked(input, *stream, frame, ms, "cue", cue);
    }
}

} // namespace slfuzz
