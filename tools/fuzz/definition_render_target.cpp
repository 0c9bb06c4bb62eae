// The definition-language render target: every input is loaded into the
// stream provider (as a file's bytes, then once more as a stream sample),
// and the blocks of its first segments are drawn at their start, middle and
// end into a 32-bit frame between inaccessible pages.
#include <algorithm>
#include <string>

#include "render/definition/definition_text_stream.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/guarded_frame.h"

namespace slfuzz {

namespace {

constexpr int32_t kFrameWidth = 384;
constexpr int32_t kFrameHeight = 288;
// Segments drawn per input: enough to reach every entry kind, and a bound on
// the work of an input that repeats one entry thousands of times.
constexpr size_t kMaxDrawnSegments = 6;

class CStreamReference {
public:
    CStreamReference() : m_stream(new sl::CDefinitionTextStream(nullptr)) { m_stream->NonDelegatingAddRef(); }
    ~CStreamReference() { m_stream->NonDelegatingRelease(); }
    CStreamReference(const CStreamReference&) = delete;
    CStreamReference& operator=(const CStreamReference&) = delete;
    sl::CDefinitionTextStream& operator*() const { return *m_stream; }

private:
    sl::CDefinitionTextStream* m_stream;
};

int32_t Milliseconds(int64_t time)
{
    return static_cast<int32_t>(std::clamp<int64_t>(time / 10000, INT32_MIN / 2, INT32_MAX / 2));
}

void DrawSegments(const FuzzInput& input, sl::CDefinitionTextStream& stream, CGuardedFrame& frame)
{
    sl::SubtitlePosition position = stream.PositionAtTime(INT64_MIN / 2, 25.0);
    for (size_t drawn = 0; position != 0 && drawn < kMaxDrawnSegments; ++drawn) {
        const int32_t start = Milliseconds(stream.SegmentStartTime(position, 25.0));
        const int32_t stop = Milliseconds(stream.SegmentStopTime(position, 25.0));
        const int32_t last = stop > start ? stop - 1 : start;
        const auto middle = static_cast<int32_t>(start + (int64_t(last) - start) / 2);
        for (int32_t ms : {start, middle, last})
            DrawChecked(input, stream, frame, ms, "segment", static_cast<int>(drawn));
        position = stream.NextPosition(position);
    }
}

} // namespace

void RunDefinitionRender(const FuzzInput& input)
{
    static CGuardedFrame frame(kFrameWidth, kFrameHeight);
    if (!frame.Valid())
        ReportFind("setup", "no guarded frame could be made");
    CStreamReference stream;
    sl::CBufferCharReader reader(reinterpret_cast<const uint8_t*>(input.data()),
                                 static_cast<int32_t>(input.size()));
    if (!(*stream).LoadFromReader(reader, L"fuzz"))
        return;
    DrawSegments(input, *stream, frame);
    // The same text as a stream sample: entries without times of their own.
    std::wstring units(input.size(), L'\0');
    for (size_t i = 0; i < input.size(); ++i)
        units[i] = static_cast<unsigned char>(input[i]);
    (*stream).AddSampleText(0, 10000000, units.c_str());
    DrawSegments(input, *stream, frame);
}

} // namespace slfuzz
